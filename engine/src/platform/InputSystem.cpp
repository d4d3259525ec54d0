/*
 * Gives each client its own input state and ties it to the client's frame. The first call to
 * Input::Current for a client adds a system in the Input phase; each run steps the state, then
 * passes touches and the left mouse button to the UI pointer.
 */
#include <engine/platform/InputSystem.h>

#include <engine/core/Client.h>
#include <engine/ui/Pointer.h>

namespace engine {
namespace {

struct InputService {
    InputState state;
    bool installed = false;
};

// Touches and the left mouse button become pointer presses; the mouse is pointer -1.
void FeedPointer(InputService& service) {
    const InputState& input = service.state;
    for (const Touch& t : input.Touches()) {
        switch (t.phase) {
            case TouchPhase::Began: ui::Pointer::Press(t.position, t.fingerId); break;
            case TouchPhase::Moved: ui::Pointer::Move(t.position, t.fingerId); break;
            case TouchPhase::Stationary: break;
            case TouchPhase::Ended: ui::Pointer::Release(t.position, t.fingerId); break;
            case TouchPhase::Canceled: ui::Pointer::Cancel(t.fingerId); break;
        }
    }
    constexpr int kMouse = -1;
    // Down is tested before held because both are true in the first frame. One event at most is
    // sent per frame.
    if (input.GetMouseButtonDown(0)) ui::Pointer::Press(input.MousePosition(), kMouse);
    else if (input.GetMouseButtonUp(0)) ui::Pointer::Release(input.MousePosition(), kMouse);
    else if (input.GetMouseButton(0)) ui::Pointer::Move(input.MousePosition(), kMouse);
}

}  // namespace

InputState& Input::Current() {
    Client* client = Client::Current();
    if (!client) {
        // Without a client each thread keeps its own state, which no system here steps.
        thread_local InputState fallback;
        return fallback;
    }
    InputService& service = client->Extension<InputService>();
    if (!service.installed) {
        service.installed = true;
        client->AddSystem(FramePhase::Input, "input", [client] {
            InputService& s = client->Extension<InputService>();
            // Must precede FeedPointer, which reads the phases and edges this sets.
            s.state.BeginFrame();
            FeedPointer(s);
        });
    }
    return service.state;
}

}  // namespace engine
