#pragma once

#include <character/InputBinding.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

namespace game {

/// A button that fires an event: each frame the button goes down while the object is active,
/// the object is switched off first when `disableThisObjectAfterInput` is set, then
/// `onPressInput` fires. Main loop only.
class SimpleInput : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    kit::InputBinding input{"E", "joystick 0", "E"};
    bool disableThisObjectAfterInput = false;
    engine::ContentEvent<> onPressInput;

protected:
    void OnFrame() override;
    void OnDestroyed() override { onPressInput.RemoveAllListeners(); }
    /// The button went down this frame and the component runs.
    [[nodiscard]] bool Pressed() const;
};

/// The simple input of a networked object: the owner's press goes to every client of the room
/// (the owner included), and the press event fires only through that call, once per client.
/// Copies never read the button. The receiver acts only on calls from the view's controller.
class MP_vSimpleInput : public SimpleInput {
public:
    void Serialize(engine::Archive& a) { SimpleInput::Serialize(a); }
    static void RegisterRemoteMethods();

    void NetworkOnPressInput(const netplay::CallInfo& info);

protected:
    void OnFrame() override;
    void OnDestroyed() override;

private:
    const engine::Ref<netplay::NetView>& View();
    engine::Ref<netplay::NetView> view_;
};

}  // namespace game
