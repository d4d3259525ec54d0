// The story enemy played over the loopback relay: its AI on the master, its copies replaying the
// owner's stream and calls, hits on any copy reaching the owner; the team rule of its target search.
#include "StoryRoom.h"
#include "../../tests/TestClient.h"

#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>
#include <game/match/GameScene/AI/MP_vAIHeadTrack.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/match/GameScene/AI/MP_vControlAIShooter.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <engine/content/Builtin.h>
#include <engine/physics/Collider.h>

#include <gtest/gtest.h>

#include <array>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kShooter = "Test/Shooter";

/// Every client's players are plain networked kit characters; the rest comes from content.
void UseShooterPool(RoomWorld& world) {
    UseTemplatePool(world, [] {
        return std::make_shared<KitCharacterPool>(kShooter, [](const Ref<SceneObject>& o) { (void)o->AddComponent<netplay::NetView>(); });
    });
}

/// Each of the two clients spawns its shooter; both see both.
std::array<netplay::ViewId, 2> SpawnShooters(RoomWorld& world) {
    UseShooterPool(world);
    std::array<netplay::ViewId, 2> shooters{};
    SpawnPlayers(world, 2, kShooter, [](std::size_t i) { return glm::vec3(-3.0f + 6.0f * static_cast<float>(i), 0.0f, -8.0f); }, shooters);
    EXPECT_TRUE(UntilEveryoneSeesEveryone(world, 2, [&](std::size_t p) { return static_cast<bool>(netplay::Network::Find(shooters[p])); }));
    return shooters;
}

Ref<SceneObject> FirstEnemy() {
    const auto all = engine::FindObjectsOfType<EnemyPlayer>();
    return all.empty() ? Ref<SceneObject>() : all.front()->Owner();
}

Ref<MP_vControlAIShooter> Ai(const Ref<SceneObject>& enemy) { return enemy ? enemy->Get<MP_vControlAIShooter>() : nullptr; }

/// The master makes one enemy as a room object (its brain left as the template has it); each
/// client waits for its copy to have started.
void SpawnEnemy(RoomWorld& world, std::size_t clients, glm::vec3 at) {
    world.On(0, [&] {
        EXPECT_TRUE(MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab("Enemies/Enemy_0", at, glm::quat(1, 0, 0, 0), 0, {}));
    });
    for (std::size_t c = 0; c < clients; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return FirstEnemy() && FirstEnemy()->Get<EnemyPlayer>()->HasStarted(); }); }))
            << "client " << c;
    }
}

