#pragma once

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/economy/RewardsModule/RewardItem.h>

#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// Shows a new account's starter items (it grants nothing: the server gave them at sign-up).
class WelcomePopup final : public engine::Component {
public:
    engine::Ref<RewardItem> reward_ItemPrefab;
    engine::Ref<engine::SceneObject> reward_ItemContent;
    engine::Ref<engine::SceneObject> reward_itemRevelContent;
    engine::Ref<AnimCanvasGroupPopup> WelcomeRewardsPopup;
    engine::Ref<engine::SceneObject> reward_itemRevalParticle;
    engine::Ref<engine::AudioClipAsset> ItemOpenClip;

    /// The starter items, in this order, and 100 gold.
    static inline const std::vector<std::string> kWelcomeItems{"Male_0", "Shirt_0", "Pant_0", "Head_1"};
    static constexpr std::int64_t kWelcomeGold = 100;

    void ShowWelcomePopup();
    void ClosePopup();

    [[nodiscard]] const std::vector<engine::Ref<RewardItem>>& Tiles() const noexcept { return tiles_; }

    void Serialize(engine::Archive& archive);

private:
    engine::Routine Reveal();
    std::vector<engine::Ref<RewardItem>> tiles_;
};

}  // namespace game
