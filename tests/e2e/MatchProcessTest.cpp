// Matches on the real server process: parties matched over real sockets, one member on the
// npm socket.io client, and a kill in the middle of a burst of results.
#include "E2eSupport.h"

#include <base/Envelope.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {
namespace {

// A reply without a code reads as -1, so a timeout or an undeciphered answer fails the comparisons
// with 200.
std::int64_t Code(const Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }
// Returns a reference into the reply, so callers keep the reply in a local variable while they
// read from it.
const Json& Content(const Json& response) { return base::json::GetObject(response, "Content"); }

// Each test gets a fresh fixture and with it an empty data folder and its own server, so the row
// counts below start from zero.
class MatchProcessTest : public ServerFixture {
protected:
    void SetUp() override {
        // The tests register up to twelve players within moments and send bursts of events from
        // one machine; the raised limits keep the server from turning them away. Bot lobbies must
        // pay rewards for the burst test to have any to count.
        ASSERT_TRUE(server_.Start({"--sign-in-requests-per-minute", "1000", "--socket-requests-per-second", "1000",
                                   "--bot-lobby-rewards", "true"}))
            << server_.Process().Output();
    }
    // The device id is built from the name, so names must differ within a test. The qualified call
    // reaches the base method that this one hides.
    GameClient& Player(const std::string& name) { return ServerFixture::Player("Pixel 7_" + name, name); }
    /// Edits the settings document through the operator's command; true once a client heard.
    bool EditSettings(const Json& changes, GameClient& listener) {
        Json doc = base::json::Parse(server_.Scalar("SELECT json FROM settings_document"));
        // Replaces whole top-level values and keeps every other key, since the command is given
        // the complete document.
        for (auto it = changes.begin(); it != changes.end(); ++it) doc[it.key()] = it.value();
        const std::string file = server_.DataDir() + "/settings-edit.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the admin process opens it.
        std::ofstream(file) << doc.dump();
        const auto [status, output] = server_.Admin({"edit-settings", file});
        // The edit is made by another process. The push shows that the running server has taken it
        // up, so what follows runs under the new settings.
        return status == 0 && listener.WaitForPush("ON_UPDATE_SETTING", 20s).has_value();
    }
    /// The next match status push of that value (earlier ones are passed over).
    static std::optional<Json> WaitStatus(GameClient& c, int status) {
        // Passed-over pushes are marked as taken and cannot be waited for later, so statuses must
        // be awaited in the order they come. The 20 seconds apply to each push, not to the whole
        // wait.
        for (;;) {
            auto push = c.WaitForPush("ON_MATCH_MATCHING_STATUS_CHANGE", 20s);
            if (!push) return std::nullopt;
            if (base::json::GetInt64(*push, "Status", -9) == status) return push;
        }
    }
};

/// One member on the npm client, driven by JSON lines.
class NodeMember {
public:
    // The account must already be registered, since the npm client only connects with the token it
    // is given. Started() stays false if node does not run or no connect event is printed in time.
    NodeMember(const ServerProcess& server, const std::string& userId, const std::string& deviceId,
               const std::string& loginToken)
        : cipher_(server.ApiKey()), userId_(userId), deviceId_(deviceId) {
        const Json auth{{"UserId", userId}, {"DeviceId", deviceId}, {"LoginToken", loginToken}};
        started_ = peer_.Start({"node", std::string(SF_SOURCE_DIR) + "/tests/peers/client.js", server.Url(), auth.dump()},
                               true) &&
                   peer_.WaitForLine("\"event\":\"connect\"", 10s).has_value();
    }
    // Asks the script to end by itself and gives it five seconds.
    ~NodeMember() {
        peer_.WriteLine(R"({"exit": true})");
        peer_.WaitExit(5s);
    }
    [[nodiscard]] bool Started() const { return started_; }
    // Sets both ids over whatever the payload holds, unlike GameClient, which keeps ids already
    // given. A timeout gives null.
    Json Emit(const std::string& event, Json payload) {
        payload["UserId"] = userId_;
        payload["DeviceId"] = deviceId_;
        const int id = ++ack_;
        // Counted before the write, so an answer that arrives at once is still within the lines
        // searched.
        const std::size_t from = peer_.LineCount();
        peer_.WriteLine(Json{{"emit", event},
                             {"args", Json::array({base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, &cipher_)})},
                             {"ack", id}}
                            .dump());
        // The comma ends the number: without it, waiting for id 1 would also accept the line of id
        // 12.
        const auto line = peer_.WaitForLine("\"ack\":" + std::to_string(id) + ",", 20s, from);
        return line ? Open(base::json::Parse(*line)) : Json();
    }
    /// Every push of `event` received so far, deciphered.
    std::vector<Json> Pushes(const std::string& event) {
        // Reads the whole output again on each call and consumes nothing, so repeated calls return
        // the earlier pushes too.
        std::vector<Json> out;
        std::istringstream lines(peer_.Output());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("\"event\":\"" + event + "\"") == std::string::npos) continue;
            out.push_back(Open(base::json::Parse(line)));
        }
        return out;
    }
    // Sees the raw line, whose arguments are still enciphered, so the fragment can name an event
    // but not a value inside it.
    bool WaitForPushLine(const std::string& fragment) { return peer_.WaitForLine(fragment, 20s).has_value(); }

