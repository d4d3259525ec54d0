#pragma once

#include <catalogue/ItemTypes.h>

#include <cstdint>
#include <string>

namespace catalogue {

/// The catalogue's fields of everything a player can own or wear, under the game's own names:
/// identity, kind, prices and flags, as content writes them. The game's item records extend it
/// with their kind's fields and their run-time state; the server reads its condensed
/// `CatalogueItem` from the same fields.
struct AssetItemRecord {
    std::string AssetId;
    std::string AssetName;
    catalogue::AssetType AssetType = catalogue::AssetType::DPImage2D;
    std::int64_t PriceInSpaceCoins = 0;
    std::int64_t PriceInGoldCoins = 0;
    std::int64_t GoldCoinsRewardForDuplicate = 0;
    /// Rewarded ads that unlock the item; 0: ads cannot unlock it.
    std::int64_t AdsToWatchForReward = 0;
    AssetPriceOption BuyThrough = AssetPriceOption::SpaceCoins;
    bool IsFree = false;
    bool IsActive = true;
    std::string UnlockDescription;
    bool IsUnderDevelopment = false;
};

}  // namespace catalogue
