#pragma once

#include <game/hud/LevelUI.h>

namespace game {

/// The survival HUD: the local player's kills, the players alive, the clock (red in its last
/// ten seconds) and the red flash while the player stands outside the safe zone.
class LevelUISurvivalMode final : public LevelUI {
public:
    engine::Ref<ui::Image> circleDamageImage;
    engine::Ref<ui::Label> aliveCountLbl;
    /// Written by the survival level at the end.
    engine::Ref<ui::Label> gameoverRankLbl;

    void SetupUI() override;
    void updateGameTime(double t) override;
    void UpdateUI() override;
    /// true: the overlay on and pulsing (a running pulse is kept); false: off, pulse stopped.
    void ShowCircleDamage(bool b);
    /// Leaves the room and loads the survival result scene.
    void LoadGameOverScreen();

    void Serialize(engine::Archive& archive);

};

}  // namespace game
