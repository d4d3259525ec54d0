#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace game {

/// The move joystick: the knob follows the finger within `MovementRange` and writes the move
/// axes; pushing it far up shows and arms the sprint button, and releasing there locks sprint
/// (the knob stays at the top, "Vertical" 1, the sprint button held) until the joystick is
/// touched again. Positions are in the joystick's own rectangle, from its pivot. Main loop only.
class JoystickWithSprintLock : public engine::Component, public ui::PointerHandler {
public:
    void Serialize(engine::Archive& a);

    int MovementRange = 100;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";
    engine::Ref<ui::Rect> analogUI;
    bool useSprintInput = false;
    std::string sprintButtonName = "LeftStickClick";
    int showSprintUIRange = 120;
    int activeSprintRange = 150;
    engine::Ref<engine::SceneObject> sprintButtonUI;
    engine::ContentEvent<bool> onButtonUIShowChange;
    engine::ContentEvent<bool> onButtonUIActiveChange;
    engine::ContentEvent<bool> onIsSprintChange;
    glm::vec3 m_StartPos{0.0f};
    /// The registered move axes (their names; empty until created).
    std::string m_HorizontalVirtualAxis;
    std::string m_VerticalVirtualAxis;

    [[nodiscard]] bool isSprintOn() const noexcept { return isSprintOn_; }
    /// Raises `onIsSprintChange` on every set; locking moves the knob to the top.
    void isSprintOn(bool on);
    [[nodiscard]] bool isButtonUIShow() const noexcept { return isButtonUIShow_; }
    void isButtonUIShow(bool on);
    [[nodiscard]] bool isButtonUIActive() const noexcept { return isButtonUIActive_; }
    void isButtonUIActive(bool on);

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;
    void OnPointerDown(glm::vec2 screen);
    void OnDrag(glm::vec2 screen);
    void OnPointerUp();

    void UpdateVirtualAxes(glm::vec3 knob);
    void CreateVirtualAxes();
    void ResetSprintUIPos();
    /// The knob's position now (its anchored position).
    [[nodiscard]] glm::vec3 KnobPosition() const;

protected:
    void OnStart() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnAppPause(bool paused) override;
    void OnAppFocus(bool focused) override;

private:
    engine::Routine StartRoutine_();
    void SetKnob(glm::vec3 position);
    [[nodiscard]] glm::vec2 ToLocal(glm::vec2 screen) const;
    bool isSprintOn_ = false;
    bool isButtonUIShow_ = false;
    bool isButtonUIActive_ = false;
    bool started_ = false;
};

}  // namespace game
