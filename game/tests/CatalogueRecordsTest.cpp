/*
 * Checks the rules of the game's catalogue records: what a player may see, use and buy, how price
 * rows and skins are read, how assets are looked up, how XP turns into levels, and which scene a
 * game mode loads. Most tests run inside AsClient, because the records read settings and stored
 * values that need a running client, and many fill the data with MakeTestCatalogue first. The
 * player's level, XP, mode and developer switch are static state in GameManager, so a test sets
 * the values it depends on before each check.
 */
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/platform/Preferences.h>

#include "TestCatalogue.h"
#include "TestClient.h"

#include <gtest/gtest.h>

using game::GameData;
using game::GameManager;
namespace gt = game::test;

namespace {

// Runs the body as a client on fresh temporary folders. Both are locals that live until RunClient
// returns, so preferences written by the body have a place to go and do not carry over to another
// test.
void AsClient(const std::function<void()>& body) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), body);
}

}  // namespace

TEST(AssetItemInfo, ViewUseAndPriceRules) {
    AsClient([] {
        game::AssetItemInfo item;
        item.AssetId = "Suit_X";
        item.IsActive = false;
        item.IsUnderDevelopment = true;
        EXPECT_FALSE(item.canView());
        // The developer switch opens an item that is inactive and under development for viewing.
        // Using it still takes IsUnlock as well, as the next checks show.
        GameManager::isDeveloper(true);
        EXPECT_TRUE(item.canView());
        EXPECT_FALSE(item.canUse());
        item.IsUnlock = true;
        EXPECT_TRUE(item.canUse());
        GameManager::isDeveloper(false);
        EXPECT_FALSE(item.canUse());  // follows canView

        struct Case { game::AssetPriceOption option; std::int64_t price; std::string_view text; };
        const Case cases[] = {
            {game::AssetPriceOption::GoldCoins, 30, " <sprite name=\"GoldCoin\"> 30"},
            {game::AssetPriceOption::SpaceCoins, 1200, " <sprite name=\"SpaceCoin\"> 1200"},
            {game::AssetPriceOption::Both, 1200, " <sprite name=\"SpaceCoin\"> 1200"},
            {game::AssetPriceOption::None, 1200, " <sprite name=\"SpaceCoin\"> 1200"},
        };
        item.PriceInGoldCoins = 30;
        item.PriceInSpaceCoins = 1200;
        // Both functions must pick the same currency. Only GoldCoins yields the gold price of 30;
        // Both and even None fall back to the space coin price of 1200.
        for (const Case& c : cases) {
            item.BuyThrough = c.option;
            EXPECT_EQ(item.CommanPrice(), c.price);
            EXPECT_EQ(item.PriceText(), c.text);
        }
        item.IsActive = true;
        item.IsUnlock = false;
        item.BuyThrough = game::AssetPriceOption::None;
        EXPECT_FALSE(item.canViewOnlyBuyableAndUnlock());
        // Ads are a way to unlock separate from buying: the item stays at None, and the 3 ads
        // alone make it unlockable.
        item.AdsToWatchForReward = 3;
        EXPECT_TRUE(item.canUnlockByAds());
    });
}

TEST(AssetItemInfo, AdsCountAndResetAndLock) {
    AsClient([] {
        game::AssetItemInfo bought;
        bought.AssetId = "Suit_B";
        bought.IsUnlock = true;
        // With an argument the function stores the count, without one it reads it. The preference
        // key ends in the AssetId, so items count separately.
        bought.AdsWatchedForUnlock(2);
        EXPECT_EQ(engine::Preferences::GetInt("AdsWatchedForUnlock_Suit_B", 0), 2);
        bought.ResetAndLock();
        EXPECT_FALSE(bought.IsUnlock);
        EXPECT_FALSE(engine::Preferences::HasKey("AdsWatchedForUnlock_Suit_B"));

        // A copy with a new AssetId gets a key of its own, so the reset above does not touch its
        // count.
        game::AssetItemInfo free = bought;
        free.AssetId = "Suit_F";
        free.IsFree = true;
        free.IsUnlock = true;
        free.AdsWatchedForUnlock(4);
        // For a free item the reset does nothing: it stays unlocked and keeps its count of 4,
        // where the bought item lost both.
        free.ResetAndLock();
        EXPECT_TRUE(free.IsUnlock);
        EXPECT_EQ(free.AdsWatchedForUnlock(), 4);
        // A negative count deletes the key instead of storing -1, and the count then reads as 0.
        free.AdsWatchedForUnlock(-1);
        EXPECT_FALSE(engine::Preferences::HasKey("AdsWatchedForUnlock_Suit_F"));
        EXPECT_EQ(free.AdsWatchedForUnlock(), 0);
    });
}

