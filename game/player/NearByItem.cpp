/*
 * One entry of the nearby-items panel. Setup binds it to a pile and fills in the icon, name and
 * count; a click asks the local player to collect the pile and then has the parent list drop this
 * entry or refresh itself.
 */
#include <game/player/NearByItem.h>

#include <game/player/NearByItemList.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <base/Log.h>
#include <character/ItemList.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace game {

namespace {

constexpr const char* kContext = "NearByItemList";

}  // namespace

void NearByItem::Serialize(engine::Archive& a) {
    a.Field("itemImage", itemImage);
    a.Field("itemName", itemName);
    a.Field("itemCount", itemCount);
    a.Method("OnClick", &NearByItem::OnClick);
}

void NearByItem::Setup(const engine::Ref<kit::ItemCollection>& pile) {
    // Stored before the checks, so even an entry whose pile is empty holds the pile that OnClick
    // hands over.
    itemCollection = pile;
    if (!pile || pile->items.empty()) return;
    // Only the first item stands for the pile: one holding 30 of one item and 2 of another shows
    // "x 30".
    const kit::ItemReference& first = pile->items.front();
    const kit::Item* item = pile->itemList ? pile->itemList->Find(first.id) : nullptr;
    if (item != nullptr) {
        if (itemImage && !item->icon.empty()) {
            itemImage->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(item->icon)));
        }
        if (itemName) itemName->SetText(item->name);
    }
    // Shown even when the item list does not know the id; the icon and name then keep their
    // earlier content.
    if (itemCount) itemCount->SetText("x " + std::to_string(first.amount));
}

void NearByItem::OnClick() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> local = level ? level->localPlayerController : engine::Ref<PlayerControllerParent>();
    const engine::Ref<NearByItemList> list = Owner() ? Owner()->FindInParents<NearByItemList>(true) : engine::Ref<NearByItemList>();
    if (local && !local->isPlayerDeath()) {
        // For a local controller of another type the cast gives null and the pickup is skipped.
        if (const auto player = engine::Ref<MyPlayerController>(dynamic_cast<MyPlayerController*>(local.Get()))) {
            player->DoManualTriggerAction(itemCollection);
        }
        if (list) {
            list->RemoveItem(engine::Ref<NearByItem>(this));
            return;  // the removal refreshes the panel
        }
    } else if (local) {
        base::Log::Info(kContext, "Near by item not collected ---------------> player jivto nathi");
    } else {
        // Also reached when the level exists but has no local player.
        base::Log::Info(kContext, "Near by item not collected ---------------> LevelManager null ave 6e");
    }
    if (list) list->UpdatePopup();
}

}  // namespace game