// The non-master's shot kills its copy of the master's enemy: the hit reaches the master, whose
// enemy dies too; the kill counts once on each client and the master removes the enemy everywhere.
TEST(NetworkedAIShooter, AnEnemyKilledOnTheOtherClientDiesAndCountsOnBoth) {
    StoryRoom room(2);
    RoomWorld& world = room.world;
    const std::array<netplay::ViewId, 2> shooters = SpawnShooters(world);

    engine::Ref<MissionKillEnemy> mission(new MissionKillEnemy());
    for (std::size_t c = 0; c < 2; ++c) {
        world.On(c, [] {
            const Ref<EnemyManager> manager = SceneObject::Create("Enemies")->AddComponent<EnemyManager>();
            GeneratorPoint point;
            point.id = "EnemyGenerator_0";
            const Ref<SceneObject> area = SceneObject::Create("Spawn_0");
            area->GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, 6.0f));
            const Ref<engine::BoxCollider> box = area->AddComponent<engine::BoxCollider>();
            box->SetSize(glm::vec3(2.0f, 1.0f, 2.0f));
            box->SetTrigger(true);
            point.spawnPointList = {area};
            manager->generatorPoints.push_back(std::move(point));
        });
    }
    world.On(0, [&] {
        MissionKillEnemyLevel entry;
        entry.targetKill = 1;
        EnemyGeneratorInfo g;
        g.id = "EnemyGenerator_0";
        g.fsmBehaviourPath = "Behaviours/EnemySoldier";
        g.maxAlive = 1;
        g.maxGenerate = 1;
        g.preStartGenerator = true;
        g.useRandomEnemy = false;
        g.enemyIds = {EnemyGeneratorId{"Enemy_0"}};
        entry.GeneratorList = {g};
        mission->missionKillEnemyLevelList = {entry};
        mission->isMissionCallbackCalled = false;
        EnemyManager::intance->Setup(*mission);
    });
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return FirstEnemy() && FirstEnemy()->Get<EnemyPlayer>()->HasStarted(); }); }))
            << "client " << c;
    }
    world.Step(10);
    EXPECT_FALSE(world.On(1, [] { return netplay::Network::ViewOf(FirstEnemy())->OwnedHere(); })) << "the master's enemy";

    world.On(1, [&] {
        kit::Damage shot(150);
        shot.damageType = "projectile";
        shot.sender = netplay::Network::Find(shooters[1])->Owner();
        const Ref<kit::HealthController> health = FirstEnemy()->Get<kit::HealthController>();
        health->TakeDamage(shot);
        EXPECT_TRUE(health->IsDead());
    });
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return EnemyManager::intance->enemyKilled == 1; }); })) << "client " << c;
        EXPECT_TRUE(world.On(c, [] { return !FirstEnemy() || FirstEnemy()->Get<kit::HealthController>()->IsDead(); })) << "client " << c;
    }
    EXPECT_EQ(world.On(0, [&] { return mission->GetMissionStatus(); }), MissionStatus::Completed);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return !FirstEnemy(); }); })) << "removed on client " << c;
        EXPECT_EQ(world.On(c, [] { return EnemyManager::intance->enemyKilled; }), 1) << "counted once on client " << c;
    }
}

