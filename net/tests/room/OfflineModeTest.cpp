/*
 * Drives a RoomClient in offline mode, where it behaves as a connected client in a room of one
 * with no server behind it. The fixture wires a manual clock and a recording callback target into
 * the client; Frame() moves the clock and calls Service(), and the recorded lines are compared in
 * order. Some effects must be visible as soon as a call returns and others are checked after a
 * Frame(), so the places of Frame() and log->Clear() are part of what a test checks.
 */
#include <net/room/RoomClient.h>

#include <sf_test/RoomRecorder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace net::room {
namespace {

/// What the client reported, without its instantiations (the loop-back of the calls, events
/// and properties is what these tests look at).
std::vector<std::string> Reported(sf_test::RoomRecorder& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.Lines()) {
        if (!line.starts_with("instantiate ")) out.push_back(line);
    }
    return out;
}

// googletest builds a new fixture for each test, so no room or log line carries over. client is
// declared last and therefore destroyed first, while the fixture still holds the clock and the
// log.
struct Offline : ::testing::Test {
    std::shared_ptr<base::ManualMonotonicClock> clock = std::make_shared<base::ManualMonotonicClock>(std::chrono::seconds(1));
    std::shared_ptr<sf_test::RoomRecorder> log = std::make_shared<sf_test::RoomRecorder>();
    std::unique_ptr<RoomClient> client;

    void SetUp() override {
        RoomClientOptions options;
        options.clock = clock;
        client = std::make_unique<RoomClient>(options);
        client->AddCallbackTarget(log);
    }
    void Frame() {
        // The clock moves before Service(), so the client already sees the new time. Between
        // frames time stands still.
        clock->Advance(std::chrono::milliseconds(16));
        client->Service();
    }
};

TEST_F(Offline, AOneMemberRoomLoopsBackWhatWouldReachTheSender) {
    ASSERT_TRUE(client->SetOfflineMode(true));
    EXPECT_TRUE(client->IsConnected());  // at once, with no server
    ASSERT_TRUE(client->CreateRoom("TutorailLevel_1234", {}, "580297"));
    Frame();
    EXPECT_TRUE(client->InRoom());
    EXPECT_TRUE(client->IsMasterClient());
    EXPECT_EQ(client->LocalPlayer().actorNumber, ActorNumber{1});
    EXPECT_EQ(Reported(*log), (std::vector<std::string>{"connected", "created", "joined"}));
    log->Clear();

    InstantiateData hero;
    // The id comes from the client itself; the last test shows an id from outside its range being
    // refused.
    hero.viewId = client->AllocateViewId();
    hero.path = "Players/Hero";
    ASSERT_TRUE(client->Instantiate(hero, false));
    InstantiateData bot;
    bot.viewId = client->AllocateViewId();
    bot.path = "Bots/Bot";
    ASSERT_TRUE(client->Instantiate(bot, true));  // the local client is master
    EXPECT_TRUE(client->OwnedHere(hero.viewId));
    EXPECT_TRUE(client->OwnedHere(bot.viewId));

    ASSERT_TRUE(client->Rpc(hero.viewId, "All", Target::All, {}));
    const std::string onHero = " on " + std::to_string(Number(hero.viewId)) + " from 1";
    EXPECT_EQ(Reported(*log), std::vector<std::string>{"call All" + onHero});  // inside the send
    // The local player is the only member, so Others and OthersBuffered reach nobody, yet the
    // calls still succeed. MasterClient and AllViaServer do come back, because the sender is both
    // the master and one of all.
    ASSERT_TRUE(client->Rpc(hero.viewId, "Others", Target::Others, {}));
    ASSERT_TRUE(client->Rpc(hero.viewId, "OthersBuffered", Target::OthersBuffered, {}));
    ASSERT_TRUE(client->Rpc(hero.viewId, "Master", Target::MasterClient, {}));
    ASSERT_TRUE(client->Rpc(hero.viewId, "ViaServer", Target::AllViaServer, {}));
    ASSERT_TRUE(client->RaiseEvent(101, Value(ObjectArray{}), Receivers::All, EventCache::Global));
    ASSERT_TRUE(client->RaiseEvent(7, Value(ObjectArray{}), Receivers::Others, EventCache::Sender));
    ASSERT_TRUE(client->RaiseEvent(50, Value(ObjectArray{}), Receivers::MasterClient, EventCache::None));
    ASSERT_TRUE(client->SetRoomProperties({{"SYNC_TIMER_STARTED", Value(true)}}));
    EXPECT_TRUE(client->SendStream(hero.viewId, {Value(1.0f)}));  // accepted, read by nobody
    Frame();
    const std::string empty = Describe(Value(ObjectArray{}));
    // The log was not cleared after the first check, so the call to All leads the list again. Both
    // Others calls and event 7, sent to Receivers::Others, have no line. What did loop back keeps
    // the order of sending.
    EXPECT_EQ(Reported(*log), (std::vector<std::string>{"call All" + onHero, "call Master" + onHero,
                                                        "call ViaServer" + onHero, "event 101 from 1 " + empty,
                                                        "event 50 from 1 " + empty,
                                                        "room props SYNC_TIMER_STARTED=" + Describe(Value(true))}));
    log->Clear();

    ASSERT_TRUE(client->LoadRoomLevel("Tutorial"));
    Frame();
    EXPECT_EQ(Reported(*log), std::vector<std::string>{"load Tutorial"});
    client->SetLevelLoadProgress(1.0f);
    EXPECT_FALSE(client->DispatchPaused());

    // With no server to ask, the time has to follow the local clock. One Frame() adds 16 ms; only
    // growth is checked, not the amount.
    const double t0 = client->ServerTime();
    Frame();
    EXPECT_GT(client->ServerTime(), t0);
}

