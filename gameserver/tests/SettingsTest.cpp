/*
 * Checks how the server's settings are put together from defaults, a file, the environment and
 * flags, and how they reach the documents that clients fetch. The plain tests hand LoadSettings an
 * argument list and an environment map, then look at the settings, warnings, errors and leftover
 * words it returns. The fixture tests run a server on a temporary folder, send requests through
 * Web and look at the JSON replies. There the settings must be in place before Start, because the
 * overrides take effect when a document is first stored.
 */
#include "ServerFixture.h"

#include <catalogue/Catalogue.h>
#include <gameserver/Settings.h>

#include <fstream>

namespace gameserver::test {
namespace {

TEST(Settings, DefaultsAreValidAndWarnAboutDevelopmentKeys) {
    const SettingsResult result = LoadSettings({}, {});
    // ASSERT stops the test here, since the lines below dereference the settings. The conditional
    // keeps the message from indexing an empty error list.
    ASSERT_TRUE(result.settings) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(result.settings->port, 8470);
    EXPECT_EQ(result.settings->listenAddress, "127.0.0.1");
    ASSERT_EQ(result.warnings.size(), 2u);
    EXPECT_NE(result.warnings[0].find("api_key"), std::string::npos);
    for (const auto& warning : result.warnings) {
        // A warning has to name the parameter without repeating its value.
        EXPECT_EQ(warning.find(ServerSettings{}.apiKey), std::string::npos) << "a warning shows the key";
    }
}

TEST(Settings, FileThenEnvironmentThenFlagsWin) {
    TempDir dir;
    const std::string path = dir.Path() + "/server.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadSettings opens it.
    std::ofstream(path) << R"({"port": 9000, "data_dir": "/tmp/from-file", "bot_names": ["A", "B"], "api_key": "file-key",
                              "bundle_api_key": "file-bundle", "developer_mode": true})";
    // The port is given three times: 9000 in the file, 9001 in the environment and 9002 as a flag,
    // so 9002 must win. The data folder is in the file and the environment, so the environment's
    // value wins, and the bot names come from the file alone. The flags use both accepted forms,
    // "--name=value" and "--name value".
    const SettingsResult result = LoadSettings({"--config", path, "--port=9002", "--email-reward-gold", "5"},
                                               {{"SQUADFALL_PORT", "9001"}, {"SQUADFALL_DATA_DIR", "/tmp/from-env"}});
    ASSERT_TRUE(result.settings) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(result.settings->port, 9002);
    EXPECT_EQ(result.settings->dataDir, "/tmp/from-env");
    EXPECT_EQ(result.settings->botNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(result.settings->emailRewardGold, 5);
    EXPECT_TRUE(result.settings->developerMode);
    ASSERT_EQ(result.warnings.size(), 1u);  // only developer mode: both keys were set
}

TEST(Settings, BadValuesNameTheirParameter) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        // Text the first error must contain: the key with underscores when the value is bad, or
        // the option as typed when it is unknown or has no value after it.
        const char* names;
    };
    // Each case breaks one thing, so the first error can be tied to it. The port 70000 is a number
    // but lies above 65535, while "eighty" is no number at all. The API key holds the two UTF-8
    // bytes of an accented letter, so it is refused for not being plain ASCII.
    const Case cases[] = {
        {{"--port", "70000"}, {}, "port"},
        {{"--port", "eighty"}, {}, "port"},
        {{"--xp-validation", "maybe"}, {}, "xp_validation"},
        {{"--no-such-option", "1"}, {}, "--no-such-option"},
        {{"--port"}, {}, "--port"},
        {{}, {{"SQUADFALL_DEVELOPER_MODE", "sometimes"}}, "developer_mode"},
        {{"--api-key", "k\xc3\xa9y"}, {}, "api_key"},
        {{"--config", "/no/such/file.json"}, {}, "config"},
        {{"--password-iterations", "10"}, {}, "password_iterations"},
        {{"--io-threads", "0"}, {}, "io_threads"},
        {{"--relay-io-threads", "65"}, {}, "relay_io_threads"},
        {{"--socket-handshakes-per-second", "0"}, {}, "socket_handshakes_per_second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const SettingsResult result = LoadSettings(c.args, c.env);
        EXPECT_FALSE(result.settings);
        // The next line reads errors[0], so an empty list must end the test here.
        ASSERT_FALSE(result.errors.empty());
        EXPECT_NE(result.errors[0].find(c.names), std::string::npos) << result.errors[0];
    }
}

