#pragma once

#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/ProfileFrameInfo.h>
#include <game/core/LevelScript/ProfileImageInfo.h>
#include <game/core/LevelScript/WeaponInfo.h>
#include <game/core/LevelScript/WeaponSelectionInfo.h>
#include <game/core/LevelScript/WeaponSkinInfo.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/core/LevelScript/WorldRecords.h>
#include <game/match/LevelScript/Level.h>

#include <catalogue/ItemList.h>

#include <base/Json.h>
#include <engine/render/Color.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

using catalogue::ItemListEntry;

/// The game's catalogue: item records, the XP table, maps, opponents, drops, emotes and
/// chests, with the player's run-time state that belongs to items (unlock flags, skins,
/// loadouts). This holds the records and the operations on the player look and XP; loading
/// the catalogue from content, registration and the developer operations come with the
/// catalogue loader. Main loop only.
class GameData final {
public:
    /// This client's catalogue. Until a catalogue registers, one empty catalogue per client
    /// thread, so every reader of a run shares one object.
    [[nodiscard]] static GameData& intance();
    /// Makes `catalogue` the one `intance` answers on this thread.
    static void Register(std::shared_ptr<GameData> catalogue);
    /// True once a catalogue has registered on this thread (the fallback does not count).
    [[nodiscard]] static bool IsRegistered();
    /// The catalogue of the resource "GameData", loaded once per thread (empty, logged, when
    /// the resource is missing or broken). `intance` answers it while none has registered.
    [[nodiscard]] static std::shared_ptr<GameData> ResourceCatalogue();
    /// Forgets this thread's registered and resource catalogues (a new client, a test).
    static void Reset();

    // ---- Catalogue content (loaded with the catalogue) --------------------------------------
    bool unlockAllLevels = false;
    std::string blueTeamSignMaterialPath;
    std::string redTeamSignMaterialPath;
    std::string BotPlayerDeathMatchFsm = "MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer";
    std::string BotPlayerMineralHuntFsm = "MyFSMBehaviours/FSM_Shooter_Bot_Mutliplayer_MineralHunt";
    std::string pathLineTemplate;  ///< resource path of the path-line drawer's template
    std::string itemListDataPath;  ///< resource path of the item list, loaded once bundles are ready
    std::vector<CollectableItemCollectionInfo> collectableItems;
    std::string ammoCollectableRound;  ///< resource paths of the story pickup templates
    std::string goldCoinCollectabel;
    std::shared_ptr<ClothInfo> noneOption = std::make_shared<ClothInfo>();
    std::vector<std::string> HintLists;
    float dissolveEdgeWidth = 0.05F;
    engine::Color dissolveEdgeColor = engine::Color::White();
    float dissolveTime = 2.0F;
    engine::Color highlightRimColor = engine::Color::White();
    float highlightRimStep = 0.5F;
    float highlightRimSmooth = 0.5F;
    engine::Color highlightOutlineColor = engine::Color::White();
    float highlightOutlineWidth = 0.01F;

    /// A uniformly picked enemy or hostage; nothing (logged) for an empty list.
    [[nodiscard]] std::optional<EnemyInfo> GetRandomEnemy() const;
    [[nodiscard]] std::optional<HostageInfo> GetRandomHostage() const;
    /// Every record of the ten lists, in their search order.
    [[nodiscard]] std::vector<std::shared_ptr<AssetItemInfo>> AllAssetItems() const;
    /// Locks every item that is not free and forgets its ads count (log-out, account deletion).
    void LockAllAssetItem();

    // ---- Developer operations (for the people who maintain the catalogue) -------------------
    void UnLockAllAssetItem();
    void SetAdsPriceAndDuplicate();
    void UpdateSkinObjectAds();
    /// Applies the text resource "assetDataJson" (rows of prices and names).
    void UpdatePrice();
    void printLevelKillData() const;
    /// `GetSQLInsertValue` of the record and ",\n"; "" when its id or name is "none" (any case)
    /// or blank.
    [[nodiscard]] static std::string GetSQLInsertStringOfAsset(const AssetItemInfo& record);
    /// Kept for the catalogue's maintainers; they print nothing.
    void PrintSQLInsertString() const {}
    void PrintSQLUpdateString() const {}

