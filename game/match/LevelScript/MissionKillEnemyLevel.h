#pragma once

#include <game/match/LevelScript/EnemyGeneratorInfo.h>

#include <engine/content/Archive.h>

#include <vector>

namespace game {

/// A kill mission for one number of real players: its target and generators.
struct MissionKillEnemyLevel {
    int targetKill = 0;
    std::vector<EnemyGeneratorInfo> GeneratorList;

    void Serialize(engine::Archive& a) {
        a.Field("targetKill", targetKill);
        a.Field("GeneratorList", GeneratorList);
    }
};

}  // namespace game
