// The catalogue look-ups of the story spawn records.
#include <game/core/LevelScript/GameData.h>
#include <game/match/LevelScript/CreatureGeneratorInfo.h>
#include <game/match/LevelScript/EnemyGeneratorInfo.h>
#include <game/match/LevelScript/EnemySpawnInfo.h>
#include <game/match/LevelScript/MineralData.h>

#include <engine/core/Random.h>

namespace game {

namespace {

// The first entry with the id wins and is returned as a copy, so the caller holds nothing that
// points into the catalogue.
std::optional<EnemyInfo> EnemyById(const std::string& id) {
    for (const EnemyInfo& enemy : GameData::intance().enemyList) {
        if (enemy.enemyId == id) return enemy;
    }
    return std::nullopt;
}

template <class T>
const T* RandomOf(const std::vector<T>& list) {
    if (list.empty()) return nullptr;
    // The index relies on Range leaving out its upper bound: three entries must give 0, 1 or 2.
    // The pointer leads into the caller's list and lasts only while that list is unchanged.
    return &list[static_cast<std::size_t>(engine::Random::Shared().Range(0, static_cast<int>(list.size())))];
}

}  // namespace

std::optional<EnemyInfo> EnemySpawnInfo::enemyInfo() const { return EnemyById(enemyId); }

// More than a query: for a patrolling enemy it also clears isFixSpawnPoint and puts the bare
// prefix into staticSpawnPointId.
bool EnemySpawnInfo::isStaticMovement() {
    if (movementType != AiMovementType::Patrolling) return true;
    isFixSpawnPoint = false;
    staticSpawnPointId = "StaticSpawnPoint_";
    return false;
}

std::optional<EnemyInfo> EnemyGeneratorInfo::enemyInfo() const {
    if (useRandomEnemy) return GameData::intance().GetRandomEnemy();
    // A new draw at each call, so two calls may name different enemies; an empty list or an
    // unknown id gives no enemy.
    const EnemyGeneratorId* id = RandomOf(enemyIds);
    return id != nullptr ? EnemyById(id->enemyId) : std::nullopt;
}

std::optional<CreatureInfo> CreatureGeneratorInfo::creatureInfo() const {
    const CreatureGeneratorId* id = RandomOf(creatureIds);
    if (id == nullptr) return std::nullopt;
    for (const CreatureInfo& creature : GameData::intance().creatureList) {
        if (creature.creatureId == id->creatureId) return creature;
    }
    return std::nullopt;
}

std::optional<MineralInfo> MineralData::mineralInfo() const {
    for (const MineralInfo& mineral : GameData::intance().mineralList) {
        if (mineral.mineralType == mineralType) return mineral;
    }
    return std::nullopt;
}

}  // namespace game
