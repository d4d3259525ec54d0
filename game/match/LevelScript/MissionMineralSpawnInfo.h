#pragma once

#include <game/match/LevelScript/MineralData.h>

#include <engine/content/Archive.h>

#include <string>

namespace game {

/// One mineral a mineral mission places at a place of the scene's mineral manager.
struct MissionMineralSpawnInfo {
    std::string spawnPointId = "SpawnPoint_";
    bool addMinimapFlag = true;
    MineralData mineral;

    void Serialize(engine::Archive& a) {
        a.Field("spawnPointId", spawnPointId);
        a.Field("addMinimapFlag", addMinimapFlag);
        a.Field("mineral", mineral);
    }
};

}  // namespace game
