#pragma once

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/ScoreBoardItem.h>

#include <engine/core/Routine.h>

#include <cstdint>
#include <vector>

namespace engine {
class SceneObject;
}
namespace ui {
class Label;
}

namespace game {

class ScoreBoardItem;

/// What the two team HUDs share: the score bar, the score board popup with a row per player
/// (own team in the first column, each team in its colour), the clock and the end popup.
/// Each mode HUD removes its own object when the match is of another mode.
class TeamLevelUI : public LevelUI {
public:
    engine::Ref<engine::SpriteAsset> winSprite;
    engine::Ref<engine::SpriteAsset> drawSprite;
    engine::Ref<engine::AudioClipAsset> levelCompletedMusic;
    engine::Ref<engine::AudioClipAsset> levelFailedMusic;
    /// The score bar; the level's end-of-match effect pulses it.
    engine::Ref<engine::SceneObject> scoreUIObject;
    /// Mirrored for team 1, so the own score always sits on the same side.
    engine::Ref<engine::SceneObject> scoreUIBG;
    /// Own team's score and the other team's.
    engine::Ref<ui::Label> team1Score;
    engine::Ref<ui::Label> team2Score;
    engine::Ref<engine::SceneObject> SB_popupBG;
    engine::Ref<ui::Label> SB_team1Score;
    engine::Ref<engine::SceneObject> SB_team1Content;
    engine::Ref<ui::Label> SB_team2Score;
    engine::Ref<engine::SceneObject> SB_team2Content;
    /// Row templates of team 0 (blue) and team 1 (red).
    engine::Ref<engine::SceneObject> SB_prefabTeam1;
    engine::Ref<engine::SceneObject> SB_prefabTeam2;
    std::vector<engine::Ref<ScoreBoardItem>> scoreBoardItems;

    void SetupUI() override;
    void updateGameTime(double t) override;
    /// The end popup at half speed: won (also a technical win), drawn or lost, with its music
    /// and clip; full speed again after 3.3 s of game time.
    engine::Routine ShowCompletePopup();

    void Serialize(engine::Archive& archive);

protected:
    /// The match mode this HUD serves; on another mode's map it removes its own object.
    [[nodiscard]] virtual GameMode Mode() const = 0;
    void OnCreate() override;
    void OnDestroyed() override;
    /// Own team's score and the other team's from the level, onto both score labels.
    void ShowTeamScores(std::int64_t team0, std::int64_t team1);
    /// Each registered player's row takes its counts; players without a row are skipped.
    void RefreshRows(bool withMinerals);

private:
    void BuildScoreBoard();
    bool slowed_ = false;
};

}  // namespace game
