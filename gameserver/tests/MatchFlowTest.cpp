// Whole matches on the real core and SQLite file: from the request to the rewards.
#include "PlayFixture.h"

namespace gameserver::test {
namespace {

// Plays whole matches by sending the clients' events to the server, then checks the replies, the
// pushes and the rows left in the database.
class MatchFlow : public PlayFixture {
protected:
    // Sends a match event as p. The payload is taken by value, so a caller may pass the same
    // constant report several times while the room id is added to the copy. REPORT_PLAYER events
    // and COLLECT_MINERAL_POINT also name p as the acting user; health, placing and game-over
    // events do not.
    Reply Report(const Player& p, const std::string& event, Json payload, const std::string& room) {
        payload["RoomId"] = room;
        if (event.rfind("REPORT_PLAYER", 0) == 0 || event == "COLLECT_MINERAL_POINT") payload["ActionUserId"] = p.id;
        return Ask(p, event, std::move(payload));
    }
    // Counts p's ledger entries for one reason straight from the SQLite file. A count shows a
    // reward booked twice, which a balance alone could hide behind another booking.
    std::int64_t LedgerRows(const Player& p, const std::string& reason) {
        return std::stoll(Scalar(dir_.Path(), "SELECT COUNT(*) FROM coin_ledger WHERE user_id = '" + p.id +
                                                  "' AND reason = '" + reason + "'"));
    }
};

TEST_F(MatchFlow, TwoPartiesOfFiveFromRequestToRewards) {
    // Five to a team lets two full parties make up a match of 10. With the settings left alone, a
    // match in this mode has 4 players, as the bot match test shows.
    EditSettings(Json{{"DeathMatchMaximumMembers", 5}});
    std::vector<Player> red, blue;
    for (int i = 0; i < 5; ++i) red.push_back(Join("Red" + std::to_string(i)));
    for (int i = 0; i < 5; ++i) blue.push_back(Join("Blue" + std::to_string(i)));
    std::vector<Player> all = red;
    all.insert(all.end(), blue.begin(), blue.end());
    std::map<std::string, std::int64_t> start;
    for (const Player& p : all) {
        // The lobby l100 takes a fee of 100 from each player, so the accounts get the coins first.
        // The balance is stored after the grant, and the later sums are differences from it.
        GrantCoins(p.id, 100);
        start[p.id] = GoldOf(p.id);
    }
    FormParty(red[0], {red.begin() + 1, red.end()});
    FormParty(blue[0], {blue.begin() + 1, blue.end()});
    ASSERT_EQ(ChooseMode(red[0], 1).statusCode, 200);
    ASSERT_EQ(ChooseMode(blue[0], 1).statusCode, 200);

    EXPECT_EQ(RequestGame(red[1], 1, "l100").statusCode, 403);  // only the host
    ASSERT_EQ(RequestGame(red[0], 1, "l100").statusCode, 200);
    for (const Player& p : red) {
        EXPECT_EQ(Statuses(p), std::vector<int>{0});
        EXPECT_EQ(Last(p, "ON_UPDATE_GAME_REQUEST_GROUP")["UserCount"], 5);
    }
    ASSERT_EQ(RequestGame(blue[0], 1, "l100").statusCode, 200);
    Settle();
    const std::string room = RoomOf(red[0]);
    ASSERT_FALSE(room.empty());
    Json setup;
    for (const Player& p : all) {
        EXPECT_EQ(Statuses(p), (std::vector<int>{0, 1})) << p.name;
        EXPECT_EQ(RoomOf(p), room);
        EXPECT_EQ(GoldOf(p.id), start[p.id] - 100) << "the entry fee is taken when the match forms";
    }
    // The status pushes come in several stages, and the one with Status 1 carries the setup with
    // creator, teams and players, so it is picked by its status and not by its place in the list.
    for (const auto& d : Pushes(red[0], "ON_MATCH_MATCHING_STATUS_CHANGE")) {
        if (d["Status"] == 1) setup = d;
    }
    ASSERT_EQ(setup["Players"].size(), 10u);
    EXPECT_EQ(setup["CreatorUserId"], red[0].id);  // host of the largest party, earliest first
    EXPECT_EQ(setup["HasBotPlayer"], false);
    std::map<std::string, int> teamOf;
    // Which party becomes team 0 is not assumed. Teams are read from the setup, and since they are
    // numbered 0 and 1, the other side is 1 - redTeam in the checks below.
    for (const auto& r : setup["Players"]) teamOf[r["UserId"]] = r["TeamId"];
    const int redTeam = teamOf[red[0].id];
    for (const Player& p : red) EXPECT_EQ(teamOf[p.id], redTeam);
    for (const Player& p : blue) EXPECT_EQ(teamOf[p.id], 1 - redTeam);
    // A party push never reaches a player in a match.
    const std::size_t partyPushes = Pushes(red[1], "ON_PARTY_UPDATE_DATA").size();

    // Only the creator named in the setup may report the room as created; blue[0] hosts a party
    // but did not create this match. The accepted report moves all ten players to Status 2.
    EXPECT_EQ(Report(blue[0], "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 403);
    ASSERT_EQ(Report(red[0], "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    for (const Player& p : all) EXPECT_EQ(Statuses(p).back(), 2);
    // Births come before the hit and the death, because neither is counted against a player who is
    // not alive. Each player starts with 120 health, from which the hit's 30 is taken.
    for (const Player& p : all) ASSERT_EQ(Report(p, "REPORT_PLAYER_BIRTH", Json{{"Health", 120}}, room).statusCode, 200);
    EXPECT_EQ(Last(blue[4], "ON_MATCH_MATCHING_STATUS_CHANGE")["Players"][0]["IsAlive"], true);

    // A hit, then the death it explains: health pushes reach everybody, the sender included.
    const Json hit = Json{{"DamageValue", 30}, {"DamageType", "projectileHeadshot"}, {"HitPosition", {{"x", 1}}},
                          {"SenderId", blue[0].id}, {"ReceiverId", red[1].id}};
    // red[2] is in the match but is not the SenderId of this hit, so its report is refused and the
    // sender's own is accepted.
    EXPECT_EQ(Report(red[2], "REPORT_HEALTH_DAMAGE", Json{{"DamageData", hit}}, room).statusCode, 403);
    ASSERT_EQ(Report(blue[0], "REPORT_HEALTH_DAMAGE", Json{{"DamageData", hit}}, room).statusCode, 200);
    for (const Player& p : all) {
        const Json health = Last(p, "ON_PLAYER_HEALTH_UPDATE");
        EXPECT_EQ(health["LastDamage"], hit);
        for (const auto& row : health["PlayersHealth"]) {
            EXPECT_EQ(row["Health"], row["UserId"] == red[1].id ? 90 : 120);
        }
    }
    const Player outsider = Join("Outsider");
    EXPECT_EQ(Report(outsider, "REPORT_PLAYER_DEATH", Json{{"KilledByUserId", blue[0].id}, {"WeaponId", "AKM"}}, room).statusCode, 403);
    ASSERT_EQ(Report(red[1], "REPORT_PLAYER_DEATH", Json{{"KilledByUserId", blue[0].id}, {"WeaponId", "AKM"},
                                                         {"DeathPosition", {{"x", 3}}}}, room).statusCode, 200);
    const Json afterDeath = Last(red[0], "ON_MATCH_MATCHING_STATUS_CHANGE");
    EXPECT_EQ(afterDeath["LastPlayerDeath"]["KilledByUserId"], blue[0].id);
    EXPECT_EQ(afterDeath["TeamScores"][std::to_string(1 - redTeam)], 1);
    const std::size_t pushesBefore = Pushes(red[0], "ON_MATCH_MATCHING_STATUS_CHANGE").size();
    // red[1] has not been born again, so this repeat is answered with 200 but must change nothing.
    // The missing push is what shows that it was not counted.
    ASSERT_EQ(Report(red[1], "REPORT_PLAYER_DEATH", Json{{"KilledByUserId", blue[0].id}, {"WeaponId", "AKM"}}, room).statusCode, 200);
    EXPECT_EQ(Pushes(red[0], "ON_MATCH_MATCHING_STATUS_CHANGE").size(), pushesBefore) << "a second death counted";

    // The master's report before the time is up is refused; the fallback would end it.
    EXPECT_EQ(Report(red[0], "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", false}}, room).statusCode, 409);
    clock_->Advance(std::chrono::seconds(300));
    // The 300 seconds of the match are over, so the report is accepted now. Its claim of 50 to 50
    // would be a draw if it were used; the server keeps its own 1 to 0 and blue wins by score.
    ASSERT_EQ(Report(red[0], "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", false},
                                                      {"TeamScores", {{"0", 50}, {"1", 50}}}}, room).statusCode, 200);
    for (const Player& p : all) {
        const Json over = Last(p, "ON_MATCH_MATCHING_STATUS_CHANGE");
        EXPECT_EQ(over["Status"], 4);
        EXPECT_EQ(over["WinType"], 0);
        EXPECT_EQ(over["WinTeam"], 1 - redTeam);  // the server's own score, not the report's
        EXPECT_EQ(over["Lobby"]["LobbyId"], "l100");
    }
    // A second report is answered with 200 as well. That it pays nothing more is shown by the
    // single MatchWin row and the balances below.
    EXPECT_EQ(Report(red[0], "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", false}}, room).statusCode, 200);
    EXPECT_EQ(Pushes(red[0], "ON_MATCH_MATCHING_STATUS_CHANGE").back()["Status"], 4);
    EXPECT_EQ(Pushes(red[1], "ON_PARTY_UPDATE_DATA").size(), partyPushes);

