#pragma once

#include <game/core/LevelScript/WorldRecords.h>
#include <game/match/LevelScript/EnemySpawnInfo.h>
#include <game/match/LevelScript/GeneratorInfo.h>

#include <catalogue/ItemTypes.h>
#include <game/core/ArchiveEnums.h>

#include <engine/content/Archive.h>

#include <optional>
#include <string>
#include <vector>

namespace game {

/// One catalogue enemy id of a generator.
struct EnemyGeneratorId {
    std::string enemyId;
    void Serialize(engine::Archive& a) { a.Field("enemyId", enemyId); }
};

/// A generator of enemy soldiers.
struct EnemyGeneratorInfo : GeneratorInfo {
    bool useRandomEnemy = true;
    std::vector<EnemyGeneratorId> enemyIds;
    /// The weapons its enemies carry, one drawn per enemy; none means the pistol.
    std::vector<catalogue::WeaponIdName> weaponIds;
    /// Enemies it places at static spawn points when a scene event starts it.
    std::vector<EnemySpawnInfo> staticEnemyList;

    /// The catalogue enemy to spawn: a random one, or the one of a random id of `enemyIds`;
    /// none when nothing matches.
    [[nodiscard]] std::optional<EnemyInfo> enemyInfo() const;

    void Serialize(engine::Archive& a) {
        GeneratorInfo::Serialize(a);
        a.Field("useRandomEnemy", useRandomEnemy);
        a.Field("enemyIds", enemyIds);
        a.Field("weaponIds", weaponIds);
        a.Field("staticEnemyList", staticEnemyList);
    }
};

}  // namespace game
