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

/// One row of the mission information popup: name, description, state and progress.
class MissionUiItem final : public engine::Component {
public:
    engine::Ref<ui::Label> missionNameLbl;
    engine::Ref<ui::Label> missionDescriptionLbl;
    engine::Ref<ui::Label> missionStatsLbl;
    engine::Ref<ui::Label> missionProgressLbl;
    engine::Ref<ui::Image> missionStatsBg;
    engine::Color missionCompleted = engine::Color::White();
    engine::Color missionInProgress = engine::Color::White();
    engine::Ref<Mission> missionObj;

    void setupMission(const engine::Ref<Mission>& mission);
    /// A failed mission reads as in progress, as any state but completed does.
    void UpdateUI();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
