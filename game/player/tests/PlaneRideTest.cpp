// The survival plane from the player's side, with the shipped player characters over the
// lockstep relay: every copy rides hidden in the plane's container, the window's end drops the
// players that stayed aboard under an open parachute on owner and copies alike, they land, and a
// client that joins afterwards replays the buffered openings and exits to the same end.
#include "../../multiplayer/tests/RoomWorld.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/AssetItemInfo.h>
#include <game/match/GameScene/SurvivalPlaneController.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/PlayerShaderEffect.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <character/CharacterTypes.h>
#include <engine/platform/InputSystem.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Runs one survival flight across several clients and compares what each of them sees. SetUp
// prepares three clients, puts two of them in a room and lets each create its own player, whose
// copy then appears on the other; the third is held back to join after the landing. The test
// starts the plane and waits for each stage with world.Until, because state needs steps to travel
// between clients. Scene objects and game state belong to one client, so they are read inside
// world.On. The stages build on each other and cannot be reordered.
constexpr std::size_t kClients = 3;
constexpr const char* kPlayer = "Players/Male_0";

/// The shipped resources and a flat arena with a low, fast plane over one line.
void WritePlaneArena(const std::filesystem::path& root) {
    const std::filesystem::path source = std::filesystem::path(SF_SOURCE_DIR) / "content";
    // The recursive option brings in the subfolders, and overwriting keeps the copy from throwing
    // where the root already holds a file of that name.
    const auto copy = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy(source / "Resources", root / "Resources", copy);
    std::filesystem::copy(source / "tags-and-layers.json", root / "tags-and-layers.json", copy);
    std::filesystem::copy(source / "placeholder-types.json", root / "placeholder-types.json", copy);
    // The scenes folder must already exist, since ofstream creates no folders and fails silently.
    // Fields starting with # point at objects by their id in this same text, so renaming an id
    // means changing its references too. The flight line runs 40 units along x, from -20 to 20,
    // with the plane at a height of 9.
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "level", "name": "Level", "components": [{"type": "MeshCollider", "fields": {"mesh": "res:Meshes/Levels/DM_Warehouse"}}]},
        {"id": "line", "name": "PlaneLine", "components": [{"type": "SurvivalPlanePath", "fields": {
            "startPoint": "#lineStart", "endPoint": "#lineEnd", "jumpRange": [0.1, 0.9]}}],
         "children": [{"id": "lineStart", "name": "StartPoint", "position": [-20, 0, 0]},
                      {"id": "lineEnd", "name": "EndPoint", "position": [20, 0, 0]}]},
        {"id": "plane", "name": "SurvivalPlane", "components": [{"type": "SurvivalPlaneController", "fields": {
            "pathList": ["#line/SurvivalPlanePath"], "playerContainer": "#seats", "planeCamera": "#planeCamera/Camera",
            "planeY": 9, "planeSpeed": 20}}],
         "children": [{"id": "seats", "name": "PlayerContainer"},
                      {"id": "planeCamera", "name": "PlaneCamera", "components": [{"type": "Camera"}]}]}]})";
}

// The result does not say which player belongs to whom, so code that needs a certain one compares
// userId instead of relying on the position.
std::vector<Ref<MyPlayerController>> Players() { return engine::FindObjectsOfType<MyPlayerController>(true); }

// Null when the player has no parachute component, which SeeEachOther takes as not ready yet.
Ref<MP_vParachuteController> ChuteOf(const Ref<MyPlayerController>& p) {
    return p->Owner()->FindInChildren<MP_vParachuteController>(true);
}

