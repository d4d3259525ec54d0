#pragma once

#include <game/economy/RewardsModule/RewardItem.h>
#include <game/home/HomeScene/News/NewsPopup.h>

#include <engine/content/Asset.h>

#include <vector>

namespace game {

/// A news item with rewards: its assets and coins revealed tile by tile. It only shows them;
/// the server grants a user item's rewards when the item is reported seen.
class NewsPopupReward final : public NewsPopup {
public:
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::Label> bodyLbl;
    engine::Ref<RewardItem> reward_ItemPrefab;
    engine::Ref<engine::SceneObject> reward_ItemContent;
    engine::Ref<engine::SceneObject> reward_itemRevelContent;
    engine::Ref<engine::SceneObject> reward_itemRevalParticle;
    engine::Ref<engine::AudioClipAsset> ItemOpenClip;
    engine::RoutineHandle animationCo;

    void SetupPopup(const base::Json& item, std::function<void()> closeAction, const std::string& prefix) override;
    void OpenPopup() override;
    void ClosePopup() override;

    [[nodiscard]] const std::vector<engine::Ref<RewardItem>>& Tiles() const noexcept { return tiles_; }

    void Serialize(engine::Archive& archive);

private:
    engine::Routine Reveal(std::vector<std::string> assets, std::int64_t gold, std::int64_t space);
    std::vector<engine::Ref<RewardItem>> tiles_;
};

}  // namespace game
