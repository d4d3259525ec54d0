#pragma once

#include <game/core/ArchiveEnums.h>
#include <game/core/LevelScript/GameData.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>

#include <memory>
#include <string>
#include <vector>

namespace game {

/// Content records of the catalogue: each wraps one game record and declares its fields under
/// the record's own names, so the catalogue's resource reads strictly through the archive.
template <class T>
struct ContentRecord {
    T value;
    void Serialize(engine::Archive& archive);
};

/// One entry of the character kit's item list as content writes it.
struct ItemListEntryRecord {
    ItemListEntry value;
    void Serialize(engine::Archive& archive);
};

/// The item list of the character kit (the resource behind `GameData.itemListDataPath`).
class ItemListData final : public engine::DataAsset {
public:
    std::vector<ItemListEntryRecord> items;

    [[nodiscard]] std::vector<ItemListEntry> Entries() const;
    void Serialize(engine::Archive& archive);
};

/// The catalogue as the resource "GameData" holds it: a data asset of type "GameData".
/// `Build` makes the run-time catalogue (records held by the lists) from it.
class GameDataAsset final : public engine::DataAsset {
public:
    bool unlockAllLevels = false;
    std::vector<ContentRecord<Level>> humanLevels;
    std::vector<ContentRecord<DeathMatchMap>> deathMatchMaps;
    std::vector<ContentRecord<DeathMatchMap>> survivalModeMaps;
    std::string blueTeamSignMaterialPath;
    std::string redTeamSignMaterialPath;
    std::string BotPlayerDeathMatchFsm = "MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer";
    std::string BotPlayerMineralHuntFsm = "MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer_MineralHunt";
    std::vector<ContentRecord<CreatureInfo>> creatureList;
    std::vector<ContentRecord<EnemyInfo>> enemyList;
    std::vector<ContentRecord<HostageInfo>> hostageList;
    std::vector<ContentRecord<MineralInfo>> mineralList;
    std::vector<ContentRecord<DBPlayerInfo>> players;
    std::vector<ContentRecord<ProfileImageInfo>> profileImages;
    std::vector<ContentRecord<ProfileFrameInfo>> profileFrames;
    std::string pathLineTemplate;
    std::string itemListDataPath;
    std::vector<ItemListEntryRecord> itemListData;
    std::vector<ContentRecord<WeaponInfo>> weaponList;
    ContentRecord<WeaponSelectionInfo> storyModeWeapon;
    ContentRecord<WeaponSelectionInfo> deathMatchWeapon;
    std::vector<ContentRecord<WeaponSkinInfo>> weaponSkinInfos;
    std::vector<ContentRecord<CollectableItemCollectionInfo>> collectableItems;
    std::string ammoCollectableRound;
    std::string goldCoinCollectabel;
    std::vector<ContentRecord<EmoteInfo>> emoteList;
    std::vector<ContentRecord<PlayerLevelXPInfo>> playerLevelXPInfos;
    ContentRecord<ClothInfo> noneOption;
    std::vector<ContentRecord<ClothInfo>> headGears;
    std::vector<ContentRecord<ClothInfo>> suits;
    std::vector<ContentRecord<ClothInfo>> shirts;
    std::vector<ContentRecord<ClothInfo>> pants;
    std::vector<ContentRecord<ClothInfo>> gloves;
    std::vector<std::string> HintLists;
    std::vector<ContentRecord<ChestRewardsPossibility>> chestRewards;
    float dissolveEdgeWidth = 0.05F;
    engine::Color dissolveEdgeColor = engine::Color::White();
    float dissolveTime = 2.0F;
    engine::Color highlightRimColor = engine::Color::White();
    float highlightRimStep = 0.5F;
    float highlightRimSmooth = 0.5F;
    engine::Color highlightOutlineColor = engine::Color::White();
    float highlightOutlineWidth = 0.01F;

    /// A new run-time catalogue with copies of these records.
    [[nodiscard]] std::shared_ptr<GameData> Build() const;
    void Serialize(engine::Archive& archive);
};

/// What the game needs of its catalogue beyond its form: at least two agents with "Male_0",
/// one free viewable agent, ids unique over the ten item lists, the avatar "profileImage0" and
/// the frame "profileFrame0", each weapon of `WeaponIdName` once, every clothing slot filled,
/// XP rows with requirements above 0, the four chest rows in type order, enemies and hostages,
/// and item-list entries for weapons, ammunition and drops. One text per problem.
[[nodiscard]] std::vector<std::string> ValidateCatalogue(const GameDataAsset& catalogue,
                                                         const std::vector<ItemListEntry>& itemList);

/// Loads the resource "GameData" and its item list from this thread's content root and checks
/// them as `ValidateCatalogue` does; a missing or unreadable resource is one problem.
[[nodiscard]] std::vector<std::string> CheckCatalogueContent();

/// One line with the size of each list of a catalogue ("catalogue: 4 agents, ..."), for the
/// start-up summary of the app.
[[nodiscard]] std::string DescribeCatalogueCounts(const GameData& catalogue);

}  // namespace game
