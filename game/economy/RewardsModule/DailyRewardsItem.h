#pragma once

#include <game/core/LevelScript/WorldRecords.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/render/Color.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace engine {
class Archive;
}

namespace game {

/// One day's tile of the daily rewards: claimed, claimable now, or not reached yet.
class DailyRewardsItem final : public engine::Component {
public:
    engine::Ref<ui::Image> bgImage;
    engine::Ref<engine::SceneObject> selectedEffect;
    engine::Ref<ui::Label> txtCollect;
    engine::Ref<engine::SceneObject> claimed;
    ChestType chestType = ChestType::Common;
    engine::Color defaulColor = engine::Color::White();
    engine::Color claimedColor = engine::Color::White();
    engine::Ref<ui::Image> chestImage;
    /// The tile's own button (bound to `claimDay` with its day).
    engine::Ref<ui::Button> button;
    /// The popup's backgrounds of days 1 to 6 (the popup hands them over).
    engine::Ref<engine::SpriteAsset> normalImage;
    engine::Ref<engine::SpriteAsset> highlightImage;

    /// Asks the server for the day's rewards and reveals them.
    void claimDay(int day);
    void SetupUi(bool isClaimed, int day);
    void setupDefault();

    void Serialize(engine::Archive& archive);

protected:
    void OnStart() override;

private:
    bool started_ = false;
};

}  // namespace game
