// Story opponents and objectives on real frames: generators, creatures and minerals over the
// loopback relay, hostages on a story level's baked navigation mesh.
#include "StoryRoom.h"
#include "../../tests/TestClient.h"

#include <game/GameTypes.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>
#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>
#include <game/match/GameScene/AI/Hostages/Hostage.h>
#include <game/match/GameScene/AI/Hostages/HostageManager.h>
#include <game/match/GameScene/AI/Hostages/Prison.h>
#include <game/match/GameScene/Mineral/MineralManager.h>
#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/match/LevelScript/MissionCreatureCapture.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/match/LevelScript/MissionMineral.h>
#include <game/match/LevelScript/MissonHostage.h>

#include <character/CharacterTypes.h>
#include <character/HealthController.h>
#include <engine/content/Scenes.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>
#include <engine/physics/Collider.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <optional>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

EnemyGeneratorInfo Generator(const std::string& id, int maxAlive, int maxGenerate, bool preStart, std::vector<std::string> chain) {
    EnemyGeneratorInfo g;
    g.id = id;
    g.fsmBehaviourPath = "Behaviours/EnemySoldier";
    g.maxAlive = maxAlive;
    g.maxGenerate = maxGenerate;
    g.preStartGenerator = preStart;
    g.startOnCompleteGenertorIds = std::move(chain);
    g.useRandomEnemy = false;
    g.enemyIds = {EnemyGeneratorId{"Enemy_0"}};
    return g;
}

void KillAll(const std::vector<Ref<SceneObject>> alive) {  // a copy: each death leaves the list
    for (const Ref<SceneObject>& enemy : alive) {
        const Ref<kit::HealthController> health = enemy ? enemy->Get<kit::HealthController>() : nullptr;
        if (!health || health->IsDead()) continue;
        kit::Damage kill(100000);
        kill.damageType = "projectile";
        health->TakeDamage(kill);
    }
}

struct GeneratorWatch {
    int started = 0;
    int completed = 0;
};

