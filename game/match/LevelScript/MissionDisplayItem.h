#pragma once

#include <game/match/LevelScript/Mission.h>

#include <engine/render/Color.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}
namespace ui {
class Image;
class Label;
}  // namespace ui

namespace game {

/// One line of the HUD's in-game mission list: the mission's text in its state's colour, with
/// the progress of a counting mission.
class MissionDisplayItem final : public engine::Component {
public:
    engine::Ref<ui::Label> missionNameLbl;
    engine::Ref<ui::Image> ArrowIcon;
    engine::Color missionCompleted = engine::Color::White();
    engine::Color missionInProgress = engine::Color::White();
    engine::Ref<Mission> missionObj;

    /// Binds the mission and shows its description.
    void setupMission(const engine::Ref<Mission>& mission);
    /// `shortText` shows the name in place of the description; nothing without a mission.
    void UpdateUI(bool shortText);

    void Serialize(engine::Archive& archive);
};

}  // namespace game