// The owner's state reaches the copy value by value; a dead copy stays dead, a state the graph
// lacks leaves it where it is, and a value of the wrong type ends the read with what came before.
TEST(NetworkedAIShooter, TheCopyTakesTheOwnersStream) {
    StoryRoom room(2);
    RoomWorld& world = room.world;
    SpawnEnemy(world, 2, glm::vec3(0.0f, 0.0f, 6.0f));
    world.On(0, [] {
        const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
        ai->SetEnabled(false);  // its own decisions would overwrite what the test sets
        ai->isBlocking = true;
        ai->isAiming = true;
        ai->isInCombat = true;
        ai->aimPosition = glm::vec3(1.0f, 2.0f, 3.0f);
        ai->SetLastTargetPosition(glm::vec3(4.0f, 5.0f, 6.0f));
        ai->aimPose.armAlignmentWeight = 0.75f;
        ai->aimPose.upperArmRotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0));
        ai->aimPose.onlyArmsLayerWeight = 0.5f;
        ai->controller->crouching = true;
        ai->controller->ChangeHealth(61);
        ASSERT_TRUE(ai->Get<kit::BehaviourGraphController>()->ChangeState("Attack"));
        // A look target without a view: only the streamed weights can turn the copy's head.
        FirstEnemy()->Get<MP_vAIHeadTrack>()->SetMainLookTarget(SceneObject::Create("LookHere"));
    });
    const auto copyMatches = [&] {
        return world.On(1, [] {
            const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
            return ai->isBlocking && ai->isAiming && ai->isInCombat && ai->aimPosition == glm::vec3(1.0f, 2.0f, 3.0f) &&
                   ai->LastTargetPosition() == glm::vec3(4.0f, 5.0f, 6.0f) && ai->aimPose.armAlignmentWeight == 0.75f &&
                   ai->aimPose.onlyArmsLayerWeight == 0.5f && ai->controller->crouching && ai->controller->currentHealth == 61.0f &&
                   ai->Get<kit::BehaviourGraphController>()->CurrentStateName() == "Attack" &&
                   FirstEnemy()->Get<MP_vAIHeadTrack>()->currentHeadWeight > 0.5f &&
                   !FirstEnemy()->Get<MP_vAIHeadTrack>()->MainLookTarget();
        });
    };
    ASSERT_TRUE(world.Until(copyMatches)) << world.On(1, [] {
        const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
        return std::to_string(ai->isBlocking) + std::to_string(ai->isAiming) + std::to_string(ai->isInCombat) + " aim " +
               std::to_string(ai->aimPosition.x) + " last " + std::to_string(ai->LastTargetPosition().x) + " w " +
               std::to_string(ai->aimPose.armAlignmentWeight) + " arms " + std::to_string(ai->aimPose.onlyArmsLayerWeight) +
               " crouch " + std::to_string(ai->controller->crouching) + " health " + std::to_string(ai->controller->currentHealth) +
               " state " + ai->Get<kit::BehaviourGraphController>()->CurrentStateName() + " head " +
               std::to_string(FirstEnemy()->Get<MP_vAIHeadTrack>()->currentHeadWeight);
    });
    EXPECT_TRUE(world.On(1, [] {
        const glm::quat q = Ai(FirstEnemy())->aimPose.upperArmRotation;
        return std::abs(glm::dot(q, glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 1, 0)))) > 0.9999f;
    }));

    // The owner's message as it is written now, for the hand-made ones below.
    const net::room::ObjectArray written = world.On(0, [] {
        netplay::Stream out;
        Ai(FirstEnemy())->OnSerializeView(out, true);
        return out.TakeValues();
    });
    ASSERT_EQ(written.size(), 23u);
    world.On(1, [&] {
        const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
        // A state the graph does not have.
        net::room::ObjectArray unknown = written;
        unknown[22] = net::room::Value(std::string("NoSuchState"));
        netplay::Stream a(unknown, netplay::ActorNumber{1}, 0);
        ai->OnSerializeView(a, false);
        EXPECT_FALSE(a.Failed());
        EXPECT_EQ(ai->Get<kit::BehaviourGraphController>()->CurrentStateName(), "Attack");
        // A float where the crouching flag belongs: the aim pose before it is taken, nothing after.
        net::room::ObjectArray mismatched = written;
        mismatched[2] = net::room::Value(0.25f);
        mismatched[9] = net::room::Value(1.0f);
        mismatched[12] = net::room::Value(false);
        netplay::Stream b(mismatched, netplay::ActorNumber{1}, 0);
        ai->OnSerializeView(b, false);
        EXPECT_TRUE(b.Failed());
        EXPECT_EQ(ai->aimPose.armAlignmentWeight, 0.25f);
        EXPECT_TRUE(ai->isAiming) << "read after the failure: not applied";
        // Killed here (no hit: nothing is sent), the copy stays dead whatever the owner streams.
        ai->controller->ChangeHealth(0);
        EXPECT_TRUE(ai->controller->IsDead());
    });
    world.Step(20);
    EXPECT_TRUE(world.On(1, [] { return Ai(FirstEnemy())->controller->IsDead() && Ai(FirstEnemy())->controller->currentHealth == 0.0f; }));
    EXPECT_EQ(world.On(0, [] { return Ai(FirstEnemy())->controller->currentHealth; }), 61.0f);
}

