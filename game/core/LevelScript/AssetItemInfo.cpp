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

bool AssetItemInfo::canViewOnlyBuyableAndUnlock() const {
    return canView() && (canUse() || BuyThrough != AssetPriceOption::None);
}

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
    IsFree = isOne("IsFree");
    IsActive = isOne("IsActive");
}

void AssetItemInfo::ResetAndLock() {
    if (IsFree) return;
    IsUnlock = false;
    AdsWatchedForUnlock(0);
}

base::Json WeaponSelectionInfo::ToJson() const {
    return {{"primaryWeaponId", static_cast<int>(primaryWeaponId)},
            {"secondaryWeaponId", static_cast<int>(secondaryWeaponId)}};
}

WeaponSelectionInfo WeaponSelectionInfo::FromJson(const base::Json& value) {
    WeaponSelectionInfo selection;
    const auto read = [&](std::string_view key, WeaponIdName& field) {
        const base::Json* id = base::json::Find(value, key);
        if (id == nullptr) return;  // a missing key keeps its default weapon
        const std::optional<WeaponIdName> weapon = EnumFromText<WeaponIdName>(base::json::ValueText(*id));
        if (!weapon) {
            base::Log::Warning(kContext, "loadout " + std::string(key) + " names no weapon; default kept");
            return;
        }
        field = *weapon;
    };
    read("primaryWeaponId", selection.primaryWeaponId);
    read("secondaryWeaponId", selection.secondaryWeaponId);
    return selection;
}

std::string WeaponInfo::weaponIdKey() const { return std::to_string(static_cast<int>(weaponId)); }

std::string WeaponInfo::GetPreviewSpritePath() const {
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(static_cast<int>(weaponId));
    return item ? item->iconPath : std::string();
}

std::shared_ptr<WeaponSkinInfo> WeaponInfo::defaultSkinInfo() const {
    auto skin = std::make_shared<WeaponSkinInfo>();
    skin->AssetId = "";
    skin->AssetName = "Default";
    skin->AssetType = game::AssetType::WeaponSkin;
    skin->BuyThrough = AssetPriceOption::SpaceCoins;
    skin->IsFree = true;
    skin->IsActive = true;
    skin->IsUnlock = true;
    skin->IsUnderDevelopment = false;
    skin->weaponId = weaponId;
    skin->weapon3dPreviewImagePath = GetPreviewSpritePath();
    return skin;
}

std::vector<std::shared_ptr<WeaponSkinInfo>> WeaponInfo::GetAllSkinOptions() const {
    std::vector<std::shared_ptr<WeaponSkinInfo>> options{defaultSkinInfo()};
    for (const auto& skin : GameData::intance().weaponSkinInfos) {
        if (skin && skin->weaponId == weaponId) options.push_back(skin);
    }
    std::stable_partition(options.begin(), options.end(), [](const auto& skin) { return skin->canUse(); });
    return options;
}

std::shared_ptr<WeaponSkinInfo> WeaponInfo::GetCurrentSkinInfo() const {
    for (const auto& option : GetAllSkinOptions()) {
        if (option->AssetId == currentSkinId) return option;
    }
    return defaultSkinInfo();
}

std::shared_ptr<WeaponSkinInfo> WeaponInfo::GetSkinInfo(const base::Json& weaponSkinData) const {
    const base::Json* stored = base::json::Find(weaponSkinData, weaponIdKey());
    if (stored == nullptr) return defaultSkinInfo();
    const std::string id = base::json::ValueText(*stored);
    for (const auto& option : GetAllSkinOptions()) {
        if (option->AssetId == id) return option;
    }
    return defaultSkinInfo();
}

std::vector<std::shared_ptr<AssetItemInfo>> DBPlayerInfo::GetDefaultClothList() const {
    std::vector<std::shared_ptr<AssetItemInfo>> clothes;
    for (const std::string* id : {&defaultHeadGear, &defaultSuit, &defaultShirt, &defaultPant, &defaultGlove}) {
        if (id->empty()) continue;
        if (auto record = GameData::intance().GetAssetItemInfo(*id)) clothes.push_back(std::move(record));
    }
    return clothes;
}

std::vector<std::shared_ptr<AssetItemInfo>> DBPlayerInfo::GetDefaultClothListWithPlayerInfo() const {
    std::vector<std::shared_ptr<AssetItemInfo>> list = GetDefaultClothList();
    // The catalogue's own record, so what is granted or unlocked is the shared object.
    if (auto self = GameData::intance().GetAssetItemInfo(AssetId)) list.push_back(std::move(self));
    return list;
}

bool ClothInfo::canFitWithPlayer(const DBPlayerInfo& player) const {
    switch (clothAllowedType) {
        case ClothAllowedType::Both: return true;
        case ClothAllowedType::Female: return player.gender == DBPlayerInfoGender::Female;
        case ClothAllowedType::Male: return player.gender == DBPlayerInfoGender::Male;
    }
    return false;
}

}  // namespace game
