#pragma once

#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>

namespace game {

/// The level manager of mineral hunt: the team match of `LevelManagerDeathMatch`, scored by the
/// mineral points each team's players carry. It ends only when the clock runs out; a carrier's
/// death drops what it carried where it fell (counted here in a bot match, by the server
/// otherwise). Main loop only.
class LevelManagerMineralHunt : public LevelManagerDeathMatch {
public:
    void Serialize(engine::Archive& a);

    engine::Ref<MineralPointManager> mineralPointManager;

    /// Time over only: no score ends this mode.
    void CheckGameOver() override;
    engine::Routine FindKillerAndEmitReportDeath(engine::Ref<PlayerControllerParent> deathPlayer, float delay) override;
    [[nodiscard]] double MatchLength() const override;
    /// Master: the map's points in line with the match's table.
    void UpdateMineralObjects() override;

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