// The owner's calls make the copy act; a call from a client that does not control the enemy is
// refused; the owner's gun and target choices reach the copy by child path and view id.
TEST(NetworkedAIShooter, TheCopyReplaysTheOwnersCallsOnly) {
    StoryRoom room(2);
    RoomWorld& world = room.world;
    const std::array<netplay::ViewId, 2> shooters = SpawnShooters(world);
    SpawnEnemy(world, 2, glm::vec3(0.0f, 0.0f, 6.0f));

    // The copy's own (non-owner) decisions change nothing and send nothing.
    world.On(1, [&] {
        const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
        ai->Attack(true, 3, true);
        EXPECT_FALSE(ai->IsAttacking());
        const Ref<netplay::NetView> view = netplay::Network::ViewOf(FirstEnemy());
        // A client that does not control the enemy cannot make the others' copies act.
        EXPECT_TRUE(view->Rpc("vControlAIShooter_SetCurrentTarget", net::room::Target::Others, net::room::Number(shooters[1]), true));
    });
    world.Step(20);
    EXPECT_FALSE(world.On(0, [] { return static_cast<bool>(Ai(FirstEnemy())->CurrentTarget()); })) << "refused on the master";

    world.On(0, [&] {
        const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
        ai->SetEnabled(false);
        ai->SetCurrentTarget(netplay::Network::Find(shooters[1])->Owner(), true);
        ai->Attack(true, 3, false);
        const Ref<MP_vAIShooterManager> guns = FirstEnemy()->Get<MP_vAIShooterManager>();
        guns->LoadIKAdjust("Rifle");
        FirstEnemy()->Get<MP_vAIHeadTrack>()->SetMainLookTarget(netplay::Network::Find(shooters[0])->Owner());
    });
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [&] {
            const Ref<MP_vControlAIShooter> ai = Ai(FirstEnemy());
            const Ref<SceneObject> target = netplay::Network::Find(shooters[1])->Owner();
            return ai->CurrentTarget() == target && ai->IsAttacking() &&
                   FirstEnemy()->Get<MP_vAIShooterManager>()->IKAdjustCategory() == "Rifle" &&
                   FirstEnemy()->Get<MP_vAIHeadTrack>()->MainLookTarget() == netplay::Network::Find(shooters[0])->Owner();
        });
    }));
    world.On(0, [] { FirstEnemy()->Get<MP_vAIHeadTrack>()->RemoveMainLookTarget(); });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return !FirstEnemy()->Get<MP_vAIHeadTrack>()->MainLookTarget(); }); }));
}

// The team rule of the target search: with the filter on, only a player of another team is
// chosen, even when one of its own team or a character without a player object is nearer; with
// it off, any character carrying a detect tag is.
TEST(NetworkedAIShooter, TheTeamFilterChoosesOnlyPlayersOfAnotherTeam) {
    RunGameClient([](engine::Client& client) {
        kit::RegisterCharacterTypes();
        (void)AddLevelFloor();
        const auto character = [](const char* name, glm::vec3 at, std::optional<std::int64_t> team) {
            const Ref<SceneObject> o = engine::Clone(engine::Builtin::Load<SceneObject>(kKitCharacter), at, glm::quat(1, 0, 0, 0));
            o->SetName(name);
            o->SetTagRecursively("Player");
            if (team) o->AddComponent<PlayerControllerParent>()->playerTeamId = *team;
            return o;
        };
        const Ref<SceneObject> soldier = engine::Clone(engine::Builtin::Load<SceneObject>("Templates/Character/NetworkedSoldier"),
                                                       glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
        soldier->Get<kit::BehaviourGraphController>()->startOnStart = false;
        const Ref<SceneObject> plain = character("Plain", glm::vec3(0.0f, 0.0f, 3.0f), std::nullopt);
        const Ref<SceneObject> mate = character("Mate", glm::vec3(0.0f, 0.0f, 5.0f), 2);
        const Ref<SceneObject> foe = character("Foe", glm::vec3(0.0f, 0.0f, 9.0f), 1);
        Play(client, 0.1);
        const Ref<MP_vControlAIShooter> ai = soldier->Get<MP_vControlAIShooter>();
        ASSERT_TRUE(ai);
        EXPECT_TRUE(ai->isValidTeamPlayerTarget(plain)) << "off at creation";

        ai->SetTeamFilterInFindTarget(true, 2);
        EXPECT_FALSE(ai->isValidTeamPlayerTarget(plain));
        EXPECT_FALSE(ai->isValidTeamPlayerTarget(mate));
        EXPECT_TRUE(ai->isValidTeamPlayerTarget(foe));
        ai->FindTarget(false);
        EXPECT_EQ(ai->CurrentTarget(), foe);

        ai->RemoveCurrentTarget();
        ai->SetTeamFilterInFindTarget(false, 2);
        Play(client, 0.5);  // past the search interval
        ai->FindTarget(false);
        EXPECT_EQ(ai->CurrentTarget(), plain) << "the nearest with a detect tag";
    });
}

}  // namespace
}  // namespace game::test
