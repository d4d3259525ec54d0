/*
 * Turns finger or mouse drags into values on two virtual axes. Pointer events only maintain the
 * list of held fingers and which one drives the look; OnFrame reads that pointer's position while
 * isPressed is set, and HandleTouchDirection converts the movement since the previous frame into
 * axis values. When the driving finger lifts, another held finger takes over, and once none is
 * left ResetAll zeroes the axes.
 */
#include <game/player/QXMoveCamera.h>

#include <game/core/GameManager.h>

#include <base/Log.h>
#include <character/MousePositionTracker.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Display.h>
#include <engine/platform/InputSystem.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdio>

namespace game {

namespace {

constexpr const char* kContext = "QXMoveCamera";

// An empty name stays empty and registers nothing; later code takes the empty string to mean that
// the axis is not in use.
std::string RegisteredAxis(const std::string& name) {
    if (name.empty()) return {};
    engine::Input::Current().RegisterVirtualAxis(name);  // registering twice keeps one
    return name;
}

}  // namespace

void QXMoveCamera::Serialize(engine::Archive& a) {
    a.Field("cameraAxisX", cameraAxisX);
    a.Field("cameraAxisY", cameraAxisY);
    a.Field("_sensitivityX", _sensitivityX);
    a.Field("_sensitivityY", _sensitivityY);
    a.Field("touchPosToMousePos", touchPosToMousePos);
    a.Field("speedAccelerationMultiplier", speedAccelerationMultiplier);
    a.Method("ResetAll", &QXMoveCamera::ResetAll);
}

void QXMoveCamera::OnStart() {
    touchPointerIds.clear();
    m_CameraX_VirtualAxis = RegisteredAxis(cameraAxisX);
    m_CameraY_VirtualAxis = RegisteredAxis(cameraAxisY);
    AdjustSensitivityBasedOnDPI();
    const engine::Ref<QXMoveCamera> self(this);
    // The handler checks its reference before use, so a call arriving after this component is gone
    // does nothing. It is kept in speedHandler_ so that OnDestroyed can remove the same handler.
    speedHandler_ = ChangeHandler<float>([self](const float& value) {
        if (self) self->OnCameraSpeedAccelerationChange(value);
    });
    GameManager::CameraSpeedAcceleration().AddOnChange(speedHandler_);
}

void QXMoveCamera::OnDestroyed() {
    GameManager::CameraSpeedAcceleration().RemoveOnChange(speedHandler_);
    speedHandler_ = {};
}

// Scales relative to 160 dpi, which also stands in when the display reports none. At 320 dpi a
// sensitivity of 1 becomes 2. The fields are multiplied in place, so a second call would scale
// them again.
void QXMoveCamera::AdjustSensitivityBasedOnDPI() {
    float dpi = engine::Display::Dpi();
    if (dpi <= 0.0f) dpi = 160.0f;
    _sensitivityX *= dpi / 160.0f;
    _sensitivityY *= dpi / 160.0f;
    char line[160];
    std::snprintf(line, sizeof line, "DPI: %g, Adjusted Sensitivity: X = %g, Y = %g", static_cast<double>(dpi),
                  static_cast<double>(_sensitivityX), static_cast<double>(_sensitivityY));
    base::Log::Info(kContext, line);
}

void QXMoveCamera::OnCameraSpeedAccelerationChange(float value) { speedAccelerationMultiplier = value; }

bool QXMoveCamera::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::Up;
}

void QXMoveCamera::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (event == ui::PointerEvent::Down) OnPointerDown(data);
    if (event == ui::PointerEvent::Up) OnPointerUp(data);
}

void QXMoveCamera::Track(int pointerId, glm::vec2 position) {
    touchPointerIds.push_back(pointerId);
    isPressed = true;
    currentPointerID = pointerId;
    previousTouchPosition = position;  // the first frame's drag is measured from the press
}

// A new finger takes over the look at once and goes to the back of the list; a repeated press of a
// held finger is ignored.
void QXMoveCamera::OnPointerDown(const ui::PointerData& data) {
    if (std::find(touchPointerIds.begin(), touchPointerIds.end(), data.pointerId) != touchPointerIds.end()) return;
    Track(data.pointerId, data.position);
}

// Unlike OnPointerDown, this does not take the look from a finger already driving. If finger 1
// drives and finger 2 arrives here, the list becomes 2, 1, and finger 2 takes over only after 1
// lifts.
void QXMoveCamera::OnPointerDownFromTrigger(const ui::PointerData& data) {
    if (std::find(touchPointerIds.begin(), touchPointerIds.end(), data.pointerId) != touchPointerIds.end()) return;
    if (isPressed) {
        // The finger already driving keeps driving; the new one is the last candidate.
        touchPointerIds.insert(touchPointerIds.begin(), data.pointerId);
        return;
    }
    Track(data.pointerId, data.position);
}

