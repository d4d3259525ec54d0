/*
 * Rolls chests, has the server grant them and plays the reveal of what was granted.
 * RewardsAdsChest picks gold or one item from the catalogue row, sends it through the session and
 * calls OpenChest when the reply names the duplicates; callers whose rewards are already granted
 * call OpenChest directly. OpenChest clears the previous reveal and starts Reveal, a routine that
 * builds the tiles and flies them in one after another. Only one reveal runs at a time, and tiles_
 * and the two content objects belong to it.
 */
#include <game/economy/RewardsModule/ChestManager.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/EconomyScreens.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Random.h>
#include <engine/ui/LayoutComponents.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.rewards";

void PlayClip(const engine::Ref<engine::AudioClipAsset>& clip) { GameManager::PlaySFXSound(engine::ClipOf(clip), 1); }

}  // namespace

std::vector<std::string> TextsOf(const base::Json& array) {
    std::vector<std::string> texts;
    if (!array.is_array()) return texts;
    for (const auto& entry : array) {
        if (entry.is_string()) texts.push_back(entry.get<std::string>());
    }
    return texts;
}

void ChestManager::Serialize(engine::Archive& a) {
    a.Field("chestOpenPopup", chestOpenPopup);
    a.Field("Chests", Chests);
    a.Field("chestContent", chestContent);
    a.Field("reward_ItemPrefab", reward_ItemPrefab);
    a.Field("reward_ItemContent", reward_ItemContent);
    a.Field("itemSpawnPoint", itemSpawnPoint);
    a.Field("btnContinue", btnContinue);
    a.Field("chestOpenClip", chestOpenClip);
    a.Field("chestDropClip", chestDropClip);
    a.Field("duplicateItemClip", duplicateItemClip);
    a.Field("chestClosed", chestClosed);
    a.Field("chestOpen", chestOpen);
    a.Field("demoChest", demoChest);
    a.Method("CloseChestPopup", &ChestManager::CloseChestPopup);
    a.Method("AddGlodCoins", &ChestManager::AddGlodCoins);
}

void ChestManager::OnStart() {
    if (!instance) instance = engine::Ref<ChestManager>(this);
}

void ChestManager::OnDestroyed() {
    // A hub loaded again brings its own.
    if (instance.Get() == this) instance = {};
}

void ChestManager::RewardsAdsChest(ChestType chestType) {
    const auto& rows = GameData::intance().chestRewards;
    // A negative value becomes a huge index in this cast, so the single comparison with the size
    // covers both ends.
    const auto index = static_cast<std::size_t>(chestType);
    if (index >= rows.size()) {
        base::Log::Error(kLog, "RewardsAdsChest: the catalogue has no odds for chest " + std::to_string(index));
        return;
    }
    const ChestRewardsPossibility& row = rows[index];
    engine::Random& random = engine::Random::Shared();
    // The two priorities are weights on one scale. With 70 for gold and 30 for items, a draw of 69
    // pays gold and a draw of 70 picks an item.
    const int r = random.Range(0, row.goldCoinPriority + row.assetItemsPriority);
    std::int64_t gold = 0;
    std::vector<std::string> assets;
    // A chest without items can only pay gold.
    if (r < row.goldCoinPriority || row.assetItems.empty()) {
        gold = random.Range(row.goldCoinMin, row.goldCoinMax);
    } else {
        assets.push_back(*random.Element(row.assetItems));
    }
    // The roll is made before the session is looked up, so without a session it is dropped:
    // nothing is granted and nothing is shown.
    const auto session = GeneralFunction::intance;
    if (!session) {
        base::Log::Error(kLog, "RewardsAdsChest: no session to grant the chest");
        return;
    }
    const engine::Ref<ChestManager> self(this);
    session->GiveRewards(
        "ChestOpen",
        [self, chestType, assets, gold](const base::Json& duplicateIds) {
            // The reply can arrive after this component is gone, and then there is no popup left
            // to show the chest in.
            if (!self) return;
            const std::vector<std::string> listed = TextsOf(duplicateIds);
            std::vector<std::string> duplicates;
            // Keeps only the rolled ids that the reply lists, so an id it names beyond this roll
            // cannot mark a tile. A roll of A with a reply of A and B gives just A.
            for (const auto& id : assets) {
                if (std::find(listed.begin(), listed.end(), id) != listed.end()) duplicates.push_back(id);
            }
            self->OpenChest(chestType, assets, duplicates, 0, gold);
        },
        assets, 0, gold);
}

