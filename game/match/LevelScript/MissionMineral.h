#pragma once

#include <game/match/LevelScript/Mission.h>
#include <game/match/LevelScript/MissionMineralLevel.h>

#include <vector>

namespace game {

/// Collect an amount of one mineral: the master's mineral manager places the current entry's
/// minerals. Never fails.
class MissionMineral : public Mission {
public:
    void Serialize(engine::Archive& a);
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    std::vector<MissionMineralLevel> missionMineralLevelList;

    [[nodiscard]] const MissionMineralLevel& currentLevel() const;

    MissionStatus GetMissionStatus() override;
    engine::Routine SetupMissionData() override;
    std::string GetMissionDescription() override;
    bool isProgressBased() override { return true; }
    int GetCurrentProgress() override;
    int GetTotalProgress() override;
};

}  // namespace game