private:
    // Takes a whole output line: the envelope is the first entry of its "args". Null when there is
    // none or it does not decipher.
    Json Open(const Json& parsed) {
        const Json& args = base::json::GetArray(parsed, "args");
        if (args.empty()) return Json();
        base::EnvelopeContent opened = base::Envelope::UnwrapChecked(args[0], &cipher_);
        return opened.Ok() ? opened.content : Json();
    }
    ChildProcess peer_;
    base::TextCipher cipher_;
    std::string userId_, deviceId_;
    int ack_ = 0;
    bool started_ = false;
};

// Both are needed: a node that runs, and the socket.io-client package in the peers folder.
bool PeersPresent() {
    const std::string modules = std::string(SF_SOURCE_DIR) + "/tests/peers/node_modules/socket.io-client";
    return std::system("node --version > /dev/null 2>&1") == 0 && std::filesystem::exists(modules);
}

// Plays one match from friendship to profile with nine C++ clients and one npm client, so that the
// server's events are also proven against another implementation of the protocol.
TEST_F(MatchProcessTest, TwoPartiesOfFiveMeetAndAllTenHearTheEnd) {
    if (!PeersPresent()) {
        // With the variable set, a missing peer fails the test, so such a run cannot pass by
        // skipping.
        if (std::getenv("SF_REQUIRE_PEERS") != nullptr) FAIL() << "the npm peers are missing: run scripts/setup.sh";
        GTEST_SKIP() << "node or the npm peers are missing (scripts/setup.sh installs them)";
    }
    std::vector<GameClient*> red, blue;
    // The pointers stay valid while clients_ grows, because it holds each client through a
    // unique_ptr.
    for (int i = 0; i < 5; ++i) red.push_back(&Player("Red" + std::to_string(i)));
    for (int i = 0; i < 4; ++i) blue.push_back(&Player("Blue" + std::to_string(i)));
    // The fifth blue member plays on the npm client: registered over the web, its socket is node's.
    clients_.push_back(std::make_unique<GameClient>(io_, http_, loop_, server_, "Pixel 7_BlueNode"));
    // This client never opens a socket; it only supplies the account. Being in clients_, its
    // device id is still looked for in the other players' pushes at the end.
    GameClient& nodeAccount = *clients_.back();
    ASSERT_NE(nodeAccount.RegisterGuest("BlueNode"), "-1");
    NodeMember node(server_, nodeAccount.userId, nodeAccount.deviceId, nodeAccount.loginToken);
    ASSERT_TRUE(node.Started());
    ASSERT_EQ(Code(node.Emit("LOGIN", Json{{"DeviceType", 0}, {"NotificationId", "n"}, {"AppVersion", "1.4.12"},
                                           {"LastPlayedRoomId", "NONE"}})), 200);
    // Five members on a side fit the two parties, and a target of one kill lets the single death
    // below end the match. Both must be set before the match is requested.
    ASSERT_TRUE(EditSettings(Json{{"DeathMatchMaximumMembers", 5}, {"DeathMatchTargetKill", 1}}, *red[0]));

    // The order matters: the friendship is accepted before the invitation, and the invitation is
    // sent before the member joins. It returns nothing because ASSERT needs a void function.
    auto befriendAndJoin = [&](GameClient& host, GameClient& member) {
        ASSERT_EQ(Code(host.Emit("SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", member.userId}})), 200);
        ASSERT_EQ(Code(member.Emit("RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", host.userId}, {"IsRequestAccepted", true}})), 200);
        ASSERT_EQ(Code(host.Emit("INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", member.userId}})), 200);
        ASSERT_EQ(Code(member.Emit("JOIN_PARTY", Json{{"PartyHostUserId", host.userId}})), 200);
    };
    for (int i = 1; i < 5; ++i) befriendAndJoin(*red[0], *red[i]);
    for (int i = 1; i < 4; ++i) befriendAndJoin(*blue[0], *blue[i]);
    // The same four steps by hand, since a NodeMember is not a GameClient.
    ASSERT_EQ(Code(blue[0]->Emit("SEND_FRIEND_REQUEST", Json{{"RequesteeUserId", nodeAccount.userId}})), 200);
    ASSERT_EQ(Code(node.Emit("RESPONSE_FRIEND_REQUEST", Json{{"RequesterUserId", blue[0]->userId}, {"IsRequestAccepted", true}})), 200);
    ASSERT_EQ(Code(blue[0]->Emit("INVITE_FRIEND_TO_PARTY", Json{{"InviteeUserId", nodeAccount.userId}})), 200);
    // The npm client must have heard the invitation itself before it answers it.
    ASSERT_TRUE(node.WaitForPushLine("\"event\":\"ON_PARTY_INVITATION\""));
    const Json joined = node.Emit("JOIN_PARTY", Json{{"PartyHostUserId", blue[0]->userId}});
    ASSERT_EQ(Code(joined), 200) << joined.dump();
    // The host, three C++ members and the npm member.
    EXPECT_EQ(Content(joined)["PartyPlayers"].size(), 5u);

    const Json selection = Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 0}, {"DeathMatchMapIndex", 1},
                                {"SurvivalModeMapIndex", 0}};
    const Json request = Json{{"LobbyId", "free"}, {"IsUseAssetBundle", false}, {"CurrentLevel", 1},
                              {"LastPlayedRoomId", "NONE"}, {"RoomBestRegion", "eu"}, {"AppVersion", "1"}};
    // Only the hosts ask, each for the whole party. The same mode, map, lobby and region let the
    // two parties meet.
    for (GameClient* host : {red[0], blue[0]}) {
        ASSERT_EQ(Code(host->Emit("UPDATE_PARTY_DATA", selection)), 200);
        ASSERT_EQ(Code(host->Emit("REQUEST_GAME", request)), 200);
    }
    std::vector<GameClient*> ours = red;
    ours.insert(ours.end(), blue.begin(), blue.end());
    std::string room, creator;
    std::map<std::string, int> teamOf;
    // Every client must hear of the set-up. The map is keyed by user, so ten entries mean ten
    // different players, the npm member among them.
    for (GameClient* c : ours) {
        const auto setup = WaitStatus(*c, 1);
        ASSERT_TRUE(setup) << c->userId;
        room = (*setup)["RoomId"];
        creator = (*setup)["CreatorUserId"];
        for (const auto& r : (*setup)["Players"]) teamOf[r["UserId"]] = r["TeamId"];
    }
    ASSERT_EQ(teamOf.size(), 10u);
    GameClient& master = *red[0];
    // The red host asked first and is expected as the creator; the test lets it report the room as
    // created.
    ASSERT_EQ(creator, master.userId);
    ASSERT_EQ(Code(master.Emit("UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", room}, {"isRoomCreated", true}})), 200);
    for (GameClient* c : ours) {
        // A health of 120 against hits of 60 means that neither hit below uses up a player's
        // health; the death is reported separately.
        ASSERT_EQ(Code(c->Emit("REPORT_PLAYER_BIRTH", Json{{"ActionUserId", c->userId}, {"RoomId", room}, {"Health", 120}})), 200);
    }
    ASSERT_EQ(Code(node.Emit("REPORT_PLAYER_BIRTH", Json{{"ActionUserId", nodeAccount.userId}, {"RoomId", room}, {"Health", 120}})), 200);
    // Hits from both sides; then the node member's kill of a red player ends it at one kill.
    auto hit = [&](const std::string& from, const std::string& to) {
        return Json{{"RoomId", room},
                    {"DamageData", {{"DamageValue", 60}, {"DamageType", "projectile"}, {"HitPosition", {{"x", 0}}},
                                    {"SenderId", from}, {"ReceiverId", to}}}};
    };
    ASSERT_EQ(Code(red[1]->Emit("REPORT_HEALTH_DAMAGE", hit(red[1]->userId, blue[1]->userId))), 200);
    ASSERT_EQ(Code(node.Emit("REPORT_HEALTH_DAMAGE", hit(nodeAccount.userId, red[2]->userId))), 200);
    // The victim reports the death and names the killer, so the kill counts for the npm member on
    // the blue side.
    ASSERT_EQ(Code(red[2]->Emit("REPORT_PLAYER_DEATH", Json{{"ActionUserId", red[2]->userId}, {"RoomId", room},
                                                           {"KilledByUserId", nodeAccount.userId}, {"WeaponId", "AKM"}})), 200);
    // The server hands out the team numbers, so the winner is looked up and not assumed.
    const int blueTeam = teamOf[blue[0]->userId];
    for (GameClient* c : ours) {
        const auto over = WaitStatus(*c, 4);
        ASSERT_TRUE(over) << c->userId;
        EXPECT_EQ((*over)["WinTeam"], blueTeam);
    }
    // This line may be the earlier set-up push, as the status is enciphered. The loop below
    // therefore deciphers all pushes and looks for status 4, pausing 100 times 100 ms, or ten
    // seconds, at most.
    ASSERT_TRUE(node.WaitForPushLine("\"event\":\"ON_MATCH_MATCHING_STATUS_CHANGE\""));
    bool nodeHeardTheEnd = false;
    for (int round = 0; round < 100 && !nodeHeardTheEnd; ++round) {
        for (const Json& p : node.Pushes("ON_MATCH_MATCHING_STATUS_CHANGE")) nodeHeardTheEnd |= p.value("Status", -1) == 4;
        if (!nodeHeardTheEnd) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(nodeHeardTheEnd);
    // Sent after the kill has already ended the match. It must still be accepted, and the counts
    // of 1 below show that it adds nothing a second time.
    EXPECT_EQ(Code(master.Emit("REPORT_GAME_OVER", Json{{"RoomId", room}, {"IsTechnicalGameOver", false},
                                                       {"IsLevelCompleted", false}})), 200);
    // Profiles: every player counted, the winners' wins and the killer's kill.
    const Json profile = node.Emit("GET_PROFILE", Json{{"LastPlayedRoomId", room}});
    ASSERT_EQ(Code(profile), 200);
    // Statistics are keyed by the game mode as text; "1" is the CurrentGameMode chosen above.
    EXPECT_EQ(Content(profile)["Statistics"]["1"]["GamesWon"], 1);
    EXPECT_EQ(Content(profile)["Statistics"]["1"]["EnemyKill"], 1);
    const Json loser = red[2]->Emit("GET_PROFILE", Json{{"LastPlayedRoomId", room}});
    EXPECT_EQ(Content(loser)["Statistics"]["1"]["TotalGames"], 1);
    EXPECT_EQ(Content(loser)["Statistics"]["1"]["DeathCount"], 1);
    // A finished match must not be offered as one to return to.
    EXPECT_FALSE(Content(loser).contains("UnfinishedGameRoom"));
}

