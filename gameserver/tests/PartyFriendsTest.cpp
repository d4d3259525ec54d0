/*
 * Plays out friendships, parties and stored player data against a running server, mostly by
 * sending an event as one player and reading the reply or the push that another player gets. Join
 * gives a connected player, Ask sends an event for it, Pushes and Last read what reached it, and
 * Seconds moves time past the grace periods. Many steps build on earlier ones, such as a
 * friendship before an invitation and an invitation before a join, so the order inside a test or a
 * case table matters. Some checks go around the server to its SQLite file, to read a friendship or
 * to store a look.
 */
#include "PlayFixture.h"

namespace gameserver::test {
namespace {

class PartyFriends : public PlayFixture {};

// The cases form one story and cannot be reordered: the repeated request gets 409 only because the
// one before it is still open, and b's request to a gets 409 only because b has just accepted.
TEST_F(PartyFriends, RequestsSearchAndListFollowEachAnswer) {
    const Player a = Join("Alpha"), b = Join("Bravo"), c = Join("Charlie");
    struct Case {
        const char* what;
        const Player* from;
        const char* event;
        Json payload;
        std::int64_t status;
    };
    // The search " Br " is refused although it is four characters long, while "alp" passes further
    // down, so the spaces around a name do not count.
    const std::vector<Case> cases = {
        {"too short a search", &a, "FIND_FRIENDS", Json{{"Search", {{"Name", " Br "}}}}, 400},
        {"a request to oneself", &a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", a.id}}, 400},
        {"a request to nobody", &a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", "1999999999"}}, 404},
        {"a request", &a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", b.id}}, 200},
        {"the same request again", &a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", b.id}}, 409},
        {"an answer to no request", &c, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", a.id}, {"IsRequestAccepted", true}}, 404},
        {"the requester answering itself", &a, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", b.id}, {"IsRequestAccepted", true}}, 404},
        {"the answer", &b, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", a.id}, {"IsRequestAccepted", true}}, 200},
        {"a request to a friend", &b, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", a.id}}, 409},
        {"a declined request", &c, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", a.id}}, 200},
        {"declining it", &a, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", c.id}, {"IsRequestAccepted", false}}, 200},
    };
    for (const Case& c2 : cases) {
        SCOPED_TRACE(c2.what);
        EXPECT_EQ(Ask(*c2.from, c2.event, c2.payload).statusCode, c2.status);
    }
    // B heard of A's request with a fresh profile; the snapshot lists it.
    const Json profile = Pushes(b, "ON_UPDATE_PROFILE").front();
    // The first profile push belongs to the moment of the request, before b answers it, so the
    // request is still listed as open there.
    ASSERT_EQ(profile["FriendRequests"].size(), 1u);
    EXPECT_EQ(profile["FriendRequests"][0]["UserId"], a.id);

    // The lower-case "alp" has to find "Alpha", so the search ignores case.
    const Reply found = Ask(c, "FIND_FRIENDS", Json{{"Search", {{"Name", "alp"}}}});
    ASSERT_EQ(found.statusCode, 200);
    ASSERT_EQ(found.content["Friends"].size(), 1u);
    EXPECT_EQ(found.content["Friends"][0]["UserFriendStatus"], 2);  // declined: may ask again
    // Three signs are long enough to pass the length check. Taken as SQL wildcards they would
    // match every name, so an empty result shows they are matched literally.
    const Reply literal = Ask(c, "FIND_FRIENDS", Json{{"Search", {{"Name", "%%%"}}}});
    EXPECT_EQ(literal.content["Friends"].size(), 0u);  // wildcards are plain text

    // The list: online first; an offline friend shows Offline after the grace period.
    const Player d = Join("Delta");
    Befriend(a, d);
    server_->OnDisconnect(d.connection);
    // Eleven seconds take d past the grace period; until it ends, a dropped connection does not
    // yet show as Offline.
    Seconds(11);
    const Reply list = Ask(a, "GET_FRIEND_LIST");
    ASSERT_EQ(list.statusCode, 200);
    ASSERT_EQ(list.content["Friends"].size(), 2u);
    EXPECT_EQ(list.content["Friends"][0]["UserId"], b.id);
    EXPECT_EQ(list.content["Friends"][0]["Status"], 1);
    // b has joined nobody, so it is the host of its own party of one.
    EXPECT_EQ(list.content["Friends"][0]["PartyHostUserId"], b.id);
    EXPECT_EQ(list.content["Friends"][1]["Status"], 0);
}

// Guards an order with two keys: the second of the request, newest first, and then the order of
// arrival inside that second. Both ways of reading the list, GET_PROFILE and LOGIN, have to agree
// on it.
TEST_F(PartyFriends, IncomingRequestsAreListedNewestFirstAndInRequestOrderWithinASecond) {
    const Player me = Join("Mike");
    std::vector<Player> senders;
    for (const char* name : {"Sierra", "Tango", "Uniform", "Victor", "Whiskey"}) senders.push_back(Join(name));
    // Start on a whole second, so the first two requests share one and the last three the next.
    const auto now = clock_->Now().time_since_epoch();
    // Moves the clock to the next whole second: at 12.3 the remainder is 0.3, so it advances 0.7
    // to 13.0. Without this the first two requests could start close to the end of a second. A
    // clock already on a whole second moves one full second.
    clock_->Advance(std::chrono::seconds(1) - (now - std::chrono::duration_cast<std::chrono::seconds>(now)));
    // An ASSERT inside this lambda leaves only the lambda, so a failed request is recorded and the
    // test goes on.
    auto send = [&](const Player& from) {
        ASSERT_EQ(Ask(from, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", me.id}}).statusCode, 200);
    };
    send(senders[0]);
    send(senders[1]);
    Seconds(2);
    for (std::size_t i = 2; i < senders.size(); ++i) send(senders[i]);
    // Declined and accepted ones are not listed.
    const Player other = Join("Xray");
    send(other);
    ASSERT_EQ(Ask(me, "RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", other.id}, {"IsRequestAccepted", false}}).statusCode, 200);

    std::vector<std::string> expected;
    // Senders 2, 3 and 4 asked in the later second and come first, then 0 and 1; inside each group
    // the earlier request stays ahead.
    for (std::size_t i : {2, 3, 4, 0, 1}) expected.push_back(senders[i].id);
    for (const char* event : {"GET_PROFILE", "LOGIN"}) {
        SCOPED_TRACE(event);
        const Reply reply = Ask(me, event);
        ASSERT_EQ(reply.statusCode, 200) << reply.message;
        std::vector<std::string> listed;
        // value() gives an empty id for a row without UserId, so such a row fails the comparison
        // below and does not throw.
        for (const Json& row : reply.content["FriendRequests"]) listed.push_back(row.value("UserId", ""));
        EXPECT_EQ(listed, expected);
    }
}

TEST_F(PartyFriends, MutualRequestsMakeFriendsAtOnce) {
    const Player a = Join("Alpha"), b = Join("Bravo");
    ASSERT_EQ(Ask(a, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", b.id}}).statusCode, 200);
    ASSERT_EQ(Ask(b, "SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", a.id}}).statusCode, 200);
    // The query needs no WHERE because these two players are the only ones in the test who asked
    // for a friendship.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT status FROM friendships"), "1");
}

TEST_F(PartyFriends, InvitationsJoinKickPromoteAndLeave) {
    const Player host = Join("Alpha"), friendly = Join("Bravo"), stranger = Join("Charlie"), other = Join("Delta");
    // Both friendships are needed later: an invitation to someone who is not a friend is refused
    // with 403, as the stranger shows.
    Befriend(host, friendly);
    Befriend(host, other);
    struct Case {
        const char* what;
        const Player* from;
        const char* event;
        Json payload;
        std::int64_t status;
    };
    // These run before any invitation is sent, so the 403 for joining comes from the missing
    // invitation. None of them changes a party, and each player still has its own afterwards.
    const std::vector<Case> refusals = {
        {"inviting a stranger", &host, "INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", stranger.id}}, 403},
        {"joining without invitation", &friendly, "JOIN_PARTY", Json{{"PartyHostUserId", host.id}}, 403},
        {"joining a party that is not there", &friendly, "JOIN_PARTY", Json{{"PartyHostUserId", "1999999999"}}, 404},
        {"leaving a party of one", &host, "LEAVE_PARTY", Json::object(), 409},
        {"kicking from a party of one", &host, "KICK_PLAYER_FROM_PARTY", Json{{"KickPlayerUserId", friendly.id}}, 404},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Ask(*c.from, c.event, c.payload).statusCode, c.status);
    }
    ASSERT_EQ(Ask(host, "INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", friendly.id}}).statusCode, 200);
    const Json invitation = Last(friendly, "ON_PARTY_INVITATION");
    EXPECT_EQ(invitation["InviterUser"]["UserId"], host.id);
    EXPECT_EQ(invitation["PartyHostUserId"], host.id);
    const Reply joined = Ask(friendly, "JOIN_PARTY", Json{{"PartyHostUserId", host.id}});
    ASSERT_EQ(joined.statusCode, 200);
    ASSERT_EQ(joined.content["PartyPlayers"].size(), 2u);
    EXPECT_EQ(Last(host, "ON_PARTY_UPDATE_DATA")["PartyPlayers"].size(), 2u);
    // The friend is already a member by now, so the invitation that worked a moment ago gets 409.
    EXPECT_EQ(Ask(host, "INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", friendly.id}}).statusCode, 409);

    // The host's choice is clamped into range and reaches the member; a member's own choice
    // does not change the party.
    ASSERT_EQ(Ask(host, "UPDATE_PARTY_DATA", Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 99},
                                                  {"DeathMatchMapIndex", 999999999999}, {"SurvivalModeMapIndex", -5}})
                  .statusCode,
              200);
    // The push shows what the server kept: the level 99 and the map index -5 both come back as 0,
    // and the index 999999999999, too large for a 32-bit int, has to end up below 100.
    const Json seen = Last(friendly, "ON_PARTY_UPDATE_DATA");
    EXPECT_EQ(seen["CurrentGameMode"], 1);
    EXPECT_EQ(seen["StorymodeHumanLevel"], 0);
    EXPECT_LT(seen["DeathMatchMapIndex"].get<int>(), 100);
    EXPECT_EQ(seen["SurvivalModeMapIndex"], 0);
    // The member's choice of mode 2 is answered with 200, yet the party's data still shows the
    // host's mode 1.
    ASSERT_EQ(ChooseMode(friendly, 2).statusCode, 200);
    EXPECT_EQ(Last(friendly, "ON_PARTY_UPDATE_DATA")["CurrentGameMode"], 1);

    // Only the host may kick or promote, so a member gets 403. The host naming someone outside the
    // party gets 404, and only then does the real promotion hand over the role.
    EXPECT_EQ(Ask(friendly, "KICK_PLAYER_FROM_PARTY", Json{{"KickPlayerUserId", host.id}}).statusCode, 403);
    EXPECT_EQ(Ask(friendly, "PROMOTE_TO_PARTY_HOST", Json{{"NewPartyHostUserId", friendly.id}}).statusCode, 403);
    EXPECT_EQ(Ask(host, "PROMOTE_TO_PARTY_HOST", Json{{"NewPartyHostUserId", stranger.id}}).statusCode, 404);
    ASSERT_EQ(Ask(host, "PROMOTE_TO_PARTY_HOST", Json{{"NewPartyHostUserId", friendly.id}}).statusCode, 200);
    EXPECT_EQ(Last(host, "ON_PARTY_UPDATE_DATA")["PartyHostUserId"], friendly.id);

    // The old host leaves: a solo party for it, the rest keep theirs.
    const Reply left = Ask(host, "LEAVE_PARTY");
    ASSERT_EQ(left.statusCode, 200);
    EXPECT_EQ(left.content["PartyHostUserId"], host.id);
    EXPECT_EQ(left.content["PartyPlayers"].size(), 1u);
    // The party goes on without its former host: the promoted member stays in it as the only
    // player.
    EXPECT_EQ(Last(friendly, "ON_PARTY_UPDATE_DATA")["PartyPlayers"].size(), 1u);

    // A queued party refuses joins and changes; an unchanged selection is still fine.
    ASSERT_EQ(Ask(host, "INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", other.id}}).statusCode, 200);
    ASSERT_EQ(ChooseMode(host, 1).statusCode, 200);
    ASSERT_EQ(RequestGame(host).statusCode, 200);
    EXPECT_EQ(Ask(other, "JOIN_PARTY", Json{{"PartyHostUserId", host.id}}).statusCode, 409);
    EXPECT_EQ(ChooseMode(host, 1).statusCode, 200);
    EXPECT_EQ(ChooseMode(host, 3).statusCode, 409);
    EXPECT_EQ(Ask(host, "LEAVE_PARTY").statusCode, 409);
}

TEST_F(PartyFriends, PartyChatReachesEveryMemberAndTheSender) {
    const Player host = Join("Alpha"), member = Join("Bravo"), outsider = Join("Charlie");
    // Only the member joins the host's party. The outsider is connected as well, so its empty list
    // shows that the message stayed inside the party.
    FormParty(host, {member});
    const Json message = Json::parse(R"({"SendTo":1,"SendToUsers":[],"SendData":{"MessageType":2,
        "MessageData":{"playerId":"x","playerName":"x","messageText":"hi","cellSize":50}}})");
    ASSERT_EQ(Ask(member, "SEND_MESSAGE", message).statusCode, 200);
    EXPECT_EQ(Pushes(host, "ON_RECEIVE_MESSAGE").size(), 1u);
    EXPECT_EQ(Pushes(member, "ON_RECEIVE_MESSAGE").size(), 1u);
    EXPECT_EQ(Pushes(outsider, "ON_RECEIVE_MESSAGE").size(), 0u);
}