// Two chained generators: the first keeps two alive until five were made, refilling after each
// kill; its completion starts the second exactly once; the kills complete the kill mission.
TEST(StoryOpponents, ChainedGeneratorsRefillToTheirLimitsAndStartTheNextOnce) {
    StoryRoom room(1);
    RoomWorld& world = room.world;
    engine::Ref<MissionKillEnemy> mission(new MissionKillEnemy());
    auto watch = std::make_shared<std::array<GeneratorWatch, 2>>();
    world.On(0, [&] {
        const Ref<SceneObject> holder = SceneObject::Create("Enemies");
        const Ref<EnemyManager> manager = holder->AddComponent<EnemyManager>();
        ASSERT_EQ(EnemyManager::intance.Get(), manager.Get());
        for (int i = 0; i < 2; ++i) {
            GeneratorPoint point;
            point.id = "EnemyGenerator_" + std::to_string(i);
            point.MinbufferTime = 0.1f;
            point.MaxbufferTime = 0.3f;
            point.spawnPointList = {SpawnArea("Spawn_" + std::to_string(i), glm::vec3(-6.0f + 12.0f * i, 0.0f, 4.0f))};
            manager->generatorPoints.push_back(std::move(point));
            // Code listeners stay with the event they were added to: add them in the list.
            manager->generatorPoints.back().OnGeneratorStart.AddListener([watch, i] { ++(*watch)[i].started; });
            manager->generatorPoints.back().OnGeneratorCompleted.AddListener([watch, i] { ++(*watch)[i].completed; });
        }
        MissionKillEnemyLevel entry;
        entry.targetKill = 7;
        entry.GeneratorList = {Generator("EnemyGenerator_0", 2, 5, true, {"EnemyGenerator_1"}),
                               Generator("EnemyGenerator_1", 2, 2, false, {})};
        mission->missionKillEnemyLevelList = {entry};
        mission->isMissionCallbackCalled = false;
        manager->Setup(*mission);
    });
    const auto manager = [] { return EnemyManager::intance; };
    ASSERT_TRUE(world.On(0, [&] { return manager() && manager()->generatorPoints.size() == 2; }));
    const auto point = [&](int i) {
        return world.On(0, [&] {
            const Ref<EnemyManager> m = manager();
            return m ? m->generatorPoints[static_cast<std::size_t>(i)] : GeneratorPoint{};
        });
    };

    ASSERT_TRUE(world.Until([&] { return point(0).aliveCount == 2; }));
    world.Step(40);  // two seconds more: the limit holds
    EXPECT_EQ(point(0).generateCount, 2);
    EXPECT_EQ(point(1).generateCount, 0);
    EXPECT_EQ((*watch)[0].started, 1) << "started by the set-up";
    EXPECT_EQ((*watch)[1].started, 0) << "waits for the first";

    // One kill: refilled to two after the random wait.
    world.On(0, [&] { KillAll({manager()->AliveEnemyList.front()}); });
    ASSERT_TRUE(world.Until([&] { return point(0).generateCount == 3 && point(0).aliveCount == 2; }));
    EXPECT_EQ(world.On(0, [&] { return manager()->enemyKilled; }), 1);

    // Kill until the first has made and lost all five; after each kill it refills to two (or to
    // what is left of its five), never more.
    const auto killed = [&] { return world.On(0, [&] { return manager()->enemyKilled; }); };
    const auto listed = [&] { return world.On(0, [&] { return static_cast<int>(manager()->AliveEnemyList.size()); }); };
    for (int round = 0; round < 8 && killed() < 5; ++round) {
        world.On(0, [&] { KillAll(manager()->AliveEnemyList); });
        ASSERT_TRUE(world.Until([&] {
            const int k = killed();
            const GeneratorPoint p = point(0);
            if (k >= 5) return p.aliveCount == 0 && p.generateCount == 5;
            return p.aliveCount == std::min(2, 5 - k) && listed() == p.aliveCount && p.generateCount == k + p.aliveCount;
        }));
        EXPECT_LE(point(0).generateCount, 5);
        if (killed() < 5) {
            EXPECT_EQ((*watch)[1].started, 0) << "the second waits for the first";
        }
    }
    ASSERT_TRUE(world.Until([&] { return point(0).generateCount == 5 && point(0).aliveCount == 0; }));
    ASSERT_TRUE(world.Until([&] { return point(1).aliveCount == 2; }));  // after the first's last wait
    EXPECT_EQ((*watch)[0].completed, 1);
    EXPECT_EQ((*watch)[1].started, 1) << "the chain starts the second once";
    EXPECT_FALSE(point(0).isRuning());
    EXPECT_EQ(world.On(0, [&] { return mission->GetMissionStatus(); }), MissionStatus::InProgress);

    world.Step(2);  // the second's enemies have started
    world.On(0, [&] { KillAll(manager()->AliveEnemyList); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return manager()->enemyKilled; }) == 7; }))
        << world.On(0, [&] { return manager()->enemyKilled; }) << " killed, " << listed() << " listed, " << point(1).aliveCount << " alive, "
        << point(0).aliveCount << "/" << point(0).generateCount;
    world.Step(20);
    EXPECT_EQ(point(1).generateCount, 2);
    EXPECT_EQ((*watch)[1].completed, 1);
    EXPECT_EQ((*watch)[1].started, 1);
    EXPECT_EQ(world.On(0, [&] { return manager()->enemySpawned; }), 7);
    EXPECT_EQ(world.On(0, [&] { return mission->GetMissionStatus(); }), MissionStatus::Completed);
    // The owner removes the dead 2 s after each report.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return engine::FindObjectsOfType<EnemyPlayer>().empty(); }); }));
}

