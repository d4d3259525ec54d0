#pragma once

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/economy/RewardsModule/DailyRewardsItem.h>

#include <base/Json.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's daily rewards: the server's seven-day claim sequence as seven tiles, rebuilt from
/// every login reply; a claim asks the server for the day's rewards.
class DailyRewardsPopup final : public engine::Component {
public:
    engine::Ref<AnimCanvasGroupPopup> dailyRewardsPopup;
    /// The seven tiles, day 1 first.
    std::vector<engine::Ref<DailyRewardsItem>> DailyRewardsItems;
    engine::Ref<engine::SpriteAsset> normalImage;
    engine::Ref<engine::SpriteAsset> highlightImage;
    /// Some listed day is unclaimed.
    bool isRewardsAvailable = false;
    bool executeVisitHomeSceneSteps = false;

    /// Sets the seven tiles from the settings and the account's listed days.
    void setupRewardsPopup(const base::Json& days);
    void OpenPopup(bool executeVisitHomeSceneSteps);
    void OpenPopup();
    void ClosePopup();

    void Serialize(engine::Archive& archive);
};

}  // namespace game
