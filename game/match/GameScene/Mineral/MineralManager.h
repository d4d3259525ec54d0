#pragma once

#include <game/match/GameScene/Mineral/MineralObject.h>
#include <game/match/LevelScript/MineralData.h>
#include <game/match/LevelScript/MissionMineral.h>
#include <game/match/LevelScript/StaticSpawnPoint.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <net/room/Protocol.h>

#include <vector>

namespace game {


/// The story minerals of a scene: the master places a mineral mission's minerals at the
/// scene's places as room objects; every client binds its copies and keeps the collected
/// totals per type. One per scene (`intance`, the first wins). Main loop only.
class MineralManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<MineralManager> intance;

    std::vector<StaticSpawnPoint> minralSpawnPoint;
    std::vector<engine::Ref<MineralObject>> mineralObjects;
    std::vector<MineralData> currentCollectedMinerals;
    engine::ContentEvent<> onCollectAllMineral;

    /// Places the minerals of the mission's current entry (master only).
    void Setup(MissionMineral& mission);
    /// The collected total of a type, created at 0 when missing.
    MineralData& GetMineralData(MineralType type);
    /// Adds a collected mineral to the totals and checks the end of the level.
    void ReportMineralCollected(const MineralData& data);
    void MineralMissonCompleted();
    /// Binds a created mineral to its creation data: [worth as JSON, add map flags, place index].
    void setupMineralObjectData(const engine::Ref<engine::SceneObject>& go, const net::room::ObjectArray& data);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    std::vector<std::pair<engine::Ref<MissionMineral>, engine::ListenerId>> completions_;
};

}  // namespace game
