// Level travel and the session's scene records of several game clients on the relay of the
// real server process.
#include "E2eSupport.h"

#include <game/multiplayer/tests/SceneSession.h>

#include <net/room/WebSocketTransport.h>

#include <gtest/gtest.h>

namespace {

using game::MyRealtimeManager;
using game::ObjectAction;
using game::ObjectActionEnum;
using game::test::Box;
using game::test::Core;
using game::test::CrateProbe;
using game::test::RoomWorld;
using game::test::Session;

std::int64_t Code(const e2e::Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }

TEST(SceneTravelProcess, ALateTravellerSeesTheBrokenCrateAndTheTakenPickupAndNoForgedCreate) {
    net::IoThread io;
    net::HttpClient http;
    auto loop = std::make_shared<e2e::WaitingExecutor>();
    e2e::ServerProcess server;
    ASSERT_TRUE(server.Start()) << server.Process().Output();
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port()) + "/relay";

    std::vector<std::unique_ptr<e2e::GameClient>> players;
    for (const char* name : {"Ana", "Ben", "Cid"}) {
        players.push_back(std::make_unique<e2e::GameClient>(io, http, loop, server, std::string("e2e-travel-") + name));
        ASSERT_NE(players.back()->RegisterGuest(name), "-1");
        ASSERT_TRUE(players.back()->Connect());
        ASSERT_EQ(Code(players.back()->Login()), 200);
    }
    const auto transports = net::room::WebSocketTransports(io, [url](const std::string&) { return url; });
    RoomWorld world(3, transports, game::test::WriteLevel);
    for (std::size_t i = 0; i < 3; ++i) {
        const e2e::GameClient& player = *players[i];
        world.On(i, [&] { MyRealtimeManager::roomServiceAppSetting().token = player.userId + ":" + player.deviceId; });
    }
    Session s(world, transports);
    auto inRoom = [&](std::size_t i, const std::string& name) {
        return world.On(i, [&] {
            const auto* room = RoomWorld::Room().CurrentRoom();
            return room != nullptr && room->name == name && !Core().IsTravelling();
        });
    };

    // 0 plays the level, 1 travels in later, 2 is hostile; all share the session's room.
    world.On(0, [] { Core().CreateRoom("trek_1"); });
    ASSERT_TRUE(world.Until([&] { return inRoom(0, "trek_1"); }));
    for (std::size_t i : {1u, 2u}) {
        world.On(i, [] { Core().JoinRoom("trek_1"); });
        ASSERT_TRUE(world.Until([&] { return inRoom(i, "trek_1"); })) << i;
    }
    s.JoinDataChannels();

    world.On(0, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door2", false);
    });
    ASSERT_TRUE(world.Until([&] { return inRoom(0, "trek_Level") && world.ActiveScene(0) == "Level"; }));
    const glm::vec3 at(2, 0, 2);
    world.On(0, [&] { (void)Core().NetworkInstantiatePersistantPrefab("Templates/Pickup", at, glm::quat(1, 0, 0, 0)); });
    const ObjectAction made("Pickup", "Level", "Templates/Pickup", at, ObjectActionEnum::Create, "", {});
    s.Publish(0, ObjectAction("Crate", "Level", "", {1, 0, 1}, ObjectActionEnum::Update, "SceneBreak", {}));
    s.Publish(0, made);
    s.Publish(2, ObjectAction("Bomb", "Level", "Templates/Bomb", {3, 0, 3}, ObjectActionEnum::Create, "", {}));
    world.On(0, [&] {
        for (const auto& view : netplay::Network::Views()) {
            if (view->TemplatePath() == "Templates/Pickup") netplay::Network::Destroy(view->Owner());
        }
    });
    ObjectAction taken = made;
    taken.action = ObjectActionEnum::Delete;
    s.Publish(0, taken);
    ASSERT_TRUE(world.Until([&] { return world.Logged(1, "\"Templates/Bomb\", which is not a networked template"); }));
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [] {
            const auto* level = Core().SceneRecordsOfSession().Scene("Level");
            return level != nullptr && level->size() == 1;
        });
    }));

    world.On(0, [] { Core().LeaveRoom(); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Core().IsInRoom(); }); }));
    world.On(1, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door1", false);
    });
    ASSERT_TRUE(world.Until([&] { return inRoom(1, "trek_Level") && world.ActiveScene(1) == "Level"; }));
    world.Step(4);
    world.On(1, [] {
        EXPECT_TRUE(RoomWorld::Room().IsMasterClient());
        EXPECT_EQ(Core().GetYourPlayer()->GetTransform().Position(), glm::vec3(5, 0, 5));
        EXPECT_EQ(engine::FindObject("Crate")->Get<CrateProbe>()->breaks, 1);
        for (const auto& view : netplay::Network::Views()) {
            EXPECT_NE(view->TemplatePath(), "Templates/Pickup") << "the taken pick-up stays taken";
            EXPECT_NE(view->TemplatePath(), "Templates/Bomb") << "a forged create makes nothing";
        }
    });
}

}  // namespace
