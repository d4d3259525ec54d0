#include "ServerFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {
namespace {

class Profile : public ServerFixture {};

enum class Kind { Text, Integer, Object, Array };

bool Is(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Integer: return value.is_number_integer();
    case Kind::Object: return value.is_object();
    case Kind::Array: return value.is_array();
    }
    return false;
}

TEST_F(Profile, LoginSnapshotCarriesEveryKeyWithItsType) {
    const std::string userId = RegisterGuest("dev_P", "Pilot");
    const Reply reply = Login(ConnectionId{1}, userId, "dev_P");
    ASSERT_EQ(reply.statusCode, 200) << reply.message;
    const Json& s = reply.content;
    struct Key {
        const char* name;
        Kind kind;
    };
    constexpr Key keys[] = {
        {"PlayerData", Kind::Object},          {"Assets", Kind::Array},
        {"SpaceCoins", Kind::Integer},         {"GoldCoins", Kind::Integer},
        {"CurrentGameMode", Kind::Integer},    {"StorymodeHumanLevel", Kind::Integer},
        {"StorymodeUnlockedHumanLevel", Kind::Integer}, {"DeathMatchMapIndex", Kind::Integer},
        {"SurvivalModeMapIndex", Kind::Integer}, {"PartyHostUserId", Kind::Text},
        {"PartyPlayers", Kind::Array},         {"Statistics", Kind::Object},
        {"Minerals", Kind::Object},            {"DailyRewards", Kind::Array},
        {"FriendRequests", Kind::Array},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(s.contains(key.name));
        EXPECT_TRUE(Is(s[key.name], key.kind)) << s[key.name].dump();
    }
    EXPECT_EQ(s.size(), std::size(keys));  // no UnfinishedGameRoom without a match
    EXPECT_EQ(s["PlayerData"].size(), 11u);
    EXPECT_EQ(s["GoldCoins"], 100);
    EXPECT_EQ(s["PartyHostUserId"], userId);
    ASSERT_EQ(s["PartyPlayers"].size(), 1u);
    const Json& member = s["PartyPlayers"][0];
    EXPECT_EQ(member["UserId"], userId);
    EXPECT_EQ(member["Name"], "Pilot");
    EXPECT_EQ(member["PartyStatus"], 0);
    EXPECT_EQ(member["PlayerData"], s["PlayerData"]);
    for (const char* mode : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(mode);
        for (const char* stat : {"TotalGames", "GamesWon", "EnemyKill", "DeathCount"}) {
            EXPECT_EQ(s["Statistics"][mode][stat], 0) << stat;
        }
    }
    EXPECT_TRUE(s["Statistics"]["0"]["Creatures"].is_array());
    EXPECT_EQ(s["DailyRewards"], Json::parse(R"([{"Day":1,"Claimed":false}])"));
    const std::vector<std::string> owned = s["Assets"];
    for (const char* id : {"Male_0", "Shirt_0", "Pant_0", "Head_1"}) {
        EXPECT_NE(std::find(owned.begin(), owned.end(), id), owned.end()) << id;
    }
    EXPECT_EQ(server_->UserOf(ConnectionId{1}), userId);
    EXPECT_EQ(server_->PresenceOf(userId), Presence::Hub);
}

TEST_F(Profile, UploadedLookIsRepairedCappedToItsKeysAndXpIsClamped) {
    const std::string userId = RegisterGuest("dev_U");
    ASSERT_EQ(Login(ConnectionId{1}, userId, "dev_U").statusCode, 200);
    Json look = Login(ConnectionId{2}, userId, "dev_U").content["PlayerData"];
    look["currentHeadGearId"] = "Head_4";  // not owned
    look["currentXPLevelNo"] = 30;         // nothing played yet
    look["extraKey"] = 1;                  // dropped: only the eleven known keys are stored
    for (int i = 0; i < 30000; ++i) look["WeaponSkinData"]["junk" + std::to_string(i)] = "x";
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_USER_DATA", Json{{"PlayerData", look}}, userId, "dev_U").statusCode, 200);
    const Json stored = Socket(ConnectionId{2}, "GET_PROFILE", Json::object(), userId, "dev_U").content["PlayerData"];
    EXPECT_EQ(stored.size(), 11u);
    EXPECT_FALSE(stored.contains("extraKey"));
    EXPECT_LT(stored.dump().size(), 2000u);
    for (const auto& [weapon, skin] : stored["WeaponSkinData"].items()) EXPECT_EQ(weapon.rfind("junk", 0), std::string::npos);
    EXPECT_EQ(stored["currentHeadGearId"], "");
    EXPECT_EQ(stored["currentXPLevelNo"], 1);
    EXPECT_EQ(stored["currentXP"], 0);
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_USER_DATA", Json{{"PlayerData", "x"}}, userId, "dev_U").statusCode, 400);
}

TEST_F(Profile, MaintenanceAnswersLoginWith503AndTheMessage) {
    const std::string userId = RegisterGuest("dev_M");
    // The operator's command works on the live data folder.
    ASSERT_TRUE(admin::SetMaintenance(dir_.Path(), true, "Back at 10.\\nSorry!").ok);
    const Reply reply = Login(ConnectionId{1}, userId, "dev_M");
    EXPECT_EQ(reply.statusCode, 503);
    EXPECT_EQ(reply.message, "Back at 10.\\nSorry!");
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_M").statusCode, 503);
    EXPECT_EQ(Web("settings", Json::object()).statusCode, 200);  // the web service keeps working
    ASSERT_TRUE(admin::SetMaintenance(dir_.Path(), false, "").ok);
    EXPECT_EQ(Socket(ConnectionId{1}, "LOGIN", Json::object(), userId, "dev_M").statusCode, 200);
}

TEST_F(Profile, WebProfileEditorChecksOwnership) {
    const std::string userId = RegisterGuest("dev_W");
    Json edit{{"UserId", userId}, {"Name", "  New Name  "}, {"ProfileImageType", 0}, {"ProfileImage", "profileImage1"},
              {"ProfileImageFrame", "profileFrame0"}, {"DeviceId", "dev_W"}};
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 200);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT name FROM accounts"), "New Name");
    edit["ProfileImageFrame"] = "profileFrame1";  // costs gold, not owned
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 403);
    edit["ProfileImageFrame"] = "profileFrame0";
    edit["Name"] = "ab";
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 400);
}

TEST_F(Profile, NewDayAppendsADailyRewardTile) {
    const std::string userId = RegisterGuest("dev_D");
    EXPECT_EQ(Login(ConnectionId{1}, userId, "dev_D").content["DailyRewards"].size(), 1u);
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_D").content["DailyRewards"].size(), 1u);
    clock_->Advance(std::chrono::hours(24));
    const Json days = Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_D").content["DailyRewards"];
    EXPECT_EQ(days, Json::parse(R"([{"Day":1,"Claimed":false},{"Day":2,"Claimed":false}])"));
}

}  // namespace
}  // namespace gameserver::test
