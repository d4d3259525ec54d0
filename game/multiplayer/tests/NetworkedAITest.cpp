#include "RoomWorld.h"

#include <game/GameTypes.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/multiplayer/AI/MP_AI.h>

#include <character/AIShooterController.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ShooterWeapon.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>
#include <engine/physics/Collider.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <map>
#include <optional>
#include <set>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr const char* kAIPath = "Templates/NetAISoldier";

/// The networked AI soldier as the level's spawners make it: the kit's AI soldier with a view,
/// the networked shooter manager in place of the kit's, and `MP_AI` listing its brain (the
/// shooter AI and its behaviour graph) as the parts that run only where the view is controlled.
class NetAIPool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        if (path != kAIPath) return inner_.Instantiate(path, position, rotation);
        Ref<SceneObject> o = inner_.Instantiate("Templates/Character/AISoldier", position, rotation);
        if (!o) return o;
        const Ref<kit::AIShooterController> ai = o->Get<kit::AIShooterController>();
        const Ref<kit::AIShooterManager> kitGuns = o->Get<kit::AIShooterManager>();
        const Ref<MP_vAIShooterManager> guns = o->AddComponent<MP_vAIShooterManager>();
        guns->AimAccuracyRadius = kitGuns->AimAccuracyRadius;
        guns->reloadId = kitGuns->reloadId;
        guns->rightWeapon = kitGuns->rightWeapon;
        o->RemoveComponentNow(kitGuns);
        ai->shooterManager = guns;
        ai->SetTeamFilterInFindTarget(true, 0);
        (void)o->AddComponent<netplay::NetView>();
        const Ref<MP_AI> mp = o->AddComponent<MP_AI>();
        mp->components = {ai, o->Get<kit::BehaviourGraphController>()};
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { inner_.Destroy(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

/// Clients in one room on the level floor (its navigation mesh loaded), each with the same
/// local enemy standing still in the west lane, and AI soldiers the master creates as room
/// objects.
class AIRoom {
public:
    static constexpr glm::vec3 kEnemyAt{-15.0f, 0.0f, 6.0f};

    explicit AIRoom(std::size_t clients) : world(clients, {}, AddCharacterContent), count(clients) {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(std::make_shared<NetAIPool>());
            engine::Random::Shared().Seed(20);
        });
        world.SettleRegionSearch();
        EXPECT_TRUE(world.EnterOneGameRoom(clients, "ai-room"));
        std::optional<engine::NavMeshData> nav;
        for (std::size_t i = 0; i < clients; ++i) {
            world.On(i, [&] {
                const Ref<SceneObject> level = SceneObject::Create("Level");
                level->AddComponent<engine::MeshCollider>()->SetMesh(
                    engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
                if (!nav) {
                    std::string error;
                    nav = engine::NavMeshData::Bake(
                        engine::CollectNavGeometry(engine::Scenes::Active(), engine::NavSceneBakeSettings{}),
                        engine::NavBakeSettings{}, error);
                    EXPECT_TRUE(nav) << error;
                }
                if (nav) {
                    EXPECT_TRUE(engine::NavMesh::Load(*nav));
                }
                // A target that only stands there: its own brain never starts.
                const Ref<SceneObject> enemy = engine::Clone(
                    engine::Builtin::Load<SceneObject>("Templates/Character/AISoldier"), kEnemyAt,
                    glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
                enemy->SetName("Enemy");
                enemy->Get<kit::AIShooterController>()->SetTeamFilterInFindTarget(true, 1);
                enemy->Get<kit::BehaviourGraphController>()->startOnStart = false;
            });
        }
    }

    /// The master creates an AI soldier as a room object; every client waits for its copy to
    /// have started and passed the room check.
    std::int32_t SpawnAI(glm::vec3 at) {
        const std::int32_t id = world.On(0, [&] {
            const Ref<SceneObject> o = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
                kAIPath, at, glm::quat(1, 0, 0, 0), 0, {});
            EXPECT_TRUE(o);
            return o ? o->Get<netplay::NetView>()->ViewId() : 0;
        });
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < count; ++c) {
                if (!world.On(c, [&] { return Mp(id) && Mp(id)->HasStarted() && Mp(id)->RoomChecked(); })) return false;
            }
            return true;
        }));
        return id;
    }

    [[nodiscard]] static Ref<MP_AI> Mp(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MP_AI>() : nullptr;
    }
    [[nodiscard]] static Ref<kit::AIShooterController> Brain(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<kit::AIShooterController>() : nullptr;
    }
    [[nodiscard]] static Ref<MP_vAIShooterManager> Guns(std::int32_t view) {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<MP_vAIShooterManager>() : nullptr;
    }
    /// Whether AI `view`'s listed behaviours run on client `c`.
    bool Thinking(std::size_t c, std::int32_t view) {
        return world.On(c, [&] {
            const Ref<netplay::NetView> v = netplay::Network::Find(view);
            return v && v->Get<kit::AIShooterController>()->IsEnabled() &&
                   v->Get<kit::BehaviourGraphController>()->IsEnabled();
        });
    }
    bool Stopped(std::size_t c, std::int32_t view) {
        return world.On(c, [&] {
            const Ref<netplay::NetView> v = netplay::Network::Find(view);
            return v && !v->Get<kit::AIShooterController>()->IsEnabled() &&
                   !v->Get<kit::BehaviourGraphController>()->IsEnabled();
        });
    }
    std::int32_t ActorOf(std::size_t c) {
        return world.On(c, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    }
    /// The calling client's enemy.
    [[nodiscard]] static Ref<kit::CharacterController> Enemy() {
        const Ref<SceneObject> enemy = engine::FindObject("Enemy");
        return enemy ? enemy->Get<kit::CharacterController>() : nullptr;
    }

    RoomWorld world;
    std::size_t count;
};

