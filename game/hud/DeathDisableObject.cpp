/*
 * Adds its object to the control manager's `otherUIControll` list at start and has the manager
 * update at once, but only if the level UI exists and the nearest NetView is owned here.
 */
#include <game/hud/DeathDisableObject.h>

#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>

namespace game {

void DeathDisableObject::Serialize(engine::Archive&) {}

void DeathDisableObject::OnStart() {
    if (!LevelUI::instance || !LevelUI::instance->onScreenControlManager) return;
    const auto view = Owner()->FindInParents<netplay::NetView>(true);
    if (!view || !view->OwnedHere()) return;
    const auto& manager = LevelUI::instance->onScreenControlManager;
    manager->otherUIControll.push_back(Owner());
    manager->UpdateControlls();
}

}  // namespace game