TEST(AssetItemInfo, UpdateByJsonAppliesAPriceRow) {
    game::AssetItemInfo item;
    item.AssetId = "Gun_Skin";
    item.UnlockDescription = "kept";
    // The row mixes forms on purpose: the gold price is a number in quotes, the type is given by
    // name and BuyThrough by number. Fields that the row lacks, here UnlockDescription, keep their
    // value.
    item.UpdateByJson(base::Json::parse(R"({"AssetId":"Gun_Skin","AssetName":"Gold","AssetType":"WeaponSkin",
        "PriceInSpaceCoins":100,"PriceInGoldCoins":"20","AdsToWatchForReward":3,"GoldCoinsRewardForDuplicate":10,
        "BuyThrough":2,"IsFree":1,"IsActive":1})"));
    EXPECT_EQ(item.AssetName, "Gold");
    EXPECT_EQ(item.AssetType, game::AssetType::WeaponSkin);
    EXPECT_EQ(item.PriceInGoldCoins, 20);
    EXPECT_EQ(item.BuyThrough, game::AssetPriceOption::GoldCoins);
    EXPECT_TRUE(item.IsFree);
    EXPECT_EQ(item.UnlockDescription, "kept");

    // Just the number 1 means free. The item was free before the loop, so the false result also
    // shows that the field is overwritten and not skipped.
    for (const char* isFree : {"2", "true", "\"1\""}) {
        item.UpdateByJson(base::Json::parse(std::string(R"({"AssetName":"G","AssetType":3,"BuyThrough":"SpaceCoins","IsActive":1,"IsFree":)") + isFree + "}"));
        EXPECT_FALSE(item.IsFree) << isFree;
    }
    base::LogCapture capture;
    item.PriceInGoldCoins = 77;
    // Fields are applied in a fixed order, so a row with an unknown type is left half applied: the
    // name is already changed, while the price stays at 77 instead of becoming 1.
    item.UpdateByJson(base::Json::parse(R"({"AssetName":"Renamed","AssetType":"Nope","PriceInGoldCoins":1})"));
    EXPECT_EQ(item.AssetName, "Renamed");
    EXPECT_EQ(item.PriceInGoldCoins, 77);  // stopped at the unknown type
    EXPECT_TRUE(capture.Contains("unknown AssetType", base::LogLevel::Error));
}

TEST(WeaponInfo, SkinsDefaultFirstAndUsableFirst) {
    AsClient([] {
        GameData& data = gt::MakeTestCatalogue();
        const auto m416 = data.GetWeaponInfo(game::WeaponIdName::M416);
        ASSERT_TRUE(m416);
        // The enum's number as text. Saved skin choices use it as their JSON key, as the
        // GetSkinInfo checks below rely on.
        EXPECT_EQ(m416->weaponIdKey(), "1");
        const auto options = m416->GetAllSkinOptions();
        ASSERT_EQ(options.size(), 3u);
        EXPECT_EQ(options[0]->AssetName, "Default");
        EXPECT_EQ(options[0]->weapon3dPreviewImagePath, "Icons/M416");
        EXPECT_EQ(options[1]->AssetId, "Skin_M416_Gold");  // usable before the locked one
        EXPECT_EQ(options[2]->AssetId, "Skin_M416_Red");

        // An id that is not among this weapon's skins gives the Default entry rather than null,
        // even when it is a skin id of the pistol.
        for (const char* id : {"", "Skin_Pistol_Blue", "Unknown"}) {
            m416->currentSkinId = id;
            EXPECT_EQ(m416->GetCurrentSkinInfo()->AssetName, "Default") << id;
        }
        m416->currentSkinId = "Skin_M416_Gold";
        EXPECT_EQ(m416->GetCurrentSkinInfo()->AssetId, "Skin_M416_Gold");
        EXPECT_EQ(m416->GetSkinInfo(base::Json{{"1", "Skin_M416_Red"}})->AssetId, "Skin_M416_Red");
        // Key "0" is the pistol's, so the M416 finds no choice of its own and falls back to
        // Default.
        EXPECT_EQ(m416->GetSkinInfo(base::Json{{"0", "Skin_M416_Red"}})->AssetName, "Default");

        game::WeaponSelectionInfo loadout;
        EXPECT_EQ(base::json::Dump(loadout.ToJson()), R"({"primaryWeaponId":1,"secondaryWeaponId":0})");
        // A missing secondary weapon takes the default, the pistol with number 0, while the given
        // 26 replaces the default primary.
        const auto read = game::WeaponSelectionInfo::FromJson(base::Json{{"primaryWeaponId", 26}});
        EXPECT_EQ(read.primaryWeaponId, game::WeaponIdName::SPSMG9);
        EXPECT_EQ(read.secondaryWeaponId, game::WeaponIdName::Pistol);
    });
}

