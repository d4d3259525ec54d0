/*
 * Opens the welcome popup and unfolds a fixed set of starter rewards in it, using the shared tile
 * code of RewardItem. Closing it passes control back to the home scene's visit steps.
 */
#include <game/economy/RewardsModule/WelcomePopup.h>

#include <game/economy/EconomyScreens.h>
#include <game/home/HomeScene/HomeScene.h>

#include <engine/content/Archive.h>

namespace game {

void WelcomePopup::Serialize(engine::Archive& a) {
    a.Field("reward_ItemPrefab", reward_ItemPrefab);
    a.Field("reward_ItemContent", reward_ItemContent);
    a.Field("reward_itemRevelContent", reward_itemRevelContent);
    a.Field("WelcomeRewardsPopup", WelcomeRewardsPopup);
    a.Field("reward_itemRevalParticle", reward_itemRevalParticle);
    a.Field("ItemOpenClip", ItemOpenClip);
    a.Method("ShowWelcomePopup", &WelcomePopup::ShowWelcomePopup);
    a.Method("ClosePopup", &WelcomePopup::ClosePopup);
}

void WelcomePopup::ShowWelcomePopup() {
    // Removes tiles of an earlier showing, which would otherwise stand beside the new ones.
    economy::DestroyChildrenNow(reward_ItemContent);
    if (WelcomeRewardsPopup) WelcomeRewardsPopup->Open();
    StartRoutine(Reveal());
}

engine::Routine WelcomePopup::Reveal() {
    tiles_ = RewardItem::BuildTiles(reward_ItemPrefab, reward_ItemContent, kWelcomeItems, kWelcomeGold, 0);
    // Four items and the gold make five tiles at 0.2 + 0.2 + 0.1 = 0.5 seconds each, about 2.5
    // seconds in all.
    auto unfold = RewardItem::Unfold(tiles_, {0.2, 0.2, 0.1}, ItemOpenClip, reward_itemRevalParticle, reward_itemRevelContent);
    co_await std::move(unfold);
}

void WelcomePopup::ClosePopup() {
    if (WelcomeRewardsPopup) WelcomeRewardsPopup->Close();
    if (HomeScene::instance) HomeScene::instance->ExecuteVisitHomeSceneSteps(false);
}

}  // namespace game
