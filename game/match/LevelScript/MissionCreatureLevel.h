#pragma once

#include <game/match/LevelScript/CreatureGeneratorInfo.h>

#include <engine/content/Archive.h>

#include <vector>

namespace game {

/// A creature mission for one number of real players: its target and generators.
struct MissionCreatureLevel {
    int targetCount = 0;
    std::vector<CreatureGeneratorInfo> GeneratorList;

    void Serialize(engine::Archive& a) {
        a.Field("targetCount", targetCount);
        a.Field("GeneratorList", GeneratorList);
    }
};

}  // namespace game