TEST(GameData, LookupsFollowTheFixedOrder) {
    AsClient([] {
        GameData& data = gt::MakeTestCatalogue();
        data.weaponList[0]->AssetId = "profileImage0";  // a duplicate id: the earlier list wins
        EXPECT_EQ(data.GetAssetItemInfo("profileImage0")->AssetType, game::AssetType::DPImage2D);
        // Ids are matched with their case, and an unknown asset gives null. An unknown player id
        // differs: it yields the player Female_0.
        EXPECT_EQ(data.GetAssetItemInfo("profileimage0"), nullptr);
        EXPECT_EQ(data.GetPlayerInfoById("nobody")->AssetId, "Female_0");
        const auto defaults = data.GetPlayerInfoById("Male_0")->GetDefaultClothList();
        ASSERT_EQ(defaults.size(), 2u);
        EXPECT_EQ(defaults[0]->AssetId, "Head_0");
        EXPECT_EQ(defaults[1]->AssetId, "Suit_0");
        EXPECT_TRUE(data.suits[1]->canFitWithPlayer(*data.players[0]));
        EXPECT_FALSE(data.suits[1]->canFitWithPlayer(*data.players[1]));
    });
}

TEST(PlayerLevels, RowsIncludingSyntheticOnes) {
    AsClient([] {
        const GameData& data = gt::MakeTestCatalogue();
        struct Case { int level; std::string_view name; std::int64_t xp; std::int64_t gold; std::int64_t space; std::size_t items; };
        constexpr Case cases[] = {
            {-3, "Rookie", 100, 10, 5, 1}, {0, "Rookie", 100, 10, 5, 1}, {1, "Rookie", 100, 10, 5, 1},
            {2, "Private", 200, 20, 0, 0}, {3, "Level 3", 300, 30, 0, 0}, {4, "Level 4", 300, 30, 0, 0},
            {1000, "Level 1000", 300, 30, 0, 0},
        };
        // Levels below 1 get the row of level 1. From level 3 on the name is made from the number
        // while XP and gold stay at 300 and 30, so level 1000 costs no more than level 3.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.level);
            const game::PlayerLevelXPInfo row = data.GetPlayerLevelXPInfo(c.level);
            EXPECT_EQ(row.levelName, c.name);
            EXPECT_EQ(row.totalRequiredXP, c.xp);
            EXPECT_EQ(row.rewardsGoldCoin, c.gold);
            EXPECT_EQ(row.rewardsSpaceCoin, c.space);
            EXPECT_EQ(row.rewardsAssetsIds.size(), c.items);
        }
    });
}

