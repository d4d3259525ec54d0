/*
 * Fills the daily reward tiles from two sources: the settings give each tile's chest type, and the
 * account's day list gives its claimed state. The same pass works out whether a day is left to
 * claim and marks the last listed day as the current one. Opening can request follow-up steps of
 * the home scene, which then run once, when the popup closes.
 */
#include <game/economy/RewardsModule/DailyRewardsPopup.h>

#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>

#include <base/Log.h>
#include <engine/content/Archive.h>

namespace game {

void DailyRewardsPopup::Serialize(engine::Archive& a) {
    a.Field("dailyRewardsPopup", dailyRewardsPopup);
    a.Field("DailyRewardsItems", DailyRewardsItems);
    a.Field("normalImage", normalImage);
    a.Field("highlightImage", highlightImage);
    // The cast picks the overload without arguments, since the bare name would be ambiguous.
    a.Method("OpenPopup", static_cast<void (DailyRewardsPopup::*)()>(&DailyRewardsPopup::OpenPopup));
    a.Method("ClosePopup", &DailyRewardsPopup::ClosePopup);
}

void DailyRewardsPopup::setupRewardsPopup(const base::Json& days) {
    const base::Json document = GameManager::settingJson();
    const base::Json& settings = base::json::GetObject(document, "DailyRewards");
    const base::Json& rewards = base::json::GetArray(settings, "Rewards");
    // Reset first, so a fully claimed list leaves it false.
    isRewardsAvailable = false;
    const std::size_t listed = days.is_array() ? days.size() : 0;
    for (std::size_t i = 0; i < DailyRewardsItems.size() && i < 7; ++i) {
        const auto& tile = DailyRewardsItems[i];
        if (!tile) continue;
        if (i < rewards.size()) {
            const auto chest = base::json::GetInt64(rewards[i], "ChestType", 0);
            // Values outside 0 to 3 fall back to Common: a setting of 5 gives Common, 3 is kept.
            tile->chestType = chest >= 0 && chest <= 3 ? static_cast<ChestType>(chest) : ChestType::Common;
        }
        tile->normalImage = normalImage;
        tile->highlightImage = highlightImage;
        // Tiles past the listed days get a chest type and sprites, but no SetupUi call.
        if (i >= listed) continue;
        const bool claimed = base::json::GetBool(days[i], "Claimed", false);
        tile->SetupUi(claimed, static_cast<int>(i) + 1);
        if (!claimed) isRewardsAvailable = true;
    }
    base::Log::Info("game.rewards", "daily rewards: " + std::to_string(listed) + " days listed" +
                                        (isRewardsAvailable ? ", one to claim" : ""));
    if (listed == 0) return;
    // With three days listed, index 2 (day 3) is highlighted, after SetupUi has run on it.
    const std::size_t current = std::min<std::size_t>(listed, DailyRewardsItems.size()) - 1;
    if (const auto& tile = DailyRewardsItems[current]) {
        if (tile->selectedEffect) tile->selectedEffect->SetActive(true);
        if (tile->bgImage) tile->bgImage->SetColor(tile->defaulColor);
    }
}

void DailyRewardsPopup::OpenPopup(bool execute) {
    executeVisitHomeSceneSteps = execute;
    OpenPopup();
}

void DailyRewardsPopup::OpenPopup() {
    GameManager::ReportEvent("ShowDailyRewardPopup", "");
    if (dailyRewardsPopup) dailyRewardsPopup->Open();
}

void DailyRewardsPopup::ClosePopup() {
    if (dailyRewardsPopup) dailyRewardsPopup->Close();
    if (!executeVisitHomeSceneSteps) return;
    // Cleared before the call, so a second close does not run the steps again.
    executeVisitHomeSceneSteps = false;
    if (HomeScene::instance) HomeScene::instance->ExecuteVisitHomeSceneSteps(false);
}

}  // namespace game
