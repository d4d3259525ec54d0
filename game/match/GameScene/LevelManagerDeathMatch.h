#pragma once

#include <game/match/GameScene/LevelManager.h>

#include <cstdint>

namespace game {

/// The level manager of the team modes, as far as the match records reach it: the two team
/// scores (kills, or carried mineral points in mineral hunt) as the server last pushed them.
class LevelManagerDeathMatch : public LevelManager {
public:
    std::int64_t team0Score = 0;
    std::int64_t team1Score = 0;

protected:
    ~LevelManagerDeathMatch() override = default;
};

}  // namespace game