// A bow hit stuns the master's creature; the master's player captures it; both clients count
// the capture in their report and remove the creature.
TEST(StoryOpponents, ACaptureAfterABowStunCountsOnBothClients) {
    StoryRoom room(2);
    RoomWorld& world = room.world;
    for (std::size_t c = 0; c < 2; ++c) {
        world.On(c, [] {
            const Ref<CreatureManager> manager = SceneObject::Create("Creatures")->AddComponent<CreatureManager>();
            GeneratorPoint point;
            point.id = "CreatureGenerator_0";
            const Ref<SceneObject> spot = SceneObject::Create("CreatureSpot");
            spot->GetTransform().SetPosition(glm::vec3(4.0f, 0.0f, 6.0f));
            point.spawnPointList = {spot};
            manager->generatorPoints.push_back(std::move(point));
        });
    }
    engine::Ref<MissionCreatureCapture> mission(new MissionCreatureCapture());
    world.On(0, [&] {
        MissionCreatureLevel entry;
        entry.targetCount = 1;
        CreatureGeneratorInfo g;
        g.id = "CreatureGenerator_0";
        g.fsmBehaviourPath = "Behaviours/Creature";
        g.maxAlive = 1;
        g.maxGenerate = 1;
        g.creatureIds = {CreatureGeneratorId{"Raptor"}};
        entry.GeneratorList = {g};
        mission->missionKillEnemyLevelList = {entry};
        mission->isMissionCallbackCalled = false;
        CreatureManager::intance->Setup(*mission);
    });
    const auto creature = [] {
        const auto all = engine::FindObjectsOfType<CreaturePlayer>();
        return all.empty() ? Ref<CreaturePlayer>() : all.front();
    };
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [&] { return creature() && CreatureManager::intance->creatureSpawned == 1; }); }))
            << "client " << c;
    }
    EXPECT_EQ(world.On(1, [] { return CreatureManager::intance->creaturePlayerList.size(); }), 1u);

    world.On(0, [&] {
        const Ref<CreaturePlayer> c = creature();
        const Ref<MP_AiCombat> ai = c->Get<MP_AiCombat>();
        // A bullet does not stun; a capture attempt on a conscious creature is ignored.
        kit::Damage bullet(5);
        bullet.damageType = "projectile";
        c->Get<kit::HealthController>()->TakeDamage(bullet);
        EXPECT_FALSE(ai->isUnconscious);
        c->CaptureMe(GameManager::UserId());
        EXPECT_FALSE(c->isCaptured);
        kit::Damage arrow(5);
        arrow.damageType = "Bow";
        c->Get<kit::HealthController>()->TakeDamage(arrow);
        EXPECT_TRUE(ai->isUnconscious);
        ASSERT_TRUE(c->captureCreatureTrigger);
        EXPECT_TRUE(c->captureCreatureTrigger->Owner()->IsActiveInHierarchy());
        c->CaptureMe(GameManager::UserId());
        c->CaptureMe(GameManager::UserId());  // once is all it takes
        EXPECT_TRUE(c->isCaptured);
    });
    const base::Json expected = base::Json::parse(R"([{"Kill": 0, "Capture": 1, "CreatureSlug": "Raptor"}])");
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [] { return CreatureManager::intance->creatureCaptured == 1; }); }))
            << "client " << c;
        world.On(c, [&] {
            EXPECT_EQ(CreatureManager::intance->currentCreaturesData, expected);
            EXPECT_EQ(CreatureManager::intance->creatureAlive(), 0);
        });
    }
    world.Step(20);
    EXPECT_EQ(world.On(1, [] { return CreatureManager::intance->creatureCaptured; }), 1) << "one capture call";
    EXPECT_EQ(world.On(0, [&] { return mission->GetMissionStatus(); }), MissionStatus::Completed);
    for (std::size_t c = 0; c < 2; ++c) {
        ASSERT_TRUE(world.Until([&] { return world.On(c, [&] { return !creature(); }); }, 200)) << "removed on client " << c;
    }
}

// Holding the collect for 4.9 s collects nothing; 5 s collects the mineral once, with its XP.
TEST(StoryOpponents, AMineralHeldFiveSecondsIsCollectedAndFourPointNineIsNot) {
    StoryRoom room(1);
    RoomWorld& world = room.world;
    engine::Ref<MissionMineral> mission(new MissionMineral());
    world.On(0, [&] {
        (void)SceneObject::Create("HUD")->AddComponent<LevelUI>();
        const Ref<MineralManager> manager = SceneObject::Create("Minerals")->AddComponent<MineralManager>();
        for (int i = 0; i < 2; ++i) {
            const Ref<SceneObject> place = SceneObject::Create("SpawnPoint_" + std::to_string(i));
            place->GetTransform().SetPosition(glm::vec3(2.0f + 3.0f * i, 0.0f, 2.0f));
            manager->minralSpawnPoint.push_back(StaticSpawnPoint{"SpawnPoint_" + std::to_string(i), place, false});
        }
        MissionMineralLevel entry;
        entry.target = MineralData{MineralType::Uranium, 10};
        entry.spawnInfos = {MissionMineralSpawnInfo{"SpawnPoint_0", false, MineralData{MineralType::Uranium, 5}},
                            MissionMineralSpawnInfo{"SpawnPoint_1", false, MineralData{MineralType::Uranium, 5}}};
        mission->missionMineralLevelList = {entry};
        mission->isMissionCallbackCalled = false;
        manager->Setup(*mission);
        EXPECT_EQ(manager->mineralObjects.size(), 2u);
        GameManager::currentGameRewaredXP = 0;
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return engine::FindObjectsOfType<MineralObject>().size() == 2; }); }));
    const auto first = [] { return MineralManager::intance->mineralObjects.front(); };
    const auto collected = [] { return MineralManager::intance->GetMineralData(MineralType::Uranium).amount; };
    auto done = std::make_shared<int>(0);

    // Held for 4.9 s of the clock, then let go.
    double startedAt = 0;
    world.On(0, [&] {
        startedAt = engine::Clock::Current().RealTime();
        first()->StartCollectingMineral(GameManager::UserId(), "Me", [done] { ++*done; });
        EXPECT_TRUE(first()->isCollecting);
        EXPECT_TRUE(LevelUI::instance->isTaskTimerRunning);
        EXPECT_EQ(LevelUI::instance->taskMessage, "Collecting Uranium");
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return engine::Clock::Current().RealTime() - startedAt >= 4.85; }); }));
    world.On(0, [&] {
        EXPECT_FALSE(first()->isCollected);
        first()->StopCollectingMineral();
        EXPECT_FALSE(first()->isCollecting);
        EXPECT_FALSE(LevelUI::instance->isTaskTimerRunning);
    });
    world.Step(40);
    world.On(0, [&] {
        EXPECT_FALSE(first()->isCollected);
        EXPECT_EQ(collected(), 0);
        EXPECT_EQ(*done, 0);
        EXPECT_EQ(GameManager::currentGameRewaredXP, 0);
    });

    // Held for the full 5 s: collected once, worth its amount and 100 XP, gone 2 s later.
    world.On(0, [&] {
        startedAt = engine::Clock::Current().RealTime();
        first()->StartCollectingMineral(GameManager::UserId(), "Me", [done] { ++*done; });
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return first()->isCollected; }); }, 200));
    world.On(0, [&] {
        EXPECT_GE(engine::Clock::Current().RealTime() - startedAt, 5.0 - 1e-6);
        EXPECT_EQ(collected(), 5);
        EXPECT_EQ(*done, 1);
        EXPECT_EQ(GameManager::currentGameRewaredXP, GameManager::CollectMineralXPReward);
        EXPECT_EQ(mission->GetMissionStatus(), MissionStatus::InProgress);
        first()->StopCollectingMineral();  // after the collection: nothing is sent
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return engine::FindObjectsOfType<MineralObject>().size() == 1; }); }, 100));
    EXPECT_EQ(world.On(0, [&] { return collected(); }), 5);
}

