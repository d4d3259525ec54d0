#pragma once

#include <game/core/LevelScript/WorldRecords.h>
#include <game/match/LevelScript/AiMovementType.h>

#include <catalogue/ItemTypes.h>
#include <game/core/ArchiveEnums.h>

#include <engine/content/Archive.h>

#include <optional>
#include <string>
#include <vector>

namespace game {

/// One enemy a generator places at static spawn points.
struct EnemySpawnInfo {
    /// A random catalogue enemy instead of `enemyId`.
    bool useRandomEnemy = true;
    std::string enemyId;
    std::string fsmBehaviourPath;
    AiMovementType movementType = AiMovementType::Static;
    /// At the point named `staticSpawnPointId`; otherwise at random free points.
    bool isFixSpawnPoint = false;
    std::string staticSpawnPointId = "StaticSpawnPoint_";
    /// Enemies placed at random points.
    int TotalSpawn = 1;
    /// The weapons to choose from; none means the pistol.
    std::vector<catalogue::WeaponIdName> weaponIds;
    float AimAccuracy = 20.0f;

    /// The catalogue enemy named `enemyId`, or none.
    [[nodiscard]] std::optional<EnemyInfo> enemyInfo() const;
    /// Not patrolling. Reading it on a patrolling entry puts its static fields back.
    [[nodiscard]] bool isStaticMovement();

    void Serialize(engine::Archive& a) {
        a.Field("useRandomEnemy", useRandomEnemy);
        a.Field("enemyId", enemyId);
        a.Field("fsmBehaviourPath", fsmBehaviourPath);
        a.Field("movementType", movementType);
        a.Field("isFixSpawnPoint", isFixSpawnPoint);
        a.Field("staticSpawnPointId", staticSpawnPointId);
        a.Field("TotalSpawn", TotalSpawn);
        a.Field("weaponIds", weaponIds);
        a.Field("AimAccuracy", AimAccuracy);
    }
};

}  // namespace game