/// A player's stored look, written beside the running server (the file is in WAL mode).
void StoreLook(const std::string& dataDir, const std::string& userId, const std::string& look) {
    sqlite3* db = nullptr;
    // Opened without the create flag, so a wrong path fails here and does not leave a new empty
    // database behind.
    ASSERT_EQ(sqlite3_open_v2((dataDir + "/squadfall.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // WAL lets readers work beside a writer but still allows one writer at a time. If the server
    // is writing, this waits up to 5 seconds for the lock where it would otherwise fail at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE player_data SET look = ?1 WHERE user_id = ?2", -1, &update, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(update, 1, look.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, userId.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
    // An UPDATE that matches no row also ends with SQLITE_DONE, so the change count is what proves
    // the player's row was found.
    EXPECT_EQ(sqlite3_changes(db), 1);
    // The statement is finalized first because sqlite3_close refuses to close a connection that
    // still has one open.
    sqlite3_finalize(update);
    sqlite3_close(db);
}

// Finds a player's row in a party state and returns a copy. A player who is not listed gives a
// null Json, whose "PlayerData" dumps as null, so the caller's comparison fails.
Json RowOf(const Json& partyState, const std::string& userId) {
    for (const Json& row : partyState.value("PartyPlayers", Json::array())) {
        if (row.value("UserId", std::string()) == userId) return row;
    }
    return Json();
}

// Each login shows the look as stored now, to the player and to the party: read back the same
// or changed only in a number's kind, a zero's sign or the members' order, it is still written
// exactly as stored.
TEST_F(PartyFriends, ALoginShowsTheStoredLookExactlyToThePlayerAndTheParty) {
    const Player host = Join("Alpha"), member = Join("Bravo");
    FormParty(host, {member});
    const Json login{{"DeviceType", 0}, {"NotificationId", "tok"}, {"AppVersion", "1.4.12"}, {"LastPlayedRoomId", "NONE"}};
    // What matters is the step from each look to the next: the same text, then 1 to 1.0, then -0.0
    // to 0.0, a new member order, 2 to 2.0 inside the list, a real change from x to y, and the
    // same text again.
    const std::vector<std::string> looks = {
        R"({"a":1,"b":[1,2],"c":{"d":"x"}})", R"({"a":1,"b":[1,2],"c":{"d":"x"}})",   // read back the same
        R"({"a":1.0,"b":[1,2],"c":{"d":"x"}})", R"({"a":-0.0,"b":[1,2],"c":{"d":"x"}})",
        R"({"a":0.0,"b":[1,2],"c":{"d":"x"}})", R"({"b":[1,2],"a":0.0,"c":{"d":"x"}})",
        R"({"b":[1,2.0],"a":0.0,"c":{"d":"x"}})", R"({"b":[1,2.0],"a":0.0,"c":{"d":"y"}})",
        R"({"b":[1,2.0],"a":0.0,"c":{"d":"y"}})",
    };
    for (const std::string& text : looks) {
        SCOPED_TRACE(text);
        StoreLook(dir_.Path(), host.id, text);
        // Looks are compared as dumped text because Json counts 1 and 1.0, or 0.0 and -0.0, as
        // equal. Parsing and dumping the stored text first removes differences that are only
        // spacing.
        const std::string expected = Json::parse(text).dump();
        // The host logs in before the member does, since it is the host's login that brings the
        // newly stored look to the party.
        const Reply own = Ask(host, "LOGIN", login);
        ASSERT_EQ(own.statusCode, 200) << own.message;
        EXPECT_EQ(own.content["PlayerData"].dump(), expected);
        EXPECT_EQ(RowOf(own.content, host.id)["PlayerData"].dump(), expected);
        // The member's login shows the host's look as the logic thread holds it.
        const Reply theirs = Ask(member, "LOGIN", login);
        ASSERT_EQ(theirs.statusCode, 200) << theirs.message;
        EXPECT_EQ(RowOf(theirs.content, host.id)["PlayerData"].dump(), expected);
    }
}

TEST_F(PartyFriends, PlayersGoneForGoodAreForgottenAndComeBackWhole) {
    const Player host = Join("Hotel"), guest = Join("Golf"), solo = Join("Sierra"), stays = Join("Romeo");
    FormParty(host, {guest});
    ASSERT_EQ(ChooseMode(solo, 1).statusCode, 200);
    ASSERT_EQ(ChooseMode(stays, 1).statusCode, 200);
    // Measured while all four players are connected, so the later checks can count what is
    // dropped, at two entries a player.
    const std::size_t held = server_->LiveEntries();
    ASSERT_GE(held, 8u);  // a card and a party membership each

    for (const Player* p : {&host, &guest, &solo}) server_->OnDisconnect(p->connection);
    Seconds(75);
    // The solo player is gone; the party's members are waited for through the party's grace.
    EXPECT_EQ(server_->LiveEntries(), held - 2);
    // That makes 205 seconds since the disconnects, past the party's grace too. Host, guest and
    // solo are forgotten by now, three players at two entries each, which is the 6.
    Seconds(130);
    EXPECT_EQ(server_->LiveEntries(), held - 6);  // only the connected player is left

    // A forgotten player who comes back finds its name and choice as stored.
    Player back = solo;
    // The old connection was closed, so the returning player gets an unused id; the account and
    // the device stay the same.
    back.connection = ConnectionId{static_cast<std::uint64_t>(++nextConnection_)};
    ASSERT_EQ(Login(back.connection, back.id, back.device).statusCode, 200);
    const Reply login = Ask(back, "LOGIN", Json{{"DeviceType", 0}, {"AppVersion", "1.4.12"}, {"LastPlayedRoomId", "NONE"}});
    ASSERT_EQ(login.statusCode, 200) << login.message;
    ASSERT_EQ(login.content["PartyPlayers"].size(), 1u);
    EXPECT_EQ(RowOf(login.content, solo.id)["Name"], "Sierra");
    // Mode 1 was chosen before the disconnect. The server had dropped its entries for this player,
    // so the value can only come from storage.
    EXPECT_EQ(login.content["CurrentGameMode"], 1);
}

}  // namespace
}  // namespace gameserver::test
