#pragma once

#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>
#include <game/match/GameScene/AI/Enemy/GeneratorPoint.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <net/room/Protocol.h>

#include <string>
#include <vector>

namespace game {

class MissionCreature;

/// The creatures of a story scene: runs a creature mission's generators like the enemy
/// generators, spawns the creatures on the master as room objects, and counts kills and
/// captures on every client, each for its own player, with the per-kind report the player state
/// carries. One per scene (`intance`, the first wins). Main loop only.
class CreatureManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<CreatureManager> intance;

    std::vector<GeneratorPoint> generatorPoints;
    int creatureKilled = 0;
    int creatureCaptured = 0;
    int creatureSpawned = 0;
    std::vector<engine::Ref<CreaturePlayer>> creaturePlayerList;
    /// [{"Kill", "Capture", "CreatureSlug"}] per kind, in the order first met.
    base::Json currentCreaturesData = base::Json::array();

    [[nodiscard]] int creatureAlive() const { return creatureSpawned - creatureKilled - creatureCaptured; }
    [[nodiscard]] int pendingCreatureInGenerator() const;

    void Setup(const MissionCreature& mission);
    void StartGenrator(const std::string& GenratorId);
    void SpawnGeneratorEnemy(GeneratorPoint& generatorPoint);
    void setupCreatureData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data);
    void ReportCreatureKill(const std::string& generatorId, const std::string& creatureId);
    void ReportCreatureCapture(const std::string& generatorId, const std::string& creatureId);
    void DisableAliveCreature();

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    void StartGenerating(GeneratorPoint& point);
    void Report(const std::string& generatorId, const std::string& creatureId, bool captured);
};

}  // namespace game
