#pragma once

#include <engine/content/Archive.h>

#include <string>
#include <vector>

namespace game {

/// The settings of one spawn generator of a mission; the scene's generator point with the same
/// `id` runs them.
struct GeneratorInfo {
    GeneratorInfo() = default;
    GeneratorInfo(const GeneratorInfo&) = default;
    GeneratorInfo(GeneratorInfo&&) = default;
    GeneratorInfo& operator=(const GeneratorInfo&) = default;
    GeneratorInfo& operator=(GeneratorInfo&&) = default;
    /// The generator points hold the enemy and creature kinds through this base.
    virtual ~GeneratorInfo() = default;

    std::string id;
    /// Resource path of the behaviour graph each spawned character runs.
    std::string fsmBehaviourPath;
    /// Characters it spawns in total, and alive at once.
    int maxGenerate = 0;
    int maxAlive = 1;
    float AimAccuracy = 20.0f;
    /// Off: it waits until another generator's completion starts it.
    bool preStartGenerator = true;
    /// The generators that start when this one completes.
    std::vector<std::string> startOnCompleteGenertorIds;

    void Serialize(engine::Archive& a) {
        a.Field("id", id);
        a.Field("fsmBehaviourPath", fsmBehaviourPath);
        a.Field("maxGenerate", maxGenerate);
        a.Field("maxAlive", maxAlive);
        a.Field("AimAccuracy", AimAccuracy);
        a.Field("preStartGenerator", preStartGenerator);
        a.Field("startOnCompleteGenertorIds", startOnCompleteGenertorIds);
    }
};

}  // namespace game
