/*
 * Collects input events as they arrive and turns them into a steady picture for each frame. Most
 * setters only record pending values, and BeginFrame publishes them by stepping the edges, copying
 * axes, mouse and gyro, and rebuilding the touch list. Getters then give the same answer until the
 * next BeginFrame, except that virtual axes change at once. Switching a source off hides its
 * values from the getters, while BeginFrame goes on stepping the state underneath.
 */
#include <engine/platform/Input.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

std::size_t Index(Key key) noexcept { return static_cast<std::size_t>(key); }
// None and Count are markers, not keys; this test must come before any use of Index on keys_.
bool ValidKey(Key key) noexcept { return key > Key::None && key < Key::Count; }

}  // namespace

void InputState::Edge::Step() noexcept {
    // Example of a tap between frames: pending is false, pressedSince true and was false, so held
    // and down become true. The next Step finds was true and pressedSince false, so held drops and
    // up is set. A button already held gets no extra frame from pressedSince.
    const bool was = held;
    // A press and release between two frames still shows as one frame of "down", so a quick
    // tap is never lost; its "up" follows in the next frame.
    held = pending || (pressedSince && !was);
    down = held && !was;
    up = !held && was;
    pressedSince = false;
}

bool InputState::GetKey(Key key) const noexcept {
    // A key kept down while the keyboard is disabled reads as held again once it is enabled,
    // without a new down edge.
    return ValidKey(key) && IsEnabled(InputSource::Keyboard) && keys_[Index(key)].held;
}
bool InputState::GetKeyDown(Key key) const noexcept {
    return ValidKey(key) && IsEnabled(InputSource::Keyboard) && keys_[Index(key)].down;
}
bool InputState::GetKeyUp(Key key) const noexcept {
    return ValidKey(key) && IsEnabled(InputSource::Keyboard) && keys_[Index(key)].up;
}
bool InputState::AnyKey() const noexcept {
    if (!IsEnabled(InputSource::Keyboard)) return false;
    return std::any_of(keys_.begin(), keys_.end(), [](const Edge& e) { return e.held; });
}

// A registered virtual button takes the name over entirely, even while idle; the hardware button
// is looked up only when no virtual one exists.
const InputState::Edge* InputState::FindButton(std::string_view name) const {
    if (!IsEnabled(InputSource::Buttons)) return nullptr;
    if (auto it = virtualButtons_.find(name); it != virtualButtons_.end()) return &it->second;
    if (auto it = buttons_.find(name); it != buttons_.end()) return &it->second;
    return nullptr;
}

bool InputState::GetButton(std::string_view name) const {
    const Edge* e = FindButton(name);
    return e && e->held;
}
bool InputState::GetButtonDown(std::string_view name) const {
    const Edge* e = FindButton(name);
    return e && e->down;
}
bool InputState::GetButtonUp(std::string_view name) const {
    const Edge* e = FindButton(name);
    return e && e->up;
}

float InputState::GetAxis(std::string_view name) const {
    if (!IsEnabled(InputSource::Axes)) return 0.0f;
    // Unlike buttons, a virtual axis at rest gives way to the hardware: virtual 0 with hardware
    // 0.4 returns 0.4, while virtual -0.2 returns -0.2.
    if (auto it = virtualAxes_.find(name); it != virtualAxes_.end() && it->second != 0.0f) return it->second;
    if (auto it = axes_.find(name); it != axes_.end()) return it->second;
    return 0.0f;
}

std::optional<Touch> InputState::GetTouch(std::size_t index) const {
    // The index is a place in this frame's list, not a finger id, and may shift when another touch
    // ends.
    if (index >= touches_.size()) return std::nullopt;
    return touches_[index];
}

bool InputState::GetMouseButton(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && IsEnabled(InputSource::Mouse) &&
           mouseButtons_[static_cast<std::size_t>(button)].held;
}
bool InputState::GetMouseButtonDown(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && IsEnabled(InputSource::Mouse) &&
           mouseButtons_[static_cast<std::size_t>(button)].down;
}
bool InputState::GetMouseButtonUp(int button) const noexcept {
    return button >= 0 && button < kMouseButtons && IsEnabled(InputSource::Mouse) &&
           mouseButtons_[static_cast<std::size_t>(button)].up;
}

glm::quat InputState::GyroAttitude() const noexcept {
    // The quaternion takes w first, so this is the identity: no rotation.
    return GyroEnabled() ? attitude_ : glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
}
glm::vec3 InputState::GyroRotationRate() const noexcept {
    return GyroEnabled() ? rotationRate_ : glm::vec3{0.0f};
}

void InputState::SetEnabled(InputSource source, bool on) noexcept {
    if (source < InputSource::Count) enabled_[static_cast<std::size_t>(source)] = on;
}
bool InputState::IsEnabled(InputSource source) const noexcept {
    return source < InputSource::Count && enabled_[static_cast<std::size_t>(source)];
}

void InputState::PressKey(Key key) noexcept {
    if (ValidKey(key)) keys_[Index(key)].Press();
}
void InputState::ReleaseKey(Key key) noexcept {
    if (ValidKey(key)) keys_[Index(key)].Release();
}
void InputState::SetButton(std::string_view name, bool down) {
    // The first event for a name creates its entry, so hardware buttons need no registration.
    Edge& e = buttons_[std::string(name)];
    down ? e.Press() : e.Release();
}
void InputState::SetAxis(std::string_view name, float value) {
    // Several values set between frames collapse to the last one. NaN and infinity become 0 so
    // they cannot spread into game arithmetic.
    pendingAxes_[std::string(name)] = std::isfinite(value) ? value : 0.0f;
}

