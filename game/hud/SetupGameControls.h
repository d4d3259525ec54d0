#pragma once

#include <game/hud/CoustomizeButtons.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Canvas.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// Puts the saved touch-control layout on the match HUD's controls, by object name.
class SetupGameControls final : public engine::Component {
public:
    /// The HUD's adjustable controls.
    std::vector<engine::Ref<ui::Rect>> Buttons;
    CoustomizeButtons allButtonsData;

    /// Applies the stored layout; without one (or with a damaged one) the scene layout stays.
    void LoadData();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
};

}  // namespace game