TEST(NetworkedAI, OnlyTheControllerThinksAndTheThinkingMovesWithControlOfTheView) {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
    AIRoom room(3);
    RoomWorld& world = room.world;
    const std::int32_t first = room.SpawnAI({-15.0f, 0.1f, -10.0f});
    const std::int32_t second = room.SpawnAI({-17.0f, 0.1f, -10.0f});
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);

    // Who thinks: for each AI, the clients whose listed behaviours run.
    const auto thinkers = [&](std::int32_t view) {
        std::set<std::size_t> on;
        for (std::size_t c = 0; c < room.count; ++c) {
            if (room.Thinking(c, view)) {
                on.insert(c);
            } else {
                EXPECT_TRUE(room.Stopped(c, view)) << "both listed behaviours follow control, client " << c;
            }
        }
        return on;
    };
    EXPECT_EQ(thinkers(first), (std::set<std::size_t>{0}));
    EXPECT_EQ(thinkers(second), (std::set<std::size_t>{0}));

    // The master's AI finds the enemy and fires at it; the copies decide nothing.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [&] { return AIRoom::Enemy()->currentHealth < static_cast<float>(AIRoom::Enemy()->maxHealth); });
    }, 600)) << "the master's AI never hit the enemy";
    EXPECT_TRUE(world.On(0, [&] { return AIRoom::Brain(first)->HasTarget(); }));
    for (std::size_t c : {1u, 2u}) {
        world.On(c, [&] {
            for (const std::int32_t view : {first, second}) {
                EXPECT_FALSE(AIRoom::Brain(view)->HasTarget()) << c;
                EXPECT_FALSE(AIRoom::Guns(view)->IsReloading()) << c;
                EXPECT_EQ(AIRoom::Brain(view)->Get<kit::BehaviourGraphController>()->CurrentStateName(), "FindTarget") << c;
            }
        });
    }

    // An explicit transfer of the first AI to client 2: it thinks there only; the second stays.
    const std::int32_t actor2 = room.ActorOf(2);
    world.On(0, [&] { EXPECT_TRUE(netplay::Network::Find(first)->TransferOwnership(actor2)); });
    ASSERT_TRUE(world.Until([&] { return room.Thinking(2, first) && room.Stopped(0, first); }));
    EXPECT_EQ(thinkers(first), (std::set<std::size_t>{2}));
    EXPECT_EQ(thinkers(second), (std::set<std::size_t>{0}));
    EXPECT_TRUE(world.Until([&] { return world.On(2, [&] { return AIRoom::Brain(first)->HasTarget(); }); }, 200))
        << "the new owner's AI decides at once";

    // The master leaves: the room's AI follows the new master (client 1) and thinks there; the
    // first AI, owned by client 2's player, stays where it was.
    world.On(0, [] { EXPECT_TRUE(RoomWorld::Room().LeaveRoom()); });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return RoomWorld::Room().IsMasterClient(); }); }));
    ASSERT_TRUE(world.Until([&] { return room.Thinking(1, second); }));
    for (std::size_t c : {1u, 2u}) {
        EXPECT_EQ(room.Thinking(c, first), c == 2) << c;
        EXPECT_EQ(room.Thinking(c, second), c == 1) << c;
    }
}

}  // namespace
}  // namespace game::test
