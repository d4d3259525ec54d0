/*
 * Tests the static GameManager: stored properties and their defaults, observables, analytics
 * events, crash keys, links and derived values. Each body runs as one client on a data folder,
 * which holds the preferences, and a content folder, which holds the build settings; running a
 * second client on the same folders plays a restart. Stored properties go through the encryptor,
 * and some setters also set a crash key. While IsServiceDependenciesChecking is set, cloud and
 * crash calls wait in PendingServiceActions, which the tests empty by hand.
 */
#include <game/core/GameManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/platform/Device.h>
#include <engine/platform/Files.h>
#include <engine/platform/Preferences.h>
#include <services/Records.h>
#include <services/Services.h>

#include "TestClient.h"

#include <gtest/gtest.h>

using game::GameManager;
namespace gt = game::test;

namespace {

// Makes new folders for each call, so the body starts as a fresh install. Tests that have to come
// back to saved data keep their own folders and call RunClient directly.
void AsClient(const std::function<void()>& body, gt::TestServer server = {}) {
    gt::TempFolder data;
    gt::TestContent content(server);
    gt::RunClient(data.Path(), content.Path(), body);
}

// The "<unset>" answer tells a key that was never set from one that holds an empty text.
std::string CrashKey(const std::string& key) {
    const auto& keys = services::Services::Crash().CustomKeys();
    const auto it = keys.find(key);
    return it == keys.end() ? "<unset>" : it->second;
}

}  // namespace

TEST(GameManager, FreshInstallDefaults) {
    AsClient([] {
        EXPECT_TRUE(GameManager::isBGMusic());
        EXPECT_TRUE(GameManager::isSfxEffects());
        EXPECT_TRUE(GameManager::isVibrate());
        EXPECT_FALSE(GameManager::isLogin());
        EXPECT_EQ(GameManager::UserId(), "-1");
        // The count starts at 1 while the last executed visit starts at -1, a value no visit count
        // takes here, so the two do not match on a fresh install.
        EXPECT_EQ(GameManager::HomeSceneVisitCount(), 1);
        EXPECT_EQ(GameManager::HomeSceneVisitLastExecuted(), -1);
        EXPECT_EQ(GameManager::rewardedXpLevelNo(), 1);
        EXPECT_EQ(GameManager::Camera3rdPValue(), 50);
        EXPECT_EQ(GameManager::ScopeRedDotValue(), 30);
        EXPECT_EQ(GameManager::Scope3xValue(), 40);
        EXPECT_EQ(GameManager::Scope8xValue(), 6);
        EXPECT_EQ(GameManager::profileImageId(), "profileImage0");
        EXPECT_EQ(GameManager::profileFrameId(), "profileFrame0");
        // The default is a fixed text, not an empty one, so testing for emptiness does not tell
        // whether a token was ever stored.
        EXPECT_EQ(GameManager::NotificationToken(), "7hq2wkx9m");
        EXPECT_EQ(GameManager::DeviceId(), engine::Device::UniqueId());
        EXPECT_EQ(GameManager::currentGameMode(), game::GameMode::StoryMode);
        // The three JSON properties start out differently: an empty object, null and an empty
        // array. Code that reads assetsJson has to expect null.
        EXPECT_EQ(GameManager::settingJson(), base::Json::object());
        EXPECT_TRUE(GameManager::assetsJson().is_null());
        EXPECT_EQ(GameManager::PartyPlayersJson(), base::Json::array());
        // The run-time state.
        EXPECT_EQ(GameManager::currentPlayerId, "Male_0");
        EXPECT_EQ(GameManager::currentMatchMatchingStatus, game::MatchMatchingStatus::Request);
        EXPECT_EQ(GameManager::totalMineralPoints, 11);
        EXPECT_EQ(GameManager::DeathMatchTargetKill, 10);
        EXPECT_EQ(GameManager::currentXPLevelNo, 1);
        EXPECT_EQ(GameManager::GoldCoins.Value(), 0);
        EXPECT_EQ(GameManager::DeviceType(), 0);
        EXPECT_EQ(GameManager::minTimeShoot_w2, 0.3f);
        EXPECT_EQ(GameManager::GoldCoinIcon, " <sprite name=\"GoldCoin\"> ");
        // Nothing was written by reading.
        EXPECT_FALSE(engine::Preferences::HasKey(GameManager::MyEncryptor().EntryName("_Int_", "isBGMusic")));
    });
}

