#pragma once

#include <game/core/EnumNames.h>

#include <catalogue/ItemList.h>
#include <catalogue/ItemTypes.h>

#include <optional>
#include <string>
#include <vector>

namespace game {

using catalogue::ItemListEntry;

enum class MineralType {
    Uranium = 0, Effurium = 1, Staburonium = 2, Algtrium = 3, Uforita = 4, Aurmium = 5, Unzitanium = 6, Ustium = 7,
};
using catalogue::ChestType;

template <> struct EnumTable<MineralType> {
    static constexpr std::array<EnumMember<MineralType>, 8> members{{
        {"Uranium", MineralType::Uranium}, {"Effurium", MineralType::Effurium},
        {"Staburonium", MineralType::Staburonium}, {"Algtrium", MineralType::Algtrium},
        {"Uforita", MineralType::Uforita}, {"Aurmium", MineralType::Aurmium},
        {"Unzitanium", MineralType::Unzitanium}, {"Ustium", MineralType::Ustium}}};
};

/// A map of the team modes or of survival.
struct DeathMatchMap {
    std::string mapId = "Map";
    std::string mapName = "Map";
    std::string mapScene = "Map1";
    std::string backgroundMusicPath;  ///< the level's music (an asset path)
    std::string menuItemBgPath;       ///< the selection tile's picture (an asset path)
    bool allowInQuickMatch = true;
    bool allowCustomRoom = true;
    bool IsUnderDevelopment = false;

    /// Allowed, or under development while the developer switch is on.
    [[nodiscard]] bool CanUseInQuickMatch() const;
    [[nodiscard]] bool CanUseInCustomRoom() const;
};

struct CreatureInfo {
    std::string creatureId;
    std::string creatureName;
    std::string creaturePrefabPath;
};

struct EnemyInfo {
    std::string enemyId;
    std::string enemyPlayerPrefabPath;
};

struct HostageInfo {
    std::string hostageId;
    std::string hostagePlayerPrefabPath;
};

struct MineralInfo {
    MineralType mineralType = MineralType::Uranium;
    std::string mineralPrefabPath;
    std::string mineralIconPath;
};

/// One pickup of a drop option: an entry of the item list and how many.
struct CollectableItemInfo {
    int itemId = 0;
    int amount = 1;

    /// The item-list entry of `itemId`, or nothing.
    [[nodiscard]] std::optional<ItemListEntry> item() const;
};

/// One weighted option of a drop table: everything in `items` drops together.
struct CollectableItemCollectionInfo {
    std::vector<CollectableItemInfo> items;
    int priority = 100;
};

struct EmoteInfo {
    std::string emoteAnimName;
    std::string emoteIconPath;
};

/// The odds of one chest type; the catalogue holds one row per type, in type order.
struct ChestRewardsPossibility {
    std::string ChestName;
    ChestType chest = ChestType::Common;
    int goldCoinPriority = 50;
    int goldCoinMin = 5;
    /// Exclusive bound of the gold roll.
    int goldCoinMax = 10;
    int assetItemsPriority = 50;
    std::vector<std::string> assetItems;
};

}  // namespace game
