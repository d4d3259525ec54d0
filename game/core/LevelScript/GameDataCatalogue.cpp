// The catalogue's loading from content and the operations on its content lists.
#include <game/core/LevelScript/GameData.h>

#include <game/GameTypes.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameDataAsset.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/content/Asset.h>
#include <engine/content/Builtin.h>
#include <engine/core/Random.h>

namespace game {
namespace {

constexpr std::string_view kContext = "game.catalogue";

// The resource catalogue: loaded once per thread, so every reader of a run shares it.
thread_local std::shared_ptr<GameData> fromResource;

}  // namespace

// The result is kept even when loading fails, so this thread then gets the same empty catalogue on
// later calls, with no new attempt until Reset. Callers on one thread share the object, and a
// change made by one is seen by the others.
std::shared_ptr<GameData> GameData::ResourceCatalogue() {
    if (fromResource) return fromResource;
    RegisterGameTypes();
    const engine::Ref<GameDataAsset> asset = engine::Builtin::Load<GameDataAsset>("GameData");
    if (asset) {
        fromResource = asset->Build();
    } else {
        base::Log::Error(kContext, "the resource \"GameData\" is missing or unreadable; the catalogue is empty");
        fromResource = std::make_shared<GameData>();
    }
    return fromResource;
}

// Clears the cached catalogue of the calling thread only. Pointers already handed out stay valid,
// and the next ResourceCatalogue call loads and builds anew.
void GameData::Reset() {
    Register(nullptr);
    fromResource = nullptr;
}

std::optional<EnemyInfo> GameData::GetRandomEnemy() const {
    if (enemyList.empty()) {
        base::Log::Warning(kContext, "GetRandomEnemy: the enemy list is empty");
        return std::nullopt;
    }
    // Relies on Range leaving out its upper bound: with 3 enemies the index has to be 0, 1 or 2.
    // The caller gets a copy of the record.
    return enemyList[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(enemyList.size())))];
}

std::optional<HostageInfo> GameData::GetRandomHostage() const {
    if (hostageList.empty()) {
        base::Log::Warning(kContext, "GetRandomHostage: the hostage list is empty");
        return std::nullopt;
    }
    return hostageList[static_cast<std::size_t>(
        engine::Random::Shared().Range(0, static_cast<int>(hostageList.size())))];
}

// Collects the pointers and not copies, so a change through the result reaches the catalogue
// itself. Null entries are passed on, and callers test for them. Weapons must stay last, since
// SetAdsPriceAndDuplicate cuts them off the end.
std::vector<std::shared_ptr<AssetItemInfo>> GameData::AllAssetItems() const {
    std::vector<std::shared_ptr<AssetItemInfo>> all;
    const auto add = [&all](const auto& list) { all.insert(all.end(), list.begin(), list.end()); };
    add(profileImages);
    add(profileFrames);
    add(weaponSkinInfos);
    add(players);
    add(headGears);
    add(suits);
    add(shirts);
    add(pants);
    add(gloves);
    add(weaponList);
    return all;
}

void GameData::LockAllAssetItem() {
    for (const std::shared_ptr<AssetItemInfo>& item : AllAssetItems()) {
        if (item) item->ResetAndLock();
    }
}

void GameData::UnLockAllAssetItem() {
    for (const std::shared_ptr<AssetItemInfo>& item : AllAssetItems()) {
        if (item) item->IsUnlock = true;
    }
    base::Log::Info(kContext, "All Unlock----------");
}

