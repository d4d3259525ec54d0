#pragma once

#include <game/match/MineralHunt/Mineral/MineralPointObject.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace game {

class PlayerControllerParent;

/// The mineral points of a mineral hunt map. The master keeps the map in line with the match's
/// mineral table (`PartyManager::currentMineralPointsData`): it places every point the table
/// has not placed (where the table says, or spread over the map's places, never inside a team
/// spawn room, always reachable from the centre), removes the points that left the table and
/// reports what it placed. Every client keeps the registry of the points that exist, and the
/// collector's client reports a pickup (to the server, or, in a bot match, scores it at once).
/// Main loop only.
class MineralPointManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    std::string mineralPointObjectPath = "MineralObject/MineralPointObject";
    engine::Ref<engine::SceneObject> centerPointTransform;
    std::vector<engine::Ref<engine::SceneObject>> commonMineralSpawnPoint;
    std::vector<engine::Ref<engine::SceneObject>> team0BlueMineralSpawnPoint;
    std::vector<engine::Ref<engine::SceneObject>> team1RedMineralSpawnPoint;
    float mineralRadius = 0.75f;
    glm::vec3 centerValidPoint{0.0f};
    std::vector<engine::Ref<MineralPointObject>> mineralPointObjects;

    /// Registered points, collected ones that still exist included.
    [[nodiscard]] int totalMineralOnMap() const;
    /// Master only: places what the table has not placed, removes what left it, reports.
    void UpdateMineralObjects();
    bool SpawnMineralPointObjectAtPosition(glm::vec3 centre, const std::string& id);
    /// Ring search around `centre`, one id after the other; answers how many were placed.
    int SpawnMineralPointObjectAtPosition(glm::vec3 centre, const std::vector<std::string>& ids);
    /// About `teamAreaPriority` of the ids on each team's places, the rest on the common ones.
    bool SpawnMineralPointObjectOnMap(const std::vector<std::string>& ids, float teamAreaPriority);
    int ValidateAndSpawnMineralAt(glm::vec3 point, const std::string& id);
    [[nodiscard]] bool IsPathAvailable(glm::vec3 start, glm::vec3 end) const;
    [[nodiscard]] bool IsOverlapping(glm::vec3 position) const;
    void ReportMinealPointSpawn(const std::vector<std::string>& ids);
    void ReportMineralPointCollected(const engine::Ref<MineralPointObject>& point, const engine::Ref<PlayerControllerParent>& player);
    void PlayMineralCollectEffect(const engine::Ref<PlayerControllerParent>& player);
    void RegisterMineralPoint(const engine::Ref<MineralPointObject>& point);
    void DeregisterMineralPoint(const engine::Ref<MineralPointObject>& point);
    [[nodiscard]] std::vector<engine::Ref<MineralPointObject>> GetUnCollectedMinerals() const;
    [[nodiscard]] engine::Ref<MineralPointObject> GetMineralTargetForBotPlayer_Temp() const;
    [[nodiscard]] engine::Ref<MineralPointObject> FindMineralPoint(const std::string& id) const;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    /// The centre on the navigation mesh (the mesh may load after the manager wakes).
    void SnapCentre();
    /// Tries the next id at each place in turn until `placed` reaches `until`.
    void PlaceAlong(const std::vector<engine::Ref<engine::SceneObject>>& places, const std::vector<std::string>& ids,
                    std::size_t& placed, std::size_t until);
    void PurgeDestroyed();

    bool centreSnapped_ = false;
};

}  // namespace game
