#pragma once

#include <game/hud/TeamLevelUI.h>

namespace game {

/// The team death match HUD: both teams' kills, the local player's kills, the clock, the score
/// board and the end popup.
class LevelUIDeathMatch final : public TeamLevelUI {
public:
    void UpdateUI() override;

    void Serialize(engine::Archive& archive);

protected:
    [[nodiscard]] GameMode Mode() const override { return GameMode::DeathMatch; }
};

}  // namespace game
