#pragma once

#include <game/match/LevelScript/MissionCreature.h>

namespace game {

/// Capture a number of creatures; fails once too few are left.
class MissionCreatureCapture : public MissionCreature {
public:
    MissionStatus GetMissionStatus() override;
    int GetCurrentProgress() override;
};

}  // namespace game
