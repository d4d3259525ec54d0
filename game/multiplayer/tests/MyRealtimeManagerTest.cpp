/*
 * Runs the room manager on up to four simulated clients in one process and checks how it creates,
 * joins, leaves and loses game rooms and when it looks for a region. Code passed to world.On(i)
 * acts on client i, so the manager and the GameManager values touched inside it are that client's
 * own. A typical test lets the start-up region search settle, stores a room id and password with
 * SetMatch, then calls the manager and waits with world.Until. Results are read from the room
 * client, the captured log and world.reports, which holds what matchmaking was told.
 */
#include "RoomWorld.h"

#include <chrono>

using game::GameManager;
using game::GamePlayingStatus;
using game::MatchMatchingStatus;
using game::MyRealtimeManager;
using game::test::RoomWorld;
using namespace std::chrono_literals;

namespace {

// CreateGameRoom and JoinGameRoom take no room name, so the id and password have to be in
// GameManager on that client before either is called. A std::nullopt password stands for a match
// that has none.
void SetMatch(RoomWorld& world, std::size_t index, const std::string& room, std::optional<std::string> password) {
    world.On(index, [&] {
        GameManager::RoomId(room);
        GameManager::RoomPwd = password;
    });
}

bool InRoom(RoomWorld& world, std::size_t index) {
    return world.On(index, [] { return RoomWorld::Room().InRoom(); });
}

}  // namespace

TEST(RealtimeManager, MembersJoinTheCreatorsRoomAndFollowTheMastersLevel) {
    RoomWorld world(4);
    // The search connects and disconnects on its own. Letting it finish first gives the four
    // clients a known start: a region chosen and no connection.
    world.SettleRegionSearch();
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(world.On(i, [] { return MyRealtimeManager::currentBestRegion(); }).empty()) << i;
        EXPECT_FALSE(world.On(i, [] { return RoomWorld::Room().IsConnected(); })) << "the search disconnects again";
        // Clients 0 to 2 share the password; client 3 knows the room id but holds a wrong
        // password, which the last part of the test relies on.
        SetMatch(world, i, "match-7", i < 3 ? std::optional<std::string>("pw-7") : std::optional<std::string>("guess"));
    }

    world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
    ASSERT_TRUE(world.Until([&] { return InRoom(world, 0) && world.ActiveScene(0) == "Arena"; }));
    EXPECT_EQ(world.reports[0].Count("status true"), 1);
    EXPECT_FALSE(world.On(0, [] { return RoomWorld::Manager().isJoiningGame(); }));

    for (std::size_t i : {1u, 2u}) world.On(i, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] {
        return InRoom(world, 1) && InRoom(world, 2) && world.ActiveScene(1) == "Arena" && world.ActiveScene(2) == "Arena";
    }));
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->playerCount; }), 3);
    EXPECT_TRUE(world.Logged(0, "[MPM] : LoadLevel : Arena"));
    // Reaching Arena without a LoadLevel line shows that the room carried the members to the
    // master's level.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(world.Logged(i, "LoadLevel")) << "a member never loads the level itself";
        EXPECT_TRUE(world.reports[i].lines.empty());
    }

    // Knowing the room's name is not enough to enter the match.
    world.On(3, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] { return world.reports[3].Count("join failed: Failed to join Game Room...") == 1; }));
    EXPECT_FALSE(InRoom(world, 3));
    // The flag must fall after a refusal too: while it is set, OnDisconnected reports a failed
    // join, as the table in the lost-connection test shows.
    EXPECT_FALSE(world.On(3, [] { return RoomWorld::Manager().isJoiningGame(); }));
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->playerCount; }), 3);
}

TEST(RealtimeManager, FromItsCreationTheRoomClientWritesOnlyErrors) {
    RoomWorld world(1);
    // Read before the region search is settled, because a level set later could let the search's
    // own lines through.
    world.On(0, [] {
        EXPECT_EQ(RoomWorld::Room().LogLevel(), base::LogLevel::Error);
        EXPECT_EQ(MyRealtimeManager::roomServiceAppSetting().networkLogging, base::LogLevel::Error);
    });
    world.SettleRegionSearch();
    SetMatch(world, 0, "quiet-match", std::optional<std::string>("pw"));
    world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
    ASSERT_TRUE(world.Until([&] { return InRoom(world, 0); }));
    EXPECT_TRUE(world.Logged(0, "[MPM] : Local Player Joined Room.")) << "the manager's own lines stay";
    for (const base::LogLine& line : world.LogLines(0)) {
        EXPECT_FALSE(line.context == "net.room" && line.level < base::LogLevel::Error) << line.text;
    }
}

