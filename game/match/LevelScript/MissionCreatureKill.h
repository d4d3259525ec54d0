#pragma once

#include <game/match/LevelScript/MissionCreature.h>

namespace game {

/// Kill a number of creatures; fails once too few are left.
class MissionCreatureKill : public MissionCreature {
public:
    MissionStatus GetMissionStatus() override;
    int GetCurrentProgress() override;
};

}  // namespace game
