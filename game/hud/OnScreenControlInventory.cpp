/*
 * Holds the scene references to the player's inventory, weapon and throwable controls, and looks
 * up the inventory beneath its own object anew on each call instead of caching it.
 */
#include <game/hud/OnScreenControlInventory.h>

#include <character/Inventory.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void OnScreenControlInventory::Serialize(engine::Archive& archive) {
    archive.Field("inventoryBtn", inventoryBtn);
    archive.Field("gun1Btn", gun1Btn);
    archive.Field("gun2Btn", gun2Btn);
    archive.Field("throwObjectUi", throwObjectUi);
}

engine::Ref<kit::Inventory> OnScreenControlInventory::controlAreaByInput() const {
    return Owner()->FindInChildren<kit::Inventory>(true);
}

}  // namespace game
