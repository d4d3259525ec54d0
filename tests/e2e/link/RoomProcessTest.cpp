// The room connection manager of several game clients on the relay of the real server process.
#include "SignedInPlayers.h"

#include <game/multiplayer/tests/RoomWorld.h>

#include <gtest/gtest.h>

namespace {

using game::GameManager;
using game::test::RoomWorld;

// Three signed-in clients try to enter one match room: the first creates it, the second joins with
// the same password and the third is turned away for a wrong one. SignIn gives each client its
// relay token before the region search, and each join waits until the one before has settled.
TEST(RoomProcess, SignedInMembersJoinTheMatchRoomWithItsSecretAndFollowTheMaster) {
    // Three signed-in devices with their socket sessions open, as the relay requires.
    e2e::SignedInPlayers link;
    ASSERT_NO_FATAL_FAILURE(link.Start("e2e-room-", {"Ana", "Ben", "Cid"}));

    RoomWorld world(3, link.Transports());
    link.SignIn(world);
    for (std::size_t i = 0; i < 3; ++i) {
        world.On(i, [&] {
            GameManager::RoomId("e2e-match");
            // Clients 0 and 1 share the password; client 2 gets another one for the same room id.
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
    // Client 1 reaches the arena without loading it by its own call: it follows the master's
    // scene.
    EXPECT_FALSE(world.Logged(1, "LoadLevel"));
    EXPECT_EQ(world.On(1, [] { return RoomWorld::Room().LocalPlayer().userId; }), link.players[1]->userId);

    world.On(2, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] { return world.reports[2].Count("join failed: Failed to join Game Room...") == 1; }));
    EXPECT_FALSE(world.On(2, [] { return RoomWorld::Room().InRoom(); }));
    // Two of three are counted, so the refused client took no place.
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->playerCount; }), 2);
}

}  // namespace