    std::vector<engine::Ref<Level>> humanLevels;
    std::vector<std::shared_ptr<ProfileImageInfo>> profileImages;
    std::vector<std::shared_ptr<ProfileFrameInfo>> profileFrames;
    std::vector<std::shared_ptr<WeaponSkinInfo>> weaponSkinInfos;
    std::vector<std::shared_ptr<DBPlayerInfo>> players;
    std::vector<std::shared_ptr<ClothInfo>> headGears, suits, shirts, pants, gloves;
    std::vector<std::shared_ptr<WeaponInfo>> weaponList;
    WeaponSelectionInfo storyModeWeapon;
    WeaponSelectionInfo deathMatchWeapon;
    std::vector<PlayerLevelXPInfo> playerLevelXPInfos;
    std::vector<ItemListEntry> itemListData;
    std::vector<DeathMatchMap> deathMatchMaps;
    std::vector<DeathMatchMap> survivalModeMaps;
    std::vector<CreatureInfo> creatureList;
    std::vector<EnemyInfo> enemyList;
    std::vector<HostageInfo> hostageList;
    std::vector<MineralInfo> mineralList;
    std::vector<EmoteInfo> emoteList;
    std::vector<ChestRewardsPossibility> chestRewards;

    // ---- Look-ups ---------------------------------------------------------------------------
    /// The first record with this id over the ten item lists, in their fixed order
    /// (avatars, frames, skins, agents, the five clothing lists, weapons); none when absent.
    [[nodiscard]] std::shared_ptr<AssetItemInfo> GetAssetItemInfo(std::string_view id) const;
    /// The agent with this id, else the first agent; none for an empty list.
    [[nodiscard]] std::shared_ptr<DBPlayerInfo> GetPlayerInfoById(std::string_view id) const;
    [[nodiscard]] std::shared_ptr<DBPlayerInfo> currentPlayerInfo() const;
    [[nodiscard]] std::shared_ptr<WeaponInfo> GetWeaponInfo(WeaponIdName id) const;
    /// The chosen story level, team map and survival map, their indices clamped into the
    /// lists; none for an empty list. Valid until the list changes.
    [[nodiscard]] engine::Ref<Level> currentStoryLevel() const;
    [[nodiscard]] const DeathMatchMap* currentDeathMatchMap() const;
    [[nodiscard]] const DeathMatchMap* currentSurvivalModeMap() const;
    [[nodiscard]] std::optional<ItemListEntry> GetItem(int id) const;

    // ---- XP ---------------------------------------------------------------------------------
    /// The row of a level: below 1 the first row; inside the table its row; from the last
    /// row's level on, a new row "Level {n}" with the last row's requirement and gold.
    [[nodiscard]] PlayerLevelXPInfo GetPlayerLevelXPInfo(int levelNo) const;
    /// Adds XP to the local player and answers how many levels were passed; uploads the look
    /// when `updateToServer`, also when nothing changed.
    int GainPlayerLevelXP(std::int64_t amount, bool updateToServer);

    // ---- Player look ------------------------------------------------------------------------
    /// The eleven keys of the look, in order.
    static constexpr std::array<std::string_view, 11> kPlayerLookKeys{
        "currentPlayerId", "currentHeadGearId", "currentSuitId", "currentShirtId", "currentPantId", "currentGloveId",
        "currentXP", "currentXPLevelNo", "storyModeWeapon", "deathMatchWeapon", "WeaponSkinData"};

    [[nodiscard]] base::Json GetMyPlayerData() const;
    [[nodiscard]] base::Json GetWeaponSkinData() const;
    void SetWeaponSkinData(const base::Json& skins);
    /// Completes a look: each missing key gets its default (the second agent, that agent's
    /// default clothes, XP 0, level 1, the default loadouts, empty skins) and locked skins
    /// are reset. Present keys are kept. With `ownLook`, the local state takes the defaults
    /// of the keys that were missing. Not an object (or none): a new empty object completed.
    base::Json ValidatePlayerData(base::Json look, bool ownLook = true) const;
    /// True only when the server's look cannot be used at all (missing, not an object, no
    /// keys): the local state is then set to the defaults for the caller to upload. A look
    /// with keys is repaired by SetMyPlayerData instead, so its progress is never lost.
    [[nodiscard]] bool NeedToUpdatePlayerData(const base::Json& look) const;
    /// Repairs and applies a look to the local state: unknown keys are dropped, missing ones
    /// get their defaults, an unusable agent is replaced, unusable clothes are taken off,
    /// locked default clothes are asked for, and a repaired look is uploaded.
    void SetMyPlayerData(const base::Json& look);
    /// A made-up look for a bot; `suitPriority` is the chance of a suit (0 to 1).
    [[nodiscard]] base::Json GenerateBotPlayerData(float suitPriority) const;
};

}  // namespace game
