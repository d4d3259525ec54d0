/*
 * Checks what a running server answers and stores for an account: the sign-in snapshot, the
 * uploaded look, maintenance, the web profile editor, the tutorial report, daily rewards, owned
 * assets and login details. A test registers a guest first, because the user id it returns goes
 * into the later requests, then signs in on a numbered connection and sends requests through
 * Socket or Web. Replies are compared with fixed values or with rows read straight from the
 * database. Rows that no request makes go in through Write, and time is moved by advancing clock_.
 * The last test needs no server: it holds wire::SameJson against the dumped text of both values.
 */
#include "ServerFixture.h"

#include "Wire.h"

#include <gameserver/Admin.h>

#include <sqlite3.h>

namespace gameserver::test {
namespace {

// Adds nothing to ServerFixture but the suite name. GoogleTest builds a new fixture object for
// each TEST_F, so the tests can all use connection 1.
class Profile : public ServerFixture {};

/// Writes beside the running server (the file is in WAL mode), for rows no request makes.
void Write(const std::string& dataDir, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database
    // behind.
    ASSERT_EQ(sqlite3_open_v2((dataDir + "/squadfall.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The server has the same file open and SQLite admits one writer at a time, so a lock is
    // waited for up to 5 seconds before the statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    // The pointer is still null when the statement succeeded and owns a message when it failed;
    // sqlite3_free takes either.
    sqlite3_free(error);
    sqlite3_close(db);
}

enum class Kind { Text, Integer, Object, Array };

// Integer accepts signed and unsigned whole numbers but no floating-point value, so 100 passes
// where 100.0 would fail.
bool Is(const Json& value, Kind kind) {
    switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Integer: return value.is_number_integer();
    case Kind::Object: return value.is_object();
    case Kind::Array: return value.is_array();
    }
    // Reached only by a value outside the four enumerators, since the switch returns for each of
    // them.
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
    // The full set of 16 top-level keys. A key added to the snapshot has to be added here too, or
    // the size check below fails.
    constexpr Key keys[] = {
        {"PlayerData", Kind::Object},          {"Assets", Kind::Array},
        {"SpaceCoins", Kind::Integer},         {"GoldCoins", Kind::Integer},
        {"CurrentGameMode", Kind::Integer},    {"StorymodeHumanLevel", Kind::Integer},
        {"StorymodeUnlockedHumanLevel", Kind::Integer}, {"DeathMatchMapIndex", Kind::Integer},
        {"SurvivalModeMapIndex", Kind::Integer}, {"PartyHostUserId", Kind::Text},
        {"PartyPlayers", Kind::Array},         {"Statistics", Kind::Object},
        {"Minerals", Kind::Object},            {"DailyRewards", Kind::Array},
        {"FriendRequests", Kind::Array},       {"RelayTicket", Kind::Text},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        // Stops before the lookup on the next line: s is const, and operator[] on a const object
        // must not be given a missing key.
        ASSERT_TRUE(s.contains(key.name));
        EXPECT_TRUE(Is(s[key.name], key.kind)) << s[key.name].dump();
    }
    // The loop proved that each listed key is there; equal counts then prove that there is no
    // other.
    EXPECT_EQ(s.size(), std::size(keys));  // no UnfinishedGameRoom without a match
    EXPECT_EQ(s["PlayerData"].size(), 11u);
    EXPECT_EQ(s["GoldCoins"], 100);
    // A player who has joined nobody is the host and only member of a party of its own.
    EXPECT_EQ(s["PartyHostUserId"], userId);
    ASSERT_EQ(s["PartyPlayers"].size(), 1u);
    const Json& member = s["PartyPlayers"][0];
    EXPECT_EQ(member["UserId"], userId);
    EXPECT_EQ(member["Name"], "Pilot");
    EXPECT_EQ(member["PartyStatus"], 0);
    // The look is sent twice, at the top level and inside the party entry, and the two copies must
    // agree.
    EXPECT_EQ(member["PlayerData"], s["PlayerData"]);
    for (const char* mode : {"0", "1", "2", "3"}) {
        SCOPED_TRACE(mode);
        for (const char* stat : {"TotalGames", "GamesWon", "EnemyKill", "DeathCount"}) {
            EXPECT_EQ(s["Statistics"][mode][stat], 0) << stat;
        }
    }
    EXPECT_TRUE(s["Statistics"]["0"]["Creatures"].is_array());
    EXPECT_EQ(s["DailyRewards"], Json::parse(R"([{"Day":1,"Claimed":false}])"));
    // The conversion throws if an element is not a string, so it also checks the type of the
    // array's items.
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
    // Starts from the look the server itself sent, so the edits below are the only differences in
    // the upload.
    Json look = Login(ConnectionId{2}, userId, "dev_U").content["PlayerData"];
    look["currentHeadGearId"] = "Head_4";  // not owned
    look["currentXPLevelNo"] = 30;         // nothing played yet
    look["extraKey"] = 1;                  // dropped: only the eleven known keys are stored
    // Each entry takes at least 12 characters once written, as in "junk0":"x" and its comma, so
    // the upload exceeds 360,000 characters while the stored look must stay under 2,000.
    for (int i = 0; i < 30000; ++i) look["WeaponSkinData"]["junk" + std::to_string(i)] = "x";
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_USER_DATA", Json{{"PlayerData", look}}, userId, "dev_U").statusCode, 200);
    const Json stored = Socket(ConnectionId{2}, "GET_PROFILE", Json::object(), userId, "dev_U").content["PlayerData"];
    EXPECT_EQ(stored.size(), 11u);
    EXPECT_FALSE(stored.contains("extraKey"));
    EXPECT_LT(stored.dump().size(), 2000u);
    // rfind with position 0 can match only at the start, so npos means the weapon key does not
    // begin with "junk".
    for (const auto& [weapon, skin] : stored["WeaponSkinData"].items()) EXPECT_EQ(weapon.rfind("junk", 0), std::string::npos);
    // An item that is not owned empties its slot; the upload as a whole still succeeds with 200.
    EXPECT_EQ(stored["currentHeadGearId"], "");
    // Level 30 was sent, but an account that has played nothing is put back to level 1 with 0 XP.
    EXPECT_EQ(stored["currentXPLevelNo"], 1);
    EXPECT_EQ(stored["currentXP"], 0);
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_USER_DATA", Json{{"PlayerData", "x"}}, userId, "dev_U").statusCode, 400);
}

TEST_F(Profile, MaintenanceAnswersLoginWith503AndTheMessage) {
    const std::string userId = RegisterGuest("dev_M");
    // The operator's command works on the live data folder.
    ASSERT_TRUE(admin::SetMaintenance(dir_.Path(), true, "Back at 10.\\nSorry!").ok);
    // The message holds a backslash followed by an n, not a line break, and both characters must
    // reach the client unchanged.
    const Reply reply = Login(ConnectionId{1}, userId, "dev_M");
    EXPECT_EQ(reply.statusCode, 503);
    EXPECT_EQ(reply.message, "Back at 10.\\nSorry!");
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_M").statusCode, 503);
    EXPECT_EQ(Web("settings", Json::object()).statusCode, 200);  // the web service keeps working
    ASSERT_TRUE(admin::SetMaintenance(dir_.Path(), false, "").ok);
    // Sends LOGIN as a plain event on connection 1, which was refused during maintenance, to show
    // that the block ends without a restart.
    EXPECT_EQ(Socket(ConnectionId{1}, "LOGIN", Json::object(), userId, "dev_M").statusCode, 200);
}

TEST_F(Profile, WebProfileEditorChecksOwnership) {
    const std::string userId = RegisterGuest("dev_W");
    Json edit{{"UserId", userId}, {"Name", "  New Name  "}, {"ProfileImageType", 0}, {"ProfileImage", "profileImage1"},
              {"ProfileImageFrame", "profileFrame0"}, {"DeviceId", "dev_W"}};
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 200);
    // The surrounding spaces are trimmed before storing. The query needs no WHERE because this
    // test registers a single account.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT name FROM accounts"), "New Name");
    edit["ProfileImageFrame"] = "profileFrame1";  // costs gold, not owned
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 403);
    // Puts back the frame that was accepted before, so that the two-letter name is the only reason
    // left for the 400.
    edit["ProfileImageFrame"] = "profileFrame0";
    edit["Name"] = "ab";
    EXPECT_EQ(Web("users/update/profile", edit).statusCode, 400);
}

// The tutorial is played offline; its end unlocks the first mission once, for its own account only.
TEST_F(Profile, TheTutorialsEndIsRecordedOnceAndUnlocksTheFirstMission) {
    const std::string userId = RegisterGuest("dev_T");
    const std::string other = RegisterGuest("dev_O");
    // Reads the level from the database rather than from a reply, so a refused request that still
    // wrote something would show.
    auto unlocked = [&](const std::string& id) {
        return Scalar(dir_.Path(), "SELECT unlocked_story_level FROM selection WHERE user_id = '" + id + "'");
    };
    const Json report{{"UserId", userId}, {"DeviceId", "dev_T"}};
    // Refused: no token, a wrong one, another device's, and a token of another account.
    Json refused = report;
    refused["LoginToken"] = "";
    EXPECT_EQ(Web("users/tutorial/played", refused).statusCode, 401);
    refused["LoginToken"] = "123456";
    EXPECT_EQ(Web("users/tutorial/played", refused).statusCode, 401);
    // Both devices are registered, but each belongs to the other account, so a known device is not
    // enough: it has to be paired with its own user id.
    EXPECT_EQ(Web("users/tutorial/played", Json{{"UserId", userId}, {"DeviceId", "dev_O"}}).statusCode, 401);
    EXPECT_EQ(Web("users/tutorial/played", Json{{"UserId", other}, {"DeviceId", "dev_T"}}).statusCode, 401);
    EXPECT_EQ(unlocked(userId), "0");
    const Reply first = Web("users/tutorial/played", report);
    ASSERT_EQ(first.statusCode, 200) << first.message;
    EXPECT_EQ(first.content.value("StorymodeUnlockedHumanLevel", -1), 1);
    EXPECT_EQ(unlocked(userId), "1");
    EXPECT_EQ(unlocked(other), "0");
    EXPECT_NE(Scalar(dir_.Path(), "SELECT tutorial_played_at FROM selection WHERE user_id = '" + userId + "'"), "");
    // A player further on keeps its level, and a second report changes nothing.
    Write(dir_.Path(), "UPDATE selection SET unlocked_story_level = 2 WHERE user_id = '" + userId + "'");
    const Reply second = Web("users/tutorial/played", report);
    EXPECT_EQ(second.statusCode, 200);
    EXPECT_EQ(second.content.value("StorymodeUnlockedHumanLevel", -1), 2);
    // Forces the level back to 0 to tell two rules apart. Raising the level to at least 1 on each
    // report would give 1 here; staying at 0 shows that the first report is remembered separately
    // from the level.
    Write(dir_.Path(), "UPDATE selection SET unlocked_story_level = 0 WHERE user_id = '" + userId + "'");
    EXPECT_EQ(Web("users/tutorial/played", report).statusCode, 200);
    EXPECT_EQ(unlocked(userId), "0");
    // The next sign-in shows the unlocked mission.
    const Reply login = Login(ConnectionId{1}, other, "dev_O");
    ASSERT_EQ(login.statusCode, 200);
    EXPECT_EQ(login.content.value("StorymodeUnlockedHumanLevel", -1), 0);
    // This account signed in before its report, so GET_PROFILE on the open connection must pick up
    // what the web request wrote, going from 0 to 1 without another login.
    EXPECT_EQ(Web("users/tutorial/played", Json{{"UserId", other}, {"DeviceId", "dev_O"}}).statusCode, 200);
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), other, "dev_O").content.value("StorymodeUnlockedHumanLevel", -1),
              1);
}

