/*
 * Checks how GameData completes, repairs and applies the JSON record of a player's look, and how
 * it makes up looks for bots. Each test works on a small catalogue with fresh folders, changes a
 * look or locks catalogue items, and passes the look to GameData. The outcome shows in three
 * places: the returned JSON, the static fields of GameManager, and the requests that
 * GeneralFunction records instead of a reply from a server. The fields and the records are shared
 * state, so a test sets or clears them just before the step it checks.
 */
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/server/GeneralFunction.h>

#include <base/Log.h>
#include <engine/core/Random.h>

#include "TestCatalogue.h"
#include "TestClient.h"

#include <gtest/gtest.h>

using game::GameData;
using game::GameManager;
namespace gt = game::test;

namespace {

// The catalogue is built inside the running client, so the reference handed to the body is meant
// for use within the body only.
void WithCatalogue(const std::function<void(GameData&)>& body) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [&] { body(gt::MakeTestCatalogue()); });
}

// A look that needs no repair with the test catalogue: it has all eleven keys, and its agent,
// clothes and skins are usable. Tests spoil one part of it at a time. The skins are keyed by
// weapon id, so "1" is the M416 entry and "26" the SPSMG9 one.
base::Json CompleteLook() {
    return base::Json::parse(R"({"currentPlayerId":"Female_0","currentHeadGearId":"","currentSuitId":"",
        "currentShirtId":"Shirt_0","currentPantId":"Pant_0","currentGloveId":"Glove_0","currentXP":75,
        "currentXPLevelNo":12,"storyModeWeapon":{"primaryWeaponId":26,"secondaryWeaponId":0},
        "deathMatchWeapon":{"primaryWeaponId":1,"secondaryWeaponId":0},
        "WeaponSkinData":{"0":"Skin_Pistol_Blue","1":"Skin_M416_Gold","26":""}})");
}

// Counts the uploads recorded since the requests were last cleared, not those of the latest call.
int Uploads() { return game::GeneralFunction::RecordedRequests().updatePlayerData; }

}  // namespace

TEST(PlayerLook, EmptyLookIsCompletedWithAllElevenKeys) {
    WithCatalogue([](GameData& data) {
        const base::Json look = data.ValidatePlayerData(base::Json::object());
        ASSERT_EQ(look.size(), 11u);
        std::size_t i = 0;
        // This checks the order of the keys as well as their names. The size check above keeps i
        // within 0 to 10.
        for (const auto& [key, value] : look.items()) EXPECT_EQ(key, GameData::kPlayerLookKeys[i++]);
        EXPECT_EQ(look["currentPlayerId"], "Male_0");  // the second agent
        EXPECT_EQ(look["currentHeadGearId"], "Head_0");
        EXPECT_EQ(look["currentSuitId"], "Suit_0");
        // The default outfit is a suit, and the shirt stays empty beside it.
        EXPECT_EQ(look["currentShirtId"], "");
        EXPECT_EQ(look["currentXP"], 0);
        EXPECT_EQ(look["currentXPLevelNo"], 1);
        EXPECT_EQ(base::json::Dump(look["storyModeWeapon"]), R"({"primaryWeaponId":1,"secondaryWeaponId":0})");
        EXPECT_EQ(base::json::Dump(look["WeaponSkinData"]), R"({"0":"","1":"","26":""})");
        // Without a second argument the validated look is also written to GameManager. The next
        // test passes false to prevent that.
        EXPECT_EQ(GameManager::currentSuitId, "Suit_0");
    });
}

TEST(PlayerLook, AnotherPlayersLookLeavesTheLocalStateAlone) {
    WithCatalogue([](GameData& data) {
        // Both values differ from what the look below would bring, which are 0 XP and Male_0, so
        // an unwanted write would show.
        GameManager::currentXP = 500;
        GameManager::currentPlayerId = "Female_0";
        const base::Json look = data.ValidatePlayerData(base::Json{{"currentPlayerId", "Male_0"}}, false);
        EXPECT_EQ(look["currentSuitId"], "Suit_0");  // the look's own agent's default
        EXPECT_EQ(GameManager::currentXP, 500);
        EXPECT_EQ(GameManager::currentPlayerId, "Female_0");
    });
}

