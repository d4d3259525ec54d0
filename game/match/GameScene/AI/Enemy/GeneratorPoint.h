#pragma once

#include <game/match/LevelScript/GeneratorInfo.h>

#include <character/WaypointArea.h>
#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game {

/// A spawn generator of a story scene, held in its manager's list: the mission's settings it
/// runs, its spawn areas and patrol, and its counts. The master's generating routine keeps up to
/// `maxAlive` characters alive until `maxGenerate` were produced; its completion starts the
/// generators chained to it. Runs on its manager (which owns the list); main loop only.
struct GeneratorPoint {
    std::string id = "EnemyGenerator_";
    /// The wait after each spawn: uniform in [min, max] seconds.
    float MinbufferTime = 0.0f;
    float MaxbufferTime = 2.0f;
    /// Burst and wait times handed to every AI shooter it spawns.
    float minTimeShoot = 1.0f;
    float maxTimeShoot = 1.0f;
    float minTimeWait = 1.0f;
    float maxTimeWait = 1.0f;
    /// Spawn areas (each with a box collider) or points.
    std::vector<engine::Ref<engine::SceneObject>> spawnPointList;
    engine::Ref<kit::WaypointArea> wayPointArea;
    engine::ContentEvent<> OnGeneratorStart;
    engine::ContentEvent<> OnGeneratorCompleted;

    int aliveCount = 0;
    int generateCount = 0;
    /// The mission's settings (a copy; enemies' are `EnemyGeneratorInfo`, creatures'
    /// `CreatureGeneratorInfo`); none until set up.
    std::shared_ptr<const GeneratorInfo> generatorInfo;
    std::function<void(GeneratorPoint&)> spawnObjectAction;
    bool isGenerating = false;
    bool isGeneratingStatic = false;

    [[nodiscard]] bool isRuning() const noexcept { return _isRuning; }
    /// Off to on fires `OnGeneratorStart`, on to off `OnGeneratorCompleted`.
    void isRuning(bool value);
    /// Characters still to come: `maxGenerate` minus produced; 0 before the set-up.
    [[nodiscard]] int pendingCount() const;
    /// What the generators of a list have still to spawn.
    [[nodiscard]] static int PendingIn(const std::vector<GeneratorPoint>& points);
    /// Lets go of the listeners and spawn actions that hold their manager.
    static void ReleaseAll(std::vector<GeneratorPoint>& points);

    void setupGenerator(std::shared_ptr<const GeneratorInfo> info, std::function<void(GeneratorPoint&)> generateAction);
    /// The master's generating routine; one at a time per generator (a second ends at once).
    /// Started on the manager, which outlives it.
    [[nodiscard]] engine::Routine GeneratingObjects();

    void Serialize(engine::Archive& a) {
        a.Field("id", id);
        a.Field("MinbufferTime", MinbufferTime);
        a.Field("MaxbufferTime", MaxbufferTime);
        a.Field("minTimeShoot", minTimeShoot);
        a.Field("maxTimeShoot", maxTimeShoot);
        a.Field("minTimeWait", minTimeWait);
        a.Field("maxTimeWait", maxTimeWait);
        a.Field("spawnPointList", spawnPointList);
        a.Field("wayPointArea", wayPointArea);
        a.Field("OnGeneratorStart", OnGeneratorStart);
        a.Field("OnGeneratorCompleted", OnGeneratorCompleted);
    }

private:
    bool _isRuning = false;
};

/// The generator of `list` with that id, or null.
[[nodiscard]] GeneratorPoint* FindGenerator(std::vector<GeneratorPoint>& list, std::string_view id);

}  // namespace game