// Twelve players each win a bot match and report it three times. The server is killed between the
// answers, and after a restart the ledger, match history, statistics and balances must agree.
TEST_F(MatchProcessTest, KilledDuringABurstOfResultsEveryRewardOnce) {
    std::vector<GameClient*> players;
    std::vector<std::string> rooms;
    std::vector<Json> reports;
    for (int i = 0; i < 12; ++i) {
        GameClient& p = Player("Burst" + std::to_string(i));
        players.push_back(&p);
        ASSERT_EQ(Code(p.Emit("UPDATE_PARTY_DATA", Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 0},
                                                       {"DeathMatchMapIndex", 1}, {"SurvivalModeMapIndex", 0}})), 200);
        // Each in its own region, so nobody is matched with anybody but bots.
        ASSERT_EQ(Code(p.Emit("REQUEST_GAME", Json{{"LobbyId", "l100"}, {"IsUseAssetBundle", false}, {"CurrentLevel", 1},
                                                   {"LastPlayedRoomId", "NONE"}, {"RoomBestRegion", 'r' + std::to_string(i)},
                                                   {"AppVersion", "1"}})), 200);
        // Sent after the match request, it fills the player's waiting match with bots.
        ASSERT_EQ(Code(p.Emit("REQUEST_GAME_WITH_BOT", Json{{"BotPlayerData", Json::array()}})), 200);
        const auto setup = WaitStatus(p, 1);
        ASSERT_TRUE(setup);
        const std::string room = (*setup)["RoomId"];
        ASSERT_EQ(Code(p.Emit("UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", room}, {"isRoomCreated", true}})), 200);
        int team = 0;
        for (const auto& r : (*setup)["Players"]) {
            // The report needs the player's own side to win. For team 1 the scores become 0 for
            // "0" and 7 for "1".
            if (r["UserId"] == p.userId) team = r["TeamId"];
        }
        Json scores = Json{{"0", 0}, {"1", 0}};
        scores[std::to_string(team)] = 7;
        rooms.push_back(room);
        reports.push_back(Json{{"RoomId", room}, {"IsTechnicalGameOver", false}, {"IsLevelCompleted", false},
                               {"UsersState", {{p.userId, {{"EnemyKill", 7}, {"DeathCount", 1}}}}}, {"TeamScores", scores}});
    }
    // Every device reports its result several times at once; the process dies in the middle.
    for (int round = 0; round < 3; ++round) {
        // Round by round and without waiting, so 36 reports are under way together and each room
        // gets three.
        for (std::size_t i = 0; i < players.size(); ++i) players[i]->EmitAsync("REPORT_GAME_OVER", reports[i]);
    }
    ASSERT_TRUE(loop_->RunUntil([&] {
        std::size_t acks = 0;
        for (GameClient* p : players) acks += p->acks.size();
        // Each player has five acknowledgements from the set-up: login, party data, game request,
        // bot request and room created. That makes 60 for twelve players, and the threshold is 76,
        // so at least 16 of the 36 reports have been answered.
        return acks >= 6 * players.size() + 4;  // past the set-up's acknowledgements
    }, 20s));
    // SIGKILL cannot be caught, so the server gets no chance to save or tidy up.
    server_.Process().Signal(SIGKILL);
    ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());
    // Starts on the same data folder. The old clients stay disconnected; from here on the test
    // only reads the database.
    ASSERT_TRUE(server_.Start({"--sign-in-requests-per-minute", "1000"})) << server_.Process().Output();

    // Groups the win rewards by user and room and counts the groups with more than one row: no
    // room may pay a player twice.
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM (SELECT user_id, reference FROM coin_ledger WHERE reason = 'MatchWin' "
                             "GROUP BY user_id, reference HAVING COUNT(*) > 1)"),
              "0");
    // A reward without its stored match would mean that the two were not written together.
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchWin' AND reference NOT IN "
                             "(SELECT room_id FROM match_history)"),
              "0");
    // How many matches were stored depends on the moment of the kill, so the totals are compared
    // with this count and not with twelve. Each match has one human player, who wins, so each row
    // stands for one reward and one game played.
    const std::string stored = server_.Scalar("SELECT COUNT(*) FROM match_history");
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchWin'"), stored);
    EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(total_games), 0) FROM statistics WHERE mode = 1"), stored);
    for (GameClient* p : players) {
        const std::string where = " WHERE user_id = '" + p->userId + "'";
        // Every change of gold must have its ledger row, so the sum of the rows equals the
        // balance. COALESCE gives 0 for a player without rows, where a plain SUM would give NULL.
        EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where),
                  server_.Scalar("SELECT gold FROM accounts" + where));
    }
}