TEST(GameManager, StoredPropertiesUseTheirKeysAndTags) {
    AsClient([] {
        const game::SecureEncryptor& cipher = GameManager::MyEncryptor();
        // The key texts are part of the saved data. Some differ from the property's name, such as
        // Scope4xValue for Scope3xValue or NotificationTocken below, and correcting one would lose
        // what players have already stored under it.
        GameManager::Scope3xValue(44);
        EXPECT_EQ(cipher.GetInt("Scope4xValue", 0), 44);
        GameManager::isShowJoinUsPopupDisplayed(true);
        EXPECT_EQ(cipher.GetInt("IsShowJoinUsPopup", 0), 1);
        GameManager::isCharacterTutorialShowed(true);
        EXPECT_EQ(cipher.GetInt("IsCharecterTutorialShowed", 0), 1);
        GameManager::NotificationToken("real-token");
        EXPECT_EQ(cipher.GetString("NotificationTocken", ""), "real-token");
        // The value is above 2,147,483,647, so it survives only if it is stored as a 64-bit
        // number.
        GameManager::HighestEnemyKill(12'345'678'901LL);
        EXPECT_EQ(cipher.GetLong("HighestEnemyKill", 0), 12'345'678'901LL);
        GameManager::currentGameMode(game::GameMode::MineralHuntMode);
        // The mode is saved as its number, 3 here, so renumbering the enum would change the
        // meaning of saved data.
        EXPECT_EQ(cipher.GetInt("currentGameMode", 0), 3);
        GameManager::settingJson(base::Json{{"CustomRoom", {{"DeathMatchMaximumMemberInTeam", 3}}}});
        // JSON is stored as compact text without spaces.
        EXPECT_EQ(cipher.GetString("settingJson", ""), R"({"CustomRoom":{"DeathMatchMaximumMemberInTeam":3}})");

        // A damaged entry: the boolean whose default is true reads false, JSON reads null.
        engine::Preferences::SetString(cipher.EntryName("_Int_", "isBGMusic"), "garbage");
        engine::Preferences::SetString(cipher.EntryName("_String_", "settingJson"), "garbage");
        base::LogCapture capture;
        EXPECT_FALSE(GameManager::isBGMusic());
        EXPECT_TRUE(GameManager::settingJson().is_null());
        // 2 is not 1: a boolean reads true only for 1.
        cipher.SetInt("isLogin", 2);
        EXPECT_FALSE(GameManager::isLogin());
    });
}

TEST(GameManager, VisitCountWrapsAtTwoHundredThousand) {
    AsClient([] {
        // One below the limit is kept as it is.
        GameManager::HomeSceneVisitCount(199'999);
        EXPECT_EQ(GameManager::HomeSceneVisitCount(), 199'999);
        // The limit itself already wraps, and to 100 instead of 1, so the count does not return to
        // the value of a fresh install.
        GameManager::HomeSceneVisitCount(200'000);
        EXPECT_EQ(GameManager::HomeSceneVisitCount(), 100);
    });
}

TEST(GameManager, DerivedMembers) {
    AsClient([] {
        EXPECT_TRUE(GameManager::isMyPlayerHost());  // no stored host: the player hosts
        GameManager::UserId("1234");
        // Having a user id changes nothing while no host is stored. The answer turns false once
        // the stored host differs from the player: 9999 against 1234.
        EXPECT_TRUE(GameManager::isMyPlayerHost());
        GameManager::PartyHostUserId("9999");
        EXPECT_FALSE(GameManager::isMyPlayerHost());

        // Mineral hunt counts as a team game as well, although the method's name speaks of death
        // match only.
        struct Case { game::GameMode mode; bool team; };
        constexpr Case cases[] = {{game::GameMode::StoryMode, false}, {game::GameMode::DeathMatch, true},
                                  {game::GameMode::SurvivalMode, false}, {game::GameMode::MineralHuntMode, true}};
        for (const Case& c : cases) {
            GameManager::currentGameMode(c.mode);
            EXPECT_EQ(GameManager::isCurrentGameTeamDeathMatch(), c.team) << static_cast<int>(c.mode);
        }
    });
}

TEST(GameManager, AppVersionMajor) {
    // The major version is the text before the last dot: "1.4.12" gives "1.4" and "2.0" gives "2".
    // Without a dot the whole version is the answer.
    for (const auto& pair : std::vector<std::pair<std::string, std::string>>{
             {"1.4.12", "1.4"}, {"7", "7"}, {"2.0", "2"}}) {
        const std::string version = pair.first;
        const std::string major = pair.second;
        gt::TempFolder data;
        gt::TestContent content;
        // The version is handed over when the engine starts, so each case needs a start and a stop
        // of its own. The join comes before the folders and texts captured by reference go out of
        // scope.
        std::thread client([&] {
            engine::AppOptions options;
            options.dataFolder = data.Path();
            options.contentFolder = content.Path();
            options.version = version;
            (void)engine::App::Start(options);
            EXPECT_EQ(GameManager::AppVersion(), version);
            EXPECT_EQ(GameManager::AppVersionMajor(), major);
            engine::App::Stop();
        });
        client.join();
    }
}

TEST(GameManager, SettersSetTheirCrashKeys) {
    AsClient([] {
        GameManager::isBGMusic(false);
        // True is already the default, yet the crash key is expected below. These setters set the
        // key on every call, unlike the observables, which react to a change.
        GameManager::isSfxEffects(true);
        GameManager::isShadows(false);
        GameManager::isRemoveAds(true);
        GameManager::gameFPSSetting(game::GameFPSSettings::High);
        GameManager::gameQualitySetting(game::GameQualitySettings::Medium);
        // The key names do not always match the properties. Booleans are written as "True" and
        // "False", enums by the name of their value.
        EXPECT_EQ(CrashKey("BGMusic"), "False");
        EXPECT_EQ(CrashKey("SfxEffect"), "True");
        EXPECT_EQ(CrashKey("isShadows"), "False");
        EXPECT_EQ(CrashKey("IsRemoveAds"), "True");
        EXPECT_EQ(CrashKey("FPSSetting"), "High");
        EXPECT_EQ(CrashKey("QualitySetting"), "Medium");
        EXPECT_EQ(GameManager::gameFPSSetting(), game::GameFPSSettings::High);
    });
}

TEST(GameManager, ObservablesWriteOnlyWhenChanged) {
    // Folders are kept outside the clients so that the second client finds what the first one
    // saved.
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        EXPECT_TRUE(GameManager::IsAutoShoot().Value());
        EXPECT_FALSE(GameManager::IsGyroEnable().Value());
        EXPECT_EQ(GameManager::GyroSensitivity().Value(), 20.0f);
        EXPECT_EQ(GameManager::CameraSpeedAcceleration().Value(), 0.04f);
        // Reading the observables must neither save their defaults nor set a crash key.
        EXPECT_FALSE(engine::Preferences::HasKey("_autoShoot"));
        EXPECT_EQ(CrashKey("AutoShoot"), "<unset>");
        GameManager::IsAutoShoot().Value(false);
        // The fallback of 9 is neither 0 nor 1, so an answer of 0 can come only from a stored
        // false. The entry is read under its plain name, without the encryptor.
        EXPECT_EQ(engine::Preferences::GetInt("_autoShoot", 9), 0);
        EXPECT_EQ(CrashKey("AutoShoot"), "False");
        GameManager::IsGyroEnable().Value(true);
        EXPECT_EQ(CrashKey("GyroEnable"), "True");
        // 35.5 has an exact binary form, so the equality check after the restart is not upset by
        // rounding.
        GameManager::GyroSensitivity().Value(35.5f);
    });
    // Acts as a restart: the changed values must now come from the saved preferences, not from
    // memory.
    gt::RunClient(data.Path(), content.Path(), [] {
        EXPECT_FALSE(GameManager::IsAutoShoot().Value());
        EXPECT_TRUE(GameManager::IsGyroEnable().Value());
        EXPECT_EQ(GameManager::GyroSensitivity().Value(), 35.5f);
    });
}

TEST(GameManager, AnalyticsOffLogsOnlyAndStillSetsCrashKeys) {
    gt::TestServer server;
    // Turns analytics off through the build settings the test content is made from.
    server.enableAnalytics = false;
    AsClient(
        [] {
            base::LogCapture capture;
            GameManager::ReportEvent("Level_Start", "3");
            GameManager::SetAnalyticsUserID();
            GameManager::SetCrashCustomKey("SessionRecordingURL", "x");
            // Exactly one line: the event is logged, while the user id call and the crash key call
            // add nothing to the log.
            ASSERT_EQ(capture.Lines().size(), 1u);
            EXPECT_EQ(capture.Lines()[0].text, "ReportEvent: Level_Start : 3");
            EXPECT_TRUE(services::Records::Read(services::LocalProductAnalytics::kRecords).empty());
            EXPECT_TRUE(services::Records::Read(services::LocalCloudAnalytics::kRecords).empty());
            // The analytics switch does not govern crash keys, which are still set.
            EXPECT_EQ(CrashKey("SessionRecordingURL"), "x");
        },
        server);
}

TEST(GameManager, CloudCallsWaitForTheCheckAndKeepTheirOrder) {
    AsClient([] {
        // Set by hand to stand for a check that is still under way.
        GameManager::IsServiceDependenciesChecking = true;
        GameManager::ReportEvent("A", "1");
        GameManager::ReportEvent("B", "2");
        GameManager::ReportEventWithData("C", base::Json{{"Name", "Zoë"}, {"Count", 3}});
        GameManager::SetCrashCustomKey("UserId", "u1");
        // The other three services got every event at once.
        EXPECT_EQ(services::Records::Read(services::LocalProductAnalytics::kRecords).size(), 3u);
        EXPECT_EQ(services::Records::Read(services::LocalGameAnalytics::kRecords).size(), 3u);
        EXPECT_EQ(services::Records::Read(services::LocalSessionRecorder::kRecords).size(), 3u);
        EXPECT_TRUE(services::Records::Read(services::LocalCloudAnalytics::kRecords).empty());
        EXPECT_EQ(CrashKey("UserId"), "<unset>");
        // Three events and one crash key share a single queue, which is what keeps their order.
        ASSERT_EQ(GameManager::PendingServiceActions.size(), 4u);
        // The checking flag is still set while the queue is emptied. A queued action must
        // therefore do its work without asking the flag again; if it queued itself anew, this loop
        // would not end.
        while (!GameManager::PendingServiceActions.empty()) {
            // The action is moved out before pop_front destroys its slot, and it runs after the
            // pop, so the queue is in order even if the action adds to it.
            auto action = std::move(GameManager::PendingServiceActions.front());
            GameManager::PendingServiceActions.pop_front();
            action();
        }
        GameManager::IsServiceDependenciesChecking = false;
        const auto cloud = services::Records::Read(services::LocalCloudAnalytics::kRecords);
        ASSERT_EQ(cloud.size(), 3u);
        // The cloud records must follow the order of the calls, A before B, although they were
        // written later.
        EXPECT_EQ(cloud[0]["event"], "A");
        EXPECT_EQ(cloud[1]["event"], "B");
        // The JSON form keeps a text's double quotes.
        EXPECT_EQ(cloud[2]["parameters"], (base::Json{{"Name", "\"Zoë\""}, {"Count", "3"}}));
        EXPECT_EQ(CrashKey("UserId"), "u1");
        const auto recorder = services::Records::Read(services::LocalSessionRecorder::kRecords);
        // The recorder gets the data as one text. Name stays ahead of Count, so pairs keep the
        // order they were given in instead of being sorted, and the non-ASCII letter comes through
        // intact.
        EXPECT_EQ(recorder[2]["properties"], "{Name=\"Zoë\", Count=3}");
    });
}

TEST(GameManager, DeferredUserPropertiesReadTheNameWhenTheyRun) {
    AsClient([] {
        GameManager::PlayerName("Before");
        GameManager::IsServiceDependenciesChecking = true;
        GameManager::SetAnalyticsUserID();
        // The rename falls between the call and the emptying of the queue, so "Before" and "After"
        // show when each value was read.
        GameManager::PlayerName("After");
        while (!GameManager::PendingServiceActions.empty()) {
            auto action = std::move(GameManager::PendingServiceActions.front());
            GameManager::PendingServiceActions.pop_front();
            action();
        }
        const auto cloud = services::Records::Read(services::LocalCloudAnalytics::kRecords);
        // One call leaves two user properties; the player's name is the second.
        ASSERT_EQ(cloud.size(), 2u);
        EXPECT_EQ(cloud[1]["name"], "PlayerName");
        EXPECT_EQ(cloud[1]["value"], "After");
        EXPECT_EQ(CrashKey("PlayerName"), "Before");  // the crash key keeps the value of the call
    });
}

TEST(GameManager, VibrationFollowsItsSwitch) {
    AsClient([] {
        GameManager::VibrateDevice();
        // Vibration is on by default, so the first call counts. After the switch is off the count
        // stays at 1, which shows that the second call never reached the device.
        EXPECT_EQ(engine::Device::VibrationCount(), 1);
        GameManager::isVibrate(false);
        GameManager::VibrateDevice();
        EXPECT_EQ(engine::Device::VibrationCount(), 1);
    });
}

TEST(GameManager, LinksComeFromTheBuildSettings) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        // Without configured addresses a link is empty as a whole. The privacy link must not
        // shrink to its path alone, "/privacy-policy".
        EXPECT_EQ(GameManager::storeURL(), "");  // not configured
        EXPECT_EQ(GameManager::PrivacyPolicyURL(), "");
    });
    (void)engine::Files::WriteAllText(content.Path() / "Resources/BuildSettings.json",
                                      base::json::Dump(base::Json{{"encryptionSalt", gt::kTestSalt},
                                                                  {"storeDetailsURL", "https://store.example/details"},
                                                                  {"inviteBaseURL", "https://example.com/invite"},
                                                                  {"companySiteURL", "https://example.com"},
                                                                  {"sessionRecorderKey", std::string(40, 'a')}}));
    // A new client picks up the settings written above. The file was replaced whole, so the salt
    // had to be written again along with the links.
    gt::RunClient(data.Path(), content.Path(), [] {
        // The store link is the configured address plus the app's identifier as its id parameter.
        EXPECT_EQ(GameManager::storeURL(), "https://store.example/details?id=" + engine::App::Identifier());
        EXPECT_EQ(GameManager::inviteURL(), "https://example.com/invite?i=");
        // This link and the next have no setting of their own: both are the company site's address
        // plus a fixed path.
        EXPECT_EQ(GameManager::PrivacyPolicyURL(), "https://example.com/privacy-policy");
        EXPECT_EQ(GameManager::TermsConditionURL(), "https://example.com/terms-condition");
        EXPECT_EQ(GameManager::sessionRecorderKey(), std::string(40, 'a'));
    });
}