TEST_F(Profile, NewDayAppendsADailyRewardTile) {
    const std::string userId = RegisterGuest("dev_D");
    EXPECT_EQ(Login(ConnectionId{1}, userId, "dev_D").content["DailyRewards"].size(), 1u);
    // A second read on the same day must not add another tile.
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_D").content["DailyRewards"].size(), 1u);
    // Exactly 24 hours reaches the next day whatever the starting hour and never skips one, so one
    // tile is added. No new login follows: GET_PROFILE alone brings the list up to date.
    clock_->Advance(std::chrono::hours(24));
    const Json days = Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_D").content["DailyRewards"];
    EXPECT_EQ(days, Json::parse(R"([{"Day":1,"Claimed":false},{"Day":2,"Claimed":false}])"));
}

TEST_F(Profile, OwnedAssetsAreListedByWhenTheyWereGotThenByTheirIdsBytes) {
    const std::string userId = RegisterGuest("dev_A");
    // Ties in time ordered by the id's bytes: upper case before lower, UTF-8 after ASCII,
    // a prefix before what extends it.
    Write(dir_.Path(), "INSERT INTO owned_assets (user_id, asset_id, at, source) VALUES "
                       "('" + userId + "', 'Zz_0', 1, 'test'), ('" + userId + "', 'ab', 4000000000, 'test'), "
                       "('" + userId + "', 'aa', 4000000000, 'test'), ('" + userId + "', 'B', 4000000000, 'test'), "
                       "('" + userId + "', '\xC3\x89t', 4000000000, 'test'), "
                       "('" + userId + "', 'a', 4000000000, 'test'), ('" + userId + "', 'Mid', 2, 'test')");
    // The expected order comes from SQLite, whose default collation compares text byte by byte.
    // The literals below check both ends of it, so the server's list is not measured against an
    // unchecked query.
    std::vector<std::string> expected;
    for (const auto& row : Query(dir_.Path(), "SELECT asset_id FROM owned_assets WHERE user_id = '" + userId +
                                                  "' ORDER BY at, asset_id")) {
        expected.push_back(row[0]);
    }
    ASSERT_GE(expected.size(), 11u);  // the starting items and the seven above
    // Its time of 1 puts Zz_0 ahead of Mid at 2, although its id sorts later: time counts before
    // the id.
    EXPECT_EQ(expected.front(), "Zz_0");
    const std::vector<std::string> tail(expected.end() - 5, expected.end());
    // The first bytes are 0x42 for B, 0x61 for a and 0xC3 for the accented letter. The escape \x89
    // ends before the t because t is not a hex digit.
    EXPECT_EQ(tail, (std::vector<std::string>{"B", "a", "aa", "ab", "\xC3\x89t"}));
    for (const char* event : {"LOGIN", "GET_PROFILE"}) {
        SCOPED_TRACE(event);
        const Reply reply = std::string(event) == "LOGIN" ? Login(ConnectionId{1}, userId, "dev_A")
                                                          : Socket(ConnectionId{1}, event, Json::object(), userId, "dev_A");
        ASSERT_EQ(reply.statusCode, 200) << reply.message;
        EXPECT_EQ(reply.content["Assets"].get<std::vector<std::string>>(), expected);
    }
}

