#pragma once

#include "CombatTestSupport.h"

#include <character/AIShooterController.h>
#include <character/AIShooterManager.h>
#include <character/BehaviourGraphController.h>

#include <engine/core/Random.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>

#include <string>

namespace kittest {

/// The combat level with its navigation mesh baked from the floor, as `squadfall bake-nav`
/// bakes a scene: AI walks it round the inner wall and up the ramp.
struct AILevel : CombatLevel {
    AILevel() {
        engine::Random::Shared().Seed(20);  // aim errors and burst lengths repeat run to run
        const engine::NavGeometry geometry =
            engine::CollectNavGeometry(client.ActiveScene(), engine::NavSceneBakeSettings{});
        std::string error;
        const std::optional<engine::NavMeshData> data = engine::NavMeshData::Bake(geometry, engine::NavBakeSettings{}, error);
        EXPECT_TRUE(data) << error;
        if (data) {
            EXPECT_TRUE(engine::NavMesh::Load(*data));
        }
    }

    /// A copy of the AI soldier template at `at`, facing `yawDegrees`, on team `team`; its
    /// graph starts with it unless `startGraph` is off.
    engine::Ref<kit::AIShooterController> Soldier(const std::string& name, glm::vec3 at, std::int64_t team,
                                                  float yawDegrees = 0.0f, bool startGraph = true) {
        const engine::Ref<engine::SceneObject> original =
            engine::Builtin::Load<engine::SceneObject>("Templates/Character/AISoldier");
        EXPECT_TRUE(original);
        if (!original) return {};
        const glm::quat facing = glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0));
        const engine::Ref<engine::SceneObject> copy = engine::Clone(original, at, facing);
        copy->SetName(name);
        const engine::Ref<kit::AIShooterController> ai = copy->Get<kit::AIShooterController>();
        EXPECT_TRUE(ai);
        if (ai) ai->SetTeamFilterInFindTarget(true, team);
        if (!startGraph) copy->Get<kit::BehaviourGraphController>()->startOnStart = false;
        return ai;
    }

    /// Runs frames until `done` holds, at most `seconds` of game time; answers whether it held.
    template <class F>
    bool RunUntil(double seconds, F done) {
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            client.Advance(1.0 / 60.0);
        }
        return done();
    }
};

}  // namespace kittest
