#pragma once

#include <game/match/LevelScript/MissionCreature.h>

namespace game {

/// Kill or capture a number of creatures; never fails.
class MissionCreatureBoth : public MissionCreature {
public:
    MissionStatus GetMissionStatus() override;
    int GetCurrentProgress() override;
};

}  // namespace game
