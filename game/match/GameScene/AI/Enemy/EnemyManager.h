#pragma once

#include <game/match/GameScene/AI/Enemy/EnemyPlayer.h>
#include <game/match/GameScene/AI/Enemy/GeneratorPoint.h>
#include <game/match/LevelScript/EnemySpawnInfo.h>
#include <game/match/LevelScript/StaticSpawnPoint.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <net/room/Protocol.h>

#include <glm/vec3.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace game {

class MissionKillEnemy;

/// The enemy soldiers of a story scene: binds a kill mission's generator records to the
/// scene's generator points and chains them, spawns the enemies on the master as room objects,
/// sets every client's copies up from their creation data and counts spawns and kills on every
/// client (each for its own player). One per scene (`intance`, the first wins). Main loop only.
class EnemyManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<EnemyManager> intance;
    static constexpr std::string_view staticEnemyGeneratorId = "StaticEnemyGenerator";

    std::vector<StaticSpawnPoint> staticSpawnPoints;
    std::vector<GeneratorPoint> generatorPoints;
    std::vector<engine::Ref<engine::SceneObject>> AliveEnemyList;
    int enemyKilled = 0;
    int enemySpawned = 0;
    std::vector<engine::Ref<EnemyPlayer>> enemyPlayerList;

    [[nodiscard]] int enemyAlive() const { return enemySpawned - enemyKilled; }
    [[nodiscard]] int pendingEnemyInGenerator() const;

    /// Binds and starts the generators of the mission's current entry, with their chains.
    void Setup(const MissionKillEnemy& mission);
    /// Starts a generator by id, with its static enemies (for scene events).
    void StartGenrator(const std::string& GenratorId);
    /// The spawn action of enemy generators (master only).
    void SpawnGeneratorEnemy(GeneratorPoint& generatorPoint);
    /// A random point of a spawn area, preferring one behind the local player when asked.
    [[nodiscard]] glm::vec3 GetRandomValidSpawnPoint(const GeneratorPoint& generatorPoint, bool isCheckFrontPlayer) const;
    [[nodiscard]] static glm::vec3 GetRandomPointInBounds(const engine::Ref<engine::SceneObject>& area);
    [[nodiscard]] static bool IsInFrontOfPlayer(glm::vec3 position);
    /// Sets a created enemy up from its creation data, on every client.
    void setupEnemyData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data);
    void SpawnStaticEnemyFixPoint(const EnemySpawnInfo& enemy, const std::string& genratorId);
    void SpawnStaticEnemyRandomPoints(const EnemySpawnInfo& enemy, const std::string& genratorId);
    /// One enemy of `generatorId` died: counts it, refills the generator, credits the local
    /// player and checks the end of the level.
    void ReportEnemyKill(const std::string& generatorId, const std::string& userId);
    /// Switches every enemy still alive off (the last waypoint was reached).
    void DisableAliveEnemy();

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void StartGenerating(GeneratorPoint& point);
    [[nodiscard]] engine::Routine SpawnStaticEnemy(std::size_t index);
    void SpawnStaticAt(const EnemySpawnInfo& enemy, const std::string& genratorId, StaticSpawnPoint& point);
    /// Creates the enemy as a room object and sets it up.
    void CreateEnemy(const std::string& templatePath, glm::vec3 position, glm::quat rotation, net::room::ObjectArray data);
};

}  // namespace game
