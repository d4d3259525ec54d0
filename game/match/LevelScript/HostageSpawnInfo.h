#pragma once

#include <engine/content/Archive.h>

namespace game {

/// The hostages one prison of the scene holds.
struct HostageSpawnInfo {
    int TotalSpawn = 1;
    int PrisonID = 0;

    void Serialize(engine::Archive& a) {
        a.Field("TotalSpawn", TotalSpawn);
        a.Field("PrisonID", PrisonID);
    }
};

}  // namespace game
