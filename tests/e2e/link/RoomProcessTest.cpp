// The room connection manager of several game clients on the relay of the real server process.
#include "E2eSupport.h"

#include <game/multiplayer/tests/RoomWorld.h>

#include <net/room/WebSocketTransport.h>

#include <gtest/gtest.h>

namespace {

using game::GameManager;
using game::MyRealtimeManager;
using game::test::RoomWorld;

std::int64_t Code(const e2e::Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }

TEST(RoomProcess, SignedInMembersJoinTheMatchRoomWithItsSecretAndFollowTheMaster) {
    net::IoThread io;
    net::HttpClient http;
    auto loop = std::make_shared<e2e::WaitingExecutor>();
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Process().Output();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port()) + "/relay";

    // Three signed-in devices with their socket sessions open, as the relay requires.
    std::vector<std::unique_ptr<e2e::GameClient>> players;
    for (const char* name : {"Ana", "Ben", "Cid"}) {
        players.push_back(std::make_unique<e2e::GameClient>(io, http, loop, server, std::string("e2e-room-") + name));
        ASSERT_NE(players.back()->RegisterGuest(name), "-1");
        ASSERT_TRUE(players.back()->Connect());
        ASSERT_EQ(Code(players.back()->Login()), 200);
    }

    RoomWorld world(3, net::room::WebSocketTransports(io, [url](const std::string&) { return url; }));
    for (std::size_t i = 0; i < 3; ++i) {
        const e2e::GameClient& player = *players[i];
        world.On(i, [&] {
            MyRealtimeManager::roomServiceAppSetting().token = player.userId + ":" + player.deviceId;
            GameManager::RoomId("e2e-match");
            GameManager::RoomPwd = i < 2 ? "room-pwd-1" : "not-it";
        });
    }
    world.SettleRegionSearch();

    auto inArena = [&](std::size_t i) {
        return world.On(i, [] { return RoomWorld::Room().InRoom(); }) && world.ActiveScene(i) == "Arena";
    };
    world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
    ASSERT_TRUE(world.Until([&] { return inArena(0); }));
    world.On(1, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] { return inArena(1); }));
    EXPECT_EQ(world.reports[0].lines, std::vector<std::string>{"status true"});
    EXPECT_TRUE(world.Logged(0, "LoadLevel : Arena"));
    EXPECT_FALSE(world.Logged(1, "LoadLevel"));
    EXPECT_EQ(world.On(1, [] { return RoomWorld::Room().LocalPlayer().userId; }), players[1]->userId);

    world.On(2, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] { return world.reports[2].Count("join failed: Failed to join Game Room...") == 1; }));
    EXPECT_FALSE(world.On(2, [] { return RoomWorld::Room().InRoom(); }));
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->playerCount; }), 2);
}

}  // namespace
