/*
 * Fills a level with enemies and keeps count of them. Setup ties the mission's records to the
 * scene's generator points, whose routines call back into SpawnGeneratorEnemy, while StartGenrator
 * also places a generator's static enemies. Both ways pack the same data array and go through
 * CreateEnemy to setupEnemyData, which equips the enemy and raises the counts that ReportEnemyKill
 * later lowers. Routines and callbacks hold references into generatorPoints, so that list must not
 * be resized while they run.
 */
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>

#include <game/core/LevelScript/GameData.h>
#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>
#include <game/match/GameScene/AI/MP_vAIShooterManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/LevelScript/EnemyGeneratorInfo.h>
#include <game/match/LevelScript/MissionKillEnemy.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <character/AIShooterController.h>
#include <character/BehaviourGraph.h>
#include <character/BehaviourGraphController.h>
#include <engine/core/Random.h>
#include <engine/physics/Collider.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr std::string_view kLog = "game.match";

// A missing slot or one of another type reads as empty text, so callers need no checks of their
// own.
std::string TextAt(const net::room::ObjectArray& data, std::size_t i) {
    const std::string* text = i < data.size() ? data[i].As<std::string>() : nullptr;
    return text != nullptr ? *text : std::string();
}

float FloatAt(const net::room::ObjectArray& data, std::size_t i, float fallback) {
    if (i >= data.size()) return fallback;
    // Infinity and NaN are replaced by the fallback, so they cannot reach the aiming values. A
    // double is accepted as well as a float.
    if (const float* f = data[i].As<float>()) return std::isfinite(*f) ? *f : fallback;
    if (const double* d = data[i].As<double>()) return std::isfinite(*d) ? static_cast<float>(*d) : fallback;
    return fallback;
}

/// A random weapon of the list; the pistol when it is empty.
catalogue::WeaponIdName WeaponFrom(const std::vector<catalogue::WeaponIdName>& weapons) {
    if (weapons.empty()) return catalogue::WeaponIdName::Pistol;
    // Relies on Range leaving out its upper bound; an index equal to size() would be past the end.
    return weapons[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(weapons.size())))];
}

}  // namespace

void EnemyManager::Serialize(engine::Archive& a) {
    a.Field("staticSpawnPoints", staticSpawnPoints);
    a.Field("generatorPoints", generatorPoints);
}

void EnemyManager::OnCreate() {
    // The first manager to be created keeps the shared reference; a later one does not replace it.
    if (!intance) intance = engine::Ref<EnemyManager>(this);
}

void EnemyManager::OnDestroyed() {
    // The chain listeners hold this manager; the lists hold its enemies.
    GeneratorPoint::ReleaseAll(generatorPoints);
    AliveEnemyList.clear();
    enemyPlayerList.clear();
    // Only the manager that holds the shared reference clears it, so destroying a second one
    // leaves the first reachable.
    if (intance.Get() == this) intance = {};
}

int EnemyManager::pendingEnemyInGenerator() const {
    return GeneratorPoint::PendingIn(generatorPoints);
}

void EnemyManager::StartGenerating(GeneratorPoint& point) { StartRoutine(point.GeneratingObjects()); }

void EnemyManager::Setup(const MissionKillEnemy& mission) {
    const engine::Ref<EnemyManager> self(this);
    for (const EnemyGeneratorInfo& record : mission.currentLevel().GeneratorList) {
        GeneratorPoint* point = FindGenerator(generatorPoints, record.id);
        if (point == nullptr) {
            base::Log::Info(kLog, record.id + " Not Found in Scene Enemy Manager");
            continue;
        }
        // The generator gets its own shared copy of the record, so it does not depend on the
        // mission's list staying alive. SpawnGeneratorEnemy and SpawnStaticEnemy cast it back to
        // EnemyGeneratorInfo.
        point->setupGenerator(std::make_shared<const EnemyGeneratorInfo>(record),
                              [self](GeneratorPoint& p) { if (self) self->SpawnGeneratorEnemy(p); });
        StartGenerating(*point);
        for (const std::string& next : record.startOnCompleteGenertorIds) {
            if (FindGenerator(generatorPoints, next) == nullptr) {
                base::Log::Info(kLog, next + " Not Found in Scene Enemy Manager");
                continue;
            }
            // Chains generators: if A's record names B, then A's completion marks B as running and
            // starts its routine. The listener keeps the id, not a pointer, and looks B up when it
            // fires. An id unknown to the scene was already logged and skipped above.
            point->OnGeneratorCompleted.AddListener([self, next] {
                if (!self) return;
                if (GeneratorPoint* chained = FindGenerator(self->generatorPoints, next)) {
                    chained->isRuning(true);
                    self->StartGenerating(*chained);
                }
            });
        }
    }
}