TEST(PlayerLook, LockedSkinsAreResetAndUnknownOnesKept) {
    WithCatalogue([](GameData& data) {
        base::Json look = CompleteLook();
        // The first id is not in the catalogue and is kept as it stands. The second is a known
        // skin that is locked, so it is replaced by the empty string.
        look["WeaponSkinData"] = {{"0", "Skin_Unknown"}, {"1", "Skin_M416_Red"}, {"26", ""}};
        const base::Json checked = data.ValidatePlayerData(look);
        EXPECT_EQ(checked["WeaponSkinData"]["0"], "Skin_Unknown");
        EXPECT_EQ(checked["WeaponSkinData"]["1"], "");
    });
}

TEST(PlayerLook, OnlyAnUnusableServerLookIsReplacedByTheDefaults) {
    WithCatalogue([](GameData& data) {
        GameManager::currentXP = 75;
        EXPECT_FALSE(data.NeedToUpdatePlayerData(CompleteLook()));
        base::Json misspelled = CompleteLook();
        // The XP now stands only under a misspelled key. The look still counts as usable, and the
        // local XP of 75 is not touched.
        misspelled.erase("currentXP");
        misspelled["currentXp"] = 75;
        EXPECT_FALSE(data.NeedToUpdatePlayerData(misspelled));  // repaired when applied, not reset
        EXPECT_EQ(GameManager::currentXP, 75);
        // The four unusable forms are null, an empty object, an array and a plain string. For
        // these the call does more than answer true: it also puts the defaults into GameManager.
        for (const base::Json& unusable : {base::Json(), base::Json::object(), base::Json::array(), base::Json("x")}) {
            // The previous round left the XP at 0, so it is set again. Otherwise the check below
            // would pass without any reset.
            GameManager::currentXP = 75;
            EXPECT_TRUE(data.NeedToUpdatePlayerData(unusable)) << unusable.dump();
            EXPECT_EQ(GameManager::currentXP, 0);
            EXPECT_EQ(GameManager::currentPlayerId, "Male_0");
        }
    });
}

TEST(PlayerLook, CompleteLookAppliesWithoutUpload) {
    WithCatalogue([](GameData& data) {
        data.SetMyPlayerData(CompleteLook());
        EXPECT_EQ(GameManager::currentPlayerId, "Female_0");
        EXPECT_EQ(GameManager::currentShirtId, "Shirt_0");
        EXPECT_EQ(GameManager::currentGloveId, "Glove_0");
        EXPECT_EQ(GameManager::currentXP, 75);
        EXPECT_EQ(GameManager::currentXPLevelNo, 12);
        // The look's id 26 comes back as the enumerator SPSMG9.
        EXPECT_EQ(data.storyModeWeapon.primaryWeaponId, game::WeaponIdName::SPSMG9);
        EXPECT_EQ(data.GetWeaponInfo(game::WeaponIdName::M416)->currentSkinId, "Skin_M416_Gold");
        EXPECT_EQ(Uploads(), 0);
        // Reading the look back gives exactly what was applied, keys and values alike.
        EXPECT_EQ(data.GetMyPlayerData(), CompleteLook());
    });
}

TEST(PlayerLook, MissingAndExtraKeysAreRepairedKeepingProgressAndUploaded) {
    WithCatalogue([](GameData& data) {
        base::Json look = CompleteLook();
        // Two keys go and one unknown key comes, so 10 keys arrive. The repaired look has 11
        // again, without the unknown one.
        look.erase("currentGloveId");
        look.erase("deathMatchWeapon");
        look["legacyField"] = 1;
        base::LogCapture capture;
        data.SetMyPlayerData(look);
        EXPECT_EQ(GameManager::currentXP, 75);        // present progress is never replaced
        EXPECT_EQ(GameManager::currentXPLevelNo, 12);
        EXPECT_EQ(GameManager::currentPlayerId, "Female_0");
        EXPECT_EQ(GameManager::currentShirtId, "Shirt_0");
        EXPECT_EQ(GameManager::currentGloveId, "");   // Female_0 has no default glove
        EXPECT_EQ(data.deathMatchWeapon.primaryWeaponId, game::WeaponIdName::M416);
        // Three repairs lead to a single upload.
        EXPECT_EQ(Uploads(), 1);
        EXPECT_TRUE(capture.Contains("legacyField", base::LogLevel::Warning));
        const base::Json uploaded = data.GetMyPlayerData();
        EXPECT_EQ(uploaded.size(), 11u);
        EXPECT_FALSE(base::json::Has(uploaded, "legacyField"));
    });
}

