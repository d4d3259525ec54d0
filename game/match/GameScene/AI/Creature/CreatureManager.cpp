/*
 * Runs the generators of a creature mission and keeps count of its creatures. Setup gives each
 * generator its record and a spawn callback; a spawn creates a networked object and hands it to
 * setupCreatureData, which clients that do not own the creature reach from CreaturePlayer's
 * OnNetworkInstantiate with the same data. Kills and captures come back through Report, which
 * updates the counters and the per-kind report, starts the generator's routine again and then asks
 * the level whether the game is over. The generator id carried in the spawn data ties these steps
 * together.
 */
#include <game/match/GameScene/AI/Creature/CreatureManager.h>

#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/LevelScript/CreatureGeneratorInfo.h>
#include <game/match/LevelScript/MissionCreature.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>

#include <base/Log.h>
#include <character/AICombatController.h>
#include <character/BehaviourGraph.h>
#include <character/BehaviourGraphController.h>
#include <engine/core/Random.h>

namespace game {

namespace {
constexpr std::string_view kLog = "game.match";
}

void CreatureManager::Serialize(engine::Archive& a) { a.Field("generatorPoints", generatorPoints); }

void CreatureManager::OnCreate() {
    if (!intance) intance = engine::Ref<CreatureManager>(this);
}

void CreatureManager::OnDestroyed() {
    GeneratorPoint::ReleaseAll(generatorPoints);
    creaturePlayerList.clear();
    // Only the registered manager clears the pointer, so destroying a second one leaves the first
    // reachable.
    if (intance.Get() == this) intance = {};
}

int CreatureManager::pendingCreatureInGenerator() const {
    return GeneratorPoint::PendingIn(generatorPoints);
}

void CreatureManager::StartGenerating(GeneratorPoint& point) { StartRoutine(point.GeneratingObjects()); }

// Starts a fresh report, then wires and starts each generator of the current level that has a
// point with the same id in the scene; records without one are skipped.
void CreatureManager::Setup(const MissionCreature& mission) {
    currentCreaturesData = base::Json::array();
    const engine::Ref<CreatureManager> self(this);
    for (const CreatureGeneratorInfo& record : mission.currentLevel().GeneratorList) {
        GeneratorPoint* point = FindGenerator(generatorPoints, record.id);
        if (point == nullptr) continue;
        // The point gets its own copy of the record, so it does not depend on the mission staying
        // alive.
        point->setupGenerator(std::make_shared<const CreatureGeneratorInfo>(record),
                              [self](GeneratorPoint& p) { if (self) self->SpawnGeneratorEnemy(p); });
        StartGenerating(*point);
        for (const std::string& next : record.startOnCompleteGenertorIds) {
            if (FindGenerator(generatorPoints, next) == nullptr) {
                base::Log::Info(kLog, next + " Not Found in Scene Enemy Manager");
                continue;
            }
            // The listener keeps the id and looks the point up again on completion, because a
            // pointer into the vector would dangle if the vector ever reallocated.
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

void CreatureManager::StartGenrator(const std::string& GenratorId) {
    if (GeneratorPoint* point = FindGenerator(generatorPoints, GenratorId)) {
        point->isRuning(true);
        StartGenerating(*point);
        return;
    }
    base::Log::Info(kLog, " Not Found Genrator ID " + GenratorId + " .");
}

void CreatureManager::SpawnGeneratorEnemy(GeneratorPoint& generatorPoint) {
    // The point holds its record under a more general type; one that is no creature record, or is
    // missing, gives null and spawns nothing.
    const auto record = std::dynamic_pointer_cast<const CreatureGeneratorInfo>(generatorPoint.generatorInfo);
    if (!record) return;
    const auto& points = generatorPoint.spawnPointList;
    const engine::Ref<engine::SceneObject> at =
        points.empty() ? engine::Ref<engine::SceneObject>()
                       : points[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(points.size())))];
    if (!at) {
        base::Log::Info(kLog, "Spawn Point Null 6e ");
        return;
    }
    const std::optional<CreatureInfo> creature = record->creatureInfo();
    if (!creature) {
        base::Log::Error(kLog, "the generator " + generatorPoint.id + " names no creature of the catalogue");
        return;
    }
    if (!MyRealtimeManager::instance) return;
    // The order matters: setupCreatureData reads the generator id at index 0 and the behaviour
    // graph path at index 1, on this client and on the others.
    net::room::ObjectArray data{net::room::Value(generatorPoint.id), net::room::Value(record->fsmBehaviourPath)};
    const engine::Ref<engine::SceneObject> go = MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
        creature->creaturePrefabPath, at->GetTransform().Position(), glm::quat(1, 0, 0, 0), 0, netplay::Value(data));
    // The owner skips this call in OnNetworkInstantiate, so the spawning client makes it here and
    // counts the creature once.
    setupCreatureData(go, data);
}

void CreatureManager::setupCreatureData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data) {
    // A failed spawn leaves before the counter moves, so creatureAlive does not include a creature
    // that never appeared.
    if (!go) return;
    ++creatureSpawned;
    // An entry that is absent or not a string reads as empty text instead of indexing past the
    // end.
    const auto text = [&data](std::size_t i) {
        const std::string* t = i < data.size() ? data[i].As<std::string>() : nullptr;
        return t != nullptr ? *t : std::string();
    };
    const engine::Ref<CreaturePlayer> creature = go->Get<CreaturePlayer>();
    if (creature) creature->generatorId = text(0);
    if (const engine::Ref<kit::BehaviourGraphController> brain = go->Get<kit::BehaviourGraphController>()) {
        const std::string path = text(1);
        // With no path, or a graph that fails to load, the controller is neither given a graph nor
        // started here.
        if (const engine::Ref<kit::BehaviourGraph> graph = path.empty() ? nullptr : ABResources::Load<kit::BehaviourGraph>(path)) {
            brain->SetGraph(graph);
            brain->Start();
        }
    }
    if (GeneratorPoint* point = FindGenerator(generatorPoints, text(0))) {
        if (const engine::Ref<kit::AICombatController> ai = go->Get<kit::AICombatController>()) ai->SetWaypointArea(point->wayPointArea);
        // Each client keeps its own alive and generated counts for the point; Report later takes
        // the creature off aliveCount.
        ++point->aliveCount;
        ++point->generateCount;
    }
    if (creature) creaturePlayerList.push_back(creature);
}

