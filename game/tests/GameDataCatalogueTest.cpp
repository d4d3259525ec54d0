/*
 * Tests the game catalogue against the real content folder: its completeness, the frame in which
 * the item list arrives, look-ups, price rules and generated SQL. Most tests hand a lambda to
 * RunOnContent, which starts the engine on a new thread with a temporary data folder, resets the
 * shared catalogue before and after the lambda, and joins. The lambda reaches the catalogue
 * through GameData::intance(), which answers either the one loaded from resources or the one a
 * GameDataComponent has registered. Frames are advanced by hand, so a test can state exactly when
 * something has to happen.
 */
#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/core/QXLogFileManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Clock.h>
#include <base/Json.h>
#include <base/TimeZone.h>
#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>
#include <engine/content/Scenes.h>

#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using engine::Ref;
using engine::SceneObject;
using game::GameData;
namespace gt = game::test;

namespace {

// Returns after the join, so a body may capture the caller's locals by reference, and its
// thread-local state ends with the thread. An exception that leaves the body would end the whole
// process, because nothing catches it on that thread.
void OnOwnThread(const std::function<void()>& body) {
    std::thread thread(body);
    thread.join();
}

// The build has to define SF_SOURCE_DIR. The tests read the content of the source tree itself, so
// editing the content can change the exact counts and names expected below.
const std::string kContent = std::string(SF_SOURCE_DIR) + "/content";

/// One client on a thread of its own, reading the game's real content.
void RunOnContent(const std::function<void(engine::Client&)>& body) {
    // Capturing the body by reference holds because the join below keeps the caller waiting until
    // the thread is done.
    std::thread thread([&body] {
        // Declared first, so it is destroyed last, after App::Stop has run.
        gt::TempFolder data;
        engine::AppOptions options;
        options.dataFolder = data.Path();
        options.contentFolder = kContent;
        // A failed start is recorded without leaving the lambda, so App::Stop below is still
        // reached.
        EXPECT_TRUE(engine::App::Start(options).Ok());
        game::RegisterGameTypes();
        engine::SetContentRoot(kContent);
        // Tests change prices and lists in place. The reset before the body and the one after it
        // keep such edits from leaking into the next test.
        GameData::Reset();
        {
            // The inner block ends the client's life before the second Reset and App::Stop, so the
            // client is torn down while the engine is still running.
            engine::Client client;
            body(client);
        }
        GameData::Reset();
        engine::App::Stop();
    });
    thread.join();
}

/// Runs frames until `done` holds, at most `frames`; answers the frame it held in, or -1.
long RunUntil(engine::Client& client, const std::function<bool()>& done, int frames) {
    // The condition is tested after each frame, so one that already holds at the call still costs
    // a frame. The answer is the client's own frame number, not the number of passes: after 5
    // earlier frames, a condition met on the third pass gives 8.
    for (int i = 0; i < frames; ++i) {
        client.Advance(1.0 / 60.0);
        if (done()) return static_cast<long>(client.GetClock().Frame());
    }
    // Also the answer when `frames` is zero, in which case no frame runs. Callers that only want
    // to let frames pass give a condition that stays false and drop the result.
    return -1;
}

TEST(GameDataContent, TheShippedCatalogueIsComplete) {
    RunOnContent([](engine::Client&) {
        const std::vector<std::string> problems = game::CheckCatalogueContent();
        // One failure per problem, so a single run lists everything that is wrong with the
        // content.
        for (const std::string& problem : problems) ADD_FAILURE() << problem;
        const GameData& data = GameData::intance();
        // No GameDataComponent exists in this test, so nothing is registered and the catalogue
        // comes from resources.
        EXPECT_FALSE(GameData::IsRegistered());
        EXPECT_EQ(&GameData::intance(), &data);  // every reader shares the one resource catalogue
        // A failing ASSERT leaves this lambda but not RunOnContent, so the reset and the engine
        // stop still happen.
        ASSERT_GE(data.players.size(), 2U);
        // These three ids are the agent, avatar and frame a fresh install starts with, as the
        // GameManager defaults show. Content without them would leave a new player's selection
        // without an entry.
        EXPECT_TRUE(data.GetAssetItemInfo("Male_0"));
        EXPECT_TRUE(data.GetAssetItemInfo("profileImage0"));
        EXPECT_TRUE(data.GetAssetItemInfo("profileFrame0"));
        EXPECT_EQ(data.weaponList.size(), 10U);
        EXPECT_EQ(data.chestRewards.size(), 4U);
        // The position matters as well as the count: index 3, the last of the four rows, has to be
        // the Legendary chest.
        EXPECT_EQ(data.chestRewards[3].chest, game::ChestType::Legendary);
        EXPECT_EQ(data.itemListDataPath, "ItemListData");
        EXPECT_TRUE(data.itemListData.empty());  // the resource catalogue keeps its own list
        const std::shared_ptr<game::WeaponInfo> akm = data.GetWeaponInfo(game::WeaponIdName::AKM);
        ASSERT_TRUE(akm);
        EXPECT_FLOAT_EQ(akm->damageValue, 65.0F);
        EXPECT_EQ(akm->BuyThrough, game::AssetPriceOption::GoldCoins);
        const engine::Ref<engine::TextAsset> notifications =
            engine::Builtin::Load<engine::TextAsset>("LocalNotificationData");
        ASSERT_TRUE(notifications);
        const std::optional<base::Json> json = base::json::TryParse(notifications->Text());
        // Tests that the optional holds a value, which both dereferences below depend on.
        ASSERT_TRUE(json);
        EXPECT_FALSE(base::json::GetArray(*json, "notification").empty());
        EXPECT_FALSE(base::json::GetArray(*json, "highscoreNotification").empty());
    });
}

// Damages one catalogue in several places and expects all the messages from a single call, so the
// validator must go on after its first finding.
TEST(GameDataContent, TheCheckNamesWhatIsWrong) {
    RunOnContent([](engine::Client&) {
        engine::Ref<game::GameDataAsset> asset = engine::Builtin::Load<game::GameDataAsset>("GameData");
        ASSERT_TRUE(asset);
        // The validator takes the catalogue as an argument, so a damaged one can be checked
        // without being registered.
        const std::shared_ptr<GameData> broken = asset->Build();
        // This one cut causes two of the expected messages: one agent is too few, and the agent
        // that stays is not Male_0.
        broken->players.resize(1);
        // The message must give the index, 2 for the third row, so that the bad row can be found
        // in the content.
        broken->playerLevelXPInfos[2].totalRequiredXP = 0;
        broken->chestRewards.pop_back();
        // Gives a weapon skin an id that a profile image already has. Ids must be unique across
        // the lists, not just within one.
        broken->weaponSkinInfos[0]->AssetId = "profileImage0";
        const std::vector<std::string> problems = game::ValidateCatalogue(*broken, {});
        // Looks for a piece of text anywhere in any message, so the order of the problems and the
        // rest of their wording may change freely.
        const auto mentions = [&problems](std::string_view text) {
            return std::any_of(problems.begin(), problems.end(),
                               [text](const std::string& p) { return p.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(mentions("at least two agents"));
        EXPECT_TRUE(mentions("\"Male_0\" is missing"));
        EXPECT_TRUE(mentions("playerLevelXPInfos[2]"));
        EXPECT_TRUE(mentions("one row per chest type"));
        EXPECT_TRUE(mentions("\"profileImage0\" is used twice"));
        EXPECT_TRUE(mentions("no entry for weapon"));
    });
}

// A bundle manager on its own object whose start-up pass does not run, so its gate stays shut.
Ref<game::AssetBundleManager> BundleManager() {
    const Ref<game::AssetBundleManager> manager =
        SceneObject::Create("AssetBundleManager")->AddComponent<game::AssetBundleManager>();
    // Has to be set before the caller advances a frame. A test can then open the gate itself by
    // setting isInitialized on the returned manager.
    manager->initOnStart = false;
    return manager;
}

TEST(GameDataComponent, LoadsTheItemListInTheFrameTheBundleGateOpens) {
    RunOnContent([](engine::Client& client) {
        const Ref<game::AssetBundleManager> bundles = BundleManager();
        const Ref<game::GameDataComponent> component =
            SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        // Registration happens within AddComponent, as no frame has run yet. The item list, in
        // contrast, is still empty at this point.
        ASSERT_TRUE(GameData::IsRegistered());
        EXPECT_EQ(&GameData::intance(), component->Catalogue().get());
        EXPECT_TRUE(GameData::intance().itemListData.empty());
        for (int frame = 1; frame <= 10; ++frame) {
            // The flag is set before the fifth Advance, so the list must be absent after frames 1
            // to 4 and present after frame 5. Loading one frame late fails here just as loading
            // early does.
            if (frame == 5) bundles->isInitialized = true;
            client.Advance(1.0 / 60.0);
            EXPECT_EQ(component->IsItemListLoaded(), frame >= 5) << "frame " << frame;
        }
        EXPECT_EQ(client.GetClock().Frame(), 10U);
        // Guards the dereference in the next check.
        ASSERT_TRUE(GameData::intance().GetItem(1));
        EXPECT_EQ(GameData::intance().GetItem(1)->name, "M416");
        EXPECT_EQ(GameData::intance().GetWeaponInfo(game::WeaponIdName::M416)->GetPreviewSpritePath(),
                  "Sprites/Weapons/M416");
    });
}

TEST(GameDataComponent, AShutGateIsABoundedWaitNotAHang) {
    RunOnContent([](engine::Client& client) {
        (void)BundleManager();
        const Ref<game::GameDataComponent> component =
            SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        // 120 frames of 1/60 second are two seconds of game time. The limit ends the test even
        // though the gate never opens, so -1 is the wanted answer here.
        const long loadedAt = RunUntil(client, [&component] { return component->IsItemListLoaded(); }, 120);
        EXPECT_EQ(loadedAt, -1) << "the item list must wait for the bundle gate";
        EXPECT_TRUE(GameData::intance().itemListData.empty());
    });
}

TEST(GameDataComponent, WithoutABundleManagerKeepsTheCatalogueItemList) {
    RunOnContent([](engine::Client& client) {
        const Ref<game::GameDataComponent> first =
            SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
        // Held as a Ref so that the removal can be seen: the Ref tests false once its object is
        // gone.
        const Ref<SceneObject> copy = SceneObject::Create("GameData copy");
        (void)copy->AddComponent<game::GameDataComponent>();
        EXPECT_FALSE(copy);  // a later catalogue removes itself at once
        // Removing the copy must not clear the registration, which still belongs to the first
        // component.
        EXPECT_EQ(&GameData::intance(), first->Catalogue().get());
        (void)RunUntil(client, [] { return false; }, 10);
        // The ten frames above give a late load its chance to show. With no bundle manager there
        // is no gate to open, and the component does not report a loaded list.
        EXPECT_FALSE(first->IsItemListLoaded());
        EXPECT_TRUE(GameData::intance().itemListData.empty());
    });
}

TEST(FirstScene, CreatesThePersistentGameState) {
    RunOnContent([](engine::Client& client) {
        ASSERT_TRUE(engine::Scenes::Load(0));
        client.Advance(1.0 / 60.0);
        EXPECT_EQ(client.ActiveScene()->Name(), "Splash");
        const Ref<game::QXLogFileManager> log = game::QXLogFileManager::Instance();
        ASSERT_TRUE(log);
        ASSERT_TRUE(GameData::IsRegistered());
        ASSERT_TRUE(game::AssetBundleManager::intance());
        // All three live in the persistent scene, so they outlast the first scene.
        EXPECT_EQ(log->Owner()->GetScene(), client.PersistentScene());
        (void)RunUntil(client, [] { return !GameData::intance().itemListData.empty(); }, 10);
        // Here the bundle manager does its own start-up, so the gate opens without help from the
        // test. The size also catches a wait that ran out, since the list would then hold 0 items
        // instead of 23.
        EXPECT_EQ(GameData::intance().itemListData.size(), 23U);
        // Switching scenes tests persistence by its effect: the log manager and the catalogue must
        // still be there one frame later.
        client.ActivateScene(client.CreateScene("HomeScene", 1));
        client.Advance(1.0 / 60.0);
        EXPECT_TRUE(game::QXLogFileManager::Instance());
        EXPECT_TRUE(GameData::IsRegistered());
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the text begins with these words.
        EXPECT_EQ(game::DescribeCatalogueCounts(GameData::intance()).rfind("catalogue: 4 agents, 4 avatars", 0), 0U);
    });
}

TEST(GameData, LookUpsAnswerInTheirFixedOrder) {
    RunOnContent([](engine::Client&) {
        GameData& data = GameData::intance();
        // An id in two lists is found in the earlier list of the search order.
        auto weapon = std::make_shared<game::WeaponInfo>();
        weapon->AssetId = "profileImage0";
        data.weaponList.push_back(weapon);
        // Two entries now share this id. Getting the image back shows that profile images are
        // searched before weaponList.
        EXPECT_EQ(data.GetAssetItemInfo("profileImage0")->AssetType, game::AssetType::DPImage2D);
        EXPECT_FALSE(data.GetAssetItemInfo("PROFILEIMAGE0"));  // exact, case-sensitive
        EXPECT_FALSE(data.GetAssetItemInfo("unknown"));

        // An empty or unknown player id falls back to Female_0, whereas GetAssetItemInfo answers
        // nothing for an unknown id and its callers have to test the result.
        EXPECT_EQ(data.GetPlayerInfoById("")->AssetId, "Female_0");
        EXPECT_EQ(data.GetPlayerInfoById("nobody")->AssetId, "Female_0");
        EXPECT_EQ(data.GetPlayerInfoById("Male_0")->AssetId, "Male_0");

        // Story indices outside the list are pulled to its ends: -1 gives the tutorial and 99
        // gives Level 3, the same as index 3.
        struct Case {
            std::int64_t index;
            std::string level;
        };
        // Story level 0 is the tutorial.
        for (const Case& c : {Case{-1, "Tutorial"}, Case{1, "Level 1"}, Case{3, "Level 3"}, Case{99, "Level 3"}}) {
            game::GameManager::StoryModeHumanLevelIndex = c.index;
            ASSERT_TRUE(data.currentStoryLevel());
            EXPECT_EQ(data.currentStoryLevel()->levelName, c.level) << c.index;
        }
        // The indices are statics of GameManager, not part of the catalogue, so the test sets them
        // back to 0 itself.
        game::GameManager::StoryModeHumanLevelIndex = 0;
        game::GameManager::DeathMatchMapIndex = 5;
        EXPECT_EQ(data.currentDeathMatchMap()->mapId, "Refinery");
        game::GameManager::DeathMatchMapIndex = 0;
        game::GameManager::SurvivalModeMapIndex = -3;
        // An index of -3 still answers a map instead of nothing.
        EXPECT_EQ(data.currentSurvivalModeMap()->mapId, "Island");
        game::GameManager::SurvivalModeMapIndex = 0;
        // The pick is random, so the test checks just that there is one. Once the list is empty
        // the answer is null, which callers must allow for.
        EXPECT_TRUE(data.GetRandomEnemy());
        EXPECT_TRUE(data.GetRandomHostage());
        data.enemyList.clear();
        EXPECT_FALSE(data.GetRandomEnemy());
    });
}

TEST(GameData, AnAssetsDocumentAppliesToTheLoadedCatalogue) {
    RunOnContent([](engine::Client&) {
        GameData& data = GameData::intance();
        // The rows write the same fields in two ways: the type and the currency as names in the
        // first, as numbers in the second. Flags come as 0 or 1.
        const base::Json rows = base::json::Parse(R"([
            {"AssetId": "AKM", "AssetName": "AKM Elite", "AssetType": "Weapon", "PriceInSpaceCoins": 0,
             "PriceInGoldCoins": 1250, "AdsToWatchForReward": 0, "GoldCoinsRewardForDuplicate": 600,
             "BuyThrough": "GoldCoins", "IsFree": 0, "IsActive": 1},
            {"AssetId": "profileFrame2", "AssetName": "Gold", "AssetType": 1, "PriceInSpaceCoins": 45,
             "PriceInGoldCoins": 0, "AdsToWatchForReward": 0, "GoldCoinsRewardForDuplicate": 0,
             "BuyThrough": 1, "IsFree": 0, "IsActive": 0}
        ])");
        for (const base::Json& row : rows) {
            const std::shared_ptr<game::AssetItemInfo> item = data.GetAssetItemInfo(base::json::GetText(row, "AssetId"));
            ASSERT_TRUE(item);
            // Updates the catalogue's own entry in place, so every holder of that entry sees the
            // new values.
            item->UpdateByJson(row);
        }
        // Read by weapon name although the update went through the asset id: both look-ups lead to
        // the same object.
        EXPECT_EQ(data.GetWeaponInfo(game::WeaponIdName::AKM)->AssetName, "AKM Elite");
        EXPECT_EQ(data.GetWeaponInfo(game::WeaponIdName::AKM)->PriceInGoldCoins, 1250);
        EXPECT_EQ(data.GetAssetItemInfo("profileFrame2")->PriceInSpaceCoins, 45);
        EXPECT_FALSE(data.GetAssetItemInfo("profileFrame2")->IsActive);
        EXPECT_EQ(&GameData::intance(), &data);
    });
}

TEST(GameData, LockingAndTheDeveloperPriceRules) {
    RunOnContent([](engine::Client&) {
        GameData& data = GameData::intance();
        // Everything is unlocked first so that locking has something to undo. Afterwards an item
        // stays unlocked exactly when it is free.
        data.UnLockAllAssetItem();
        data.LockAllAssetItem();
        for (const auto& item : data.AllAssetItems()) EXPECT_EQ(item->IsUnlock, item->IsFree) << item->AssetId;

        struct Case {
            std::int64_t gold;
            std::int64_t refund;
            std::int64_t ads;
        };
        // Refunds of 1000 and 250 are half the price, but 75 gives 35, not 37.5. Ads do not grow
        // in step with the price either: 500 asks for 10 and four times that price asks for 25.
        for (const Case& c : {Case{75, 35, 2}, Case{2000, 1000, 25}, Case{500, 250, 10}}) {
            data.headGears[1]->PriceInGoldCoins = c.gold;
            // The free flag and the rank are held fixed, so the price alone differs between the
            // cases.
            data.headGears[1]->IsFree = false;
            data.headGears[1]->clothRank = game::ClothRank::Rare;
            data.SetAdsPriceAndDuplicate();
            EXPECT_EQ(data.headGears[1]->GoldCoinsRewardForDuplicate, c.refund) << c.gold;
            EXPECT_EQ(data.headGears[1]->AdsToWatchForReward, c.ads) << c.gold;
        }
        // Taken before the price changes, so the comparison shows that the new price of 3000 left
        // the refund as it was.
        const std::int64_t weaponRefund = data.weaponList[2]->GoldCoinsRewardForDuplicate;
        data.weaponList[2]->PriceInGoldCoins = 3000;
        data.SetAdsPriceAndDuplicate();
        EXPECT_EQ(data.weaponList[2]->GoldCoinsRewardForDuplicate, weaponRefund);  // weapons are left alone
        data.UpdateSkinObjectAds();
        for (const auto& skin : data.weaponSkinInfos) EXPECT_EQ(skin->AdsToWatchForReward, 3);

        base::LogCapture capture;
        data.UpdatePrice();  // the shipped content has no developer price sheet
        // A missing sheet is reported as an error in the log and the call returns, so the test can
        // go on.
        EXPECT_TRUE(capture.Contains("Failed to load JSON file!", base::LogLevel::Error));
        data.printLevelKillData();
        // The doubled word is intended: the line's own "Level " is followed by the level's name,
        // "Level 1".
        EXPECT_TRUE(capture.Contains("Level Level 1 : Kill 5 enemies"));
    });
}

TEST(GameData, WritesSqlOfItemsForTheMaintainers) {
    OnOwnThread([] {
        // The clock stands at 15:30, yet the SQL below shows 00:00:00: the time of day is dropped
        // and only the date is kept.
        base::ScopedWallClock clock(std::make_shared<base::ManualWallClock>(
            base::TimeZone::Utc().ToUtc(*base::MakeLocalTime(2026, 5, 17, 15, 30))));
        // Fixes the local zone as well, so the date does not depend on the machine running the
        // test.
        base::ScopedTimeZone zone(base::TimeZone::Utc());
        game::ClothInfo cloth;
        cloth.AssetId = "HeadGear_9";
        // The apostrophe must come out doubled, or it would end the SQL text early.
        cloth.AssetName = "O'Neil Cap";
        cloth.AssetType = game::AssetType::Cloth_HeadGear;
        cloth.PriceInGoldCoins = 750;
        cloth.GoldCoinsRewardForDuplicate = 375;
        cloth.AdsToWatchForReward = 15;
        cloth.BuyThrough = game::AssetPriceOption::GoldCoins;
        // Each row ends in a comma and a line break, so rows can be appended to one another. The
        // enums appear as numbers: 4 for the head gear type, 2 for gold coins.
        EXPECT_EQ(GameData::GetSQLInsertStringOfAsset(cloth),
                  "(4, 'O''Neil Cap', 'HeadGear_9', 0, 750, 15, 375, NULL, 2, 0, 1, '2026-05-17 00:00:00', "
                  "'2026-05-17 00:00:00'),\n");
        EXPECT_EQ(cloth.GetSQLUpdateString(),
                  "UPDATE assets SET name = 'O''Neil Cap', price_in_space_coins = 0, price_in_gold_coins = 750, "
                  "ads_to_watch_for_reward = 15, gold_coins_reward_for_duplicate = 375, buy_through = 2, is_free = 0, "
                  "is_active = 1, updated_at = '2026-05-17 00:00:00' WHERE slug = 'HeadGear_9';");
        // A name that is blank or says "none", whatever its case and surrounding spaces, marks an
        // item to leave out. The empty result can be appended without effect.
        for (const std::string_view none : {"none", " NONE ", "", "   "}) {
            game::ClothInfo blank = cloth;
            blank.AssetName = std::string(none);
            EXPECT_EQ(GameData::GetSQLInsertStringOfAsset(blank), "") << "[" << none << "]";
            EXPECT_EQ(blank.GetSQLUpdateString(), "") << "[" << none << "]";
        }
    });
}

}  // namespace