// Starts the first generator with this id. Unlike a chained start it also places the record's
// static enemies, and the two routines then run side by side.
void EnemyManager::StartGenrator(const std::string& GenratorId) {
    for (std::size_t i = 0; i < generatorPoints.size(); ++i) {
        if (generatorPoints[i].id != GenratorId) continue;
        generatorPoints[i].isRuning(true);
        StartRoutine(SpawnStaticEnemy(i));
        StartGenerating(generatorPoints[i]);
        return;
    }
    base::Log::Info(kLog, " Not Found Genrator ID " + GenratorId + " .");
}

glm::vec3 EnemyManager::GetRandomPointInBounds(const engine::Ref<engine::SceneObject>& area) {
    // The origin stands for "no place"; SpawnGeneratorEnemy gives up the spawn when it gets it.
    if (!area) return glm::vec3(0.0f);
    const engine::Ref<engine::BoxCollider> box = area->Get<engine::BoxCollider>();
    const glm::vec3 at = area->GetTransform().Position();
    if (!box) return at;
    const engine::Bounds bounds = box->WorldBounds();
    // Only x and z are random; the height stays that of the area object. A centre x of 10 with an
    // extent of 3 gives an x from 7 to 13.
    const float x = engine::Random::Shared().Range(bounds.center.x - bounds.extents.x, bounds.center.x + bounds.extents.x);
    const float z = engine::Random::Shared().Range(bounds.center.z - bounds.extents.z, bounds.center.z + bounds.extents.z);
    return {x, at.y, z};
}

bool EnemyManager::IsInFrontOfPlayer(glm::vec3 position) {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    const engine::Ref<PlayerControllerParent> player = level ? level->localPlayerController : engine::Ref<PlayerControllerParent>();
    // Without a local player nothing counts as in front, so every candidate point passes as being
    // behind.
    if (!player) return false;
    const glm::vec3 d = position - player->Owner()->GetTransform().Position();
    if (glm::length(d) <= 1e-5f) return false;
    // A positive dot product means less than 90 degrees from where the player faces; a point
    // exactly to the side is not in front.
    return glm::dot(glm::normalize(d), player->Owner()->GetTransform().Forward()) > 0.0f;
}

glm::vec3 EnemyManager::GetRandomValidSpawnPoint(const GeneratorPoint& generatorPoint, bool isCheckFrontPlayer) const {
    const auto& areas = generatorPoint.spawnPointList;
    // Draws one point in each area and picks among those not in front of the player. If all are in
    // front, the code falls through to a random area, so the check is a preference and does not
    // block a spawn.
    if (isCheckFrontPlayer) {
        std::vector<glm::vec3> behind;
        for (const engine::Ref<engine::SceneObject>& area : areas) {
            const glm::vec3 p = GetRandomPointInBounds(area);
            if (!IsInFrontOfPlayer(p)) behind.push_back(p);
        }
        if (!behind.empty()) {
            base::Log::Info(kLog, "Spawn From Behind  Here");
            return behind[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(behind.size())))];
        }
    }
    base::Log::Info(kLog, "Spawn Random Point Here");
    if (areas.empty()) return glm::vec3(0.0f);
    return GetRandomPointInBounds(areas[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(areas.size())))]);
}

void EnemyManager::CreateEnemy(const std::string& templatePath, glm::vec3 position, glm::quat rotation, net::room::ObjectArray data) {
    if (!MyRealtimeManager::instance) {
        base::Log::Error(kLog, "no room layer to create the enemy " + templatePath);
        return;
    }
    const engine::Ref<engine::SceneObject> go = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
        templatePath, position, rotation, 0, netplay::Value(data));
    // The same array that went out with the network object sets up the local copy at once. A
    // failed creation gives a null object, which setupEnemyData ignores without counting it.
    setupEnemyData(go, data);
}

