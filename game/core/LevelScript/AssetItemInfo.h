#pragma once

#include <game/core/EnumNames.h>

#include <catalogue/AssetItemRecord.h>
#include <catalogue/ItemTypes.h>

#include <base/Json.h>

#include <cstdint>
#include <string>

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

}  // namespace game