    for (const Player& p : blue) {
        // A winner ends 80 above its stored balance: the fee of 100 is gone and 180 is paid out. A
        // loser is down by the fee.
        EXPECT_EQ(GoldOf(p.id), start[p.id] - 100 + 180);
        EXPECT_EQ(LedgerRows(p, "MatchWin"), 1);
        EXPECT_EQ(Stat(p, 1, "games_won"), 1);
    }
    for (const Player& p : red) {
        EXPECT_EQ(GoldOf(p.id), start[p.id] - 100);
        EXPECT_EQ(Stat(p, 1, "total_games"), 1);
        EXPECT_EQ(Stat(p, 1, "games_won"), 0);
    }
    EXPECT_EQ(Stat(blue[0], 1, "enemy_kill"), 1);
    EXPECT_EQ(Stat(red[1], 1, "death_count"), 1);
    // The match lets blue[0] gain 100 XP. The upload further down claims level 40 and gets a 200,
    // yet the stored total comes to just this 100.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT xp_allowance FROM player_data WHERE user_id = '" + blue[0].id + "'"), "100");
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM match_history"), "1");

    // Back in the hub the profile shows the statistics and no unfinished match.
    const Reply profile = Ask(blue[0], "GET_PROFILE", Json{{"LastPlayedRoomId", room}});
    ASSERT_EQ(profile.statusCode, 200);
    EXPECT_FALSE(profile.content.contains("UnfinishedGameRoom"));
    EXPECT_EQ(profile.content["Statistics"]["1"]["GamesWon"], 1);
    EXPECT_EQ(profile.content["PartyPlayers"].size(), 5u);
    // An XP upload is held to what the match allowed.
    Json look = profile.content["PlayerData"];
    look["currentXPLevelNo"] = 40;
    look["currentXP"] = 0;
    ASSERT_EQ(Ask(blue[0], "UPDATE_USER_DATA", Json{{"PlayerData", look}}).statusCode, 200);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT xp_total FROM player_data WHERE user_id = '" + blue[0].id + "'"), "100");
}