// Three players pay to enter bot matches that never end. The server is killed twice, and each fee
// must come back at the first restart and not again at the second.
TEST_F(MatchProcessTest, KilledMidMatchTheEntryFeesComeBackOnceAtTheNextStarts) {
    std::vector<GameClient*> players;
    std::vector<std::string> rooms;
    for (int i = 0; i < 3; ++i) {
        GameClient& p = Player("Unfinished" + std::to_string(i));
        players.push_back(&p);
        ASSERT_EQ(Code(p.Emit("UPDATE_PARTY_DATA", Json{{"CurrentGameMode", 1}, {"StorymodeHumanLevel", 0},
                                                       {"DeathMatchMapIndex", 1}, {"SurvivalModeMapIndex", 0}})), 200);
        ASSERT_EQ(Code(p.Emit("REQUEST_GAME", Json{{"LobbyId", "l100"}, {"IsUseAssetBundle", false}, {"CurrentLevel", 1},
                                                   {"LastPlayedRoomId", "NONE"}, {"RoomBestRegion", 'u' + std::to_string(i)},
                                                   {"AppVersion", "1"}})), 200);
        ASSERT_EQ(Code(p.Emit("REQUEST_GAME_WITH_BOT", Json{{"BotPlayerData", Json::array()}})), 200);
        const auto setup = WaitStatus(p, 1);
        ASSERT_TRUE(setup);
        // Kept in the order of the players, because the refund is looked up by player and room
        // together.
        rooms.push_back((*setup)["RoomId"]);
        // The first player never reports the room as created, so one match is still in set-up at
        // the kill while the other two are running.
        if (i > 0) {
            ASSERT_EQ(Code(p.Emit("UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", rooms.back()}, {"isRoomCreated", true}})), 200);
        }
    }
    const std::string fees = "SELECT COUNT(*) FROM coin_ledger WHERE reason = 'MatchEntryFee'";
    // Polled, because the charge need not be stored by the time the requests are answered. Killing
    // the server earlier could leave no fee to give back.
    ASSERT_TRUE(loop_->RunUntil([&] { return server_.Scalar(fees) == "3"; }, 20s)) << "the fees were not charged";
    std::vector<std::string> gold;
    // Read after the charge, so these balances already lack the fee.
    for (GameClient* p : players) gold.push_back(server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + p->userId + "'"));
    // The process dies with the matches running (one still in set-up): no result was ever stored.
    for (int start = 0; start < 2; ++start) {
        // The noted balances are not renewed between the rounds. A player left with 400 must have
        // 500 after the first restart and still 500, not 600, after the second.
        SCOPED_TRACE(start);
        server_.Process().Signal(SIGKILL);
        // The old process must be gone before the next one opens the same data folder.
        ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());
        ASSERT_TRUE(server_.Start({"--sign-in-requests-per-minute", "1000"})) << server_.Process().Output();
        // The restart must not turn an unfinished match into a result.
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM match_history"), "0");
        for (std::size_t i = 0; i < players.size(); ++i) {
            const std::string where = " WHERE user_id = '" + players[i]->userId + "'";
            // The refund names the room as its reference, so this finds the one for this match and
            // no other.
            EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM coin_ledger" + where + " AND reason = 'MatchRefund' AND reference = '" +
                                     rooms[i] + "'"),
                      "1");
            EXPECT_EQ(std::stoll(server_.Scalar("SELECT gold FROM accounts" + where)), std::stoll(gold[i]) + 100)
                << "the lobby's fee of 100 is back, once";
            // The refund must be in the ledger as well as in the balance, so the two still agree.
            EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where),
                      server_.Scalar("SELECT gold FROM accounts" + where));
        }
    }
}

}  // namespace
}  // namespace e2e
