/*
 * Turns drags on a knob into two virtual axes and can lock a sprint when the knob is released high
 * enough. OnDrag limits the knob to a circle, updates the axes and decides whether the sprint
 * button is shown and active; OnPointerUp reads those two flags to lock the sprint or centre the
 * knob. Positions are measured from m_StartPos, which must be recorded before the knob first
 * moves. The next press ends a locked sprint.
 */
#include <game/player/JoystickWithSprintLock/JoystickWithSprintLock.h>

#include <engine/platform/InputSystem.h>

#include <glm/geometric.hpp>

#include <cmath>

namespace game {

void JoystickWithSprintLock::Serialize(engine::Archive& a) {
    a.Field("MovementRange", MovementRange);
    a.Field("horizontalAxisName", horizontalAxisName);
    a.Field("verticalAxisName", verticalAxisName);
    a.Field("analogUI", analogUI);
    a.Field("useSprintInput", useSprintInput);
    a.Field("sprintButtonName", sprintButtonName);
    a.Field("showSprintUIRange", showSprintUIRange);
    a.Field("activeSprintRange", activeSprintRange);
    a.Field("sprintButtonUI", sprintButtonUI);
    a.Field("onButtonUIShowChange", onButtonUIShowChange);
    a.Field("onButtonUIActiveChange", onButtonUIActiveChange);
    a.Field("onIsSprintChange", onIsSprintChange);
    a.Method("ResetSprintUIPos", &JoystickWithSprintLock::ResetSprintUIPos);
    a.Method("CreateVirtualAxes", &JoystickWithSprintLock::CreateVirtualAxes);
}

glm::vec3 JoystickWithSprintLock::KnobPosition() const {
    // Without a knob object the joystick counts as being at rest.
    return analogUI ? analogUI->AnchoredPosition3D() : m_StartPos;
}

void JoystickWithSprintLock::SetKnob(glm::vec3 position) {
    if (analogUI) analogUI->SetAnchoredPosition3D(position);
}

glm::vec2 JoystickWithSprintLock::ToLocal(glm::vec2 screen) const {
    const engine::Ref<ui::Rect> rect = Owner() ? Owner()->Get<ui::Rect>() : engine::Ref<ui::Rect>();
    return rect ? rect->ScreenToLocal(screen) : screen;
}

void JoystickWithSprintLock::OnStart() { StartRoutine(StartRoutine_()); }

engine::Routine JoystickWithSprintLock::StartRoutine_() {
    // Recorded first because the steps below, and later each drag, rely on it as the zero point.
    m_StartPos = KnobPosition();
    ResetSprintUIPos();
    co_await engine::EndOfFrame{};
    // Until this is set OnActivate creates nothing, so the first creation waits for the end of the
    // frame. Later activations register the axes again at once.
    started_ = true;
    CreateVirtualAxes();
}

void JoystickWithSprintLock::OnActivate() {
    if (started_) CreateVirtualAxes();
}

void JoystickWithSprintLock::CreateVirtualAxes() {
    engine::InputState& input = engine::Input::Current();
    input.RegisterVirtualAxis(horizontalAxisName);
    input.RegisterVirtualAxis(verticalAxisName);
    // These copies stay empty until the axes are registered, and UpdateVirtualAxes skips an empty
    // name, so an early drag cannot write to an unregistered axis.
    m_HorizontalVirtualAxis = horizontalAxisName;
    m_VerticalVirtualAxis = verticalAxisName;
    input.SetVirtualAxis(m_HorizontalVirtualAxis, 0.0f);
    input.SetVirtualAxis(m_VerticalVirtualAxis, 0.0f);
    isSprintOn(false);
}

void JoystickWithSprintLock::ResetSprintUIPos() {
    if (sprintButtonUI) {
        // The parent is set first because the position given below is relative to it.
        sprintButtonUI->GetTransform().SetParent(Owner(), false);
        const glm::vec3 knob = KnobPosition();
        const glm::vec3 above = knob + glm::vec3(0.0f, static_cast<float>(activeSprintRange), 0.0f);
        if (const auto rect = sprintButtonUI->Get<ui::Rect>()) {
            rect->SetAnchoredPosition3D(above);
        } else {
            sprintButtonUI->GetTransform().SetLocalPosition(above);
        }
    }
    isButtonUIShow(false);
    isButtonUIActive(false);
    isSprintOn(false);
}

// Switching on puts the knob at the top of its range, which makes the axes 0 and 1, and holds the
// sprint button if one is used. Switching off releases the button but leaves the knob and axes
// alone, so callers that need them centred or moved do that themselves.
void JoystickWithSprintLock::isSprintOn(bool on) {
    isSprintOn_ = on;
    onIsSprintChange.Raise(on);
    engine::InputState& input = engine::Input::Current();
    if (on) {
        const glm::vec3 top = m_StartPos + glm::vec3(0.0f, static_cast<float>(MovementRange), 0.0f);
        SetKnob(top);
        UpdateVirtualAxes(top);
        if (useSprintInput) {
            input.RegisterVirtualButton(sprintButtonName);
            input.SetVirtualButton(sprintButtonName, true);
        }
    } else if (useSprintInput) {
        // Registered here as well, since the first call, from ResetSprintUIPos, is one that
        // switches off.
        input.RegisterVirtualButton(sprintButtonName);
        input.SetVirtualButton(sprintButtonName, false);
    }
}

void JoystickWithSprintLock::isButtonUIShow(bool on) {
    isButtonUIShow_ = on;
    onButtonUIShowChange.Raise(on);
}

void JoystickWithSprintLock::isButtonUIActive(bool on) {
    isButtonUIActive_ = on;
    onButtonUIActiveChange.Raise(on);
}

bool JoystickWithSprintLock::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::Up || event == ui::PointerEvent::Drag ||
           event == ui::PointerEvent::BeginDrag || event == ui::PointerEvent::InitializeDrag;
}