TEST(GameManager, KeepsTheLoginTokenAndUsesAnOldStoredPasswordOnce) {
    AsClient([] {
        const game::SecureEncryptor& cipher = GameManager::MyEncryptor();
        EXPECT_EQ(GameManager::LoginToken(), "");
        // With nothing stored the answer is an empty text, so callers need no separate test for
        // the entry.
        EXPECT_EQ(GameManager::TakeStoredPassword(), "");
        // What an older install left behind.
        cipher.SetString("UserPassword", "correct horse battery");
        const std::string entry = cipher.EntryName("_String_", "UserPassword");
        // Proves that the entry exists under this name before the take; without this, its absence
        // afterwards would prove nothing.
        ASSERT_TRUE(engine::Preferences::HasKey(entry));
        // Reading also removes the entry, so the password can be had once and a second take finds
        // nothing.
        EXPECT_EQ(GameManager::TakeStoredPassword(), "correct horse battery");
        EXPECT_FALSE(engine::Preferences::HasKey(entry));
        EXPECT_EQ(GameManager::TakeStoredPassword(), "");
        GameManager::LoginToken("123456789012");
        // The login token, unlike the password, stays stored after it has been read.
        EXPECT_EQ(cipher.GetString("LoginToken", ""), "123456789012");
        EXPECT_EQ(GameManager::LoginToken(), "123456789012");
    });
}