class PlaneRide : public ::testing::Test {
protected:
    void SetUp() override {
        // Types, user, mode, map and session are set on all three clients before one enters a
        // room, since entering loads the arena and the players read this state.
        world.clients.RunOnEach([](engine::Client&, std::size_t i) {
            kit::RegisterCharacterTypes();
            RegisterGameTypes();
            // The same "user" plus index string appears in the party records and in the data each
            // player is created with; the three must agree for a player to be matched to its
            // record.
            GameManager::UserId("user" + std::to_string(i));
            GameManager::currentGameMode(GameMode::SurvivalMode);
            DeathMatchMap map;
            map.mapScene = "Arena";
            GameData::intance().survivalModeMaps = {map};
            GameManager::MyTeamId = static_cast<std::int64_t>(i);
            const Ref<SceneObject> session = SceneObject::Create("Session");
            // Entering the room changes the scene, and the party records on this object have to
            // survive that.
            engine::KeepAcrossScenes(session);
            base::Json records = base::Json::array();
            // Each client gets the records of all three users, including the one who joins late.
            // Every user has a team of his own, so nobody is a teammate.
            for (std::size_t r = 0; r < kClients; ++r) {
                records.push_back({{"UserId", "user" + std::to_string(r)}, {"IsBot", false}, {"Name", "P" + std::to_string(r)},
                                   {"TeamId", static_cast<std::int64_t>(r)}, {"PlayerIndex", 0},
                                   {"PlayerData", {{"currentPlayerId", "agent"}}}});
            }
            session->AddComponent<PartyManager>()->currentPlayerData = records;
        });
        world.SettleRegionSearch();
        // Only two clients enter. A failure here ends SetUp, as nothing below works without the
        // room.
        ASSERT_TRUE(world.EnterOneGameRoom(2, "plane-room"));
        for (std::size_t c = 0; c < 2; ++c) {
            world.On(c, [c] {
                net::room::ObjectArray data{net::room::Value("user" + std::to_string(c))};
                // Each client creates only its own player, at x = -6 for client 0 and -6 + 12 = 6
                // for client 1. The other client's copy arrives through the relay.
                EXPECT_TRUE(netplay::Network::Instantiate(kPlayer, glm::vec3(-6.0f + 12.0f * c, 0.0f, 0.0f), glm::quat(1, 0, 0, 0), 0,
                                                          netplay::Value(std::move(data))));
            });
        }
        // Waits until both clients hold both players with their parachutes, because the tests
        // index the two without checking again.
        ASSERT_TRUE(SeeEachOther(2));
    }

    // Steps the world until each of the first clients has exactly two players with a parachute
    // component; false if that does not happen within the default limit.
    bool SeeEachOther(std::size_t clients) {
        return world.Until([&] {
            for (std::size_t c = 0; c < clients; ++c) {
                if (!world.On(c, [] { return Players().size() == 2 && ChuteOf(Players()[0]) && ChuteOf(Players()[1]); })) return false;
            }
            return true;
        });
    }
    /// Whether `check` holds for both players on each of the first `clients` clients.
    bool Everywhere(std::size_t clients, const std::function<bool(const Ref<MyPlayerController>&)>& check) {
        for (std::size_t c = 0; c < clients; ++c) {
            const bool ok = world.On(c, [&] {
                const auto players = Players();
                // The size is tested first, so a client with a player missing gives false instead
                // of an access past the end. The two counts players, whatever the number of
                // clients asked.
                return players.size() == 2 && check(players[0]) && check(players[1]);
            });
            if (!ok) return false;
        }
        return true;
    }

    // Built with the fixture, before SetUp runs; WritePlaneArena is passed in to fill the content
    // folder the clients load from.
    RoomWorld world{kClients, {}, WritePlaneArena};
};