TEST_F(MatchFlow, BotMatchTakesTheDevicesBoundedCount) {
    const Player solo = Join("Solo");
    ASSERT_EQ(ChooseMode(solo, 1).statusCode, 200);
    // A bot match takes the place of a waiting request, so without one it is refused. The same
    // event succeeds after RequestGame.
    EXPECT_EQ(Ask(solo, "REQUEST_GAME_WITH_BOT", Json{{"BotPlayerData", Json::array()}}).statusCode, 409);
    ASSERT_EQ(RequestGame(solo).statusCode, 200);
    Seconds(20);
    // Two looks arrive, an empty object and a plain number, for three bot places. Neither is
    // usable and the third is absent, so the three bots must still end up with a full set of 11
    // fields.
    ASSERT_EQ(Ask(solo, "REQUEST_GAME_WITH_BOT", Json{{"BotPlayerData", Json::array({Json::object(), 5})}}).statusCode, 200);
    const std::string room = RoomOf(solo);
    ASSERT_FALSE(room.empty());
    Json setup = Pushes(solo, "ON_MATCH_MATCHING_STATUS_CHANGE").back();
    EXPECT_EQ(setup["HasBotPlayer"], true);
    ASSERT_EQ(setup["Players"].size(), 4u);
    int bots = 0;
    for (const auto& r : setup["Players"]) {
        if (r["IsBot"] == true) {
            ++bots;
            EXPECT_EQ(r["UserId"].get<std::string>().size(), 10u);
            EXPECT_EQ(r["UserId"].get<std::string>()[0], '9');
            EXPECT_EQ(r["PlayerData"].size(), 11u);  // bad looks were replaced
        }
    }
    EXPECT_EQ(bots, 3);
    ASSERT_EQ(Report(solo, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    Json state = Json::object();
    int myTeam = 0;
    for (const auto& r : setup["Players"]) {
        state[r["UserId"].get<std::string>()] = Json{{"EnemyKill", 4}, {"DeathCount", 2}};
        if (r["UserId"] == solo.id) myTeam = r["TeamId"];
    }
    state[solo.id]["EnemyKill"] = 100000;  // more than any match holds
    Json scores = Json{{"0", 0}, {"1", 0}};
    scores[std::to_string(myTeam)] = 1000;
    // This is accepted without the match time having run out, unlike in the match of two parties,
    // where an early end gets 409.
    ASSERT_EQ(Report(solo, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", false},
                                                    {"UsersState", state}, {"TeamScores", scores}}, room).statusCode, 200);
    const Json over = Pushes(solo, "ON_MATCH_MATCHING_STATUS_CHANGE").back();
    EXPECT_EQ(over["Status"], 4);
    // The bounds build on each other: the score goes from 1000 to 10, and against the cut scores
    // solo's 100000 kills become 10 and its 2 deaths become 0.
    EXPECT_EQ(over["TeamScores"][std::to_string(myTeam)], 10);  // the target kills at most
    EXPECT_EQ(over["WinTeam"], myTeam);
    EXPECT_EQ(Stat(solo, 1, "games_won"), 1);
    EXPECT_EQ(Stat(solo, 1, "enemy_kill"), 10);  // within its team's clamped score
    EXPECT_EQ(Stat(solo, 1, "death_count"), 0);  // the opponents scored nothing
}

// Follows requests through three ways of being called off: by the host, by a member's lost
// connection, and by a setup that the creator does not complete. Each ends in Status 3, and the
// last one also has fees to return.
TEST_F(MatchFlow, CancellationsInTheQueueAndInSetup) {
    const Player a = Join("Alpha"), b = Join("Bravo"), c = Join("Charlie");
    FormParty(a, {b});
    ASSERT_EQ(ChooseMode(a, 1).statusCode, 200);
    ASSERT_EQ(RequestGame(a).statusCode, 200);
    // A member cannot cancel for the party. The host's cancel reaches both players as Status 3,
    // and with nothing left in the queue a second cancel gets 409.
    EXPECT_EQ(Ask(b, "CANCEL_GAME_REQUEST").statusCode, 403);
    ASSERT_EQ(Ask(a, "CANCEL_GAME_REQUEST").statusCode, 200);
    EXPECT_EQ(Statuses(a), (std::vector<int>{0, 3}));
    EXPECT_EQ(Statuses(b), (std::vector<int>{0, 3}));
    EXPECT_EQ(Ask(a, "CANCEL_GAME_REQUEST").statusCode, 409);
    // A member who drops out while queued takes the party out of the queue.
    ASSERT_EQ(RequestGame(a).statusCode, 200);
    server_->OnDisconnect(b.connection);
    EXPECT_EQ(Statuses(a), (std::vector<int>{0, 3, 0, 3}));
    EXPECT_EQ(server_->PresenceOf(a.id), Presence::Hub);
    // Setup without the creator's report: cancelled after 45 s, fees back.
    GrantCoins(a.id, 100);
    GrantCoins(c.id, 100);
    const std::int64_t goldA = GoldOf(a.id), goldC = GoldOf(c.id);
    // b's connection was dropped, so it logs in again before it sends anything. It then leaves the
    // party, which lets a queue alone: the match has just two payers, and the refund count of 2
    // below depends on that.
    ASSERT_EQ(Login(b.connection, b.id, b.device).statusCode, 200);
    ASSERT_EQ(Ask(b, "LEAVE_PARTY").statusCode, 200);
    ASSERT_EQ(ChooseMode(c, 1).statusCode, 200);
    ASSERT_EQ(RequestGame(a, 1, "l100").statusCode, 200);
    ASSERT_EQ(RequestGame(c, 1, "l100").statusCode, 200);
    Seconds(46);  // two players start after the wait
    ASSERT_EQ(Statuses(c), (std::vector<int>{0, 1}));
    EXPECT_EQ(GoldOf(c.id), goldC - 100);
    Seconds(46);  // the creator never reported its room
    EXPECT_EQ(Statuses(c), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(GoldOf(a.id), goldA);
    EXPECT_EQ(GoldOf(c.id), goldC);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchRefund'"), "2");
    EXPECT_EQ(server_->PresenceOf(c.id), Presence::Hub);
}

// Covers a mineral hunt, mode 3, in which a player loses the connection and returns. The room can
// be rejoined while the match runs, still answers for a while after its end, and then is gone.
TEST_F(MatchFlow, RejoinInsideAndOutsideTheWindow) {
    const Player a = Join("Alpha"), b = Join("Bravo");
    ASSERT_EQ(ChooseMode(a, 3).statusCode, 200);
    ASSERT_EQ(ChooseMode(b, 3).statusCode, 200);
    ASSERT_EQ(RequestGame(a).statusCode, 200);
    ASSERT_EQ(RequestGame(b).statusCode, 200);
    Seconds(46);  // two players may start after the wait
    const std::string room = RoomOf(a);
    ASSERT_FALSE(room.empty());
    const Json setup = Pushes(a, "ON_MATCH_MATCHING_STATUS_CHANGE").back();
    EXPECT_EQ(setup["TotalMineralPoints"], 11);
    EXPECT_EQ(setup["MineralPoints"].size(), 11u);
    const Player& creator = setup["CreatorUserId"] == a.id ? a : b;
    ASSERT_EQ(Report(creator, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    ASSERT_EQ(Report(b, "REPORT_PLAYER_BIRTH", Json{{"Health", 120}}, room).statusCode, 200);
    // A point is picked up only once the master has placed it, and only once.
    EXPECT_EQ(Report(b, "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP4"}}, room).statusCode, 409);
    // In nlohmann JSON a braced list whose elements are all pairs starting with a string becomes
    // an object, so this sends a table keyed by MP4 and not an array.
    ASSERT_EQ(Report(creator, "UPDATE_MINERAL_POINTS",
                     Json{{"MineralPoints", {{"MP4", {{"MineralPointId", "MP4"}, {"IsPlaced", true}, {"Position", {{"x", 2}}}}}}}}, room)
                  .statusCode, 200);
    ASSERT_EQ(Report(b, "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP4"}}, room).statusCode, 200);
    EXPECT_EQ(Report(b, "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP4"}}, room).statusCode, 409);
    EXPECT_EQ(Report(Join("Stranger"), "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP5"}}, room).statusCode, 403);

    // B's socket fails; its LOGIN names the match and REJOIN_GAME brings the team data.
    server_->OnDisconnect(b.connection);
    Seconds(30);
    // The same user and device under a new connection id, as after a real reconnect. From here b2
    // stands in for b, whose first connection is closed.
    const Player b2{ConnectionId{77}, b.id, b.device, b.name};
    const Reply login = Login(b2.connection, b.id, b.device);
    ASSERT_EQ(login.statusCode, 200);
    ASSERT_TRUE(login.content.contains("UnfinishedGameRoom"));
    EXPECT_EQ(login.content["UnfinishedGameRoom"]["RoomId"], room);
    const Reply rejoin = Ask(b2, "REJOIN_GAME", Json{{"RoomId", room}});
    ASSERT_EQ(rejoin.statusCode, 200);
    EXPECT_EQ(rejoin.content["Status"], 2);
    EXPECT_EQ(rejoin.content["Players"].size(), 2u);
    EXPECT_FALSE(rejoin.content["MineralPoints"].contains("MP4"));
    EXPECT_EQ(Ask(Join("Stranger"), "REJOIN_GAME", Json{{"RoomId", room}}).statusCode, 404);

    // A dead player picks nothing up.
    const Player& placer = creator.id == b.id ? b2 : creator;
    // placer is b2 if b created the match, since b's old connection is closed and the master has
    // to send from the new one.
    ASSERT_EQ(Report(placer, "UPDATE_MINERAL_POINTS",
                     Json{{"MineralPoints", {{"MP6", {{"MineralPointId", "MP6"}, {"IsPlaced", true}, {"Position", {{"z", 3}}}}}}}}, room)
                  .statusCode, 200);
    ASSERT_EQ(Report(b2, "REPORT_PLAYER_DEATH", Json{{"DeathPosition", {{"x", 1}}}, {"KilledByUserId", "-1"}, {"WeaponId", "AKM"}}, room)
                  .statusCode, 200);
    // MP6 is placed and not yet collected, so b2's death is what gets it refused.
    EXPECT_EQ(Report(b2, "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP6"}}, room).statusCode, 409);

    // After the end: the team road fails cleanly with Status 4.
    clock_->Advance(std::chrono::seconds(300));
    ASSERT_EQ(Report(a, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", false}}, room).statusCode, 200);
    const Reply late = Ask(b2, "REJOIN_GAME", Json{{"RoomId", room}});
    ASSERT_EQ(late.statusCode, 200);
    EXPECT_EQ(late.content["Status"], 4);
    EXPECT_FALSE(Ask(b2, "GET_PROFILE", Json{{"LastPlayedRoomId", room}}).content.contains("UnfinishedGameRoom"));
    // Ten minutes on the match is gone.
    Seconds(601);
    // Inside the ten minutes the same request got 200 with Status 4; after 601 seconds the room is
    // unknown, as it is to a stranger.
    EXPECT_EQ(Ask(b2, "REJOIN_GAME", Json{{"RoomId", room}}).statusCode, 404);
}

// Traces the gold of one story mission: 100 at the start, 50 after one revive, and 90 after the
// mission's 40. A single player waits for nobody, so the room is there right after the request.
TEST_F(MatchFlow, StoryMissionRewardsReviveAndTheFinishedRoad) {
    const Player a = Join("Alpha");
    ASSERT_EQ(GoldOf(a.id), 100);  // the welcome reward
    ASSERT_EQ(ChooseMode(a, 0).statusCode, 200);
    EXPECT_EQ(RequestGame(a, 3).statusCode, 400);  // not unlocked
    ASSERT_EQ(RequestGame(a, 0).statusCode, 200);
    const std::string room = RoomOf(a);
    ASSERT_FALSE(room.empty());
    ASSERT_EQ(Report(a, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    // Revives must be claimed in order, so number 2 before number 1 gets 409. The first costs 50
    // and leaves 50, which is too little for the second, hence 402.
    EXPECT_EQ(Ask(a, "REPORT_PLAYER_REVIVE", Json{{"ReviveCount", 2}}).statusCode, 409);
    const Reply revive = Ask(a, "REPORT_PLAYER_REVIVE", Json{{"ReviveCount", 1}});
    ASSERT_EQ(revive.statusCode, 200);
    EXPECT_EQ(revive.content["GoldCoins"], 50);
    EXPECT_EQ(Ask(a, "REPORT_PLAYER_REVIVE", Json{{"ReviveCount", 2}}).statusCode, 402);
    const Json state = Json::parse(R"({"EnemyKill":3,"DeathCount":0,"GoldCoins":40,"Minerals":{"1":2},
        "Creatures":[{"Kill":2,"Capture":0,"CreatureSlug":"Crab"}]})");
    ASSERT_EQ(Report(a, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", true},
                                                 {"UsersState", {{a.id, state}}}}, room).statusCode, 200);
    EXPECT_EQ(GoldOf(a.id), 90);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT unlocked_story_level FROM selection WHERE user_id = '" + a.id + "'"), "1");
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT amount FROM minerals WHERE user_id = '" + a.id + "' AND mineral_type = 1"), "2");
    // A finished mission answers 410, where a finished team match still answers 200 with Status 4.
    EXPECT_EQ(Ask(a, "REJOIN_GAME", Json{{"RoomId", room}}).statusCode, 410);
    // The coin multiplier of the result screen is measured against this mission's gold.
    EXPECT_EQ(Ask(a, "GIVE_REWARDS", Json{{"AssetIds", Json::array()}, {"SpaceCoins", 0}, {"GoldCoins", 120},
                                          {"Reason", "StoryMode_Gameover_Multiply"}}).statusCode, 200);
}

// The ad multiplier of the story result screen: at most c x (m - 1) of the mission's gold c,
// once per mission, within 15 minutes of its end; a refusal grants nothing.
TEST_F(MatchFlow, TheStoryCoinMultiplierIsPaidOnceWithinItsBoundsAndWindow) {
    const Player a = Join("Alpha");
    ASSERT_EQ(ChooseMode(a, 0).statusCode, 200);
    // Plays one completed mission that earns the given gold. It runs twice in this test, so the
    // loop lets later pushes overwrite the room of the earlier mission. An ASSERT that fails in
    // here ends only the lambda.
    const auto finishMission = [&](std::int64_t gold) {
        ASSERT_EQ(RequestGame(a, 0).statusCode, 200);
        std::string room;
        for (const auto& d : Pushes(a, "ON_MATCH_MATCHING_STATUS_CHANGE")) {
            if (d.value("Status", -1) == 1) room = d.value("RoomId", std::string());  // the newest match
        }
        ASSERT_FALSE(room.empty());
        ASSERT_EQ(Report(a, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
        const Json state{{"EnemyKill", 0}, {"DeathCount", 0}, {"GoldCoins", gold}, {"Minerals", Json::object()},
                         {"Creatures", Json::array()}};
        ASSERT_EQ(Report(a, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", true},
                                                     {"UsersState", {{a.id, state}}}}, room).statusCode, 200);
    };
    const auto multiply = [&](std::int64_t gold) {
        return Ask(a, "GIVE_REWARDS", Json{{"AssetIds", Json::array()}, {"SpaceCoins", 0}, {"GoldCoins", gold},
                                           {"Reason", "StoryMode_Gameover_Multiply"}}).statusCode;
    };
    finishMission(40);  // 40 coins: the 4x offer, 120 more at most
    // The steps share one account and one mission, so their order matters: the 409 rows depend on
    // the accepted 120 before them. goldAfter is the whole balance expected after the step, which
    // also catches a refusal that pays.
    struct Step {
        const char* what;
        std::int64_t gold;
        std::int64_t code;
        std::int64_t goldAfter;
    };
    // Read after the mission's own 40 is booked, so the steps measure the multiplier alone. With c
    // = 40 and m = 4 the most is 40 x 3 = 120, and 121 is one too many.
    const std::int64_t start = GoldOf(a.id);
    const Step steps[] = {
        {"more than c x (m - 1)", 121, 403, start},
        {"the offer itself", 120, 200, start + 120},
        {"a second multiplier for the same mission", 120, 409, start + 120},
        {"even a smaller one", 1, 409, start + 120},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(multiply(step.gold), step.code);
        EXPECT_EQ(GoldOf(a.id), step.goldAfter);
    }
    // The next mission offers again, but only within 15 minutes of its end.
    finishMission(40);
    const std::int64_t before = GoldOf(a.id);
    clock_->Advance(std::chrono::seconds(15 * 60 + 1));
    Settle();
    EXPECT_EQ(multiply(120), 409) << "the offer ran out";
    EXPECT_EQ(GoldOf(a.id), before);
}

// The story end the server pays for: refused before the match started, amounts clamped,
// creatures the catalogue lacks dropped, a second report ignored.
TEST_F(MatchFlow, AStoryGameOverIsPaidOnceWithinItsBounds) {
    const Player a = Join("Alpha");
    ASSERT_EQ(GoldOf(a.id), 100);
    ASSERT_EQ(ChooseMode(a, 0).statusCode, 200);
    ASSERT_EQ(RequestGame(a, 0).statusCode, 200);
    const std::string room = RoomOf(a);
    ASSERT_FALSE(room.empty());
    // Kills, gold and minerals are beyond their bounds: 5000 kills and 5000 minerals come out as
    // 1000 each, and 900000 gold as 500. Of the two creatures, Crab is kept with its counts.
    const Json greedy = Json::parse(R"({"EnemyKill":5000,"DeathCount":1,"GoldCoins":900000,"Minerals":{"1":5000},
        "Creatures":[{"Kill":2,"Capture":1,"CreatureSlug":"Crab"},{"Kill":40,"Capture":0,"CreatureSlug":"Dragon"}]})");
    // The same report is sent three times, before the start, at the end and after it, so the
    // different outcomes come from the state of the match.
    const Json report{{"IsTechnicalGameOver", false}, {"IsLevelCompleted", true}, {"UsersState", {{a.id, greedy}}}};
    EXPECT_EQ(Report(a, "REPORT_GAME_OVER", report, room).statusCode, 409) << "the match has not started";
    EXPECT_EQ(GoldOf(a.id), 100);
    ASSERT_EQ(Report(a, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    ASSERT_EQ(Report(a, "REPORT_GAME_OVER", report, room).statusCode, 200);
    EXPECT_EQ(GoldOf(a.id), 600) << "the story gold is clamped to the level's most";
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT amount FROM minerals WHERE user_id = '" + a.id + "' AND mineral_type = 1"), "1000");
    const Json over = Last(a, "ON_MATCH_MATCHING_STATUS_CHANGE");
    ASSERT_EQ(over.value("Status", -1), 4);
    ASSERT_EQ(over["Players"].size(), 1u);
    EXPECT_EQ(over["Players"][0]["EnemyKill"], 1000);
    EXPECT_EQ(over["Players"][0]["Creatures"], Json::parse(R"([{"Kill":2,"Capture":1,"CreatureSlug":"Crab"}])"))
        << "a creature the catalogue lacks is dropped";
    // A second report changes nothing.
    ASSERT_EQ(Report(a, "REPORT_GAME_OVER", report, room).statusCode, 200);
    EXPECT_EQ(GoldOf(a.id), 600);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT amount FROM minerals WHERE user_id = '" + a.id + "' AND mineral_type = 1"), "1000");
}

// Plays a four-player mineral hunt in which points, health and leaves are tried in turn before the
// technical win. Four requests fill the match, so it forms without the wait that two players need.
TEST_F(MatchFlow, LeavingHealingPlacingAndTheTechnicalWin) {
    const Player a = Join("Alpha"), b = Join("Bravo"), c = Join("Charlie"), d = Join("Delta");
    for (const Player* p : {&a, &b, &c, &d}) {
        ASSERT_EQ(ChooseMode(*p, 3).statusCode, 200);
        ASSERT_EQ(RequestGame(*p).statusCode, 200);
    }
    const std::string room = RoomOf(a);
    ASSERT_FALSE(room.empty());
    const Json setup = Pushes(a, "ON_MATCH_MATCHING_STATUS_CHANGE").back();
    std::map<std::string, int> teamOf;
    for (const auto& r : setup["Players"]) teamOf[r["UserId"]] = r["TeamId"];
    const std::vector<Player> all = {a, b, c, d};
    const Player* creator = nullptr;
    for (const Player& p : all) {
        // This pointer, like those in opponents below, refers to an element of all, which is why
        // all is const.
        if (setup["CreatorUserId"] == p.id) creator = &p;
    }
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(Report(*creator, "UPDATE_MATCH_MATCHING_STATUS", Json{{"isRoomCreated", true}}, room).statusCode, 200);
    for (const Player& p : all) ASSERT_EQ(Report(p, "REPORT_PLAYER_BIRTH", Json{{"Health", 120}}, room).statusCode, 200);

    // The master places points; collected ones never come back.
    const Json placed{{"MineralPoints", {{"MP1", {{"MineralPointId", "MP1"}, {"IsPlaced", true}, {"Position", {{"x", 4}}}}},
                                         {"MP2", {{"MineralPointId", "MP2"}, {"IsPlaced", true}}}}}};
    ASSERT_EQ(Report(*creator, "UPDATE_MINERAL_POINTS", placed, room).statusCode, 200);
    ASSERT_EQ(Report(a, "COLLECT_MINERAL_POINT", Json{{"MineralPointId", "MP2"}}, room).statusCode, 200);
    // The master sends its old table again, in which MP2 is still placed although a has taken it.
    // MP1 must stay and MP2 must not return.
    ASSERT_EQ(Report(*creator, "UPDATE_MINERAL_POINTS", placed, room).statusCode, 200);
    ASSERT_EQ(Report(b, "REPORT_PLAYER_BIRTH", Json{{"Health", 120}}, room).statusCode, 200);
    const Json table = Last(a, "ON_MATCH_MATCHING_STATUS_CHANGE")["MineralPoints"];
    EXPECT_EQ(table["MP1"]["IsPlaced"], true);
    EXPECT_FALSE(table.contains("MP2"));

    // Healing is reported to everybody with an empty last hit.
    const Player& foe = teamOf[c.id] != teamOf[a.id] ? c : (teamOf[d.id] != teamOf[a.id] ? d : b);
    // foe is the first of c, d and b on the other side from a; with teams of two, one of them is.
    // The hit takes a from 120 to 70, and the healing to 9999 that follows ends at the 120 of its
    // birth.
    const Json hit = Json{{"DamageValue", 50}, {"DamageType", "Explosion"}, {"HitPosition", {{"x", 0}}},
                          {"SenderId", foe.id}, {"ReceiverId", a.id}};
    ASSERT_EQ(Report(foe, "REPORT_HEALTH_DAMAGE", Json{{"DamageData", hit}}, room).statusCode, 200);
    ASSERT_EQ(Report(a, "REPORT_HEALTH_CHANGE", Json{{"Health", 9999}}, room).statusCode, 200);
    const Json healed = Last(d, "ON_PLAYER_HEALTH_UPDATE");
    EXPECT_EQ(healed["LastDamage"], Json::object());
    for (const auto& row : healed["PlayersHealth"]) {
        if (row["UserId"] == a.id) {
            EXPECT_EQ(row["Health"], 120);
        }
    }

    // The whole other team leaves: the reporter's technical win is accepted at once.
    std::vector<const Player*> opponents;
    for (const Player& p : all) {
        if (teamOf[p.id] != teamOf[a.id]) opponents.push_back(&p);
    }
    // Time has not run out and the opponents are still in the match, so the technical claim fails
    // here; the same report passes once they have left.
    EXPECT_EQ(Report(a, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", true}, {"IsLevelCompleted", false}}, room).statusCode, 409);
    const std::size_t before = Pushes(a, "ON_MATCH_MATCHING_STATUS_CHANGE").size();
    for (const Player* p : opponents) {
        ASSERT_EQ(Report(*p, "LEAVE_GAME", Json{{"IsLeft", true}, {"IsSpectator", false}}, room).statusCode, 200);
        EXPECT_EQ(server_->PresenceOf(p->id), Presence::Hub);
    }
    EXPECT_EQ(Pushes(a, "ON_MATCH_MATCHING_STATUS_CHANGE").size(), before + opponents.size()) << "each leave is shown";
    // Leaving on purpose gives up the seat, so a leaver is refused where a player with a lost
    // connection may rejoin.
    EXPECT_EQ(Report(*opponents[0], "REJOIN_GAME", Json::object(), room).statusCode, 404);
    ASSERT_EQ(Report(a, "REPORT_GAME_OVER", Json{{"IsTechnicalGameOver", true}, {"IsLevelCompleted", false}}, room).statusCode, 200);
    const Json over = Last(a, "ON_MATCH_MATCHING_STATUS_CHANGE");
    EXPECT_EQ(over["WinType"], 2);
    EXPECT_EQ(over["WinTeam"], teamOf[a.id]);
    // The last status the leaver saw is 2, from before the end, yet the match still counts in its
    // total_games.
    EXPECT_EQ(Last(*opponents[0], "ON_MATCH_MATCHING_STATUS_CHANGE")["Status"], 2) << "leavers hear no more";
    EXPECT_EQ(Stat(*opponents[0], 3, "total_games"), 1);
    EXPECT_EQ(Stat(a, 3, "games_won"), 1);
}

}  // namespace
}  // namespace gameserver::test