// Shared path for kills and captures. With 5 spawned, 2 killed and 1 captured, creatureAlive gives
// 5 - 2 - 1 = 2.
void CreatureManager::Report(const std::string& generatorId, const std::string& creatureId, bool captured) {
    ++(captured ? creatureCaptured : creatureKilled);
    if (GeneratorPoint* point = FindGenerator(generatorPoints, generatorId)) {
        --point->aliveCount;
        // The creature has left aliveCount before the routine starts, so the generator sees the
        // lower number.
        StartGenerating(*point);
    }
    const engine::Ref<LevelManager> level = LevelManager::instance;
    if (level && level->localPlayerController) ++(captured ? level->localPlayerController->cratureCapture : level->localPlayerController->cratureKill);
    const char* key = captured ? "Capture" : "Kill";
    bool found = false;
    // One entry per creature kind. A first kill adds Kill 1, Capture 0; capturing another of that
    // kind then makes it Kill 1, Capture 1.
    for (base::Json& entry : currentCreaturesData) {
        if (base::json::GetText(entry, "CreatureSlug") == creatureId) {
            entry[key] = base::json::GetInt(entry, key) + 1;
            found = true;
            break;
        }
    }
    if (!found) {
        base::Json entry = base::Json::object();
        entry["Kill"] = captured ? 0 : 1;
        entry["Capture"] = captured ? 1 : 0;
        entry["CreatureSlug"] = creatureId;
        currentCreaturesData.push_back(std::move(entry));
    }
    // This comes last so that the check sees the counters and the report with this creature
    // included.
    if (level) level->CheckGameOver();
}

void CreatureManager::ReportCreatureKill(const std::string& generatorId, const std::string& creatureId) { Report(generatorId, creatureId, false); }

void CreatureManager::ReportCreatureCapture(const std::string& generatorId, const std::string& creatureId) { Report(generatorId, creatureId, true); }

void CreatureManager::DisableAliveCreature() {
    for (const engine::Ref<CreaturePlayer>& creature : creaturePlayerList) {
        // Switches the objects off without destroying them or changing any counter; entries whose
        // creature or owner is gone are passed over.
        if (creature && creature->Owner()) creature->Owner()->SetActive(false);
    }
}

}  // namespace game
