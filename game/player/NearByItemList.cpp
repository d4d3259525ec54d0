#include <game/player/NearByItemList.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <base/Log.h>
#include <character/ItemList.h>
#include <engine/content/AssetViews.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>

#include <algorithm>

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
    itemCollection = pile;
    if (!pile || pile->items.empty()) return;
    const kit::ItemReference& first = pile->items.front();
    const kit::Item* item = pile->itemList ? pile->itemList->Find(first.id) : nullptr;
    if (item != nullptr) {
        if (itemImage && !item->icon.empty()) {
            itemImage->SetSprite(engine::SpriteOf(engine::Builtin::Load<engine::SpriteAsset>(item->icon)));
        }
        if (itemName) itemName->SetText(item->name);
    }
    if (itemCount) itemCount->SetText("x " + std::to_string(first.amount));
}

void NearByItem::OnClick() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> local = level ? level->localPlayerController : engine::Ref<PlayerControllerParent>();
    const engine::Ref<NearByItemList> list = Owner() ? Owner()->FindInParents<NearByItemList>(true) : engine::Ref<NearByItemList>();
    if (local && !local->isPlayerDeath()) {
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
        base::Log::Info(kContext, "Near by item not collected ---------------> LevelManager null ave 6e");
    }
    if (list) list->UpdatePopup();
}

void NearByItemList::Serialize(engine::Archive& a) {
    a.Field("nearByItemPrefab", nearByItemPrefab);
    a.Field("content", content);
    a.Field("popup", popup);
    a.Method("UpdatePopup", &NearByItemList::UpdatePopup);
}

void NearByItemList::OnStart() {
    if (popup) popup->SetToClosePos();
}

void NearByItemList::UpdateItemList(std::vector<engine::Ref<kit::ItemCollection>> piles) {
    std::erase_if(piles, [](const engine::Ref<kit::ItemCollection>& p) { return !p; });
    std::vector<engine::Ref<NearByItem>> rows;
    for (const engine::Ref<kit::ItemCollection>& pile : piles) {
        engine::Ref<NearByItem> row;
        const auto reused = std::find_if(itemList.begin(), itemList.end(),
                                         [&](const engine::Ref<NearByItem>& r) { return r && r->itemCollection == pile; });
        if (reused != itemList.end()) {
            row = *reused;
            itemList.erase(reused);
        } else if (nearByItemPrefab && content) {
            const engine::Ref<engine::SceneObject> made = engine::Clone(nearByItemPrefab->Owner(), content->Owner());
            row = made ? made->Get<NearByItem>() : engine::Ref<NearByItem>();
            if (made) made->SetActive(true);
        }
        if (!row) continue;
        row->Setup(pile);
        rows.push_back(row);
    }
    // Rows of piles no longer near go.
    for (const engine::Ref<NearByItem>& stale : itemList) {
        if (stale) engine::Destroy(stale->Owner());
    }
    itemList = std::move(rows);
    UpdatePopup();
}

void NearByItemList::UpdatePopup() {
    std::erase_if(itemList, [](const engine::Ref<NearByItem>& r) { return !r; });
    for (auto i = itemList.size(); i-- > 0;) {
        if (!itemList[i]->itemCollection) {
            engine::Destroy(itemList[i]->Owner());
            itemList.erase(itemList.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (!popup) return;
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> local = level ? level->localPlayerController : engine::Ref<PlayerControllerParent>();
    if (itemList.empty() || !local || local->isPlayerDeath()) {
        if (popup->isOpen || popup->isPlaying()) popup->Close();
    } else if (!popup->isOpen) {
        popup->Open();
    }
}

void NearByItemList::UpdatePopupDelay(float delay) { Schedule("UpdatePopup", delay); }

void NearByItemList::RemoveItem(const engine::Ref<NearByItem>& row) {
    std::erase(itemList, row);
    if (row) engine::Destroy(row->Owner());
    UpdatePopup();
}

}  // namespace game
