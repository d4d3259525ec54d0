// Level travel and the session's scene records of several game clients on the relay of the
// real server process.
#include "SignedInPlayers.h"

#include <game/multiplayer/tests/SceneSession.h>

#include <gtest/gtest.h>

namespace {

using game::ObjectAction;
using game::ObjectActionEnum;
using game::test::Box;
using game::test::Core;
using game::test::CrateProbe;
using game::test::RoomWorld;
using game::test::Session;

// Follows the records of a level's changes from the client that made them to one that arrives
// later. Client 0 breaks a crate and takes a pickup while client 2 publishes a create for a
// template that is not networked. Client 1 collects the records over the data channel, enters
// after client 0 has left and must rebuild the level from them alone.
TEST(SceneTravelProcess, ALateTravellerSeesTheBrokenCrateAndTheTakenPickupAndNoForgedCreate) {
    e2e::SignedInPlayers link;
    ASSERT_NO_FATAL_FAILURE(link.Start("e2e-travel-", {"Ana", "Ben", "Cid"}));
    const auto transports = link.Transports();
    RoomWorld world(3, transports, game::test::WriteLevel);
    link.SignIn(world);
    Session s(world, transports);

    // 0 plays the level, 1 travels in later, 2 is hostile; all share the session's room.
    ASSERT_NO_FATAL_FAILURE(s.Gather(3, "trek_1"));
    s.JoinDataChannels();

    world.On(0, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door2", false);
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0, "trek_Level") && world.ActiveScene(0) == "Level"; }));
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
    // A copy of the create with the action changed, so the delete names the same object, level and
    // place.
    ObjectAction taken = made;
    taken.action = ObjectActionEnum::Delete;
    s.Publish(0, taken);
    ASSERT_TRUE(world.Until([&] { return world.Logged(1, "\"Templates/Bomb\", which is not a networked template"); }));
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [] {
            // One record is left, the crate's update: the pickup's create was cancelled by its
            // delete and the bomb's was not kept.
            const auto* level = Core().SceneRecordsOfSession().Scene("Level");
            return level != nullptr && level->size() == 1;
        });
    }));

    // Client 0 has to be gone first. Client 1 then enters as master, with nobody in the room to
    // send it the level's state.
    ASSERT_NO_FATAL_FAILURE(s.Leave(0));
    world.On(1, [] {
        Core().playerPrefab = "Templates/Player";
        Core().NetworkLoadLevel("Level", "Door1", false);
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(1, "trek_Level") && world.ActiveScene(1) == "Level"; }));
    world.Step(4);
    world.On(1, [] {
        EXPECT_TRUE(RoomWorld::Room().IsMasterClient());
        // Door1 leads here; client 0 came in by Door2, so the door's name decides the place.
        EXPECT_EQ(Core().GetYourPlayer()->GetTransform().Position(), glm::vec3(5, 0, 5));
        EXPECT_EQ(engine::FindObject("Crate")->Get<CrateProbe>()->breaks, 1);
        for (const auto& view : netplay::Network::Views()) {
            EXPECT_NE(view->TemplatePath(), "Templates/Pickup") << "the taken pick-up stays taken";
            EXPECT_NE(view->TemplatePath(), "Templates/Bomb") << "a forged create makes nothing";
        }
    });
}

}  // namespace