TEST(RealtimeManager, RegionSearchIsDueOnlyPastThreeDays) {
    RoomWorld world(1);
    world.SettleRegionSearch();
    const MyRealtimeManager::DateTime t0 = std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::sys_days(std::chrono::year(2026) / 12 / 1) + 10h);
    world.On(0, [&] {
        MyRealtimeManager::lastBestReginFindAt(t0);
        // The stored time loses precision, so the ages below count from the value read back and
        // not from t0. An error of minutes would otherwise hide the one-second step between 72 h
        // and 72 h + 1 s.
        const auto back = MyRealtimeManager::lastBestReginFindAt();
        EXPECT_LT(std::chrono::abs(back - t0), 20min) << "a float keeps about a quarter of an hour";
        struct Case {
            const char* region;
            std::chrono::microseconds age;
            bool due;
        };
        // The limit is exclusive: a region found exactly 72 h ago is still good, and one second
        // more makes the search due.
        const std::vector<Case> cases = {
            {"", 0s, true}, {"eu", 72h, false}, {"eu", 72h + 1s, true}, {"eu", 24h, false}, {"us", 71h, false},
        };
        for (const Case& c : cases) {
            MyRealtimeManager::currentBestRegion(c.region);
            MyRealtimeManager::wallClock = [back, age = c.age] { return back + age; };
            EXPECT_EQ(MyRealtimeManager::IsBestRegionSearchDue(), c.due) << c.region << " " << c.age.count();
        }
        // A day-old region: not searched at start-up, but a forced search runs...
        MyRealtimeManager::currentBestRegion("old");
        // Captures `back` by value because the clock is read in later blocks, after this block's
        // locals are gone. It stands still at 24 h past the stored time.
        MyRealtimeManager::wallClock = [back] { return back + 24h; };
    });
    // Drops the lines written so far, so that the log checks below can be met by the forced search
    // alone.
    world.ClearLog(0);
    // With false the routine honours the age: 24 h is within the limit, so it leaves the finding
    // flag down, while TestFindBestRegion sets it at once.
    world.On(0, [] { RoomWorld::Manager().StartRoutine(RoomWorld::Manager().FindBestRegionCo(false)); });
    EXPECT_FALSE(world.On(0, [] { return MyRealtimeManager::IsFindingBestRegion(); }));
    world.On(0, [] { RoomWorld::Manager().TestFindBestRegion(); });
    EXPECT_TRUE(world.On(0, [] { return MyRealtimeManager::IsFindingBestRegion(); }));
    world.SettleRegionSearch();
    EXPECT_TRUE(world.Logged(0, "[MPM] : Finding Best Region Started"));
    EXPECT_TRUE(world.Logged(0, "Finding Best Region Successfull currentBestRegion"));
    world.On(0, [&] {
        EXPECT_NE(MyRealtimeManager::currentBestRegion(), "old");
        EXPECT_LT(std::chrono::abs(MyRealtimeManager::lastBestReginFindAt() - (t0 + 24h)), 20min);
    });

    // ...but not over an existing connection.
    world.On(0, [] { RoomWorld::Room().Connect(MyRealtimeManager::roomServiceAppSetting()); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Manager().isConnectedtoMaster; }); }));
    world.ClearLog(0);
    world.On(0, [] {
        RoomWorld::Manager().TestFindBestRegion();
        EXPECT_FALSE(MyRealtimeManager::IsFindingBestRegion());
        EXPECT_TRUE(RoomWorld::Room().IsConnected());
    });
    EXPECT_FALSE(world.Logged(0, "Finding Best Region Started"));
}