TEST(Settings, HelpListsEveryKeyAndNoSecret) {
    const SettingsResult result = LoadSettings({"--help"}, {});
    EXPECT_TRUE(result.helpRequested);
    const std::string help = HelpText();
    for (const char* key : {"--port", "--data-dir", "--api-key", "--bundle-api-key", "--xp-validation", "--social-login",
                            "--mineral-points", "--partial-match-after", "--survival-max-seconds", "--max-damage-per-hit",
                            "--story-gold-max-per-level", "--email-reward-gold", "--ads-unlocks-per-day",
                            "--room-ads-per-day", "--bot-lobby-rewards", "--day-start-utc-offset", "--bot-names",
                            "--start-gold", "--developer-mode", "SQUADFALL_PORT", "admin grant", "list-outbox"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
    // Help lists the key options by name, but the built-in values of those keys must not appear in
    // its text.
    EXPECT_EQ(help.find(ServerSettings{}.apiKey), std::string::npos);
    EXPECT_EQ(help.find(ServerSettings{}.bundleApiKey), std::string::npos);
}

TEST(Settings, PositionalWordsAreLeftForTheSubCommand) {
    // Option parsing ends at the first word that is not an option, here "admin". What follows is
    // passed on untouched and in order, including "--gold", which belongs to the sub-command and
    // must not be judged as a server setting.
    const SettingsResult result = LoadSettings({"--data-dir", "/tmp/x", "admin", "grant", "123", "--gold", "5"}, {});
    ASSERT_TRUE(result.settings);
    EXPECT_EQ(result.settings->dataDir, "/tmp/x");
    EXPECT_EQ(result.rest, (std::vector<std::string>{"admin", "grant", "123", "--gold", "5"}));
}

TEST(Settings, TheRoadsTestSettingsShortenMatchesAndRaiseTheSignInLimit) {
    const SettingsResult result =
        LoadSettings({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json"}, {});
    ASSERT_TRUE(result.settings) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(result.settings->partialMatchAfterSeconds, 5);
    EXPECT_GE(result.settings->signInRequestsPerMinute, 100);
    // The overrides are kept as JSON text inside the settings, so they are parsed here before
    // single keys can be compared.
    const Json overrides = Json::parse(result.settings->settingsOverrides);
    EXPECT_EQ(overrides["DeathMatchTargetKill"], 3);
    EXPECT_EQ(overrides["DeathMatchTimeInSeconds"], 90);
    EXPECT_EQ(overrides["DeathMatchMaximumMembers"], 5);
    // An array, a cut-off object and a bare number. Two of them are valid JSON, so parsing alone
    // is not enough: the value must be an object, and a wrong one is refused while loading, before
    // a server exists.
    for (const char* bad : {"[1, 2]", "{\"DeathMatchTargetKill\": ", "7"}) {
        SCOPED_TRACE(bad);
        const SettingsResult refused = LoadSettings({"--settings-overrides", bad}, {});
        EXPECT_FALSE(refused.settings);
        ASSERT_FALSE(refused.errors.empty());
        EXPECT_NE(refused.errors[0].find("settings_overrides"), std::string::npos) << refused.errors[0];
    }
}

class Documents : public ServerFixture {};

class OverriddenDocuments : public ServerFixture {
protected:
    // Fills settings_ before Start, so that the very first start on this empty folder already
    // stores the documents with the overrides in them.
    void SetUp() override {
        settings_ = TestSettings(dir_.Path());
        settings_.settingsOverrides = R"({"DeathMatchTargetKill": 3, "DeathMatchMaximumMembers": 5})";
        Start();
    }
};

TEST_F(OverriddenDocuments, OverridesReplaceTheSeedsKeysWhenTheDocumentIsFirstStored) {
    const Reply settings = Web("settings", Json{{"DeviceType", 0}, {"AppVersion", "1.4.12"}, {"RequiredAssets", false}});
    ASSERT_EQ(settings.statusCode, 200);
    EXPECT_EQ(settings.content["DeathMatchTargetKill"], 3);
    EXPECT_EQ(settings.content["DeathMatchMaximumMembers"], 5);
    EXPECT_EQ(settings.content["AssetPacks"]["Short"][0]["AssetPackId"], "pack_starter") << "other keys stay";
    // A stored document is the operator's: a later start with other overrides leaves it.
    settings_.settingsOverrides = R"({"DeathMatchTargetKill": 9})";
    Restart();
    const Reply again = Web("settings", Json{{"DeviceType", 0}, {"AppVersion", "1.4.12"}, {"RequiredAssets", false}});
    // The target was stored as 3 on the first start. The restart asks for 9, and 3 must still be
    // served.
    EXPECT_EQ(again.content["DeathMatchTargetKill"], 3);
}

TEST_F(Documents, SettingsAndAssetsAreServedFromTheSeedFiles) {
    const Reply settings = Web("settings", Json{{"DeviceType", 0}, {"AppVersion", "1.4.12"}, {"RequiredAssets", false}});
    ASSERT_EQ(settings.statusCode, 200);
    // This is the seed's own value; the overridden fixture above gets 5 for the same key.
    EXPECT_EQ(settings.content["DeathMatchMaximumMembers"], 2);
    EXPECT_TRUE(settings.content["AssetLastUpdatedAt"].is_string());
    EXPECT_EQ(settings.content["AssetPacks"]["Short"][0]["AssetPackId"], "pack_starter");
    const Reply assets = Web("assets", Json{{"DeviceType", 0}, {"AppVersion", "1.4.12"}});
    ASSERT_EQ(assets.statusCode, 200);
    // The stamp in the settings reply must equal the one in the asset document, or the two would
    // disagree about when the assets last changed.
    EXPECT_EQ(assets.content["LastUpdatedAt"], settings.content["AssetLastUpdatedAt"]);
    // Without a row the loop below would check nothing and still pass.
    ASSERT_FALSE(assets.content["Assets"].empty());
    for (const auto& row : assets.content["Assets"]) {
        for (const char* key : {"AssetId", "AssetName", "AssetType", "PriceInSpaceCoins", "PriceInGoldCoins",
                                "AdsToWatchForReward", "GoldCoinsRewardForDuplicate", "BuyThrough", "IsFree", "IsActive"}) {
            EXPECT_TRUE(row.contains(key)) << key;
        }
        EXPECT_TRUE(row["IsFree"].is_number_integer());  // a JSON true would read as false on the client
        EXPECT_TRUE(row["AssetType"].is_number_integer());
    }
    EXPECT_EQ(Web("checknetwork", Json::object()).statusCode, 200);
}

TEST_F(Documents, ExpiredPacksAreNotServed) {
    // The fixture's clock is moved by hand, so five years pass without waiting and without
    // restarting the server.
    clock_->Advance(std::chrono::hours(24 * 365 * 5));  // past the packs' end time
    const Reply settings = Web("settings", Json::object());
    EXPECT_TRUE(settings.content["AssetPacks"]["Short"].empty());
    EXPECT_TRUE(settings.content["AssetPacks"]["Long"].empty());
}

}  // namespace
}  // namespace gameserver::test