void ChestManager::OpenChest(ChestType chestType, const std::vector<std::string>& assetIds,
                             const std::vector<std::string>& duplicates, std::int64_t spaceCoin, std::int64_t goldCoin) {
    // The old routine must stop before its tiles are destroyed, or it would go on animating and
    // later show the continue button in the middle of the new reveal.
    if (reveal_.IsRunning()) StopRoutine(reveal_);
    economy::DestroyChildrenNow(chestContent);
    economy::DestroyChildrenNow(reward_ItemContent);
    tiles_.clear();
    reveal_ = StartRoutine(Reveal(chestType, assetIds, duplicates, spaceCoin, goldCoin));
}

void ChestManager::SetLayoutEnabled(bool enabled) const {
    if (!reward_ItemContent) return;
    if (const auto layout = reward_ItemContent->Get<ui::LinearLayoutGroup>()) layout->SetEnabled(enabled);
}

// The lists are taken by value because the routine outlives the OpenChest call that starts it;
// references would dangle after the first wait.
engine::Routine ChestManager::Reveal(ChestType chestType, std::vector<std::string> assetIds,
                                     std::vector<std::string> duplicates, std::int64_t spaceCoin, std::int64_t goldCoin) {
    if (btnContinue) btnContinue->SetActive(false);
    if (chestOpenPopup) chestOpenPopup->Open();
    const auto type = static_cast<std::size_t>(chestType);
    // A chest type without a model in the list does not stop the reveal; the tiles still appear.
    if (type < Chests.size() && Chests[type]) {
        if (const auto chest = engine::Clone(Chests[type], chestContent)) chest->Owner()->SetActive(true);
    }
    PlayClip(chestDropClip);

    tiles_ = RewardItem::BuildTiles(reward_ItemPrefab, reward_ItemContent, assetIds, goldCoin, spaceCoin);
    for (const auto& tile : tiles_) {
        tile->setColors(chestType);
        // Tiles without an asset id are never marked as repeats, so the refund display is left to
        // items.
        tile->isRepeatPurchase = !tile->assetId.empty() &&
                                 std::find(duplicates.begin(), duplicates.end(), tile->assetId) != duplicates.end();
    }

    co_await engine::Seconds(0.6);
    // The tiles keep the places the layout gave them while they fly in.
    SetLayoutEnabled(false);
    co_await engine::Seconds(0.5);
    PlayClip(chestOpenClip);
    // The loop walks its own copy because it waits between tiles, while tiles_ is a member that
    // other calls may clear.
    const std::vector<engine::Ref<RewardItem>> tiles = tiles_;
    // A plain tile takes 0.2 s and a repeat 1.4 s (0.1 + 0.1 + 0.7 + 0.5). Two plain tiles and one
    // repeat after the opening 1.1 s make about 2.9 s in all.
    for (const auto& tile : tiles) {
        if (!tile) continue;
        const engine::Ref<engine::SceneObject> object = tile->Owner();
        // The layout position is read before the tile jumps to the spawn point, since it is the
        // target the tile flies back to.
        const glm::vec3 place = object->GetTransform().Position();
        if (itemSpawnPoint) object->GetTransform().SetPosition(itemSpawnPoint->GetTransform().Position());
        co_await engine::Seconds(0.1);
        // A tile can be destroyed during any wait, so it is tested again after each one before it
        // is used.
        if (!tile) continue;
        engine::Tweens::Start(engine::Tweens::Move(object, place, 0.5F, engine::TweenSpace::World).WithEase(engine::Ease::OutBack));
        engine::Tweens::Start(engine::Tweens::Scale(object, {1, 1, 1}, 0.3F).WithEase(engine::Ease::InOutBack));
        co_await engine::Seconds(0.1);
        if (tile && tile->isRepeatPurchase) {
            co_await engine::Seconds(0.7);
            PlayClip(duplicateItemClip);
            if (tile) tile->ShowRepeatPurchase();
            co_await engine::Seconds(0.5);
        }
    }
    SetLayoutEnabled(true);
    if (btnContinue) btnContinue->SetActive(true);
    base::Log::Info(kLog, "chest revealed: " + std::to_string(tiles.size()) + " tiles");
}

void ChestManager::CloseChestPopup() {
    if (chestOpenPopup) chestOpenPopup->Close();
}

void ChestManager::AddGlodCoins() {
    const auto session = GeneralFunction::intance;
    if (!session) return;
    const engine::Ref<ChestManager> self(this);
    // The amount is written twice, in the grant and in the reveal, and both must change together
    // or the popup would show something other than what was requested.
    session->GiveRewards(
        "ForTesting",
        [self](const base::Json&) {
            if (self) self->OpenChest(ChestType::Common, {}, {}, 0, 10000);
        },
        {}, 0, 10000);
}

}  // namespace game