TEST_F(Profile, ALoginStoresWhatChangedAndARepeatWithinTheSecondKeepsIt) {
    const std::string userId = RegisterGuest("dev_L");
    const std::string where = " FROM accounts WHERE user_id = '" + userId + "'";
    // Connects and logs in by hand because each step sends its own NotificationId and AppVersion.
    // Connect gives a value only when it refuses, so an empty result is the good case.
    auto login = [&](const std::string& token, const std::string& version) {
        EXPECT_FALSE(Connect(ConnectionId{1}, userId, "dev_L").has_value());
        return Socket(ConnectionId{1}, "LOGIN", Json{{"NotificationId", token}, {"AppVersion", version}}, userId, "dev_L");
    };
    struct Step {
        const char* what;
        const char* token;
        const char* version;
        int advance;  // seconds before the login
    };
    // The steps build on each other, since each login meets what the one before it stored. Most
    // change a single thing; the last sends empty strings, which must replace t2 and 2.0 rather
    // than be ignored.
    const std::vector<Step> steps = {
        {"first", "t1", "1.0", 0},          {"the same again", "t1", "1.0", 0}, {"a new token", "t2", "1.0", 0},
        {"a new version", "t2", "2.0", 0}, {"a later second", "t2", "2.0", 3}, {"nothing sent", "", "", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock_->Advance(std::chrono::seconds(step.advance));
        ASSERT_EQ(login(step.token, step.version).statusCode, 200);
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT notification_id" + where), step.token);
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT app_version" + where), step.version);
        // The column holds whole seconds, so the clock is cut down to seconds before comparing.
        // Steps with an advance of 0 expect the same number again, and the later one expects 3
        // more.
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT last_login_at" + where),
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock_->Now().time_since_epoch()).count()));
    }
}

