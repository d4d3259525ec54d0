#pragma once

#include <game/core/EnumNames.h>

#include <catalogue/AssetItemRecord.h>
#include <catalogue/ItemTypes.h>

#include <base/Json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace game {

using catalogue::AssetPriceOption;
using catalogue::AssetType;
using catalogue::ClothAllowedType;
using catalogue::ClothRank;
using catalogue::DBPlayerInfoGender;
using catalogue::WeaponIdName;
using catalogue::WeaponType;

/// The base record of everything a player can own or wear: price, unlock state and the
/// rules every shop and outfit screen asks. Records belong to the catalogue; the run-time
/// fields (`IsUnlock`, a weapon's `currentSkinId`) are written into the catalogue's objects.
/// The catalogue's fields (AssetId to IsUnderDevelopment) are `catalogue::AssetItemRecord`'s.
class AssetItemInfo : public catalogue::AssetItemRecord {
public:
    AssetItemInfo() = default;
    virtual ~AssetItemInfo() = default;
    AssetItemInfo(const AssetItemInfo&) = default;
    AssetItemInfo& operator=(const AssetItemInfo&) = default;

    bool IsUnlock = false;

    /// Active, or under development while the developer switch is on.
    [[nodiscard]] bool canView() const;
    [[nodiscard]] bool canUse() const;
    [[nodiscard]] bool canUnlockByAds() const;
    [[nodiscard]] bool canViewOnlyBuyableAndUnlock() const;
    /// The gold price when bought with gold, else the space-coin price.
    [[nodiscard]] std::int64_t CommanPrice() const;
    /// The currency's icon tag, then the price as a whole number.
    [[nodiscard]] std::string PriceText() const;
    /// The plain preference "AdsWatchedForUnlock_" + AssetId (0 when absent); writing 0 or
    /// less deletes it.
    [[nodiscard]] int AdsWatchedForUnlock() const;
    void AdsWatchedForUnlock(int value) const;
    /// Applies one row of the server's price list. A type or currency that names no member
    /// stops the update at that field (logged); earlier fields stay applied.
    void UpdateByJson(const base::Json& row);
    /// A non-free item loses its unlock and its ads count; a free one is left as it is.
    void ResetAndLock();
    /// One value tuple of a new row of the server's `assets` table, text values as escaped SQL
    /// literals and the creation and update times today at 00:00:00 (developer tool).
    [[nodiscard]] std::string GetSQLInsertValue() const;
    /// One SQL update of the `assets` row whose slug is this id; "" when the id or the name is
    /// "none" (any case) or blank (developer tool).
    [[nodiscard]] std::string GetSQLUpdateString() const;
    /// The sprite path that stands for the item in lists; "" for the base record.
    [[nodiscard]] virtual std::string GetPreviewSpritePath() const { return {}; }
};

/// A loadout: a primary and a secondary weapon.
struct WeaponSelectionInfo {
    WeaponIdName primaryWeaponId = WeaponIdName::M416;
    WeaponIdName secondaryWeaponId = WeaponIdName::Pistol;

    /// {"primaryWeaponId":1,"secondaryWeaponId":0}: weapon ids as numbers.
    [[nodiscard]] base::Json ToJson() const;
    /// Reads that form; a missing or unknown id keeps its default (logged when unknown).
    [[nodiscard]] static WeaponSelectionInfo FromJson(const base::Json& value);
};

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

class DBPlayerInfo final : public AssetItemInfo {
public:
    DBPlayerInfoGender gender = DBPlayerInfoGender::Female;
    std::string playerPrefabPath;
    std::string previewPlayer3dPath;
    std::string botPlayerPrefabPath;
    std::string taglineAudioClipPath;
    std::string previewPlayer2dPath;
    std::string defaultHeadGear, defaultSuit, defaultShirt, defaultPant, defaultGlove;
    std::string defaultEmote;
    std::string mvpEmote;

    /// The records of the non-empty default clothes, head gear to glove.
    [[nodiscard]] std::vector<std::shared_ptr<AssetItemInfo>> GetDefaultClothList() const;
    /// GetDefaultClothList with the agent's own catalogue record last.
    [[nodiscard]] std::vector<std::shared_ptr<AssetItemInfo>> GetDefaultClothListWithPlayerInfo() const;
    [[nodiscard]] std::string GetPreviewSpritePath() const override { return previewPlayer2dPath; }
};

class ClothInfo final : public AssetItemInfo {
public:
    ClothAllowedType clothAllowedType = ClothAllowedType::Female;
    ClothRank clothRank = ClothRank::Common;
    std::string clothPreviewImagePath;
    std::string cloth3DModelPath;
    bool DisableHair = false;

    [[nodiscard]] bool canFitWithPlayer(const DBPlayerInfo& player) const;
    [[nodiscard]] std::string GetPreviewSpritePath() const override { return clothPreviewImagePath; }
};

class WeaponSkinInfo final : public AssetItemInfo {
public:
    WeaponIdName weaponId = WeaponIdName::M416;
    std::string weapon3dPreviewImagePath;
    std::string weapon3dObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return weapon3dPreviewImagePath; }
};

class ProfileImageInfo final : public AssetItemInfo {
public:
    std::string profileImagePath;
    std::string profileImageObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return profileImagePath; }
};

class ProfileFrameInfo final : public AssetItemInfo {
public:
    std::string profileFramePath;
    std::string profileFrameObjectPath;

    [[nodiscard]] std::string GetPreviewSpritePath() const override { return profileFramePath; }
};

}  // namespace game
