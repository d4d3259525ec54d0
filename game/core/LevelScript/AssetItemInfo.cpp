/*
 * Answers the shop and outfit questions about a catalogue item (visible, usable, buyable, price)
 * from the record's own fields, and overwrites those fields from a price row. canView gates the
 * other yes/no checks, so a hidden item is neither usable nor open to unlocking by ads. The count
 * of watched ads is not held in the object: it lives in the preferences under a key built from
 * AssetId, so records with equal ids share one count.
 */
#include <game/core/LevelScript/AssetItemInfo.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>

#include <base/Log.h>
#include <engine/platform/Preferences.h>

#include <algorithm>

namespace game {
namespace {

constexpr std::string_view kContext = "game.catalogue";

std::string AdsKey(std::string_view assetId) { return "AdsWatchedForUnlock_" + std::string(assetId); }

}  // namespace

bool AssetItemInfo::canView() const { return IsActive || (IsUnderDevelopment && GameManager::isDeveloper()); }

bool AssetItemInfo::canUse() const { return canView() && (IsFree || IsUnlock); }

bool AssetItemInfo::canUnlockByAds() const { return canView() && AdsToWatchForReward > 0; }

// canUse keeps owned and free items listed even when BuyThrough is None.
bool AssetItemInfo::canViewOnlyBuyableAndUnlock() const {
    return canView() && (canUse() || BuyThrough != AssetPriceOption::None);
}

// Any option other than GoldCoins, None included, gives the space-coin price.
std::int64_t AssetItemInfo::CommanPrice() const {
    return BuyThrough == AssetPriceOption::GoldCoins ? PriceInGoldCoins : PriceInSpaceCoins;
}

std::string AssetItemInfo::PriceText() const {
    const std::string_view icon =
        BuyThrough == AssetPriceOption::GoldCoins ? GameManager::GoldCoinIcon : GameManager::SpaceCoinIcon;
    return std::string(icon) + std::to_string(CommanPrice());
}

int AssetItemInfo::AdsWatchedForUnlock() const { return engine::Preferences::GetInt(AdsKey(AssetId), 0); }

void AssetItemInfo::AdsWatchedForUnlock(int value) const {
    if (value <= 0) {
        engine::Preferences::DeleteKey(AdsKey(AssetId));
    } else {
        engine::Preferences::SetInt(AdsKey(AssetId), value);
    }
}

void AssetItemInfo::UpdateByJson(const base::Json& row) {
    AssetName = base::json::GetValueText(row, "AssetName");
    // at() is reached just for a key that Find has seen; a missing key goes to ToEnum as a default
    // Json value.
    const std::optional<game::AssetType> type = ExtentionMethods::ToEnum<game::AssetType>(
        base::json::Find(row, "AssetType") ? row.at("AssetType") : base::Json());
    if (!type) {
        base::Log::Error(kContext, "price row of \"" + AssetId + "\": unknown AssetType; the rest is not applied");
        return;
    }
    AssetType = *type;
    PriceInSpaceCoins = base::json::GetInt64(row, "PriceInSpaceCoins");
    PriceInGoldCoins = base::json::GetInt64(row, "PriceInGoldCoins");
    AdsToWatchForReward = base::json::GetInt64(row, "AdsToWatchForReward");
    GoldCoinsRewardForDuplicate = base::json::GetInt64(row, "GoldCoinsRewardForDuplicate");
    const std::optional<AssetPriceOption> buyThrough = ExtentionMethods::ToEnum<AssetPriceOption>(
        base::json::Find(row, "BuyThrough") ? row.at("BuyThrough") : base::Json());
    // By now the name, type, prices and ad numbers are replaced, while BuyThrough, IsFree and
    // IsActive still hold their earlier values.
    if (!buyThrough) {
        base::Log::Error(kContext, "price row of \"" + AssetId + "\": unknown BuyThrough; the rest is not applied");
        return;
    }
    BuyThrough = *buyThrough;
    // Only the number 1 means yes; a JSON boolean or any other number means no.
    const auto isOne = [&](std::string_view key) {
        const base::Json* value = base::json::Find(row, key);
        return value != nullptr && value->is_number() && base::json::AsDouble(*value) == 1.0;
    };
    // A missing key also counts as no, so a row without IsActive deactivates the item.
    IsFree = isOne("IsFree");
    IsActive = isOne("IsActive");
}

void AssetItemInfo::ResetAndLock() {
    if (IsFree) return;
    IsUnlock = false;
    AdsWatchedForUnlock(0);
}

}  // namespace game
