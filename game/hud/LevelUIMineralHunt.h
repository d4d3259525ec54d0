#pragma once

#include <game/hud/TeamLevelUI.h>

#include <cstdint>

namespace engine {
class ParticleSystem;
}

namespace game {

/// The mineral hunt HUD: both teams' mineral points, the local player's kills and carried
/// minerals, the minerals on the ground, a lead-change effect, the score board with a mineral
/// column and the end popup.
class LevelUIMineralHunt final : public TeamLevelUI {
public:
    engine::Ref<ui::Label> totalMineralOnfloor;
    engine::Ref<ui::Label> myPlayerMineralCountLbl;
    engine::Ref<engine::AudioClipAsset> collectSfx;
    engine::Ref<engine::AudioClipAsset> splatSfx;
    engine::Ref<engine::AudioClipAsset> myTeamLeadingSfx;
    engine::Ref<engine::AudioClipAsset> oppTeamLeadingSfx;
    engine::Ref<engine::ParticleSystem> myTeamLeadingVfx;
    engine::Ref<engine::ParticleSystem> oppTeamLeadingVfx;
    /// -1 until a team has led.
    std::int64_t lastLeadingTeamId = -1;

    void UpdateUI() override;
    /// The lead effect for these scores: on the first lead and on each change of leader, never
    /// on a tie.
    void UpdateLead(std::int64_t team0, std::int64_t team1);

    void Serialize(engine::Archive& archive);

protected:
    [[nodiscard]] GameMode Mode() const override { return GameMode::MineralHuntMode; }
};

}  // namespace game