// Works in two passes: the duplicate reward for all items but weapons, then the advert count for
// clothing alone. Epic clothing is left out of the second pass only.
void GameData::SetAdsPriceAndDuplicate() {
    std::vector<std::shared_ptr<AssetItemInfo>> items = AllAssetItems();
    items.resize(items.size() - weaponList.size());  // every list but the weapons
    for (const std::shared_ptr<AssetItemInfo>& item : items) {
        if (item && !item->IsFree && item->PriceInGoldCoins >= 1) {
            // Half the price, counted in whole tens: 250 gives 25 * 5 = 125, 99 gives 9 * 5 = 45,
            // and a price below 10 gives 0.
            item->GoldCoinsRewardForDuplicate = (item->PriceInGoldCoins / 10) * 5;
        }
    }
    for (const auto* list : {&headGears, &suits, &shirts, &pants, &gloves}) {
        for (const std::shared_ptr<ClothInfo>& cloth : *list) {
            if (!cloth || cloth->IsFree || cloth->PriceInGoldCoins < 1 || cloth->clothRank == ClothRank::Epic) continue;
            // One advert per 50 gold coins, held between 2 and 25: a price of 60 gives 1 and is
            // raised to 2, 500 gives 10, and 5000 gives 100 and is cut to 25.
            cloth->AdsToWatchForReward = std::clamp<std::int64_t>(cloth->PriceInGoldCoins / 50, 2, 25);
        }
    }
}

void GameData::UpdateSkinObjectAds() {
    for (const std::shared_ptr<WeaponSkinInfo>& skin : weaponSkinInfos) {
        if (skin) skin->AdsToWatchForReward = 3;
    }
}

// A field absent from a row keeps the item's current value, because that value is passed as the
// default. Running SetAdsPriceAndDuplicate afterwards overwrites the duplicate and advert numbers
// of the items it covers.
void GameData::UpdatePrice() {
    const engine::Ref<engine::TextAsset> text = engine::Builtin::Load<engine::TextAsset>("assetDataJson");
    if (!text) {
        base::Log::Error(kContext, "Failed to load JSON file!");
        return;
    }
    const std::optional<base::Json> rows = base::json::TryParse(text->Text());
    if (!rows || !rows->is_array()) {
        base::Log::Error(kContext, "Failed to load JSON file!");
        return;
    }
    for (const base::Json& row : *rows) {
        const std::shared_ptr<AssetItemInfo> item = GetAssetItemInfo(base::json::GetText(row, "AssetId"));
        if (!item) {
            base::Log::Error(kContext, "aa item Nathi update thay" + base::json::Dump(row));
            continue;
        }
        item->AssetName = base::json::GetText(row, "AssetName", item->AssetName);
        item->PriceInGoldCoins = base::json::GetInt64(row, "PriceInGoldCoins", item->PriceInGoldCoins);
        item->PriceInSpaceCoins = base::json::GetInt64(row, "PriceInSpaceCoins", item->PriceInSpaceCoins);
        item->AdsToWatchForReward = base::json::GetInt64(row, "AdsToWatchForReward", item->AdsToWatchForReward);
        item->GoldCoinsRewardForDuplicate =
            base::json::GetInt64(row, "GoldCoinsRewardForDuplicate", item->GoldCoinsRewardForDuplicate);
        // Gold takes precedence: 100 gold and 5 space coins give GoldCoins. With both prices at 0
        // the item becomes free and BuyThrough keeps its old value. The merged prices are tested,
        // so a row without prices is judged by those the item had.
        if (item->PriceInGoldCoins > 0) {
            item->IsFree = false;
            item->BuyThrough = AssetPriceOption::GoldCoins;
        } else if (item->PriceInSpaceCoins <= 0) {
            item->IsFree = true;
        } else {
            item->IsFree = false;
            item->BuyThrough = AssetPriceOption::SpaceCoins;
        }
        item->UnlockDescription = base::json::GetText(row, "UnlockDescription", item->UnlockDescription);
        base::Log::Info(kContext, "aa item Done " + item->AssetName);
    }
}

void GameData::printLevelKillData() const {
    for (const engine::Ref<Level>& level : humanLevels) {
        if (!level) continue;
        for (const engine::Ref<Mission>& mission : level->missions) {
            if (mission) base::Log::Info(kContext, "Level " + level->levelName + " : " + mission->missionName);
        }
    }
}

}  // namespace game
