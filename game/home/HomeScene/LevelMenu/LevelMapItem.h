#pragma once

#include <game/match/LevelScript/Level.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Effects.h>
#include <engine/ui/Graphic.h>

#include <game/home/HomeScene/BundleWatch.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/render/Color.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// One story level on the mission map: locked, unlocked or completed, chosen or not, and,
/// while its content bundle is not on the device, its download.
class LevelMapItem : public engine::Component {
public:
    LevelMapItem();
    ~LevelMapItem() override;

    /// Index of the level in the catalogue's story levels.
    int levelNo = 0;
    engine::Ref<Level> levelData;
    BundleWatch assetBundleDetail;
    engine::Color normalColor = engine::Color::White();
    engine::Color completedColor = engine::Color::White();
    engine::Color lockColor = engine::Color::White();
    engine::Ref<ui::Button> button;
    engine::Ref<ui::Image> mainBG;
    engine::Ref<ui::Image> lockImage;
    engine::Ref<ui::Image> completedImage;
    engine::Ref<ui::Image> downloadImage;
    engine::Ref<ui::Image> selectedIcon1;
    engine::Ref<ui::Image> selectedIcon2;
    engine::Ref<ui::Image> image;
    engine::Ref<ui::Label> levelNoLbl;
    engine::Ref<ui::Label> downloadText;
    /// The outline on the item or a parent, found when set up.
    engine::Ref<ui::Outline> outlineEffect;
    float targetAlpha = 0.5F;
    float duration = 1;

    void Setup(int levelIndex, const engine::Ref<Level>& level);
    void UpdateUI();
    /// The item's button: the download while the content is missing, else the choice.
    void OnSelectClick();

    void Serialize(engine::Archive& archive);

protected:
    void OnDestroyed() override;

private:
    void SetColor(engine::Color color);
    void ShowSelection(bool selected);
    void Pulse(bool on);
    bool pulsing_ = false;
};

}  // namespace game
