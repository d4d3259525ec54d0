#pragma once

#include <game/player/JoystickWithSprintLock/JoystickWithSprintLock.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/ui/Controls.h>

#include <glm/vec2.hpp>

namespace game {

/// A larger touch area of the joystick: a press here drives the joystick as if it had started at
/// the joystick's centre, and the knob follows the finger's travel since then.
class JoysticAreaExtender : public engine::Component, public ui::PointerHandler {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<JoystickWithSprintLock> joystick;
    glm::vec2 offset{0.0f};
    glm::vec2 basePos{0.0f};

    [[nodiscard]] bool HandlesPointer(ui::PointerEvent event) const override;
    void OnPointer(ui::PointerEvent event, const ui::PointerData& data) override;
};

}  // namespace game
