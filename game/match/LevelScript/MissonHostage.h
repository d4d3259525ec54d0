#pragma once

#include <game/match/LevelScript/HostageSpawnInfo.h>
#include <game/match/LevelScript/Mission.h>

#include <vector>

namespace game {

/// Release a number of hostages held in the scene's prisons; fails when the level holds too
/// few.
class MissonHostage : public Mission {
public:
    void Serialize(engine::Archive& a);

    int TargetHostages = 0;
    std::vector<HostageSpawnInfo> HostageSpawnInfos;

    MissionStatus GetMissionStatus() override;
    engine::Routine SetupMissionData() override;
    bool isProgressBased() override { return true; }
    int GetCurrentProgress() override;
    int GetTotalProgress() override { return TargetHostages; }
};

}  // namespace game