void EnemyManager::SpawnGeneratorEnemy(GeneratorPoint& generatorPoint) {
    const auto record = std::dynamic_pointer_cast<const EnemyGeneratorInfo>(generatorPoint.generatorInfo);
    if (!record) return;
    // Taking Value() as even between 0 and 1, about three spawns in ten look for a point behind
    // the player.
    const bool isCheckFrontPlayer = engine::Random::Shared().Value() > 0.7f;
    const glm::vec3 position = GetRandomValidSpawnPoint(generatorPoint, isCheckFrontPlayer);
    // Anything within about 1e-5 of the origin is read as "no place", so a real spawn point must
    // not lie there. Returning here leaves the generator's counts unchanged, as they rise only in
    // setupEnemyData.
    if (glm::dot(position, position) < 1e-10f) {
        base::Log::Info(kLog, "Spawn Point Null 6e ");
        return;
    }
    const std::optional<EnemyInfo> enemy = record->enemyInfo();
    if (!enemy) {
        base::Log::Error(kLog, "the generator " + generatorPoint.id + " names no enemy of the catalogue");
        return;
    }
    // The slots are read by position in setupEnemyData: 0 generator id, 1 behaviour path, 2 weapon
    // as a 32-bit integer, 3 aim accuracy. SpawnStaticAt builds the same layout, so a change of
    // order or type must be made in all three places.
    net::room::ObjectArray data{net::room::Value(generatorPoint.id), net::room::Value(record->fsmBehaviourPath),
                                net::room::Value(static_cast<std::int32_t>(WeaponFrom(record->weaponIds))),
                                net::room::Value(record->AimAccuracy)};
    CreateEnemy(enemy->enemyPlayerPrefabPath, position, glm::quat(1, 0, 0, 0), std::move(data));
}

void EnemyManager::setupEnemyData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data) {
    if (!go) return;
    AliveEnemyList.push_back(go);
    ++enemySpawned;
    const engine::Ref<EnemyPlayer> enemy = go->Get<EnemyPlayer>();
    const std::string generatorId = TextAt(data, 0);
    if (enemy) enemy->generatorId = generatorId;
    if (const engine::Ref<kit::BehaviourGraphController> brain = go->Get<kit::BehaviourGraphController>()) {
        const std::string path = TextAt(data, 1);
        // With an empty path or a graph that does not load, the brain keeps the graph it came with
        // and is not started here.
        if (const engine::Ref<kit::BehaviourGraph> graph = path.empty() ? nullptr : ABResources::Load<kit::BehaviourGraph>(path)) {
            brain->SetGraph(graph);
            brain->Start();
        }
    }
    if (const engine::Ref<MP_vAIShooterManager> guns = go->Get<MP_vAIShooterManager>()) {
        // Slot 3 replaces the radius only if it holds a finite number; a negative one becomes 0.
        guns->AimAccuracyRadius = std::max(0.0f, FloatAt(data, 3, guns->AimAccuracyRadius));
    }
    const std::int32_t* weapon = data.size() > 2 ? data[2].As<std::int32_t>() : nullptr;
    if (enemy) enemy->EquipWeapon(weapon != nullptr ? static_cast<catalogue::WeaponIdName>(*weapon) : catalogue::WeaponIdName::Pistol, 0.1f);
    // An enemy whose generator id is not in the scene still gets its weapon and joins the lists,
    // but has no waypoint area set and counts towards no generator.
    if (GeneratorPoint* point = FindGenerator(generatorPoints, generatorId)) {
        const engine::Ref<kit::AIShooterController> ai = go->Get<kit::AIShooterController>();
        if (ai) {
            ai->SetWaypointArea(point->wayPointArea);
            ai->minTimeShooting = point->minTimeShoot;
            ai->maxTimeShooting = point->maxTimeShoot;
            ai->minTimeWaiting = point->minTimeWait;
            ai->maxTimeWaiting = point->maxTimeWait;
        }
        // aliveCount falls again in ReportEnemyKill, while generateCount is not lowered there and
        // so keeps the running total.
        ++point->aliveCount;
        ++point->generateCount;
    }
    if (enemy) enemyPlayerList.push_back(enemy);
}

