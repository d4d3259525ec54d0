// A story level on one client, the room's master (so it runs every opponent's brain): thirty
// live enemies of the shipped enemy template from the level's generators and five creatures,
// on a floor with its navigation mesh, over the loopback relay hub on the manual clock (as fast
// as the frames go, as with --fast). The opponents find the player standing in their midst
// (nobody can die), close in and shoot at it. Figures: the client's frame time (median and 90th
// percentile, wall time per 50 ms game frame) and game time over wall time.
#include <game/match/tests/StoryRoom.h>

#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/LevelScript/MissionCreatureKill.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/player/HealthController.h>

#include <engine/physics/Collider.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::test::RoomWorld;

constexpr int kEnemies = 30;
constexpr int kCreatures = 5;
constexpr int kFrames = 400;  // 20 s of game time

/// The player the opponents hunt: tagged as the local player's body, and immortal.
void AddTarget() {
    const Ref<SceneObject> target = SceneObject::Create("Player");
    target->SetTag("Player");
    target->GetTransform().SetPosition(glm::vec3(0.0f, 0.0f, 0.0f));
    (void)target->AddComponent<engine::CapsuleCollider>();
    const Ref<game::HealthController> health = target->AddComponent<game::HealthController>();
    health->isImmortal = true;
}

/// The level's generators: one of thirty enemies, all alive at once, and one of five creatures.
void StartOpponents(const Ref<game::MissionKillEnemy>& enemies, const Ref<game::MissionCreatureKill>& creatures) {
    const Ref<game::EnemyManager> enemyManager = SceneObject::Create("Enemies")->AddComponent<game::EnemyManager>();
    game::GeneratorPoint enemyPoint;
    enemyPoint.id = "EnemyGenerator_0";
    enemyPoint.MinbufferTime = 0.0f;
    enemyPoint.MaxbufferTime = 0.05f;
    for (int i = 0; i < 4; ++i) {
        const float x = i % 2 == 0 ? -9.0f : 9.0f;
        const float z = i < 2 ? -9.0f : 9.0f;
        enemyPoint.spawnPointList.push_back(game::test::SpawnArea("EnemySpawn_" + std::to_string(i), glm::vec3(x, 0.0f, z)));
    }
    enemyManager->generatorPoints.push_back(std::move(enemyPoint));
    game::EnemyGeneratorInfo g;
    g.id = "EnemyGenerator_0";
    g.fsmBehaviourPath = "Behaviours/EnemySoldier";
    g.maxAlive = kEnemies;
    g.maxGenerate = kEnemies;
    g.preStartGenerator = true;
    g.useRandomEnemy = false;
    g.enemyIds = {game::EnemyGeneratorId{"Enemy_0"}};
    game::MissionKillEnemyLevel entry;
    entry.targetKill = kEnemies;
    entry.GeneratorList = {g};
    enemies->missionKillEnemyLevelList = {entry};
    enemies->isMissionCallbackCalled = false;
    enemyManager->Setup(*enemies);

    const Ref<game::CreatureManager> creatureManager = SceneObject::Create("Creatures")->AddComponent<game::CreatureManager>();
    game::GeneratorPoint creaturePoint;
    creaturePoint.id = "CreatureGenerator_0";
    creaturePoint.MinbufferTime = 0.0f;
    creaturePoint.MaxbufferTime = 0.05f;
    for (int i = 0; i < 2; ++i) {
        const Ref<SceneObject> spot = SceneObject::Create("CreatureSpot_" + std::to_string(i));
        spot->GetTransform().SetPosition(glm::vec3(i == 0 ? -6.0f : 6.0f, 0.0f, 0.0f));
        creaturePoint.spawnPointList.push_back(spot);
    }
    creatureManager->generatorPoints.push_back(std::move(creaturePoint));
    game::CreatureGeneratorInfo c;
    c.id = "CreatureGenerator_0";
    c.fsmBehaviourPath = "Behaviours/Creature";
    c.maxAlive = kCreatures;
    c.maxGenerate = kCreatures;
    c.preStartGenerator = true;
    c.creatureIds = {game::CreatureGeneratorId{"Raptor"}};
    game::MissionCreatureLevel creatureEntry;
    creatureEntry.targetCount = kCreatures;
    creatureEntry.GeneratorList = {c};
    creatures->missionKillEnemyLevelList = {creatureEntry};
    creatures->isMissionCallbackCalled = false;
    creatureManager->Setup(*creatures);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void StoryLevelThirtyEnemiesFiveCreatures(benchmark::State& state) {
    game::test::StoryRoom room(1);
    RoomWorld& world = room.world;
    const Ref<game::MissionKillEnemy> enemies(new game::MissionKillEnemy());
    const Ref<game::MissionCreatureKill> creatures(new game::MissionCreatureKill());
    world.On(0, [&] {
        game::GameManager::currentGameMode(game::GameMode::StoryMode);
        AddTarget();
        StartOpponents(enemies, creatures);
    });
    const auto alive = [&] {
        return world.On(0, [] {
            const auto e = game::EnemyManager::intance;
            const auto c = game::CreatureManager::intance;
            return e && c && e->enemyAlive() == kEnemies && c->creatureAlive() == kCreatures;
        });
    };
    if (!world.Until(alive, 2000)) {
        state.SkipWithError("the generators did not bring every opponent to life");
        return;
    }
    // Stray rounds hit other opponents too: nobody dies, so all thirty-five stay alive.
    world.On(0, [] {
        for (const auto& health : engine::FindObjectsOfType<game::HealthController>()) health->isImmortal = true;
    });
    world.Step(40);  // two seconds: the opponents have found the player and are on their way
    std::vector<double> frames;
    double wall = 0;
    for (auto _ : state) {
        frames.clear();
        frames.reserve(kFrames);
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            const auto before = std::chrono::steady_clock::now();
            world.Step(1);
            frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const int stillAlive = world.On(0, [] { return game::EnemyManager::intance->enemyAlive() + game::CreatureManager::intance->creatureAlive(); });
    state.counters["frameMedian_ms"] = Percentile(frames, 0.5);
    state.counters["frameP90_ms"] = Percentile(frames, 0.9);
    state.counters["gameTimeOverWallTime"] = kFrames * RoomWorld::kFrame / wall;
    state.counters["opponentsAlive"] = stillAlive;
}

}  // namespace

BENCHMARK(StoryLevelThirtyEnemiesFiveCreatures)->Unit(benchmark::kMillisecond)->Iterations(1);
