/*
 * Runs a real server core through its web and socket entry points and checks who may act for an
 * account, what a refused request leaves behind, and how sessions, tickets and presence end. Most
 * tests register a guest over the web, open a connection that proves the account with the token
 * kept per device, then send events and read replies, recorded pushes or the SQLite file. Time
 * comes from the fixture's manual clock, so rate, daily and presence limits move only when a test
 * advances it. Replies that need storage or the logic strand are awaited by Drive; a few tests
 * call the handlers directly to show that an answer comes at once, or to leave work queued.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {
namespace {

class Sessions : public ServerFixture {
protected:
    /// Everything a refused request must leave as it was.
    std::string Digest() {
        // Builds one string from the tables below, so two calls can be compared with a single
        // equality check. It reads the database file through its own read-only connection, so it
        // sees what was committed rather than what the server holds in memory.
        std::string out;
        // Each query has an ORDER BY so that unchanged tables give the same text twice. The
        // accounts columns are listed by name, which means a change in an unlisted column does not
        // count as a difference.
        for (const char* sql : {
                 "SELECT user_id, login_type, email, password_hash, name, profile_image, profile_frame, gold, space, "
                 "active_device_id, deleted_at, email_reward_state FROM accounts ORDER BY user_id",
                 "SELECT * FROM owned_assets ORDER BY user_id, asset_id", "SELECT * FROM coin_ledger ORDER BY id",
                 "SELECT * FROM player_data ORDER BY user_id", "SELECT * FROM installed_content ORDER BY user_id",
                 "SELECT * FROM daily_rewards ORDER BY user_id", "SELECT * FROM user_news ORDER BY user_news_id",
                 "SELECT * FROM bug_reports ORDER BY id", "SELECT * FROM feedback ORDER BY id",
                 "SELECT * FROM friendships ORDER BY user_a, user_b", "SELECT * FROM selection ORDER BY user_id",
                 "SELECT * FROM custom_rooms ORDER BY room_code", "SELECT * FROM statistics ORDER BY user_id, mode",
                 "SELECT * FROM match_history ORDER BY room_id", "SELECT * FROM tournament_points ORDER BY period, user_id",
                 "SELECT * FROM daily_counters ORDER BY user_id"}) {
            for (const auto& row : Query(dir_.Path(), sql)) {
                // The mark after each cell keeps neighbours apart: "1","23" gives "1|23|" while
                // "12","3" gives "12|3|". Query turns NULL into empty text, so a change between
                // those two does not show.
                for (const auto& cell : row) out += cell + "|";
                out += "\n";
            }
        }
        return out;
    }
};

// One request of the matrix. The web flag chooses between Web and Socket, with name serving as the
// path or the event; payload leaves out the user and device ids, which the matrix fills in for
// each scenario.
struct Operation {
    const char* name;
    bool web;
    Json payload;
};

// Lists the requests the matrix sends in a user's name. The news id must be that of an existing
// row of the victim's, so that a SEEN_USER_NEWS let through by mistake would change is_seen and be
// noticed. A new request that acts for a user belongs here, or the matrix will not cover it.
std::vector<Operation> OperationsActingForAUser(std::int64_t victimNewsId) {
    const Json relay = Json::parse(R"({"SendTo":2,"SendToUsers":[],"SendData":{"MessageType":3,
        "MessageData":{"playerId":"x","playerName":"x","messageText":"hi","cellSize":50}}})");
    return {
        {"LOGIN", false, Json{{"DeviceType", 0}, {"NotificationId", "t"}, {"AppVersion", "1"}}},
        {"GET_PROFILE", false, Json::object()},
        {"UPDATE_USER_DATA", false, Json{{"PlayerData", {{"currentShirtId", ""}}}}},
        {"UPDATE_DOWNLOAD_LEVELS", false, Json{{"HumanLevels", {1}}, {"DeathMatchMaps", {0}}, {"SurvivalModeMaps", {0}}}},
        {"UPDATE_STATE", false, Json::object()},
        {"BUY_ASSET", false, Json{{"AssetId", "Shirt_1"}, {"BuyThrough", 2}}},
        {"BUY_ASSET_PACK", false, Json{{"AssetPackId", "pack_starter"}, {"BuyThrough", 2}}},
        {"GIVE_REWARDS", false, Json{{"AssetIds", Json::array()}, {"GoldCoins", 100}, {"Reason", "ChestOpen"}}},
        {"CLAIM_DAILY_REWARDS", false, Json{{"Day", 1}}},
        {"GET_NEWS", false, Json{{"UserNewsPage", 1}, {"UserNewsLimit", 10}}},
        {"SEEN_USER_NEWS", false, Json{{"UserNewsId", victimNewsId}}},
        {"SEND_MESSAGE", false, relay},
        {"GET_FRIEND_LIST", false, Json::object()},
        {"FIND_FRIENDS", false, Json{{"Search", {{"Name", "Attacker"}}}}},
        {"SEND_FRIEND_REQUEST", false, Json{{"RequesteeUserId", "1000000000"}}},
        {"RESPONSE_FRIEND_REQUEST", false, Json{{"RequesterUserId", "1000000000"}, {"IsRequestAccepted", true}}},
        {"INVITE_FRIEND_TO_PARTY", false, Json{{"InviteeUserId", "1000000000"}}},
        {"JOIN_PARTY", false, Json{{"PartyHostUserId", "1000000000"}}},
        {"LEAVE_PARTY", false, Json::object()},
        {"PROMOTE_TO_PARTY_HOST", false, Json{{"NewPartyHostUserId", "1000000000"}}},
        {"KICK_PLAYER_FROM_PARTY", false, Json{{"KickPlayerUserId", "1000000000"}}},
        {"UPDATE_PARTY_DATA", false, Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 0}, {"DeathMatchMapIndex", 1},
                                          {"SurvivalModeMapIndex", 0}}},
        {"REQUEST_GAME", false, Json{{"LobbyId", "free"}, {"IsUseAssetBundle", false}, {"CurrentLevel", 0},
                                     {"LastPlayedRoomId", "NONE"}, {"RoomBestRegion", "eu"}, {"AppVersion", "1"}}},
        {"CANCEL_GAME_REQUEST", false, Json::object()},
        {"REQUEST_GAME_WITH_BOT", false, Json{{"BotPlayerData", Json::array()}}},
        {"UPDATE_MATCH_MATCHING_STATUS", false, Json{{"RoomId", "M000000000000000"}, {"isRoomCreated", true}}},
        {"REPORT_PLAYER_BIRTH", false, Json{{"RoomId", "M000000000000000"}, {"Health", 120}}},
        {"REPORT_PLAYER_DEATH", false, Json{{"RoomId", "M000000000000000"}, {"KilledByUserId", "-1"}, {"WeaponId", "AKM"}}},
        {"REPORT_GAME_OVER", false, Json{{"RoomId", "M000000000000000"}, {"IsTechnicalGameOver", true},
                                         {"IsLevelCompleted", true}}},
        {"REPORT_HEALTH_CHANGE", false, Json{{"RoomId", "M000000000000000"}, {"Health", 100}}},
        {"REPORT_HEALTH_DAMAGE", false, Json{{"RoomId", "M000000000000000"}, {"DamageData", {{"DamageValue", 10}}}}},
        {"REPORT_PLAYER_REVIVE", false, Json{{"ReviveCount", 1}}},
        {"UPDATE_MINERAL_POINTS", false, Json{{"RoomId", "M000000000000000"}, {"MineralPoints", Json::object()}}},
        {"COLLECT_MINERAL_POINT", false, Json{{"RoomId", "M000000000000000"}, {"MineralPointId", "MP1"}}},
        {"REJOIN_GAME", false, Json{{"RoomId", "M000000000000000"}}},
        {"LEAVE_GAME", false, Json{{"RoomId", "M000000000000000"}, {"IsLeft", true}, {"IsSpectator", false}}},
        {"CUSTOM_ROOM_CREATE", false, Json{{"RoomName", "Night Ops"}, {"GameMode", 1}, {"RoomType", 0}, {"Level", 1},
                                           {"MaxTeamPlayers", 2}, {"IsCreateUsingGoldCoins", true}}},
        {"CUSTOM_ROOM_JOIN", false, Json{{"RoomCode", "ABCDEF"}, {"AppVersion", "1"}}},
        {"CUSTOM_ROOM_SWITCH_TEAM", false, Json{{"RoomCode", "ABCDEF"}, {"TeamId", 1}}},
        {"CUSTOM_ROOM_LEAVE", false, Json{{"RoomCode", "ABCDEF"}}},
        {"CUSTOM_ROOM_KICK_PLAYER", false, Json{{"RoomCode", "ABCDEF"}, {"KickPlayerUserId", "1000000000"}}},
        {"CUSTOM_ROOM_START_GAME", false, Json{{"RoomCode", "ABCDEF"}, {"RoomBestRegion", "eu"}}},
        {"CUSTOM_ROOM_GET", false, Json{{"RoomCode", "ABCDEF"}}},
        {"CUSTOM_ROOM_DELETE", false, Json{{"RoomCode", "ABCDEF"}}},
        {"CUSTOM_ROOM_LIST", false, Json{{"Page", 1}, {"Limit", 100}}},
        {"CUSTOM_ROOM_PUBLIC_LIST", false, Json::object()},
        {"leaderboards", true, Json::object()},
        {"leaderboards/winners", true, Json{{"Page", 0}, {"Limit", 10}}},
        {"users/profile", true, Json::object()},
        {"users/update/profile", true, Json{{"Name", "Hijacked"}, {"ProfileImageType", 0},
                                            {"ProfileImage", "profileImage1"}, {"ProfileImageFrame", "profileFrame0"}}},
        {"auth/convert/account", true, Json{{"Email", "steal@example.com"}, {"Password", "secret1"}, {"LoginType", 2}}},
        {"auth/password/change", true, Json{{"CurrentPassword", "x"}, {"NewPassword", "secret2"}}},
        {"users/reportbug", true, Json{{"Name", "x"}, {"BugEmail", "x@example.com"}, {"BugDescription", "d"}, {"FileData", ""}}},
        {"users/feedback/store", true, Json{{"Name", "x"}, {"Email", "x@example.com"}, {"Description", "d"}}},
        {"sendFeedback", true, Json{{"Name", "x"}, {"Email", "y@example.com"}, {"Description", "d"}}},
        {"users/account/delete", true, Json::object()},
    };
}

// Sends each listed operation under a series of false identities and expects the same 401 with the
// same message, an unchanged database and no push. The two guests, the news item and the moved
// e-mail account are set up first, since the scenarios borrow their ids and tokens.
TEST_F(Sessions, AuthorisationMatrixRefusesAndChangesNothing) {
    const std::string attacker = RegisterGuest("dev_attacker", "Attacker");
    const std::string victim = RegisterGuest("dev_victim", "Victim");
    // Gives the victim a balance that a wrongly accepted purchase or reward would alter; the exact
    // amount is checked at the end.
    GrantCoins(victim, 5000);
    admin::NewsItem item;
    item.userId = victim;
    item.title = "Gift";
    item.body = "For you";
    item.extra = Json::parse(R"({"Rewards":{"Assets":[],"GoldCoins":500,"SpaceCoins":0}})");
    // The gift stays unclaimed and unseen through the whole matrix, so accepting a request that
    // touches it would show in the digest.
    ASSERT_TRUE(admin::AddNews(dir_.Path(), item, 0).ok);
    const std::int64_t newsId = std::stoll(Scalar(dir_.Path(), "SELECT user_news_id FROM user_news"));
    const ConnectionId attackerConnection{1}, victimConnection{2}, strangerConnection{3};
    ASSERT_EQ(Login(attackerConnection, attacker, "dev_attacker").statusCode, 200);
    ASSERT_EQ(Login(victimConnection, victim, "dev_victim").statusCode, 200);
    // This connection is opened but never authorised, so no user is bound to it. It stands for a
    // client that merely names someone else's ids.
    server_->OnConnect(strangerConnection, "127.0.0.1");
    // An e-mail account whose first device's token was revoked by a sign-in elsewhere.
    Json mail = GuestRegister("dev_old", "Mover");
    mail["LoginType"] = 2;
    mail["Email"] = "mover@example.com";
    mail["Password"] = "secret1";
    mail["SocialId"] = "";
    const std::string mover = Web("auth/register", mail).content.value("UserId", "");
    // The later sign-in stores its token under "dev_new", so this remains the token that was
    // issued to "dev_old" at registration and stopped being valid when the account moved.
    const std::string revoked = tokens_["dev_old"];
    Json moved = GuestLogin("dev_new");
    moved["LoginType"] = 2;
    moved["Email"] = "mover@example.com";
    moved["Password"] = "secret1";
    ASSERT_EQ(Web("auth/login", moved).statusCode, 200);

    // The connection road: a connect is refused unless it proves the account it names.
    struct Proof {
        const char* what;
        std::string userId;
        std::string deviceId;
        std::string token;
    };
    // Each row breaks the proof in one way: token missing, token of another device, right token
    // with the wrong device, token revoked, or ids left empty. The order matters, because
    // refused[3] below is the connection of the fourth row, "a revoked token".
    const Proof proofs[] = {
        {"no token", victim, "dev_victim", ""},
        {"another device's token", victim, "dev_victim", tokens_["dev_attacker"]},
        {"its token from another device", victim, "dev_attacker", tokens_["dev_victim"]},
        {"a revoked token", mover, "dev_old", revoked},
        {"a revoked token on the new device", mover, "dev_new", revoked},
        {"no ids", "", "", tokens_["dev_victim"]},
    };
    // Starts at 10 to stay clear of the connections 1 to 4 that this test numbers by hand.
    std::uint64_t next = 10;
    std::vector<ConnectionId> refused;
    for (const Proof& proof : proofs) {
        SCOPED_TRACE(proof.what);
        const ConnectionId connection{next++};
        const auto refusal = Connect(connection, proof.userId, proof.deviceId, proof.token);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->value("StatusCode", 0), 401);
        EXPECT_EQ(refusal->value("Message", ""), "Session expired. Please log in again.");
        // A refusal must also leave the connection without a user; otherwise later events on it
        // could pass as the named account's.
        EXPECT_FALSE(server_->UserOf(connection).has_value());
        // The connection is kept, not closed, so that the matrix can send events over it after its
        // refusal.
        refused.push_back(connection);
    }
    // Taken after the set-up, so pushes caused by the sign-ins above do not count against the
    // refused requests.
    const std::size_t pushesBefore = pushes_->sent.size();

    struct Scenario {
        const char* what;
        ConnectionId connection;
        std::string userId;
        std::string deviceId;
        std::optional<std::string> token;  ///< the web requests' "LoginToken"; else the device's own
    };
    // Plays one false identity through the whole operation list. The digest is taken before and
    // after each request, so a failure names the operation that changed something rather than only
    // the scenario.
    auto run = [&](const Scenario& scenario) {
        for (const Operation& op : OperationsActingForAUser(newsId)) {
            SCOPED_TRACE(std::string(scenario.what) + ": " + op.name);
            const std::string before = Digest();
            clock_->Advance(std::chrono::milliseconds(100));  // stays under the per-connection rate
            Json payload = op.payload;
            payload["UserId"] = scenario.userId;
            payload["DeviceId"] = scenario.deviceId;
            // Web adds the device's stored token only when the payload has no "LoginToken". An
            // unset token therefore sends the named device's own one, if it has any, while an
            // empty string is sent as it is and tests a missing proof.
            if (scenario.token) payload["LoginToken"] = *scenario.token;
            // The ids are already in the payload, even when they are empty, so the two blank
            // arguments to Socket are not used.
            const Reply reply = op.web ? Web(op.name, payload) : Socket(scenario.connection, op.name, payload, "", "");
            EXPECT_EQ(reply.statusCode, 401) << reply.message;
            EXPECT_EQ(reply.message, "Session expired. Please log in again.");
            EXPECT_EQ(Digest(), before);
        }
    };
    // Here the connection and the web token both belong to the attacker and are valid in
    // themselves; only the user id is the victim's. Being signed in must not be enough to act for
    // somebody else.
    run({"another user named on a bound connection", attackerConnection, victim, "dev_attacker", std::nullopt});
    run({"another device named on a bound connection", victimConnection, victim, "dev_attacker", std::nullopt});
    run({"another user named from an unbound connection", strangerConnection, victim, "dev_attacker", std::nullopt});
    // No token was ever stored for "dev_stale", so the web requests of this scenario go out
    // without a "LoginToken" field at all.
    run({"the right user from a device that is not its own", strangerConnection, victim, "dev_stale", std::nullopt});
    run({"the right ids without their token", strangerConnection, victim, "dev_victim", std::string()});
    run({"the right ids with another device's token", strangerConnection, victim, "dev_victim", tokens_["dev_attacker"]});
    run({"a revoked token", refused[3], mover, "dev_old", revoked});
    // Replays the proofs that failed at connect, now as requests over those same connections and
    // as web requests with the same ids and token.
    for (std::size_t i = 0; i < refused.size(); ++i) {
        run({proofs[i].what, refused[i], proofs[i].userId, proofs[i].deviceId, proofs[i].token});
    }
    EXPECT_EQ(pushes_->sent.size(), pushesBefore) << "a refused request pushed something";

    // After log-out the victim's own connection is refused too.
    Json logout{{"UserId", victim}, {"DeviceType", 0}, {"DeviceId", "dev_victim"}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    ASSERT_EQ(Web("auth/logout", logout).statusCode, 200);
    server_->OnDisconnect(victimConnection);
    const ConnectionId again{4};
    server_->OnConnect(again, "127.0.0.1");
    run({"after log-out", again, victim, "dev_victim", std::string()});
    // The 100 coins a new guest starts with plus the 5000 granted make 5100. The gift's 500 and
    // the 100 asked for by GIVE_REWARDS must not be in it.
    EXPECT_EQ(GoldOf(victim), 5100);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT is_seen FROM user_news"), "0");
}

// Follows an e-mail account from "phone" to "tablet". The web sign-in alone ends the phone's
// session, while the tablet counts as bound only once its own connection has proved the account.
TEST_F(Sessions, SecondDeviceTakesTheAccountAndTheFirstGets401) {
    Json reg = GuestRegister("phone", "Twin");
    reg["LoginType"] = 2;
    reg["Email"] = "twin@example.com";
    reg["Password"] = "secret1";
    reg["SocialId"] = "";
    const std::string userId = Web("auth/register", reg).content.value("UserId", "");
    const ConnectionId first{1}, second{2};
    ASSERT_EQ(Login(first, userId, "phone").statusCode, 200);
    const auto bound = server_->BoundSessions();
    EXPECT_TRUE(bound->IsBound(userId, "phone"));
    // What the relay hears: each session's end, once, with its device.
    std::vector<std::string> ended;
    // The callback writes to a local vector while the server belongs to the fixture, so the
    // listener has to be removed before this test returns. Its handle is kept for that.
    const auto listener = bound->OnSessionEnded(
        [&](const std::string& user, const std::string& device) { ended.push_back(user + "/" + device); });

    Json login = GuestLogin("tablet");
    login["LoginType"] = 2;
    login["Email"] = "twin@example.com";
    login["Password"] = "secret1";
    ASSERT_EQ(Web("auth/login", login).statusCode, 200);
    // The old connection is told why it lost the account: exactly one push, sent to that
    // connection.
    const auto notices = pushes_->To(first, "ON_UNAUTHORISED_LOGIN");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].data["StatusCode"], 401);
    EXPECT_EQ(notices[0].data["Message"], "Your account was signed in on another device.");
    EXPECT_FALSE(server_->UserOf(first).has_value());
    EXPECT_FALSE(bound->IsBound(userId, "phone"));  // the relay refuses the old device from now on
    EXPECT_FALSE(bound->IsBound(userId, "tablet"));  // signed in, but no socket session yet
    // The first connection was not closed, it only lost its user, so a request that names the
    // right ids over it is now refused.
    EXPECT_EQ(Socket(first, "GET_PROFILE", Json::object(), userId, "phone").statusCode, 401);

    ASSERT_EQ(Login(second, userId, "tablet").statusCode, 200);
    EXPECT_EQ(server_->UserOf(second), userId);
    EXPECT_TRUE(bound->IsBound(userId, "tablet"));
    // "LOGIN" does not bind a connection by itself. Sent over the unbound one it gets 401 and
    // leaves the tablet's session working, as the next request shows.
    EXPECT_EQ(Socket(first, "LOGIN", Json::object(), userId, "phone").statusCode, 401);
    EXPECT_EQ(Socket(second, "GET_PROFILE", Json::object(), userId, "tablet").statusCode, 200);
    server_->OnDisconnect(second);
    EXPECT_FALSE(bound->IsBound(userId, "tablet"));
    EXPECT_EQ(bound->Count(), 0u);
    // Two ends in order: the phone's, caused by the tablet's web sign-in, then the tablet's,
    // caused by its disconnect. A repeated or missing notice would change the list.
    EXPECT_EQ(ended, (std::vector<std::string>{userId + "/phone", userId + "/tablet"}));
    bound->RemoveListener(listener);
    ASSERT_EQ(Login(ConnectionId{3}, userId, "tablet").statusCode, 200);
    server_->OnDisconnect(ConnectionId{3});
    // A whole further session began and ended after RemoveListener, and the count stays at two.
    EXPECT_EQ(ended.size(), 2u);
}

TEST_F(Sessions, TheConnectBindsBeforeAnyEventAndASameDeviceRebindIsSilent) {
    const std::string userId = RegisterGuest("dev_B");
    // bound by its proof at connect: a request sent before "LOGIN" (buffered during an outage)
    // is answered as the user's
    ASSERT_FALSE(Connect(ConnectionId{1}, userId, "dev_B").has_value());
    EXPECT_EQ(server_->UserOf(ConnectionId{1}), userId);
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_NEWS", Json::object(), userId, "dev_B").statusCode, 200);
    ASSERT_EQ(Login(ConnectionId{2}, userId, "dev_B").statusCode, 200);  // a reconnect on the same device
    // A user has one bound connection at a time: the second connect took the binding from the
    // first although neither was closed.
    EXPECT_FALSE(server_->UserOf(ConnectionId{1}).has_value());
    // The notice is meant for a change of device. Here the device is the same, so the older
    // connection loses its user without a push, unlike in the two-device test above.
    EXPECT_TRUE(pushes_->To(ConnectionId{1}, "ON_UNAUTHORISED_LOGIN").empty());
    EXPECT_EQ(Socket(ConnectionId{1}, "GET_NEWS", Json::object(), userId, "dev_B").statusCode, 401);
}

// Follows a ticket through its life: issued in the "LOGIN" reply, replaced by the next "LOGIN" on
// the same connection, and void once that connection closes.
TEST_F(Sessions, TheLoginReplyCarriesARelayTicketOfThatSession) {
    const std::string userId = RegisterGuest("dev_K");
    const Reply first = Login(ConnectionId{1}, userId, "dev_K");
    ASSERT_EQ(first.statusCode, 200);
    const std::string ticket = first.content.value("RelayTicket", "");
    ASSERT_FALSE(ticket.empty());
    // The ticket must not show the user id in readable form; the server maps it back through
    // UserOfTicket.
    EXPECT_EQ(ticket.find(userId), std::string::npos);
    const auto sessions = server_->BoundSessions();
    EXPECT_EQ(sessions->UserOfTicket(ticket), userId);
    // each "LOGIN" renews it; the session's end revokes it
    const std::string renewed =
        Socket(ConnectionId{1}, "LOGIN", Json{{"DeviceType", 0}}, userId, "dev_K").content.value("RelayTicket", "");
    EXPECT_NE(renewed, ticket);
    // Renewal replaces the old ticket instead of adding one, so just one of the two values
    // resolves to the user.
    EXPECT_FALSE(sessions->UserOfTicket(ticket).has_value());
    EXPECT_EQ(sessions->UserOfTicket(renewed), userId);
    // The ticket travels in the "LOGIN" reply and not in the profile, although both are asked for
    // over the same session.
    EXPECT_FALSE(Socket(ConnectionId{1}, "GET_PROFILE", Json::object(), userId, "dev_K").content.contains("RelayTicket"));
    server_->OnDisconnect(ConnectionId{1});
    EXPECT_FALSE(sessions->UserOfTicket(renewed).has_value());
}

TEST_F(Sessions, PresenceGoesOfflineTenSecondsAfterTheLastConnection) {
    const std::string userId = RegisterGuest("dev_P");
    // Registering over the web does not make a user present; that takes a connection.
    EXPECT_EQ(server_->PresenceOf(userId), Presence::Offline);
    ASSERT_EQ(Login(ConnectionId{1}, userId, "dev_P").statusCode, 200);
    EXPECT_EQ(server_->PresenceOf(userId), Presence::Hub);
    server_->OnDisconnect(ConnectionId{1});
    clock_->Advance(std::chrono::seconds(9));
    server_->Tick();
    // Checks both sides of the limit: 9 seconds after the disconnect the user still shows as Hub,
    // and 9 + 2 = 11 seconds after it as Offline. The grace period lets a short reconnect pass
    // unnoticed.
    EXPECT_EQ(server_->PresenceOf(userId), Presence::Hub);
    clock_->Advance(std::chrono::seconds(2));
    server_->Tick();
    EXPECT_EQ(server_->PresenceOf(userId), Presence::Offline);
}

TEST_F(Sessions, BadInputIsAnsweredNeverCrashes) {
    server_->OnConnect(ConnectionId{1}, "127.0.0.1");
    // A null, an array, ids of the wrong types and a bare string: each must be answered with a
    // refusal rather than throw or stay silent.
    for (const Json& auth : {Json(), Json::array({1}), Json{{"UserId", 5}, {"DeviceId", Json::object()}}, Json("x")}) {
        bool answered = false;
        server_->AuthoriseConnection(ConnectionId{1}, auth, [&](std::optional<Json> refusal) {
            // Set before the assertions, because a failing ASSERT leaves only this callback and
            // Drive would otherwise keep waiting for an answer.
            answered = true;
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->value("StatusCode", 0), 401);
        });
        Drive([&] { return answered; });
    }
    std::optional<Reply> reply;
    // Called without Drive on purpose: a missing or non-object payload has to be answered before
    // HandleSocket returns, with no storage work.
    server_->HandleSocket(ConnectionId{1}, "GET_PROFILE", std::nullopt, [&](Reply r) { reply = r; });
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->statusCode, 400);
    reply.reset();
    server_->HandleSocket(ConnectionId{1}, "GET_PROFILE", Json::array({1, 2}), [&](Reply r) { reply = r; });
    EXPECT_EQ(reply->statusCode, 400);
    // The connection has no user, yet the answer is 404 and not 401, so the event name is checked
    // before the account.
    EXPECT_EQ(Socket(ConnectionId{1}, "NO_SUCH_EVENT", Json::object(), "", "").statusCode, 404);
    EXPECT_EQ(Socket(ConnectionId{1}, "NO_SUCH_EVENT", Json::object(), "", "").message, "Unknown request");
    reply.reset();
    server_->HandleWeb("auth/login", std::nullopt, "127.0.0.1", [&](Reply r) { reply = r; });
    EXPECT_EQ(reply->statusCode, 400);
    EXPECT_EQ(reply->message, "Bad request");
    EXPECT_FALSE(server_->IsWebPath("users/nowhere"));
    EXPECT_TRUE(server_->IsWebPath("leaderboards"));
    EXPECT_TRUE(server_->IsWebPath("settings"));
    EXPECT_EQ(Web("nowhere", Json::object()).statusCode, 404);
    // Ill-typed fields are refused with 400 rather than read as something else.
    const std::string userId = RegisterGuest("dev_X");
    ASSERT_EQ(Login(ConnectionId{2}, userId, "dev_X").statusCode, 200);
    EXPECT_EQ(Socket(ConnectionId{2}, "BUY_ASSET", Json{{"AssetId", Json::array()}, {"BuyThrough", 2}}, userId, "dev_X").statusCode, 400);
    EXPECT_EQ(Socket(ConnectionId{2}, "CLAIM_DAILY_REWARDS", Json{{"Day", "one"}}, userId, "dev_X").statusCode, 400);
    EXPECT_EQ(Socket(ConnectionId{2}, "GIVE_REWARDS", Json{{"AssetIds", "x"}, {"Reason", "ChestOpen"}}, userId, "dev_X").statusCode, 400);
    // A report that names another actor is refused, whatever the event.
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_STATE", Json{{"ActionUserId", "1234567890"}}, userId, "dev_X").statusCode, 403);
    EXPECT_EQ(Socket(ConnectionId{2}, "UPDATE_STATE", Json{{"ActionUserId", userId}}, userId, "dev_X").statusCode, 200);
}

TEST_F(Sessions, OneConnectionMayNotFloodTheServer) {
    const std::string userId = RegisterGuest("dev_F");
    ASSERT_EQ(Login(ConnectionId{1}, userId, "dev_F").statusCode, 200);  // one token used
    int refused = 0;
    for (int i = 0; i < 60; ++i) {
        if (Socket(ConnectionId{1}, "UPDATE_STATE", Json::object(), userId, "dev_F").statusCode == 429) ++refused;
    }
    // The allowance is 50 requests at once. The "LOGIN" used one, which leaves 49 for the loop,
    // and 60 - 49 = 11 are refused. The manual clock stands still meanwhile, so nothing is
    // refilled.
    EXPECT_EQ(refused, 11);
    clock_->Advance(std::chrono::seconds(1));
    EXPECT_EQ(Socket(ConnectionId{1}, "UPDATE_STATE", Json::object(), userId, "dev_F").statusCode, 200);
}

TEST_F(Sessions, RepeatedReportsAreStoredOnce) {
    const std::string userId = RegisterGuest("dev_R");
    Json report{{"UserId", userId}, {"Name", "R"}, {"BugEmail", "r@example.com"}, {"BugDescription", "It froze"},
                {"DeviceType", 0}, {"DeviceId", "dev_R"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"},
                {"FileData", "bG9nIGxpbmVz"}};
    EXPECT_EQ(Web("users/reportbug", report).message, "Thank you! Your report was sent.");
    // The repeat is answered as a success, so a client that resends after a lost reply sees no
    // error, but it adds no row.
    EXPECT_EQ(Web("users/reportbug", report).statusCode, 200);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM bug_reports"), "1");
    // One character over 4 MiB: 4 * 1024 * 1024 + 1 = 4194305, measured on the text as sent.
    report["FileData"] = std::string(4 * 1024 * 1024 + 1, 'A');
    EXPECT_EQ(Web("users/reportbug", report).message, "Report too large");
    Json feedback{{"UserId", userId}, {"Name", "R"}, {"Email", "r@example.com"}, {"Description", "Great"},
                  {"DeviceType", 0}, {"DeviceId", "dev_R"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"}};
    EXPECT_EQ(Web("users/feedback/store", feedback).message, "Thank you for your feedback!");
    EXPECT_EQ(Web("users/feedback/store", feedback).statusCode, 200);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM feedback"), "1");
}

TEST_F(Sessions, ReportsAndFeedbackAreCappedPerAccountAndDay) {
    const std::string userId = RegisterGuest("dev_Q");
    Json report{{"UserId", userId}, {"Name", "Q"}, {"BugEmail", "q@example.com"}, {"BugDescription", ""},
                {"DeviceType", 0}, {"DeviceId", "dev_Q"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"},
                {"FileData", ""}};
    // The number makes each description different. Identical reports are stored once, so without
    // it the loop would test the duplicate rule and not the cap.
    auto send = [&](int n, std::size_t bytes) {
        report["BugDescription"] = "report " + std::to_string(n);
        report["FileData"] = std::string(bytes, 'A');
        return Web("users/reportbug", report).statusCode;
    };
    report["FileData"] = std::string(4 * 1024 * 1024 + 1, 'A');
    EXPECT_EQ(Web("users/reportbug", report).statusCode, 413);
    // Twenty 1 MiB reports in a row: the first ones are stored, the rest refused.
    int stored = 0, refused = 0;
    for (int n = 0; n < 20; ++n) {
        const std::int64_t code = send(n, 1024 * 1024);
        if (code == 200) ++stored;
        if (code == 429) ++refused;
    }
    // Each of the twenty must end as stored or as refused by the cap; another status would make
    // the sum fall short.
    EXPECT_EQ(stored + refused, 20);
    EXPECT_GE(stored, 1);
    // Only bounds are checked, so the cap can be tuned within them: at least one 1 MiB report gets
    // in, at most eight do.
    EXPECT_LE(stored, 8);
    // The rows match the accepted reports exactly, so neither the oversized report nor a refused
    // one was written.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM bug_reports"), std::to_string(stored));
    EXPECT_EQ(send(100, 10), 429);  // also a small one, the same day
    // From noon this leads to 13:00 on the next day, which is past midnight and also more than 24
    // hours on.
    clock_->Advance(std::chrono::hours(25));
    EXPECT_EQ(send(101, 10), 200);
    Json feedback{{"UserId", userId}, {"Name", "Q"}, {"Email", "q@example.com"}, {"Description", ""},
                  {"DeviceType", 0}, {"DeviceId", "dev_Q"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"}};
    int accepted = 0;
    for (int n = 0; n < 40; ++n) {
        feedback["Description"] = "idea " + std::to_string(n);
        if (Web("users/feedback/store", feedback).statusCode == 200) ++accepted;
    }
    // The cap must cut in somewhere within the 40 different texts; its exact value is left open.
    EXPECT_LT(accepted, 40);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM feedback"), std::to_string(accepted));
}

TEST_F(Sessions, NoKeyOrPasswordReachesTheLog) {
    // Must exist before the registration, so that the lines written while the password is handled
    // are captured.
    base::LogCapture capture;
    Json reg = GuestRegister("dev_K", "Keys");
    reg["LoginType"] = 2;
    reg["Email"] = "k@example.com";
    reg["Password"] = "TopSecret99";
    reg["SocialId"] = "";
    ASSERT_EQ(Web("auth/register", reg).statusCode, 200);
    EXPECT_TRUE(server_->ApiKeyMatches(settings_.apiKey));
    EXPECT_FALSE(server_->ApiKeyMatches("wrong"));
    EXPECT_TRUE(server_->BundleKeyMatches(settings_.bundleApiKey));
    // With no lines captured the loop below would pass without checking anything.
    ASSERT_FALSE(capture.Lines().empty());
    for (const auto& line : capture.Lines()) {
        EXPECT_EQ(line.text.find("TopSecret99"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(settings_.apiKey), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(settings_.bundleApiKey), std::string::npos) << line.text;
    }
}

}  // namespace
}  // namespace gameserver::test

namespace gameserver::test {
namespace {

class Lifecycle : public ServerFixture {};

// Work accepted before Shutdown must be committed and answered; a request that arrives afterwards
// gets 503.
TEST_F(Lifecycle, ShutdownFinishesQueuedWorkThenAnswers503) {
    const std::string userId = RegisterGuest("dev_Z");
    ASSERT_FALSE(Connect(ConnectionId{1}, userId, "dev_Z").has_value());
    std::optional<Reply> queued;
    // Calls the handler directly, because the Socket helper would drive the job to its end and
    // leave nothing queued for Shutdown.
    server_->HandleSocket(ConnectionId{1}, "UPDATE_DOWNLOAD_LEVELS",
                          Json{{"UserId", userId}, {"DeviceId", "dev_Z"}, {"HumanLevels", {1, 2, 99}},
                               {"DeathMatchMaps", {0, 2}}, {"SurvivalModeMaps", Json::array()}},
                          [&](Reply r) { queued = std::move(r); });
    server_->Shutdown();  // the queued job still runs and commits
    // Runs what is waiting on the logic strand, so that the reply callback has been called before
    // it is checked.
    logic_->Drain();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->statusCode, 200);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT human_levels || ' ' || team_maps FROM installed_content WHERE user_id = '" +
                                      userId + "'"),
              "[1,2] [0,2]");  // out-of-range levels dropped
    std::optional<Reply> late;
    server_->HandleWeb("users/profile", Json{{"UserId", userId}, {"DeviceId", "dev_Z"}}, "127.0.0.1",
                       [&](Reply r) { late = std::move(r); });
    // No Drive or Drain is needed here: the refusal comes before HandleWeb returns.
    ASSERT_TRUE(late);
    EXPECT_EQ(late->statusCode, 503);
}

TEST_F(Lifecycle, WebProfileReadsTheSnapshot) {
    const std::string userId = RegisterGuest("dev_Y");
    const Reply reply = Web("users/profile", Json{{"UserId", userId}, {"DeviceId", "dev_Y"}});
    ASSERT_EQ(reply.statusCode, 200);
    EXPECT_EQ(reply.content["GoldCoins"], 100);
    // A user who has joined nobody is the host of their own party, so the field holds their own id
    // and is not empty.
    EXPECT_EQ(reply.content["PartyHostUserId"], userId);
}

}  // namespace
}  // namespace gameserver::test
