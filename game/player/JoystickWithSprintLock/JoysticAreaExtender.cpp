/*
 * Passes touches in a wider area on to a joystick, shifted so that each press seems to begin at
 * its centre. Down fixes the shift, Drag reuses it and Up releases the joystick.
 */
#include <game/player/JoystickWithSprintLock/JoysticAreaExtender.h>

#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>

namespace game {

void JoysticAreaExtender::Serialize(engine::Archive& a) { a.Field("joystick", joystick); }

bool JoysticAreaExtender::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::Up || event == ui::PointerEvent::Drag ||
           event == ui::PointerEvent::BeginDrag || event == ui::PointerEvent::InitializeDrag;
}

void JoysticAreaExtender::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (!joystick || !joystick->Owner() || !joystick->Owner()->IsActiveInHierarchy()) return;
    switch (event) {
        case ui::PointerEvent::Down: {
            const auto rect = joystick->Owner()->Get<ui::Rect>();
            basePos = rect ? rect->WorldBox().Center() : data.position;
            // With the centre at (200, 200) and a press at (260, 180), the offset is (-60, 20). A
            // drag to (260, 230) then reaches the joystick as (200, 250), which is 50 straight up.
            offset = basePos - data.position;
            joystick->isSprintOn(false);
            joystick->OnDrag(data.position + offset);
            break;
        }
        case ui::PointerEvent::Drag: joystick->OnDrag(data.position + offset); break;
        case ui::PointerEvent::Up: joystick->OnPointerUp(); break;
        default: break;
    }
}

}  // namespace game