// Freed hostages run over the story level's baked navigation mesh to the gathering point;
// the last release fires the all-freed event once and completes the mission.
TEST(StoryOpponents, FreedHostagesWalkTheNavigationMeshToTheirTarget) {
    RunGameClient([](engine::Client& client) {
        ASSERT_TRUE(engine::Scenes::Load("Story_Level_1").Ok());
        for (int f = 0; f < 3; ++f) client.Advance(0.02);
        ASSERT_TRUE(engine::NavMesh::IsLoaded());
        // The level's own hostage manager, prison and gathering point.
        const Ref<HostageManager> manager = HostageManager::intance;
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->Prisons.size(), 1u);
        const Ref<Prison> prison = manager->Prisons.front();
        const Ref<SceneObject> cell = prison->Owner();
        const Ref<SceneObject> target = manager->TargetPosition;
        ASSERT_TRUE(target);
        int allFreed = 0;
        manager->OnALLHostageRelased.AddListener([&allFreed] { ++allFreed; });

        engine::Ref<MissonHostage> mission(new MissonHostage());
        mission->TargetHostages = 2;
        mission->HostageSpawnInfos = {HostageSpawnInfo{2, 0}, HostageSpawnInfo{1, 9}};
        mission->isMissionCallbackCalled = false;
        base::LogCapture capture;
        manager->Setup(*mission);
        EXPECT_TRUE(capture.Contains("Prison Id is Not Found9", base::LogLevel::Error));
        ASSERT_EQ(manager->Hostages.size(), 2u);
        EXPECT_EQ(manager->TotalAliveHostages, 2);
        EXPECT_EQ(mission->GetMissionStatus(), MissionStatus::InProgress);
        for (int f = 0; f < 3; ++f) client.Advance(0.02);

        prison->OpenPrison();
        prison->OpenPrison();  // a second opening frees nobody again
        EXPECT_EQ(manager->TotalReleasedHostages, 2);
        EXPECT_EQ(allFreed, 1);
        EXPECT_EQ(mission->GetMissionStatus(), MissionStatus::Completed);

        const glm::vec3 goal = target->GetTransform().Position();
        bool offMesh = false;
        for (int f = 0; f < 1500; ++f) {
            client.Advance(0.05);
            bool arrived = true;
            for (const Ref<Hostage>& hostage : manager->Hostages) {
                const glm::vec3 at = hostage->Owner()->GetTransform().Position();
                const std::optional<engine::NavMeshHit> hit = engine::NavMesh::SamplePosition(at, 0.6f);
                if (!hit) offMesh = true;
                arrived = arrived && hostage->isReachedDestination;
            }
            if (arrived) {
                break;
            }
        }
        EXPECT_FALSE(offMesh) << "a hostage left the navigation mesh";
        for (const Ref<Hostage>& hostage : manager->Hostages) {
            EXPECT_TRUE(hostage->isReachedDestination);
            EXPECT_LE(glm::distance(hostage->Owner()->GetTransform().Position(), goal), 2.5f);
        }
        EXPECT_FALSE(cell) << "the prison is removed a second after it opened";
    });
}

}  // namespace
}  // namespace game::test