void JoystickWithSprintLock::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    switch (event) {
        case ui::PointerEvent::Down: OnPointerDown(data.position); break;
        case ui::PointerEvent::Drag: OnDrag(data.position); break;
        case ui::PointerEvent::Up: OnPointerUp(); break;
        default: break;
    }
}

void JoystickWithSprintLock::OnPointerDown(glm::vec2 screen) {
    isSprintOn(false);
    OnDrag(screen);
}

void JoystickWithSprintLock::OnDrag(glm::vec2 screen) {
    glm::vec3 d = glm::vec3(ToLocal(screen), m_StartPos.z) - m_StartPos;
    d.z = 0.0f;
    const float range = static_cast<float>(MovementRange);
    // The tests use the full finger travel, before it is cut to the circle below, so
    // activeSprintRange may exceed MovementRange. With ranges of 100 for movement, 60 for showing
    // and 120 for activating, (10, 70) shows the button, (10, 130) also activates it and (110,
    // 130) hides it.
    if (isSprintOn_ || std::abs(d.x) >= range) {
        isButtonUIShow(false);
        isButtonUIActive(false);
    } else if (d.y >= static_cast<float>(activeSprintRange)) {
        isButtonUIShow(true);
        isButtonUIActive(true);
    } else {
        isButtonUIShow(d.y >= static_cast<float>(showSprintUIRange));
        isButtonUIActive(false);
    }
    // With a range of 100, a travel of (90, 120) has length 150 and becomes (60, 80), giving axes
    // of 0.6 and 0.8. A zero travel never gets to normalize, which would divide by its length.
    if (glm::length(d) > range) d = glm::normalize(d) * range;
    const glm::vec3 knob = m_StartPos + d;
    SetKnob(knob);
    UpdateVirtualAxes(knob);
}

void JoystickWithSprintLock::OnPointerUp() {
    // The flags left by the last drag decide here, so they may be cleared only afterwards. After a
    // lock the knob stays at the top with no finger on it.
    if (!isSprintOn_ && isButtonUIShow_ && isButtonUIActive_) {
        isSprintOn(true);
    } else {
        SetKnob(m_StartPos);
        UpdateVirtualAxes(m_StartPos);
    }
    isButtonUIActive(false);
    isButtonUIShow(false);
}

void JoystickWithSprintLock::UpdateVirtualAxes(glm::vec3 knob) {
    engine::InputState& input = engine::Input::Current();
    const float range = static_cast<float>(MovementRange);
    // A zero range would divide by zero, so the axes keep their last values.
    if (range == 0.0f) return;
    if (!m_HorizontalVirtualAxis.empty()) input.SetVirtualAxis(m_HorizontalVirtualAxis, (knob.x - m_StartPos.x) / range);
    if (!m_VerticalVirtualAxis.empty()) input.SetVirtualAxis(m_VerticalVirtualAxis, (knob.y - m_StartPos.y) / range);
}

void JoystickWithSprintLock::OnDeactivate() {
    // OnPointerUp is not used here because it could lock the sprint when the button is active;
    // deactivating has to release the sprint and centre the axes in every case.
    isSprintOn(false);
    SetKnob(m_StartPos);
    UpdateVirtualAxes(m_StartPos);
    isButtonUIActive(false);
    isButtonUIShow(false);
}

void JoystickWithSprintLock::OnAppPause(bool paused) {
    // A pause is treated as lifting the finger, since the real release may not arrive while the
    // app is paused.
    if (paused) OnPointerUp();
}

void JoystickWithSprintLock::OnAppFocus(bool focused) {
    if (!focused) OnPointerUp();
}

}  // namespace game
