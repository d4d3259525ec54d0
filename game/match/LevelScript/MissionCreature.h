#pragma once

#include <game/match/LevelScript/Mission.h>
#include <game/match/LevelScript/MissionCreatureLevel.h>

#include <vector>

namespace game {

/// The creature missions' base: the scene's creature manager runs the current entry's
/// generators; the kinds differ in what they count.
class MissionCreature : public Mission {
public:
    void Serialize(engine::Archive& a);
    [[nodiscard]] engine::FieldProblems CheckFields() const;

    std::vector<MissionCreatureLevel> missionKillEnemyLevelList;

    [[nodiscard]] const MissionCreatureLevel& currentLevel() const;

    engine::Routine SetupMissionData() override;
    std::string GetMissionDescription() override;
    bool isProgressBased() override { return true; }
    int GetTotalProgress() override;

protected:
    /// Completed at `done` of the target; failed when `done` plus what is alive and still to
    /// come cannot reach it (unless `canFail` is off).
    MissionStatus CountRule(int done, bool canFail);
};

}  // namespace game
