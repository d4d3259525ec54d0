#pragma once

#include <game/hud/CoustomizeButtons.h>
#include <game/hud/UIDrag.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/render/Color.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The touch-control layout editor of the settings screen: copies of the HUD's controls that
/// the player selects, drags, resizes and fades, then saves under "ButtonsData" (or resets to
/// the factory layout). A copy and a HUD control belong together by their object names.
class UICoustmize final : public engine::Component {
public:
    engine::Ref<ui::Slider> Size;
    engine::Ref<ui::Slider> Transparency;
    engine::Ref<ui::Label> SizeText;
    engine::Ref<ui::Label> TransText;
    engine::Ref<UIDrag> SelectButton;
    std::vector<engine::Ref<UIDrag>> UserButtons;
    CoustomizeButtons allButtonsData;
    engine::Color selectedColor = engine::Color::White();
    engine::Color unSelectColor = engine::Color::White();

    /// Shows the saved layout on the copies; without one (or with a damaged one) stores the
    /// copies' present layout first.
    void LoadData();
    void SaveData();
    /// Asks, then puts every copy back to its factory place (nothing is stored).
    void ResetData();
    /// The copies' present places become their factory places, then saves.
    void storeDate();
    /// Selects `btn` and puts its size and transparency on the sliders.
    void SetButtonData(float size, float trans, const engine::Ref<UIDrag>& btn);

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;
};

}  // namespace game
