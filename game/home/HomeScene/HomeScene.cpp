#include <game/home/HomeScene/HomeScene.h>

#include <base/Log.h>

namespace game {

// The hub's panels come with the hub scene; until then there is nothing to refresh.
void HomeScene::UpdateUI() {}

void HomeScene::ContinueToHomeScene() { base::Log::Info("game.home", "ContinueToHomeScene"); }

bool HomeScene::GiveDailyDealAdsRewards(std::string_view /*id*/) { return false; }

void HomeScene::InvokeHomeSceneStartUpAction() {
    std::function<void()> action = std::move(homeSceneStartUpAction);
    homeSceneStartUpAction = nullptr;
    if (action) action();
    base::Log::Info("game.home", "InvokeHomeSceneStartUpAction");
}

void DailyRewardsPopup::setupRewardsPopup(const base::Json& /*days*/) {}

}  // namespace game
