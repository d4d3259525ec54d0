/*
 * Answers which skins a weapon can wear and which one it wears now, by looking through the shared
 * GameData catalogue. The lookups search GetAllSkinOptions for an asset id and fall back to a
 * freshly made default skin, so callers get a record in every case.
 */
#include <game/core/LevelScript/WeaponInfo.h>

#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/WeaponSkinInfo.h>

#include <algorithm>
#include <optional>

namespace game {

std::string WeaponInfo::weaponIdKey() const { return std::to_string(static_cast<int>(weaponId)); }

std::string WeaponInfo::GetPreviewSpritePath() const {
    const std::optional<ItemListEntry> item = GameData::intance().GetItem(static_cast<int>(weaponId));
    return item ? item->iconPath : std::string();
}

std::shared_ptr<WeaponSkinInfo> WeaponInfo::defaultSkinInfo() const {
    auto skin = std::make_shared<WeaponSkinInfo>();
    // The empty id is what an empty currentSkinId matches in GetCurrentSkinInfo.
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
    // The partition is stable, so both groups keep their order: default, A, B with A unusable and
    // the others usable becomes default, B, A.
    std::stable_partition(options.begin(), options.end(), [](const auto& skin) { return skin->canUse(); });
    return options;
}

// An id that matches no option of this weapon gives the default skin; a skin that is not usable is
// still returned.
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

}  // namespace game