TEST_F(PlaneRide, PlayersRideHiddenAreDroppedAtTheWindowsEndAndLandOnEveryClient) {
    world.Step(30);  // the plane has taken its line
    for (std::size_t c = 0; c < 2; ++c) {
        // The plane is started on each client separately. A failed ASSERT inside the lambda only
        // leaves the lambda, so the wait below is what stops the test if a plane did not start.
        world.On(c, [] {
            ASSERT_TRUE(SurvivalPlaneController::intance);
            SurvivalPlaneController::intance->StartPlane();
        });
    }
    ASSERT_TRUE(world.Until([&] { return Everywhere(2, [](const auto& p) { return p->isTravelInPlane; }); }, 100));
    EXPECT_TRUE(Everywhere(2, [](const Ref<MyPlayerController>& p) {
        const Ref<PlayerShaderEffect> look = p->Get<PlayerShaderEffect>();
        // A character without the shader effect passes; where there is one, it must be dissolved.
        return p->Owner()->GetTransform().Parent() == SurvivalPlaneController::intance->playerContainer &&
               p->healthController->capsule.isTrigger && p->healthController->rigidbody.isKinematic && (!look || look->isDissolve);
    })) << "aboard: in the container, hidden, out of every contact";
    // The jump is offered to the owner only while the window is open.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Players()[0]->canParachuteJump || Players()[1]->canParachuteJump; }); }, 200));

    // Nobody jumps: the window's end opens every parachute, on the owner and on the copies.
    ASSERT_TRUE(world.Until([&] { return Everywhere(2, [](const auto& p) { return !p->isTravelInPlane && ChuteOf(p)->usingParachute; }); }, 200));
    EXPECT_TRUE(Everywhere(2, [](const Ref<MyPlayerController>& p) {
        const Ref<PlayerShaderEffect> look = p->Get<PlayerShaderEffect>();
        // The reverse of the boarding check: no jump on offer, another parent and no dissolve.
        return !p->canParachuteJump && p->Owner()->GetTransform().Parent() != SurvivalPlaneController::intance->playerContainer &&
               (!look || !look->isDissolve);
    })) << "visible and out of the plane the moment the parachute opens";

    // Under the canopy each copy follows its owner down.
    world.Step(10);
    for (std::size_t owner = 0; owner < 2; ++owner) {
        const std::string user = "user" + std::to_string(owner);
        // Finds the player by user id as client c sees it. If it is missing, a point far away is
        // returned, so an absent copy fails the distance check instead of passing by accident.
        const auto at = [&](std::size_t c) {
            return world.On(c, [&] {
                for (const auto& p : Players()) {
                    if (p->userId == user) return p->Owner()->GetTransform().Position();
                }
                return glm::vec3(1e6f);
            });
        };
        const glm::vec3 own = at(owner);
        // With two clients, 1 - owner is the other one: 0 gives 1 and 1 gives 0.
        const glm::vec3 copy = at(1 - owner);
        // Makes sure the comparison happens during the descent; two bodies already on the ground
        // could be close without the copy having followed.
        EXPECT_TRUE(world.On(owner, [&] {
            for (const auto& p : Players()) {
                if (p->userId == user) return ChuteOf(p)->usingParachute;
            }
            return false;
        })) << user << " is still under its canopy";
        // The copy gets its position over the relay and may trail its owner, so a gap of up to 1.5
        // units is accepted.
        EXPECT_LT(glm::distance(own, copy), 1.5f) << user << "'s copy follows it down: owner at " << own.x << ", " << own.y
                                                  << ", " << own.z << ", copy at " << copy.x << ", " << copy.y << ", " << copy.z;
    }

    // Each owner lands and tells the others; the copies close their parachutes on its word.
    ASSERT_TRUE(world.Until([&] { return Everywhere(2, [](const auto& p) { return !ChuteOf(p)->usingParachute; }); }, 400));
    EXPECT_TRUE(Everywhere(2, [](const auto& p) { return !ChuteOf(p)->CanUseParachute(); })) << "a landed player cannot open it again";

    // On the ground the owner's body is a walking body again, not the one frozen in the plane.
    const auto mine = [] {
        // Picks the player of whichever client is current, so it has to be called inside world.On.
        for (const auto& p : Players()) {
            if (p->userId == GameManager::UserId()) return p;
        }
        return Ref<MyPlayerController>();
    };
    const glm::vec3 landed = world.On(0, [&] {
        const auto body = mine()->healthController;
        // Boarding made the body kinematic and its capsule a trigger. Both must be undone, with
        // gravity on and the locks released, or the player could not walk or collide.
        EXPECT_FALSE(body->rigidbody.isKinematic);
        EXPECT_TRUE(body->useGravity);
        EXPECT_FALSE(body->capsule.isTrigger);
        EXPECT_FALSE(body->speedLocked || body->movementLocked || body->animationsOff || body->lockInput);
        return mine()->Owner()->GetTransform().Position();
    });
    // Holds the forward axis through 30 single steps, registering it before it is set. More than
    // one unit of movement proves that the body really walks, beyond its flags being right.
    for (int i = 0; i < 30; ++i) {
        world.On(0, [] {
            engine::Input::Current().RegisterVirtualAxis("Vertical");
            engine::Input::Current().SetVirtualAxis("Vertical", 1.0f);
        });
        world.Step(1);
    }
    // The axis keeps its value until changed, so it is released to stop the player walking on
    // while the third client joins.
    world.On(0, [] { engine::Input::Current().SetVirtualAxis("Vertical", 0.0f); });
    EXPECT_GT(glm::distance(world.On(0, [&] { return mine()->Owner()->GetTransform().Position(); }), landed), 1.0f)
        << "the landed player walks";

    // A client joining now replays the buffered openings and exits in order.
    world.On(2, [] {
        // JoinGameRoom takes no arguments, so the room and its password have to be stored first.
        // The name must equal the one used in SetUp.
        GameManager::RoomId("plane-room");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().JoinGameRoom();
    });
    // Being in the room comes before having its players, so the two are awaited in turn. The late
    // client creates no player of its own, which is why two is still the right count.
    ASSERT_TRUE(world.Until([&] { return world.On(2, [] { return RoomWorld::Room().InRoom(); }); }, 400));
    ASSERT_TRUE(world.Until([&] {
        return world.On(2, [] {
            const auto players = Players();
            return players.size() == 2 && ChuteOf(players[0]) && ChuteOf(players[1]);
        });
    }, 400));
    // The copies exist before their buffered calls have all taken effect. These steps let the
    // opening and the exit both play out, so the check sees the final state and not a parachute
    // that is open for a moment.
    world.Step(40);
    EXPECT_TRUE(world.On(2, [] {
        for (const auto& p : Players()) {
            // The closed parachute must also have given up its movement; a copy with canMove still
            // set would be left half in flight.
            if (ChuteOf(p)->usingParachute || ChuteOf(p)->canMove) return false;
        }
        return true;
    })) << "the late joiner's copies end with the parachute closed";
}

}  // namespace
}  // namespace game::test