TEST(GameManager, AKeyThatDoesNotOpenStoresNoPreference) {
    gt::TempFolder data;
    gt::TestContent content;
    (void)engine::Files::WriteAllText(content.Path() / "Resources/BuildSettings.json",
                                      R"({"encryptionSalt": "not the salt the keys were made with"})");
    gt::RunClient(data.Path(), content.Path(), [] {
        // Starts before the encryptor is first used in this client, so messages from its opening
        // are captured too.
        base::LogCapture capture;
        // With a salt that does not fit its keys the encryptor closes the store instead of writing
        // entries that a correct build could not read.
        EXPECT_TRUE(GameManager::MyEncryptor().IsStoreClosed());
        // Setters on a closed store simply return: the value is dropped, an error is logged, and
        // later reads give the default "-1".
        GameManager::UserId("1234567890");
        GameManager::isLogin(true);
        EXPECT_EQ(GameManager::UserId(), "-1");
        // Reading the default back is not enough, since an unreadable entry might have been
        // written. The preferences themselves must hold nothing under this name.
        EXPECT_FALSE(engine::Preferences::HasKey(GameManager::MyEncryptor().EntryName("_String_", "UserId")));
        EXPECT_TRUE(capture.Contains("not stored", base::LogLevel::Error));
    });
    // With the right salt nothing of that run is found.
    gt::TestContent right;
    // Uses the same data folder with the standard test content, so an entry left by the first
    // client would be open to this one.
    gt::RunClient(data.Path(), right.Path(), [] {
        EXPECT_FALSE(GameManager::MyEncryptor().IsStoreClosed());
        EXPECT_EQ(GameManager::UserId(), "-1");
        EXPECT_FALSE(GameManager::isLogin());
    });
}
