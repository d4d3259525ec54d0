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
    [[nodiscard]] double MatchLength() const override;
    /// Master: the map's points in line with the match's table.
    void UpdateMineralObjects() override;

protected:
    void OnCreate() override;
    /// Only the end: no score stops a death from counting here.
    [[nodiscard]] bool SkipDeath(const PlayerControllerParent& deathPlayer) const override;
    /// The dead player's team loses what it carried; nobody gains by the kill.
    void ScoreBotMatchDeath(PlayerControllerParent& deathPlayer) override;
    /// The carried points lie where the player died, and the map follows the table.
    void AfterBotMatchDeath(PlayerControllerParent& deathPlayer) override;
    void OnDestroyed() override;
};

}  // namespace game