TEST(PlayerLevels, GainingXpAcrossBoundaries) {
    AsClient([] {
        GameData& data = gt::MakeTestCatalogue();
        struct Case { int level; std::int64_t xp; std::int64_t amount; int endLevel; std::int64_t endXp; int ups; };
        constexpr Case cases[] = {
            {1, 0, 250, 2, 150, 1},     // 100 passes level 1, 150 stay in level 2
            {1, 40, 60, 2, 0, 1},       // exactly the missing XP
            {1, 0, 99, 1, 99, 0},
            {1, 0, 600, 4, 0, 3},       // 100 + 200 + 300: level 3 (a copy of the last row) passes exactly
            {2, 150, 30000, 102, 250, 100},  // 50 pass level 2, then 99 levels of 300 leave 250

            {1, 10, 0, 1, 10, 0},
            {1, 10, -50, 1, 10, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.xp) + " + " + std::to_string(c.amount));
            // GainPlayerLevelXP works on these static values, so each case sets them again;
            // otherwise it would start from the result of the one before.
            GameManager::currentXPLevelNo = c.level;
            GameManager::currentXP = c.xp;
            game::GeneralFunction::RecordedRequests() = {};
            const int ups = data.GainPlayerLevelXP(c.amount, true);
            EXPECT_EQ(GameManager::currentXPLevelNo, c.endLevel);
            EXPECT_EQ(GameManager::currentXP, c.endXp);
            EXPECT_EQ(ups, c.ups);
            EXPECT_EQ(game::GeneralFunction::RecordedRequests().updatePlayerData, 1);  // uploaded even without change
        }
        GameManager::currentXPLevelNo = 1;
        GameManager::currentXP = 0;
        game::GeneralFunction::RecordedRequests() = {};
        // The second argument decides about the upload: with false the XP is still gained, but no
        // request is recorded.
        data.GainPlayerLevelXP(50, false);
        EXPECT_EQ(game::GeneralFunction::RecordedRequests().updatePlayerData, 0);
    });
}

TEST(WorldRecords, MapsFollowTheDeveloperSwitch) {
    AsClient([] {
        game::DeathMatchMap map;
        map.allowInQuickMatch = false;
        map.allowCustomRoom = false;
        map.IsUnderDevelopment = true;
        EXPECT_FALSE(map.CanUseInQuickMatch());
        GameManager::isDeveloper(true);
        EXPECT_TRUE(map.CanUseInQuickMatch());
        EXPECT_TRUE(map.CanUseInCustomRoom());
        GameManager::isDeveloper(false);
        // Outside developer mode the allow flag decides, even though IsUnderDevelopment is still
        // set, and the quick match flag does not open the map for custom rooms.
        map.allowInQuickMatch = true;
        EXPECT_TRUE(map.CanUseInQuickMatch());
        EXPECT_FALSE(map.CanUseInCustomRoom());

        gt::MakeTestCatalogue();
        EXPECT_EQ((game::CollectableItemInfo{1, 1}.item()->name), "M416");
        // An id that no weapon has gives an empty optional, so callers must check it before
        // reading the item.
        EXPECT_FALSE((game::CollectableItemInfo{999, 1}.item().has_value()));
        const game::ChestRewardsPossibility chest;
        EXPECT_EQ(chest.goldCoinPriority, 50);
        EXPECT_EQ(chest.goldCoinMax, 10);
    });
}

TEST(GameData, RoomSceneNameFollowsTheMode) {
    AsClient([] {
        GameData& data = gt::MakeTestCatalogue();
        base::LogCapture capture;
        EXPECT_EQ(GameManager::RoomSceneName(), "");  // no story levels yet
        const auto level = [](std::string name, std::string scene) {
            engine::Ref<game::Level> made(new game::Level());
            made->levelName = std::move(name);
            made->levelScene = std::move(scene);
            return made;
        };
        data.humanLevels = {level("Tutorial", "Level_0"), level("Docks", "Level_1")};
        data.deathMatchMaps.resize(2);
        data.deathMatchMaps[1].mapScene = "Team_1";
        // The survival map index is not set here, so the single map has to be found with the index
        // the client starts with.
        data.survivalModeMaps.resize(1);
        data.survivalModeMaps[0].mapScene = "Island";
        GameManager::StoryModeHumanLevelIndex = 7;  // clamped to the last level
        GameManager::DeathMatchMapIndex = 1;
        struct Case { game::GameMode mode; std::string_view scene; };
        constexpr Case cases[] = {{game::GameMode::StoryMode, "Level_1"}, {game::GameMode::DeathMatch, "Team_1"},
                                  {game::GameMode::MineralHuntMode, "Team_1"}, {game::GameMode::SurvivalMode, "Island"}};
        // DeathMatch and MineralHuntMode share the death match maps and their index 1, hence the
        // same scene for both.
        for (const Case& c : cases) {
            GameManager::currentGameMode(c.mode);
            EXPECT_EQ(GameManager::RoomSceneName(), c.scene);
        }
        const auto withAgent = data.players[1]->GetDefaultClothListWithPlayerInfo();
        ASSERT_EQ(withAgent.size(), 3u);
        // The player's own record comes last, after the two default clothes, and it is the
        // catalogue's object itself and not a copy.
        EXPECT_EQ(withAgent.back().get(), data.players[1].get());
    });
}
