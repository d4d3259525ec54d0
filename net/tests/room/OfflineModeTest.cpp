#include <net/room/RoomClient.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace net::room {
namespace {

class Lines final : public RoomCallbacks {
public:
    void OnConnectedToMaster() override { lines.push_back("connected"); }
    void OnDisconnected(DisconnectCause c) override { lines.push_back("disconnected " + std::string(DisconnectCauseName(c))); }
    void OnCreatedRoom() override { lines.push_back("created"); }
    void OnJoinedRoom() override { lines.push_back("joined"); }
    void OnLeftRoom() override { lines.push_back("left"); }
    void OnEvent(const EventData& e) override { lines.push_back("event " + std::to_string(e.code) + " from " + std::to_string(e.sender)); }
    void OnRemoteCall(const RemoteCall& c) override { lines.push_back("call " + c.method + " from " + std::to_string(c.sender)); }
    void OnLoadLevel(const std::string& level) override { lines.push_back("load " + level); }
    void OnRoomPropertiesUpdate(const Properties& p) override { lines.push_back("room props " + std::to_string(p.size())); }
    void OnOwnershipTransferred(std::int32_t view, std::int32_t, std::int32_t after) override {
        lines.push_back("owner " + std::to_string(view) + " " + std::to_string(after));
    }
    std::vector<std::string> lines;
};

struct Offline : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::seconds(1));
    std::shared_ptr<Lines> log = std::make_shared<Lines>();
    std::unique_ptr<RoomClient> client;

    void SetUp() override {
        RoomClientOptions options;
        options.clock = clock;
        client = std::make_unique<RoomClient>(options);
        client->AddCallbackTarget(log);
    }
    void Frame() {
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
    EXPECT_EQ(client->LocalPlayer().actorNumber, 1);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"connected", "created", "joined"}));
    log->lines.clear();

    InstantiateData hero;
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
    EXPECT_EQ(log->lines, std::vector<std::string>{"call All from 1"});  // inside the send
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
    EXPECT_EQ(log->lines, (std::vector<std::string>{"call All from 1", "call Master from 1", "call ViaServer from 1",
                                                    "event 101 from 1", "event 50 from 1", "room props 1"}));
    log->lines.clear();

    ASSERT_TRUE(client->LoadRoomLevel("Tutorial"));
    Frame();
    EXPECT_EQ(log->lines, std::vector<std::string>{"load Tutorial"});
    client->SetLevelLoadProgress(1.0f);
    EXPECT_FALSE(client->DispatchPaused());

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
    log->lines.clear();
    ASSERT_TRUE(client->SetOfflineMode(false));
    Frame();
    EXPECT_FALSE(client->IsConnected());
    EXPECT_FALSE(client->InRoom());
    EXPECT_TRUE(log->lines.empty());  // no disconnected report
}

TEST_F(Offline, OperationsOutsideTheirStateAreRefusedAtOnce) {
    EXPECT_FALSE(client->CreateRoom("x", {}));  // not connected
    EXPECT_FALSE(client->Rpc(1001, "X", Target::All, {}));
    ASSERT_TRUE(client->SetOfflineMode(true));
    EXPECT_FALSE(client->RaiseEvent(1, Value(), Receivers::All, EventCache::None));  // not in a room
    ASSERT_TRUE(client->CreateRoom("x", {}));
    Frame();
    EXPECT_FALSE(client->RaiseEvent(200, Value(), Receivers::All, EventCache::None));
    EXPECT_FALSE(client->Instantiate(InstantiateData{5001, 0, 0, "P", {}, {}, 0, Value()}, false));  // not our range
    EXPECT_FALSE(client->Connect({"app", "1.0", "eu", "t", "n"}));  // offline mode is on
}

}  // namespace
}  // namespace net::room