TEST(RealtimeManager, LostConnectionRecoversOnlyWhileJoiningOrPlayingOnline) {
    RoomWorld world(1);
    world.SettleRegionSearch();
    struct Case {
        bool offline;
        bool login;
        bool joining;
        GamePlayingStatus playing;
        MatchMatchingStatus status;
        const char* expected;  // what matchmaking hears, or nullptr
    };
    // Row 2 is a pending join and reports a failure although no game is being played; row 3 is a
    // running online match and reports the loss. Rows 0 and 1 show that offline mode and a missing
    // login silence both. Rows 4 to 6 change one input of row 3 each, the match status or the play
    // mode, and nothing is reported.
    const std::vector<Case> cases = {
        {true, true, true, GamePlayingStatus::PlayingOnline, MatchMatchingStatus::Starting, nullptr},
        {false, false, true, GamePlayingStatus::PlayingOnline, MatchMatchingStatus::Starting, nullptr},
        {false, true, true, GamePlayingStatus::None, MatchMatchingStatus::Request, "join failed: Disconnected from Game Room"},
        {false, true, false, GamePlayingStatus::PlayingOnline, MatchMatchingStatus::Starting, "lost during play"},
        {false, true, false, GamePlayingStatus::PlayingOnline, MatchMatchingStatus::GameOver, nullptr},
        {false, true, false, GamePlayingStatus::PlayingOnline, MatchMatchingStatus::None, nullptr},
        {false, true, false, GamePlayingStatus::PlayingOffline, MatchMatchingStatus::Starting, nullptr},
    };
    for (const Case& c : cases) {
        world.reports[0].lines.clear();
        world.On(0, [&] {
            // Turning offline mode on has to succeed; when the row wants it off, the returned
            // value does not matter.
            ASSERT_TRUE(RoomWorld::Room().SetOfflineMode(c.offline) || !c.offline);
            GameManager::isLogin(c.login);
            GameManager::currentGamePlayingStatus = c.playing;
            GameManager::currentMatchMatchingStatus = c.status;
            RoomWorld::Manager().isJoiningGame(c.joining);
            RoomWorld::Manager().OnDisconnected(net::room::DisconnectCause::ServerTimeout);
            RoomWorld::Room().SetOfflineMode(false);
        });
        const std::string what = std::to_string(&c - cases.data());
        if (c.expected == nullptr) {
            EXPECT_TRUE(world.reports[0].lines.empty()) << "case " << what;
        } else {
            EXPECT_EQ(world.reports[0].lines, std::vector<std::string>{c.expected}) << "case " << what;
        }
        EXPECT_FALSE(world.On(0, [] { return RoomWorld::Manager().isConnectedtoMaster; }));
    }
}

TEST(RealtimeManager, ASecondCreateStopsTheFirstAndOneRoomResults) {
    RoomWorld world(1);
    world.SettleRegionSearch();
    SetMatch(world, 0, "solo-1", std::nullopt);
    // Both calls run in one block with no step between them, so the first request is still running
    // when the second arrives.
    world.On(0, [] {
        RoomWorld::Manager().CreateGameRoom(false);
        RoomWorld::Manager().CreateGameRoom(false);
    });
    ASSERT_TRUE(world.Until([&] { return InRoom(world, 0) && world.ActiveScene(0) == "Arena"; }));
    // Twenty more steps give a leftover of the first request the time to report; the exact
    // comparison then shows a single result.
    world.Step(20);
    EXPECT_EQ(world.reports[0].lines, std::vector<std::string>{"status true"});
    EXPECT_TRUE(world.Logged(0, "Stopping the running room request"));
}

TEST(RealtimeManager, AnOfflineCreateDisconnectsFromTheServiceFirst) {
    RoomWorld world(1);
    world.SettleRegionSearch();
    SetMatch(world, 0, "Story_1", std::nullopt);
    world.On(0, [] { MyRealtimeManager::ConnectToRoomService(""); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Manager().isConnectedtoMaster; }); }));
    world.On(0, [] { RoomWorld::Manager().CreateGameRoom(true); });
    ASSERT_TRUE(world.Until([&] {
        return InRoom(world, 0) && world.On(0, [] { return MyRealtimeManager::IsOfflineMode(); }) && world.ActiveScene(0) == "Arena";
    }));
    EXPECT_TRUE(world.Logged(0, "Reason : CreateGameRoomCo"));
    EXPECT_EQ(world.reports[0].lines, std::vector<std::string>{"status true"});
    // Leaving an offline room needs no disconnect.
    world.On(0, [] { MyRealtimeManager::DisconnectFromRoomService("ExitGame"); });
    EXPECT_TRUE(world.Logged(0, "OfflineMode LeaveRoom"));
}

TEST(RealtimeManager, AppIdChangesOutsideTheHubOnlyStoreTheId) {
    RoomWorld world(1);
    world.SettleRegionSearch();
    world.On(0, [] { MyRealtimeManager::ConnectToRoomService(""); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Manager().isConnectedtoMaster; }); }));
    world.ClearLog(0);
    world.On(0, [] {
        MyRealtimeManager::CheckForAppIdChange("squadfall");
        EXPECT_FALSE(base::LogCapture().Contains("x"));
        MyRealtimeManager::CheckForAppIdChange("squadfall-2");
        EXPECT_EQ(MyRealtimeManager::AppId(), "squadfall-2");
        // The connection made under the earlier id stays up: away from the hub, a new id is stored
        // and logged without a disconnect.
        EXPECT_TRUE(RoomWorld::Room().IsConnected());
    });
    EXPECT_EQ(world.Logged(0, "Room service app id changed"), true);
    EXPECT_FALSE(world.Logged(0, "Reason : CheckForAppIdChange"));
}
