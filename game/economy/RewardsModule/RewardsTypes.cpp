/*
 * Enters the component classes of the rewards, news, leaderboard and tutorial screens in the
 * engine's component registry. A single function makes one registration per class, pairing the C++
 * type with a text name. The includes above it supply the class definitions that the registrations
 * use as template arguments.
 */
#include <game/economy/RewardsModule/RewardsTypes.h>

#include <game/economy/RewardsModule/Chest.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/economy/RewardsModule/DailyDealsItem.h>
#include <game/economy/RewardsModule/DailyDealsPopup.h>
#include <game/economy/RewardsModule/DailyRewardsItem.h>
#include <game/economy/RewardsModule/DailyRewardsPopup.h>
#include <game/economy/RewardsModule/LevelUpPopupManager.h>
#include <game/economy/RewardsModule/RewardItem.h>
#include <game/economy/RewardsModule/WelcomePopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardItem.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>
#include <game/home/HomeScene/News/NewsItem.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/home/HomeScene/News/NewsPopup.h>
#include <game/home/HomeScene/News/NewsPopupReward.h>
#include <game/home/Tutorial/HighlighRect.h>
#include <game/home/Tutorial/HighlightCircle.h>
#include <game/home/Tutorial/HomeSceneTutorialManager.h>

#include <engine/content/ComponentRegistry.h>

namespace game {

// Each name is spelled exactly like its class, but the two are independent: renaming a class in
// C++ leaves its registered name unchanged until the string is edited too. A new component of
// these screens needs its header above and a line here.
void RegisterRewardsTypes() {
    using engine::ComponentRegistry;
    ComponentRegistry::Register<Chest>("Chest");
    ComponentRegistry::Register<ChestManager>("ChestManager");
    ComponentRegistry::Register<RewardItem>("RewardItem");
    ComponentRegistry::Register<DailyDealsItem>("DailyDealsItem");
    ComponentRegistry::Register<DailyDealsPopup>("DailyDealsPopup");
    ComponentRegistry::Register<DailyRewardsItem>("DailyRewardsItem");
    ComponentRegistry::Register<DailyRewardsPopup>("DailyRewardsPopup");
    ComponentRegistry::Register<LevelUpPopupManager>("LevelUpPopupManager");
    ComponentRegistry::Register<WelcomePopup>("WelcomePopup");
    ComponentRegistry::Register<NewsManager>("NewsManager");
    ComponentRegistry::Register<NewsItem>("NewsItem");
    // The normal and full-screen news popups are separate types with their own entries, although
    // no include above bears either name.
    ComponentRegistry::Register<NewsPopupNormal>("NewsPopupNormal");
    ComponentRegistry::Register<NewsPopupFullScreen>("NewsPopupFullScreen");
    ComponentRegistry::Register<NewsPopupReward>("NewsPopupReward");
    ComponentRegistry::Register<LeaderboardPopup>("LeaderboardPopup");
    ComponentRegistry::Register<LeaderboardPopupTournament>("LeaderboardPopupTournament");
    ComponentRegistry::Register<LeaderboardItem>("LeaderboardItem");
    // The tournament variants are registered under names of their own, next to the plain
    // leaderboard types.
    ComponentRegistry::Register<LeaderboardItemTournament>("LeaderboardItemTournament");
    ComponentRegistry::Register<LeaderboardWinnerItem>("LeaderboardWinnerItem");
    ComponentRegistry::Register<LeaderboardWinnerPopupItem>("LeaderboardWinnerPopupItem");
    ComponentRegistry::Register<HomeSceneTutorialManager>("HomeSceneTutorialManager");
    // The string repeats the class name's spelling, without a "t" before "Rect"; both must be kept
    // in mind when searching for it.
    ComponentRegistry::Register<HighlighRect>("HighlighRect");
    ComponentRegistry::Register<HighlightCircle>("HighlightCircle");
}

}  // namespace game