void QXMoveCamera::OnPointerUp(const ui::PointerData& data) {
    const auto it = std::find(touchPointerIds.begin(), touchPointerIds.end(), data.pointerId);
    if (it != touchPointerIds.end()) touchPointerIds.erase(it);
    if (touchPointerIds.empty()) {
        ResetAll();
        return;
    }
    // A finger that was not driving can lift without disturbing the look.
    if (data.pointerId != currentPointerID) return;
    // Hand the look to the most recently added finger still on the screen, without a jump.
    while (!touchPointerIds.empty()) {
        currentPointerID = touchPointerIds.back();
        // This check also refreshes currentPointerIndex, which the touch lookup below depends on.
        // Fingers without a live touch are popped and the next candidate is tried.
        if (isValidCurrentPointerIndex()) {
            if (const auto touch = engine::Input::Current().GetTouch(static_cast<std::size_t>(currentPointerIndex))) {
                previousTouchPosition = touch->position;
            }
            return;
        }
        touchPointerIds.pop_back();
    }
    ResetAll();
}

// Finds the driving finger among the current touches. The cached index is tried first, but the
// finger id decides, because a finger's position in the touch list can change when others lift. On
// failure the index is left as it was.
bool QXMoveCamera::isValidCurrentPointerIndex() {
    const std::span<const engine::Touch> touches = engine::Input::Current().Touches();
    if (currentPointerIndex >= 0 && static_cast<std::size_t>(currentPointerIndex) < touches.size() &&
        touches[static_cast<std::size_t>(currentPointerIndex)].fingerId == currentPointerID) {
        return true;
    }
    for (std::size_t i = 0; i < touches.size(); ++i) {
        if (touches[i].fingerId == currentPointerID) {
            currentPointerIndex = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void QXMoveCamera::OnFrame() {
    if (!isPressed) return;
    engine::InputState& input = engine::Input::Current();
    if (isValidCurrentPointerIndex()) {
        currentTouchPos = input.Touches()[static_cast<std::size_t>(currentPointerIndex)].position;
    } else {
        // A pointer that matches no touch, such as a mouse button, is followed through the mouse
        // position.
        currentTouchPos = input.MousePosition();
    }
    HandleTouchDirection(currentTouchPos);
}

// Runs on each frame of a press even without movement: a still finger gives a zero delta, which
// writes zero to the axes and stops the turn.
void QXMoveCamera::HandleTouchDirection(glm::vec2 position) {
    if (touchPosToMousePos) {
        if (const auto tracker = engine::FindObjectOfType<kit::MousePositionTracker>()) tracker->SetPosition(position);
    }
    const glm::vec2 delta = position - previousTouchPosition;
    previousTouchPosition = position;
    touchDirection = delta;
    const float frame = static_cast<float>(engine::Clock::Current().Delta());
    const float speed = frame > 0.0f ? glm::length(delta) / frame : 0.0f;
    // Faster drags turn further per pixel, by a factor from 1 to 10. Moving 10 pixels in 0.02 s is
    // 500 pixels per second; with a multiplier of 0.004 the scale is 2, with 0.001 it is raised
    // from 0.5 to 1. A zero-length frame also gives 1.
    speedScale = std::clamp(speed * speedAccelerationMultiplier, 1.0f, 10.0f);
    if (!m_CameraX_VirtualAxis.empty() && !m_CameraY_VirtualAxis.empty()) {
        UpdateVirtualAxes(speedScale * delta.x * _sensitivityX, speedScale * delta.y * _sensitivityY);
    }
}

void QXMoveCamera::UpdateVirtualAxes(float x, float y) {
    engine::InputState& input = engine::Input::Current();
    if (!m_CameraX_VirtualAxis.empty()) input.SetVirtualAxis(m_CameraX_VirtualAxis, x);
    if (!m_CameraY_VirtualAxis.empty()) input.SetVirtualAxis(m_CameraY_VirtualAxis, y);
}

// The axes must be zeroed here because OnFrame stops writing them once isPressed is false. The
// pointer id and index may stay stale, since the next press sets the id and the index is checked
// against it.
void QXMoveCamera::ResetAll() {
    isPressed = false;
    touchDirection = glm::vec2(0.0f);
    UpdateVirtualAxes(0.0f, 0.0f);
    touchPointerIds.clear();
}

void QXMoveCamera::OnDeactivate() { ResetAll(); }

// Held fingers are forgotten on pause, as on focus loss and deactivation, so a release that goes
// unreported meanwhile cannot leave the look pressed.
void QXMoveCamera::OnAppPause(bool paused) {
    if (paused) ResetAll();
}

void QXMoveCamera::OnAppFocus(bool focused) {
    if (!focused) ResetAll();
}

}  // namespace game
