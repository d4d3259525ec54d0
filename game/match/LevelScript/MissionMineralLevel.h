#pragma once

#include <game/match/LevelScript/MineralData.h>
#include <game/match/LevelScript/MissionMineralSpawnInfo.h>

#include <engine/content/Archive.h>

#include <vector>

namespace game {

/// A mineral mission for one number of real players: the amount to collect and the minerals
/// placed.
struct MissionMineralLevel {
    MineralData target;
    std::vector<MissionMineralSpawnInfo> spawnInfos;

    void Serialize(engine::Archive& a) {
        a.Field("target", target);
        a.Field("spawnInfos", spawnInfos);
    }
};

}  // namespace game
