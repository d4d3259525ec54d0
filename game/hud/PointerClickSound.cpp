/*
 * Forwards pointer clicks to the shared GeneralFunction instance, accepting no other pointer event
 * and staying silent while that instance does not exist; it has no settings to serialize.
 */
#include <game/hud/PointerClickSound.h>

#include <game/server/GeneralFunction.h>

#include <engine/content/Archive.h>

namespace game {

void PointerClickSound::Serialize(engine::Archive& /*archive*/) {}

bool PointerClickSound::HandlesPointer(ui::PointerEvent event) const { return event == ui::PointerEvent::Click; }

void PointerClickSound::OnPointer(ui::PointerEvent event, const ui::PointerData& /*data*/) {
    if (event == ui::PointerEvent::Click && GeneralFunction::intance) GeneralFunction::intance->playBtnClick();
}

}  // namespace game
