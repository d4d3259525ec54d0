/*
 * Holds the scene references and the running state of the level-up reveal. The tiles and their
 * burst effects have separate parents, and both are emptied on every show and hide. Only the tile
 * list and the routine handle are private, as they must change together with those parents.
 */
#pragma once

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/economy/RewardsModule/RewardItem.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's level-up popup: the level-up animation, then the rewards of the levels left
/// revealed tile by tile; the server grants them.
class LevelUpPopupManager final : public engine::Component {
public:
    engine::Ref<AnimCanvasGroupPopup> levelUpPopup;
    engine::Ref<engine::Animator> levelUpAnimator;
    engine::Ref<ui::Label> oldXpText;
    engine::Ref<ui::Label> currentXpText;
    engine::Ref<engine::SceneObject> reward_ItemContent;
    engine::Ref<RewardItem> reward_ItemPrefab;
    // Parent of the burst effects cloned during the unfolding.
    engine::Ref<engine::SceneObject> reward_itemRevelContent;
    engine::Ref<engine::SceneObject> reward_itemRevalParticle;
    engine::Ref<engine::AudioClipAsset> popupOpenClip;
    engine::Ref<engine::AudioClipAsset> ItemOpenClip;
    // Inactive while the rewards are being revealed.
    engine::Ref<engine::SceneObject> btnContinue;

    void ShowLevelUpPopup(int oldXpLevel, int currentXpLevel, const std::vector<std::string>& rewardAssetIds,
                          std::int64_t goldCoins, std::int64_t spaceCoins);
    void HideLevelUpPopup();
    /// Developer button: a level-up from 1 to 2 with sample rewards.
    void TestXp();

    [[nodiscard]] const std::vector<engine::Ref<RewardItem>>& Tiles() const noexcept { return tiles_; }

    void Serialize(engine::Archive& archive);

private:
    engine::Routine Reveal(std::vector<std::string> assetIds, std::int64_t goldCoins, std::int64_t spaceCoins);

    // Filled late in the reveal, so it is empty while the opening animations play.
    std::vector<engine::Ref<RewardItem>> tiles_;
    // Checked for a running reveal before the tiles are destroyed.
    engine::RoutineHandle reveal_;
};

}  // namespace game
