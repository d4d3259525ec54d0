/*
 * Keeps one row object per nearby pile and opens or closes the panel to match. UpdateItemList
 * reuses, creates and destroys rows for a new set of piles, then hands over to UpdatePopup, which
 * prunes rows whose pile has gone and decides the panel state. RemoveItem and the delayed call end
 * in that same UpdatePopup, so itemList is the shared state behind the panel.
 */
#include <game/player/NearByItemList.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>

#include <character/ItemList.h>
#include <engine/core/SceneObject.h>

#include <algorithm>

namespace game {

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
            // Taking a reused row out of the old list leaves only stale rows there for the destroy
            // loop below. With rows for piles A and B and new piles B and C, B's row moves across,
            // C's is cloned and A's is destroyed.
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
    // Walks backwards so that erasing a row does not shift the ones still to be checked.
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

// Schedules by the name registered in Serialize, so the two strings must stay the same.
void NearByItemList::UpdatePopupDelay(float delay) { Schedule("UpdatePopup", delay); }

void NearByItemList::RemoveItem(const engine::Ref<NearByItem>& row) {
    std::erase(itemList, row);
    if (row) engine::Destroy(row->Owner());
    UpdatePopup();
}

}  // namespace game