void InputState::TouchDown(int fingerId, glm::vec2 position) {
    for (PendingTouch& t : pendingTouches_) {
        // Lifted entries are skipped, so a finger id reused before the next frame starts a new
        // touch instead of reviving the old one.
        if (t.fingerId == fingerId && !t.lifted) {
            t.position = position;  // already down: a move
            return;
        }
    }
    PendingTouch touch;
    touch.fingerId = fingerId;
    touch.position = position;
    pendingTouches_.push_back(touch);
}
void InputState::TouchMove(int fingerId, glm::vec2 position) {
    for (PendingTouch& t : pendingTouches_) {
        if (t.fingerId == fingerId && !t.lifted) t.position = position;
    }
}
void InputState::TouchUp(int fingerId) {
    for (PendingTouch& t : pendingTouches_) {
        // Only marked here; the entry must stay until BeginFrame has reported its end.
        if (t.fingerId == fingerId) t.lifted = true;
    }
}
void InputState::TouchCancel(int fingerId) {
    for (PendingTouch& t : pendingTouches_) {
        if (t.fingerId == fingerId) t.lifted = t.canceled = true;
    }
}

void InputState::SetMouseButton(int button, bool down) noexcept {
    if (button < 0 || button >= kMouseButtons) return;
    Edge& e = mouseButtons_[static_cast<std::size_t>(button)];
    down ? e.Press() : e.Release();
}

void InputState::SetGyro(glm::quat attitude, glm::vec3 rotationRate) noexcept {
    pendingAttitude_ = attitude;
    pendingRotationRate_ = rotationRate;
}

// Registering a name again keeps its current value. Registrations are not counted, so one
// unregister removes the name.
void InputState::RegisterVirtualAxis(std::string_view name) { virtualAxes_.try_emplace(std::string(name), 0.0f); }
void InputState::UnregisterVirtualAxis(std::string_view name) {
    if (auto it = virtualAxes_.find(name); it != virtualAxes_.end()) virtualAxes_.erase(it);
}
void InputState::SetVirtualAxis(std::string_view name, float value) {
    // Applied at once: on-screen sticks are driven by pointer events inside the frame.
    if (auto it = virtualAxes_.find(name); it != virtualAxes_.end()) it->second = std::isfinite(value) ? value : 0.0f;
}
void InputState::RegisterVirtualButton(std::string_view name) { virtualButtons_.try_emplace(std::string(name)); }
void InputState::UnregisterVirtualButton(std::string_view name) {
    if (auto it = virtualButtons_.find(name); it != virtualButtons_.end()) virtualButtons_.erase(it);
}
void InputState::SetVirtualButton(std::string_view name, bool down) {
    // Names that were never registered are ignored, whereas SetButton creates them.
    if (auto it = virtualButtons_.find(name); it != virtualButtons_.end()) down ? it->second.Press() : it->second.Release();
}

// Run once per frame, before anything reads input: a second call would clear the down and up edges
// before they were seen.
void InputState::BeginFrame() {
    for (Edge& e : keys_) e.Step();
    for (Edge& e : mouseButtons_) e.Step();
    for (auto& [name, e] : buttons_) e.Step();
    for (auto& [name, e] : virtualButtons_) e.Step();
    // Axes without a new event keep their last value.
    for (const auto& [name, value] : pendingAxes_) axes_[name] = value;
    pendingAxes_.clear();
    mouse_.position = pendingMouse_.position;
    mouse_.scroll = pendingMouse_.scroll;
    // Scroll is cleared once published so that it counts in one frame only; the position carries
    // on.
    pendingMouse_.scroll = glm::vec2{0.0f};
    attitude_ = pendingAttitude_;
    rotationRate_ = pendingRotationRate_;

    // Touches that ended last frame are gone; the rest take their new phases.
    std::vector<Touch> next;
    next.reserve(pendingTouches_.size());
    for (PendingTouch& p : pendingTouches_) {
        Touch t;
        t.fingerId = p.fingerId;
        t.position = p.position;
        // touches_ still holds last frame's list here, which is why it is replaced only at the
        // end.
        const auto previous = std::find_if(touches_.begin(), touches_.end(),
                                           [&](const Touch& old) { return old.fingerId == p.fingerId; });
        if (p.fresh) {
            t.phase = TouchPhase::Began;  // a tap that began and ended between frames begins first
            p.fresh = false;
        } else if (p.lifted) {
            t.phase = p.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            p.done = true;
        } else {
            // With no earlier entry, as after touch input was disabled, the touch counts as
            // Stationary. Otherwise (10, 20) going to (13, 20) gives Moved with a delta of (3, 0).
            const glm::vec2 before = previous != touches_.end() ? previous->position : p.position;
            t.phase = before == p.position ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        t.deltaPosition = previous != touches_.end() ? p.position - previous->position : glm::vec2{0.0f};
        next.push_back(t);
    }
    std::erase_if(pendingTouches_, [](const PendingTouch& p) { return p.done; });
    // Cleared only after the phases have advanced, so touches lifted while disabled still leave
    // the pending list.
    if (!IsEnabled(InputSource::Touch)) next.clear();
    touches_ = std::move(next);
}

// Drops all presses and touches without reporting an up edge or an Ended phase. Virtual controls
// stay registered at rest, and the enabled flags, mouse position and gyro values are kept.
void InputState::Reset() {
    for (Edge& e : keys_) e = {};
    for (Edge& e : mouseButtons_) e = {};
    buttons_.clear();
    for (auto& [name, e] : virtualButtons_) e = {};
    for (auto& [name, v] : virtualAxes_) v = 0.0f;
    axes_.clear();
    pendingAxes_.clear();
    pendingTouches_.clear();
    touches_.clear();
    pendingMouse_.scroll = mouse_.scroll = glm::vec2{0.0f};
}

}  // namespace engine