TEST(PlayerLook, LockedAgentIsReplacedAndLockedClothesComeOff) {
    WithCatalogue([](GameData& data) {
        data.players[0]->IsFree = false;  // Female_0 locked
        base::Json look = CompleteLook();
        data.SetMyPlayerData(look);
        // With Female_0 locked the look falls back to Male_0, the default agent seen in the first
        // test.
        EXPECT_EQ(GameManager::currentPlayerId, "Male_0");
        EXPECT_EQ(Uploads(), 1);

        // A worn suit that became inactive: taken off; with shirt and pant empty the agent's
        // default suit is put on.
        game::GeneralFunction::RecordedRequests() = {};
        data.suits[0]->IsActive = false;  // Suit_0, Male_0's default
        look = CompleteLook();
        look["currentPlayerId"] = "Male_0";
        look["currentSuitId"] = "Suit_0";
        look["currentShirtId"] = "";
        look["currentPantId"] = "";
        base::LogCapture capture;
        data.SetMyPlayerData(look);
        EXPECT_TRUE(capture.Contains("Player look without cloath", base::LogLevel::Error));
        EXPECT_EQ(GameManager::currentSuitId, "Suit_0");
        EXPECT_EQ(Uploads(), 1);
        // The inactive default suit is not usable, so the server is asked to grant it.
        ASSERT_EQ(game::GeneralFunction::RecordedRequests().rewards.size(), 1u);
        EXPECT_EQ(game::GeneralFunction::RecordedRequests().rewards[0].reason, "Fix_Unlock_Default_Cloath");
        EXPECT_EQ(game::GeneralFunction::RecordedRequests().rewards[0].assetIds, std::vector<std::string>{"Suit_0"});

        // An agent without a default suit gets its default shirt and pant.
        game::GeneralFunction::RecordedRequests() = {};
        data.players[0]->IsFree = true;
        look["currentPlayerId"] = "Female_0";
        // The look still has the empty shirt and pant from above. Once the locked suit is taken
        // off nothing is left to wear, so the agent's defaults are put on.
        look["currentSuitId"] = "Suit_Locked";
        data.SetMyPlayerData(look);
        EXPECT_EQ(GameManager::currentSuitId, "");
        EXPECT_EQ(GameManager::currentShirtId, "Shirt_0");
        EXPECT_EQ(GameManager::currentPantId, "Pant_0");
    });
}

TEST(PlayerLook, BotsWearSuitsByPriorityAndOnlySuitsOnLowQuality) {
    WithCatalogue([](GameData& data) {
        // A fixed seed makes the random choices the same in every run, so a failure can be
        // repeated.
        engine::Random::Shared().Seed(7);
        GameManager::gameQualitySetting(game::GameQualitySettings::High);
        for (int i = 0; i < 20; ++i) {
            // With 1.0 every one of the 20 bots must wear a suit, and with 0.0 further down none
            // may. The two ends of the range leave nothing to chance, so the test can demand the
            // result from each bot.
            const base::Json bot = data.GenerateBotPlayerData(1.0f);
            EXPECT_NE(bot["currentSuitId"], "");
            EXPECT_EQ(bot["currentShirtId"], "");
            EXPECT_EQ(bot["currentGloveId"], "");
            const int primary = bot["deathMatchWeapon"]["primaryWeaponId"];
            EXPECT_TRUE(primary == 1 || primary == 2 || primary == 26) << primary;
            EXPECT_EQ(bot["deathMatchWeapon"]["secondaryWeaponId"], 0);
            // The suit fits the agent.
            const auto agent = data.GetPlayerInfoById(bot["currentPlayerId"].get<std::string>());
            // The cast is not checked at run time. It holds because the id comes from the suit
            // field, which was found not to be empty above.
            const auto suit = std::static_pointer_cast<game::ClothInfo>(data.GetAssetItemInfo(bot["currentSuitId"].get<std::string>()));
            EXPECT_TRUE(suit->canFitWithPlayer(*agent));
        }
        for (int i = 0; i < 20; ++i) {
            const base::Json bot = data.GenerateBotPlayerData(0.0f);
            EXPECT_EQ(bot["currentSuitId"], "");
            EXPECT_EQ(bot["currentShirtId"], "Shirt_0");
        }
        // Low quality overrides the argument: with the same 0.0 that gave shirts above, each bot
        // now wears a suit and no head gear.
        GameManager::gameQualitySetting(game::GameQualitySettings::Low);
        for (int i = 0; i < 20; ++i) {
            const base::Json bot = data.GenerateBotPlayerData(0.0f);
            EXPECT_NE(bot["currentSuitId"], "");
            EXPECT_EQ(bot["currentHeadGearId"], "");
            EXPECT_EQ(bot["currentShirtId"], "");
        }
    });
}
