/*
 * Passes presses and releases on one more touch area to the linked QXMoveCamera, and calls that
 * camera's ResetAll when the area is deactivated. Without a linked camera, pointer events and
 * deactivation do nothing.
 */
#include <game/player/QXMoveCameraTrigger.h>

namespace game {

void QXMoveCameraTrigger::Serialize(engine::Archive& a) { a.Field("moveCamera", moveCamera); }

bool QXMoveCameraTrigger::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::Down || event == ui::PointerEvent::Up;
}

void QXMoveCameraTrigger::OnPointer(ui::PointerEvent event, const ui::PointerData& data) {
    if (!moveCamera) return;
    if (event == ui::PointerEvent::Down) moveCamera->OnPointerDownFromTrigger(data);
    if (event == ui::PointerEvent::Up) moveCamera->OnPointerUp(data);
}

void QXMoveCameraTrigger::OnDeactivate() {
    if (moveCamera) moveCamera->ResetAll();
}

}  // namespace game
