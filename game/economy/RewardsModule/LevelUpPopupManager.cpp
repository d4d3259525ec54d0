/*
 * Runs the level-up popup from opening to closing. Showing it clears what an earlier reveal left,
 * requests the grant and starts a timed routine that plays the animations and unfolds the reward
 * tiles. Hiding it stops that routine, removes the tiles and hands control back to the home scene.
 * The stored routine handle lets either path interrupt a reveal that is still running.
 */
#include <game/economy/RewardsModule/LevelUpPopupManager.h>

#include <game/core/GameManager.h>
#include <game/economy/EconomyScreens.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/server/GeneralFunction.h>

#include <base/Format.h>
#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>

namespace game {

void LevelUpPopupManager::Serialize(engine::Archive& a) {
    a.Field("levelUpPopup", levelUpPopup);
    a.Field("levelUpAnimator", levelUpAnimator);
    a.Field("oldXpText", oldXpText);
    a.Field("currentXpText", currentXpText);
    a.Field("reward_ItemContent", reward_ItemContent);
    a.Field("reward_ItemPrefab", reward_ItemPrefab);
    a.Field("reward_itemRevelContent", reward_itemRevelContent);
    a.Field("reward_itemRevalParticle", reward_itemRevalParticle);
    a.Field("popupOpenClip", popupOpenClip);
    a.Field("ItemOpenClip", ItemOpenClip);
    a.Field("btnContinue", btnContinue);
    a.Method("HideLevelUpPopup", &LevelUpPopupManager::HideLevelUpPopup);
    a.Method("TestXp", &LevelUpPopupManager::TestXp);
}

void LevelUpPopupManager::ShowLevelUpPopup(int oldXpLevel, int currentXpLevel, const std::vector<std::string>& rewardAssetIds,
                                           std::int64_t goldCoins, std::int64_t spaceCoins) {
    base::Log::Info("game.rewards", "ShowLevelUpPopup oldXpLevel : " + std::to_string(oldXpLevel) +
                                        " to currentXpLevel : " + std::to_string(currentXpLevel));
    // Hidden until the reveal has run to its end, where the routine switches it on again.
    if (btnContinue) btnContinue->SetActive(false);
    if (levelUpAnimator) levelUpAnimator->Rebind();
    // Stopped before the clean-up: a routine still waiting could otherwise build its tiles into
    // the content just emptied for the new reveal.
    if (reveal_.IsRunning()) StopRoutine(reveal_);
    economy::DestroyChildrenNow(reward_ItemContent);
    economy::DestroyChildrenNow(reward_itemRevelContent);
    tiles_.clear();
    if (oldXpText) oldXpText->SetText(std::to_string(oldXpLevel));
    if (currentXpText) currentXpText->SetText(std::to_string(currentXpLevel));
    if (levelUpPopup) levelUpPopup->Open();
    // The levels are already counted as rewarded: the grant goes out now, not after the
    // reveal, so leaving the hub during the animation loses nothing.
    if (GeneralFunction::intance) GeneralFunction::intance->GiveRewards("PlayerXpLevelUp", nullptr, rewardAssetIds, spaceCoins, goldCoins);
    reveal_ = StartRoutine(Reveal(rewardAssetIds, goldCoins, spaceCoins));
}

// Takes the asset ids by value because the routine outlives the call that started it. Tiles are
// built after 1 + 2 + 1 = 4 seconds, each then taking 0.4 + 0.4 + 0.2 = 1 second, so two items
// plus both coin kinds show the button after about 8 seconds.
engine::Routine LevelUpPopupManager::Reveal(std::vector<std::string> assetIds, std::int64_t goldCoins, std::int64_t spaceCoins) {
    co_await engine::Seconds(1);
    GameManager::PlaySFXSound(engine::ClipOf(popupOpenClip), 1);
    if (levelUpAnimator) levelUpAnimator->Play("LevelUp");
    co_await engine::Seconds(2);
    if (levelUpAnimator) levelUpAnimator->Play("LevelUpRewards");
    co_await engine::Seconds(1);
    tiles_ = RewardItem::BuildTiles(reward_ItemPrefab, reward_ItemContent, assetIds, goldCoins, spaceCoins);
    auto unfold = RewardItem::Unfold(tiles_, {0.4, 0.4, 0.2}, ItemOpenClip, reward_itemRevalParticle, reward_itemRevelContent);
    co_await std::move(unfold);
    if (btnContinue) btnContinue->SetActive(true);
    base::Log::Info("game.rewards", "level-up rewards revealed: " + std::to_string(tiles_.size()) + " tiles");
}

void LevelUpPopupManager::HideLevelUpPopup() {
    if (levelUpPopup) levelUpPopup->Close();
    // Closing early must also end the routine, or it would go on to build tiles and play clips
    // behind the closed popup.
    if (reveal_.IsRunning()) StopRoutine(reveal_);
    economy::DestroyChildrenNow(reward_ItemContent);
    economy::DestroyChildrenNow(reward_itemRevelContent);
    tiles_.clear();
    if (HomeScene::instance) HomeScene::instance->ExecuteVisitHomeSceneSteps(true);
}

void LevelUpPopupManager::TestXp() {
    if (!GameManager::isDeveloper()) return;
    // Takes the normal path, including the reward request, and reveals four tiles: two items, 50
    // gold and 100 space coins.
    ShowLevelUpPopup(1, 2, {"Head_4", "F_Top_0"}, 50, 100);
}

}  // namespace game
