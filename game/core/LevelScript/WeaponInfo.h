#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>

#include <base/Json.h>

#include <memory>
#include <string>
#include <vector>

namespace game {

class WeaponSkinInfo;

class WeaponInfo final : public AssetItemInfo {
public:
    WeaponIdName weaponId = WeaponIdName::None;
    WeaponType weaponType = WeaponType::PrimaryWeapon;
    std::string weapon3dPreviewPrefab;
    std::string weaponHoldingPrefab;
    std::string aiWeaponObjectPrefabPath;
    int ammoItemId = 0;
    int ammoClipSize = 0;
    /// The skin on this weapon; empty for the default skin. Run-time state.
    std::string currentSkinId;
    float damageValue = 0, rangeValue = 0, accuracyValue = 0, fireRateValue = 0, reloadSpeedValue = 0,
          stabilityValue = 0;
    std::string ammoClipMax;

    /// The weapon id as decimal text ("1" for M416, "-1" for None).
    [[nodiscard]] std::string weaponIdKey() const;
    /// A new default-skin record for this weapon.
    [[nodiscard]] std::shared_ptr<WeaponSkinInfo> defaultSkinInfo() const;
    /// The default skin, then the catalogue's skins of this weapon; usable ones first.
    [[nodiscard]] std::vector<std::shared_ptr<WeaponSkinInfo>> GetAllSkinOptions() const;
    [[nodiscard]] std::shared_ptr<WeaponSkinInfo> GetCurrentSkinInfo() const;
    /// The option named under `weaponIdKey` in a skin object, else the default skin.
    [[nodiscard]] std::shared_ptr<WeaponSkinInfo> GetSkinInfo(const base::Json& weaponSkinData) const;
    /// The icon path of the weapon's item-list entry.
    [[nodiscard]] std::string GetPreviewSpritePath() const override;
};

}  // namespace game