TEST(SameJson, IsTrueOnlyForValuesWrittenAsTheSameText) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Several pairs differ only in writing: 1 and 1.0, 0.0 and -0.0, or the same members in
    // another order. The pair -1 and 18446744073709551615 shares one 64-bit pattern, so comparing
    // raw bits would wrongly call it equal.
    const std::vector<Case> cases = {
        {R"({"a":1,"b":[true,null,"x"]})", R"({"a":1,"b":[true,null,"x"]})", true},
        {R"({})", R"({})", true},
        {R"({"a":1})", R"({"a":1.0})", false},
        {R"({"a":0.0})", R"({"a":-0.0})", false},
        {R"({"a":2.5})", R"({"a":2.5})", true},
        {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
        {R"({"a":1})", R"({"a":1,"b":2})", false},
        {R"([1,2])", R"([1,2,3])", false},
        {R"({"a":{"b":"x"}})", R"({"a":{"b":"y"}})", false},
        {R"({"a":1})", R"({"b":1})", false},
        {R"({"a":4294967296})", R"({"a":4294967296})", true},
        {R"({"a":-1})", R"({"a":18446744073709551615})", false},
        {R"({"a":null})", R"({"a":false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const Json a = Json::parse(c.a), b = Json::parse(c.b);
        EXPECT_EQ(wire::SameJson(a, b), c.same);
        // Asked both ways round, since a comparison that walks only the first value's members
        // would miss the extra "b" when the shorter object comes first.
        EXPECT_EQ(wire::SameJson(b, a), c.same);
        EXPECT_EQ(a.dump() == b.dump(), c.same);  // the property it stands for
    }
}

}  // namespace
}  // namespace gameserver::test
