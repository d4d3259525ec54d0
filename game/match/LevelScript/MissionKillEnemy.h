#pragma once

#include <game/match/LevelScript/Mission.h>
#include <game/match/LevelScript/MissionKillEnemyLevel.h>

#include <vector>

namespace game {

/// Kill a number of enemy soldiers: the scene's enemy manager runs the current entry's
/// generators and counts the kills. Never fails.
class MissionKillEnemy : public Mission {
public:
    void Serialize(engine::Archive& a);
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    std::vector<MissionKillEnemyLevel> missionKillEnemyLevelList;

    /// The entry for the current number of real players.
    [[nodiscard]] const MissionKillEnemyLevel& currentLevel() const;

    MissionStatus GetMissionStatus() override;
    engine::Routine SetupMissionData() override;
    std::string GetMissionDescription() override;
    bool isProgressBased() override { return true; }
    int GetCurrentProgress() override;
    int GetTotalProgress() override;
};

}  // namespace game