TEST_F(Offline, SwitchingOnNeedsADisconnectAndSwitchingOffRaisesNoDisconnect) {
    ASSERT_TRUE(client->SetOfflineMode(true));
    ASSERT_TRUE(client->CreateRoom("story", {}));
    Frame();
    ASSERT_TRUE(client->InRoom());
    // a disconnect in offline mode only leaves the room
    client->Disconnect();
    Frame();
    EXPECT_FALSE(client->InRoom());
    EXPECT_TRUE(client->IsConnected());
    ASSERT_TRUE(client->CreateRoom("story", {}));
    Frame();
    ASSERT_TRUE(client->InRoom());
    // From here on the log holds only what switching off causes. If it is still empty at the end,
    // neither the lost connection nor the lost room was reported, although both states changed.
    log->Clear();
    ASSERT_TRUE(client->SetOfflineMode(false));
    Frame();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->InRoom());
    EXPECT_TRUE(log->Lines().empty());  // no disconnected report
}

// Refusals are tried while the client is still short of the state they need, and the test then
// moves on: first unconnected, then connected without a room, then in a room.
TEST_F(Offline, OperationsOutsideTheirStateAreRefusedAtOnce) {
    EXPECT_FALSE(client->CreateRoom("x", {}));  // not connected
    EXPECT_FALSE(client->Rpc(ViewId{1001}, "X", Target::All, {}));
    ASSERT_TRUE(client->SetOfflineMode(true));
    EXPECT_FALSE(client->RaiseEvent(1, Value(), Receivers::All, EventCache::None));  // not in a room
    ASSERT_TRUE(client->CreateRoom("x", {}));
    Frame();
    // The client is in a room now, so this refusal no longer comes from the state. Codes 7, 50 and
    // 101 pass in the first test.
    EXPECT_FALSE(client->RaiseEvent(200, Value(), Receivers::All, EventCache::None));
    EXPECT_FALSE(client->Instantiate(InstantiateData{ViewId{5001}, ActorNumber{}, ActorNumber{}, "P", {}, {}, 0, Value()}, false));  // not our range
    EXPECT_FALSE(client->Connect({"app", "1.0", "eu", "t", "n"}));  // offline mode is on
}

}  // namespace
}  // namespace net::room