engine::Routine EnemyManager::SpawnStaticEnemy(std::size_t index) {
    if (index >= generatorPoints.size()) co_return;
    GeneratorPoint& point = generatorPoints[index];
    const auto record = std::dynamic_pointer_cast<const EnemyGeneratorInfo>(point.generatorInfo);
    if (!record) co_return;
    point.isGeneratingStatic = true;
    std::vector<EnemySpawnInfo> entries = record->staticEnemyList;
    // Fixed entries go first so that random ones cannot take their points. The sort is stable and
    // works on a copy: random R1, fixed F1, random R2 becomes F1, R1, R2, and the shared record
    // keeps its order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const EnemySpawnInfo& a, const EnemySpawnInfo& b) { return a.isFixSpawnPoint && !b.isFixSpawnPoint; });
    for (EnemySpawnInfo& entry : entries) {
        base::Log::Info(kLog, entry.staticSpawnPointId);
        // A skipped entry also skips the wait at the end of the loop.
        if (!entry.isStaticMovement()) continue;
        if (entry.isFixSpawnPoint) {
            SpawnStaticEnemyFixPoint(entry, record->id);
        } else {
            SpawnStaticEnemyRandomPoints(entry, record->id);
        }
        // Ordering the two limits keeps the range valid if they are entered the wrong way round: 5
        // and 2 still wait between 2 and 5 seconds. The wait follows the last entry too, so
        // isGeneratingStatic stays set until it is over.
        const float lo = std::min(point.MinbufferTime, point.MaxbufferTime);
        co_await engine::Seconds(engine::Random::Shared().Range(lo, std::max(point.MinbufferTime, point.MaxbufferTime)));
    }
    // The list does not change while the scene runs, so the reference still holds.
    generatorPoints[index].isGeneratingStatic = false;
}

void EnemyManager::SpawnStaticAt(const EnemySpawnInfo& enemy, const std::string& genratorId, StaticSpawnPoint& point) {
    // From here on the point counts as taken. No method here clears the flag, so a point serves
    // one static enemy at most.
    point.isSpawned = true;
    const std::optional<EnemyInfo> info = enemy.useRandomEnemy ? GameData::intance().GetRandomEnemy() : enemy.enemyInfo();
    if (!info || !point.spawnPoint) {
        base::Log::Error(kLog, "the static enemy " + enemy.enemyId + " has no catalogue enemy or no place");
        return;
    }
    net::room::ObjectArray data{net::room::Value(genratorId), net::room::Value(enemy.fsmBehaviourPath),
                                net::room::Value(static_cast<std::int32_t>(WeaponFrom(enemy.weaponIds))),
                                net::room::Value(enemy.AimAccuracy)};
    CreateEnemy(info->enemyPlayerPrefabPath, point.spawnPoint->GetTransform().Position(), point.spawnPoint->GetTransform().Rotation(),
                std::move(data));
}

void EnemyManager::SpawnStaticEnemyFixPoint(const EnemySpawnInfo& enemy, const std::string& genratorId) {
    for (StaticSpawnPoint& point : staticSpawnPoints) {
        if (point.id != enemy.staticSpawnPointId) continue;
        // A point that is already taken drops this entry; no other point is tried in its place.
        if (point.isSpawned) {
            base::Log::Info(kLog, "Ek Static spawn point upper multipler enemy spawn na thay " + enemy.staticSpawnPointId);
            return;
        }
        SpawnStaticAt(enemy, genratorId, point);
        return;
    }
    base::Log::Info(kLog, "Static spawn point in not match in Level Scene : " + enemy.staticSpawnPointId);
}

void EnemyManager::SpawnStaticEnemyRandomPoints(const EnemySpawnInfo& enemy, const std::string& genratorId) {
    for (int n = 0; n < enemy.TotalSpawn; ++n) {
        // The free list is rebuilt on each pass because SpawnStaticAt takes a point each time.
        // With TotalSpawn 5 and three free points, three passes spawn and two only log.
        std::vector<std::size_t> free;
        for (std::size_t i = 0; i < staticSpawnPoints.size(); ++i) {
            if (!staticSpawnPoints[i].isSpawned) free.push_back(i);
        }
        if (free.empty()) {
            base::Log::Info(kLog, "Spawn Point ghate 6e ");
            continue;
        }
        const std::size_t pick = free[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(free.size())))];
        SpawnStaticAt(enemy, genratorId, staticSpawnPoints[pick]);
    }
}

void EnemyManager::ReportEnemyKill(const std::string& generatorId, const std::string& /*userId*/) {
    ++enemyKilled;
    if (GeneratorPoint* point = FindGenerator(generatorPoints, generatorId)) {
        // The count goes down before the generator is started again, so its routine sees the place
        // that the kill has freed.
        --point->aliveCount;
        StartGenerating(*point);
    }
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (!level) return;
    if (level->localPlayerController) ++level->localPlayerController->enemyKill;
    // Runs last, so the game-over check sees the kill counters already raised.
    level->CheckGameOver();
}

void EnemyManager::DisableAliveEnemy() {
    // Kills do not remove entries from this list, so a reference may be empty and is tested first.
    for (const engine::Ref<engine::SceneObject>& enemy : AliveEnemyList) {
        if (enemy) enemy->SetActive(false);
    }
}

}  // namespace game
