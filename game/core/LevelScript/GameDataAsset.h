#pragma once

#include <game/core/ArchiveEnums.h>
#include <game/core/LevelScript/GameData.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>

#include <memory>
#include <string>
#include <vector>

// The catalogue's records declare their fields under the records' own names, so the catalogue
// reads strictly through the archive and the records stay free of engine code.
template <>
struct engine::RecordFields<game::DeathMatchMap> {
    static void Serialize(engine::Archive& a, game::DeathMatchMap& value);
};
template <>
struct engine::RecordFields<game::CreatureInfo> {
    static void Serialize(engine::Archive& a, game::CreatureInfo& value);
};
template <>
struct engine::RecordFields<game::EnemyInfo> {
    static void Serialize(engine::Archive& a, game::EnemyInfo& value);
};
template <>
struct engine::RecordFields<game::HostageInfo> {
    static void Serialize(engine::Archive& a, game::HostageInfo& value);
};
template <>
struct engine::RecordFields<game::MineralInfo> {
    static void Serialize(engine::Archive& a, game::MineralInfo& value);
};
template <>
struct engine::RecordFields<game::DBPlayerInfo> {
    static void Serialize(engine::Archive& a, game::DBPlayerInfo& value);
};
template <>
struct engine::RecordFields<game::ProfileImageInfo> {
    static void Serialize(engine::Archive& a, game::ProfileImageInfo& value);
};
template <>
struct engine::RecordFields<game::ProfileFrameInfo> {
    static void Serialize(engine::Archive& a, game::ProfileFrameInfo& value);
};
template <>
struct engine::RecordFields<game::WeaponInfo> {
    static void Serialize(engine::Archive& a, game::WeaponInfo& value);
};
template <>
struct engine::RecordFields<game::WeaponSelectionInfo> {
    static void Serialize(engine::Archive& a, game::WeaponSelectionInfo& value);
};
template <>
struct engine::RecordFields<game::WeaponSkinInfo> {
    static void Serialize(engine::Archive& a, game::WeaponSkinInfo& value);
};
template <>
struct engine::RecordFields<game::CollectableItemInfo> {
    static void Serialize(engine::Archive& a, game::CollectableItemInfo& value);
};
template <>
struct engine::RecordFields<game::CollectableItemCollectionInfo> {
    static void Serialize(engine::Archive& a, game::CollectableItemCollectionInfo& value);
};
template <>
struct engine::RecordFields<game::EmoteInfo> {
    static void Serialize(engine::Archive& a, game::EmoteInfo& value);
};
template <>
struct engine::RecordFields<game::PlayerLevelXPInfo> {
    static void Serialize(engine::Archive& a, game::PlayerLevelXPInfo& value);
};
template <>
struct engine::RecordFields<game::ClothInfo> {
    static void Serialize(engine::Archive& a, game::ClothInfo& value);
};
template <>
struct engine::RecordFields<game::ChestRewardsPossibility> {
    static void Serialize(engine::Archive& a, game::ChestRewardsPossibility& value);
};
template <>
struct engine::RecordFields<game::ItemListEntry> {
    static void Serialize(engine::Archive& a, game::ItemListEntry& value);
};
template <>
struct engine::RecordFields<catalogue::ItemListAttribute> {
    static void Serialize(engine::Archive& a, catalogue::ItemListAttribute& value);
};

namespace game {

/// The catalogue as the resource "GameData" holds it: a data asset of type "GameData" whose
/// fields are the run-time catalogue's own. `Build` makes a run-time catalogue from it.
class GameDataAsset final : public engine::DataAsset {
public:
    /// The catalogue as read; its records belong to this asset.
    GameData content;

    /// A new run-time catalogue with copies of these records (never shared with the asset).
    [[nodiscard]] std::shared_ptr<GameData> Build() const;
    void Serialize(engine::Archive& archive);
};

/// What the game needs of its catalogue beyond its form: at least two agents with "Male_0",
/// one free viewable agent, ids unique over the ten item lists, the avatar "profileImage0" and
/// the frame "profileFrame0", each weapon of `WeaponIdName` once, every clothing slot filled,
/// XP rows with requirements above 0, the four chest rows in type order, enemies and hostages,
/// and item-list entries for weapons, ammunition and drops. One text per problem.
[[nodiscard]] std::vector<std::string> ValidateCatalogue(const GameData& catalogue,
                                                         const std::vector<ItemListEntry>& itemList);

/// Loads the resource "GameData" and its item list from this thread's content root and checks
/// them as `ValidateCatalogue` does, reads the item list with the catalogue library's strict
/// reader and checks every resource the two name (`CheckCatalogueResources`); a missing or
/// unreadable resource is one problem.
[[nodiscard]] std::vector<std::string> CheckCatalogueContent();

/// One line with the size of each list of a catalogue ("catalogue: 4 agents, ..."), for the
/// start-up summary of the app.
[[nodiscard]] std::string DescribeCatalogueCounts(const GameData& catalogue);

}  // namespace game
