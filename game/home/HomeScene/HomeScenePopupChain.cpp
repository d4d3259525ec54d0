// The hub's popup chain: what an arrival at the hub shows, one popup at a time, and the close-all
// share of the reward, news, leaderboard and tour screens.
#include <game/home/HomeScene/HomeScene.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/ClothInfo.h>
#include <game/core/LevelScript/DBPlayerInfo.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/home/RateUsPopup.h>
#include <game/home/Tutorial/HomeSceneTutorialManager.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>

#include <algorithm>

namespace game {

namespace {

constexpr std::string_view kLog = "game.home";

// Accepts an empty reference, so the close-all code can pass popups that were not assigned.
void Snap(const engine::Ref<AnimPopup>& popup) {
    if (popup) popup->SetToClosePos();
}

/// The welcome news item of a new account (a built-in text resource).
base::Json WelcomeReward() {
    const auto text = engine::Builtin::Load<engine::TextAsset>("WelcomeReward");
    if (!text) return base::Json();
    auto item = base::json::TryParse(text->Text());
    if (!item || !item->is_object()) {
        base::Log::Error(kLog, "the WelcomeReward resource is not a news item");
        return base::Json();
    }
    return *item;
}

}  // namespace

// Tries the welcome item, level-up, daily rewards and visit steps in that order. A stage that
// opens something returns at once, which keeps two popups from opening in one pass.
void HomeScene::ShowHomeSceneStartUpPopup() {
    base::Log::Info(kLog, "ShowHomeSceneStartUpPopup");
    const engine::Ref<HomeScene> self(this);
    if (GameManager::isWelcomeBonusAvailable) {
        // Cleared before the item is loaded, so the welcome is tried once: if the item or the news
        // manager is missing, this pass falls through to the level-up check and later passes skip
        // the welcome.
        GameManager::isWelcomeBonusAvailable = false;
        const base::Json item = WelcomeReward();
        if (NewsManager::instance && !item.is_null()) {
            NewsManager::instance->ShowNewsPopup(
                item,
                [self] {
                    // Goes straight to the visit steps, not back to the head of the chain. The
                    // captured reference is tested because the scene may be gone when the callback
                    // runs.
                    if (self) self->ExecuteVisitHomeSceneSteps(false);
                },
                "WelcomeRewardPopup");
            return;
        }
    }
    if (CheckAndShowLevelUp()) {
        GameManager::ReportEvent("ShowLevelUpPopup", "");
        return;
    }
    if (CheckAndOpenDailyRewards()) {
        GameManager::ReportEvent("AutoOpenDailyRewardPopup", "");
        return;
    }
    ExecuteVisitHomeSceneSteps(false);
}

// Pays out the levels between the last rewarded one and the current one in a single popup. With 3
// rewarded and 5 current, count is 2: the rows of levels 3 and 4 are summed, and the stored level
// moves to 4 and then 5. A row therefore belongs to the level being left, and row 5 waits for
// level 6.
bool HomeScene::CheckAndShowLevelUp() {
    const int from = GameManager::rewardedXpLevelNo();
    const int current = GameManager::currentXPLevelNo;
    const int count = current - from;
    base::Log::Info(kLog, "rewardedXpLevelNo: " + std::to_string(from) + " currentXPLevelNo: " + std::to_string(current) +
                              " LevelIncresedCount: " + std::to_string(count));
    // Returns before the stored level is touched, so without a popup manager the rewards stay due.
    if (count <= 0 || !levelUpPopupManager) return false;
    const GameData& data = GameData::intance();
    std::vector<std::string> rewards;
    std::int64_t gold = 0;
    std::int64_t space = 0;
    for (int i = 0; i < count; ++i) {
        const PlayerLevelXPInfo row = data.GetPlayerLevelXPInfo(GameManager::rewardedXpLevelNo());
        rewards.insert(rewards.end(), row.rewardsAssetsIds.begin(), row.rewardsAssetsIds.end());
        gold += row.rewardsGoldCoin;
        space += row.rewardsSpaceCoin;
        GameManager::rewardedXpLevelNo(GameManager::rewardedXpLevelNo() + 1);
    }
    // A rewarded agent comes with the clothes of its default look the player lacks.
    std::vector<std::string> clothes;
    for (const auto& id : rewards) {
        const auto agent = data.GetPlayerInfoById(id);
        if (!agent) continue;
        for (const auto& cloth : agent->GetDefaultClothList()) {
            if (cloth && !cloth->canUse()) clothes.push_back(cloth->AssetId);
        }
    }
    rewards.insert(rewards.end(), clothes.begin(), clothes.end());
    GameManager::rewardedXpLevelNo(current);
    // The stored level has already caught up by now, so when the chain is entered again the count
    // is 0 and it moves on to daily rewards.
    levelUpPopupManager->ShowLevelUpPopup(from, current, rewards, gold, space);
    return true;
}

bool HomeScene::CheckAndOpenDailyRewards() {
    if (GameManager::isDailyRewardsShowed || !dailyRewardsPopup || !dailyRewardsPopup->isRewardsAvailable) return false;
    // Set before opening, so a later pass through the chain does not open the popup again while
    // the flag stands.
    GameManager::isDailyRewardsShowed = true;
    dailyRewardsPopup->OpenPopup(true);
    return true;
}

void HomeScene::ExecuteVisitHomeSceneSteps(bool isFromLevelUp) {
    const engine::Ref<HomeScene> self(this);
    // News takes precedence over the visit step. When an item is shown, the method returns without
    // marking the visit, so the step is still due when the callback re-enters the chain from its
    // head.
    if (NewsManager::instance && NewsManager::instance->ShowAvalibleNews([self] {
            if (self) self->ShowHomeSceneStartUpPopup();
        })) {
        GameManager::ReportEvent("HomeScene_ShowAvalibleNews", "");
        return;
    }
    const int visit = GameManager::HomeSceneVisitCount();
    // A visit number gets its step once; later passes of the same visit end here.
    if (GameManager::HomeSceneVisitLastExecuted() == visit) return;
    // Wrapped in a lambda so that its early returns still reach the line that marks the visit as
    // executed.
    const auto step = [&]() {
        if (visit == 1 && CheckAndShowMissionModeTutorial()) {
            GameManager::ReportEvent("HomeScene_Tutorial_StoryMode", "");
            return;
        }
        if (!isFromLevelUp) {
            // The first eligible visit spends its step on the daily deals. Later ones, with the
            // flag set, go on to the suggestions below.
            if (!GameManager::isDailyDealPopupShowed && dailyDealsPopup) {
                dailyDealsPopup->OpenPopup(false);
                GameManager::isDailyDealPopupShowed = true;
                GameManager::ReportEvent("ShowDailyDealsPopup", "");
                return;
            }
            // These visit numbers, those of the e-mail suggestion and the multiples of 5 do not
            // overlap, so at most one of the three can apply. Visit 16 may suggest a profile
            // update, visit 14 an e-mail, and visit 10 asks for a rating unless one was given.
            if ((visit == 8 || visit == 16 || visit == 24) && ShowProfileUpdateSuggesion()) {
                GameManager::ReportEvent("UpdateProfileSuggetion_Show", "");
                return;
            }
            if ((visit == 7 || visit == 14 || visit == 21) && ShowConnectEmailSuggesion()) {
                GameManager::ReportEvent("ConnectEmailSuggetion_Show", "");
                return;
            }
            if (visit % 5 == 0 && !GameManager::isRateUsGiven()) {
                if (const auto rateUs = RateUsPopup::Overlay()) rateUs->ShowRateUsPopup();
            }
            return;
        }
        // Each check demands a different exact level, from 2 for multiplayer to 5 for characters,
        // so no more than one can succeed.
        if (CheckMulitplayerUnlocked()) {
            GameManager::ReportEvent("ShowMultiPlayermodeUnlock", "");
        } else if (CheckAnyGunSkinsUnlocked()) {
            GameManager::ReportEvent("ShowGunSkinsTutorial", "");
        } else if (CheckAnyClothSkinsUnlocked()) {
            GameManager::ReportEvent("ShowClothsTutorial", "");
        } else if (CheckAnyCharecterUnlocked()) {
            GameManager::ReportEvent("ShowCharecterTutorial", "");
        }
    };
    step();
    // Marked even when the step showed nothing; the visit is not tried again.
    GameManager::HomeSceneVisitLastExecuted(visit);
}

bool HomeScene::CheckAndShowMissionModeTutorial() {
    // Needs level 1 exactly. The flag is only read here, whereas the unlock checks below set
    // theirs once their tour has started.
    if (GameManager::isMissionModeTutorialShowed() || GameManager::currentXPLevelNo != 1 || !homeSceneTutorialManager) return false;
    homeSceneTutorialManager->ShowStoryModeSteps();
    return true;
}

bool HomeScene::CheckMulitplayerUnlocked() {
    if (GameManager::isMultiplayerTutorialShowed() || GameManager::currentXPLevelNo != 2 || !homeSceneTutorialManager) return false;
    homeSceneTutorialManager->ShowDeathMatchUnlock();
    GameManager::isMultiplayerTutorialShowed(true);
    return true;
}

bool HomeScene::CheckAnyGunSkinsUnlocked() {
    if (GameManager::isGunSkinTutorialShowed() || GameManager::currentXPLevelNo != 3 || !homeSceneTutorialManager) return false;
    homeSceneTutorialManager->ShowGunSkinsSteps();
    GameManager::isGunSkinTutorialShowed(true);
    return true;
}

bool HomeScene::CheckAnyClothSkinsUnlocked() {
    if (GameManager::isClothTutorialShowed() || GameManager::currentXPLevelNo != 4 || !homeSceneTutorialManager) return false;
    const GameData& data = GameData::intance();
    const auto shirt = std::dynamic_pointer_cast<ClothInfo>(data.GetAssetItemInfo("Shirt_1"));
    const auto agent = data.currentPlayerInfo();
    // The tour needs a shirt that the player can use and that fits the current agent. Returning
    // here leaves the flag unset, so a later visit at level 4 can try again.
    if (!shirt || !agent || !shirt->canUse() || !shirt->canFitWithPlayer(*agent)) return false;
    homeSceneTutorialManager->ShowClothesStep();
    GameManager::isClothTutorialShowed(true);
    return true;
}

bool HomeScene::CheckAnyCharecterUnlocked() {
    if (GameManager::isCharacterTutorialShowed() || GameManager::currentXPLevelNo != 5 || !homeSceneTutorialManager) return false;
    const GameData& data = GameData::intance();
    const auto male = data.GetPlayerInfoById("Male_0");
    const auto female = data.GetPlayerInfoById("Female_0");
    // The tour runs only while the first agent is still selected and the second is usable;
    // otherwise the flag stays unset for another try at level 5.
    if (!male || !female || !female->canUse() || GameManager::currentPlayerId != "Male_0") return false;
    homeSceneTutorialManager->ShowCharectersStep();
    GameManager::isCharacterTutorialShowed(true);
    return true;
}

bool HomeScene::ShowProfileUpdateSuggesion() {
    const std::string name = GameManager::PlayerName();
    // Searching backwards from position 0 makes this a prefix test: "Guest42" qualifies, "MyGuest"
    // does not.
    if (name.rfind("Guest", 0) != 0 || !updateProfileSuggestionPopup) return false;
    if (UPSP_profilePanel) {
        UPSP_profilePanel->Setup(GameManager::profileImageType(), GameManager::profileImageId(), GameManager::profileFrameId(),
                                 GameManager::UserSocialId());
    }
    if (UPSP_playerName) UPSP_playerName->SetText(name);
    updateProfileSuggestionPopup->Open();
    return true;
}

bool HomeScene::ShowConnectEmailSuggesion() {
    // Only guest logins are asked to connect an e-mail; a false return lets the visit step go on
    // to its next test.
    if (GameManager::UserLoginType() != LoginType::Guest || !connectEmailSuggestionPopup) return false;
    connectEmailSuggestionPopup->Open();
    return true;
}

void HomeScene::CloseTutorialAndLeaderboards() {
    if (homeSceneTutorialManager) homeSceneTutorialManager->SkipTutorial(true);
    if (LeaderboardPopupTournament::instance) LeaderboardPopupTournament::instance->ClosePopup();
}

// Most of these screens are snapped through their inner panel rather than closed by their owner;
// the chest is closed through its manager. Each owner is tested first, since reading its panel
// needs a live object.
void HomeScene::CloseRewardScreens() {
    Snap(connectEmailSuggestionPopup);
    Snap(updateProfileSuggestionPopup);
    if (dailyDealsPopup) Snap(dailyDealsPopup->popup);
    if (LeaderboardPopup::instance) Snap(LeaderboardPopup::instance->popup);
    if (const auto news = NewsManager::instance) {
        Snap(news->listingPopup);
        for (const auto& popup : news->newsPopups) {
            if (popup) Snap(popup->popup);
        }
    }
    if (dailyRewardsPopup) Snap(dailyRewardsPopup->dailyRewardsPopup);
    if (levelUpPopupManager) Snap(levelUpPopupManager->levelUpPopup);
    if (ChestManager::instance) ChestManager::instance->CloseChestPopup();
}

}  // namespace game
