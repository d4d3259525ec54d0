#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <game/economy/RewardsModule/DailyDealsPopup.h>
#include <game/economy/RewardsModule/DailyRewardsPopup.h>
#include <game/economy/RewardsModule/LevelUpPopupManager.h>
#include <game/home/Tutorial/HomeSceneTutorialManager.h>
#include <game/home/HomeScene/MusicManager.h>

#include <engine/core/Component.h>
#include <engine/core/Routine.h>
#include <engine/core/Ref.h>
#include <engine/sound/SoundComponents.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The hub's scene controller: the hub's main panel and header, what happens on each arrival
/// (an interstitial, the automatic start of the next match, a queued one-shot action, or the
/// hub's popup chain), the swap of full-screen screens with the main panel and the closing of
/// every hub screen at once. `instance` while the hub scene runs; code that runs in several
/// scenes tests it to learn whether it is in the hub.
class HomeScene : public engine::Component {
public:
    HomeScene();
    ~HomeScene() override;

    /// The hub's controller while the hub scene is open, empty otherwise.
    static inline thread_local engine::Ref<HomeScene> instance;
    /// Run once on the next arrival at the hub with the socket connected, then cleared.
    static inline thread_local std::function<void()> homeSceneStartUpAction;
    /// The app-start interstitial was shown in this run (never stored).
    static inline thread_local bool isAppStartAdsShown = false;

    /// The hub's camera rigs: the main one is the default view.
    engine::Ref<engine::SceneObject> mainVirtualCamera;
    std::vector<engine::Ref<engine::SceneObject>> otherVirtualCameras;
    /// The main panel (header, mode buttons, party); full-screen screens replace it.
    engine::Ref<AnimPopup> mainPopup;
    // Header.
    engine::Ref<ProfileImagePanel> MyDpFullView;
    engine::Ref<ui::Label> playerNameTxt;
    engine::Ref<ui::Label> xpNameTxt;
    engine::Ref<ui::Label> xpValueTxt;
    engine::Ref<ui::Slider> xpSlider;
    engine::Ref<ui::Label> playerMineralTxt;
    engine::Ref<AnimPopup> JoinUsPopup;

    // The popup chain's popups.
    engine::Ref<DailyRewardsPopup> dailyRewardsPopup;
    engine::Ref<DailyDealsPopup> dailyDealsPopup;
    engine::Ref<LevelUpPopupManager> levelUpPopupManager;
    engine::Ref<HomeSceneTutorialManager> homeSceneTutorialManager;
    engine::Ref<AnimPopup> updateProfileSuggestionPopup;
    engine::Ref<ProfileImagePanel> UPSP_profilePanel;
    engine::Ref<ui::Label> UPSP_playerName;
    engine::Ref<AnimPopup> connectEmailSuggestionPopup;
    /// The hub music; muted while the sound setting is off and while a found match shows.
    engine::Ref<engine::SoundSource> BGMusicSource;
    /// The shake of the hub's own transform.
    float duration = 0.5F;
    float magnitude = 0.5F;

    /// Refreshes the header, then the party panel.
    virtual void UpdateUI();
    /// Continues the hub's start: ad, automatic match start, start-up action or popup chain.
    virtual void ContinueToHomeScene();
    /// Hands one watched ad to the daily-deal card `id`; false when no card has that id.
    virtual bool GiveDailyDealAdsRewards(std::string_view id);
    /// Runs and clears `homeSceneStartUpAction` (logged "InvokeHomeSceneStartUpAction").
    static void InvokeHomeSceneStartUpAction();

    /// A full-screen screen in the main panel's place, and back.
    void OpenPopupWainMain(const engine::Ref<AnimPopup>& popup);
    void ClosePopupWithMain(const engine::Ref<AnimPopup>& popup);
    engine::Routine OpenPopupWainMainAnim(engine::Ref<AnimPopup> popup);
    engine::Routine ClosePopupWithMainAnim(engine::Ref<AnimPopup> popup);
    /// Closes every hub screen (run on every arrival that shows the hub).
    void CloseAllScreenAndPopup();

    // Hub buttons.
    void OpenJoinUsPopup();
    void OnClickSocialButton(std::string link);
    void shakeCamera();
    /// Test operation: 30000 XP, granted and uploaded.
    void LevelUp();
    /// The hub's log-out button: the session logs out and the login scene follows.
    void Logout();

    // ---- Profile popup and account ----------------------------------------------------------
    /// The hub's music chooser.
    engine::Ref<MusicManager> musicManager;
    engine::Ref<AnimPopup> playerProfilePopup;
    engine::Ref<ProfileImagePanel> S_MyDpFullView;
    engine::Ref<ui::Label> S_playerNameTxt;
    engine::Ref<ui::Label> S_xpNameTxt;
    engine::Ref<ui::Label> S_xpValueTxt;
    engine::Ref<ui::Label> S_playerSpaceCoinTxt;
    engine::Ref<ui::Label> S_playerGoldCoinTxt;
    engine::Ref<ui::Label> S_playerMineralTxt;
    engine::Ref<ui::Slider> S_xpSlider;
    engine::Ref<ui::Label> S_MissionModeGamePlayed;
    engine::Ref<ui::Label> S_MissionModeGameWon;
    engine::Ref<ui::Label> S_MissionModeEnemyKills;
    engine::Ref<ui::Label> S_MissionModeDeathCount;
    engine::Ref<ui::Label> S_MissionModeCreatureKills;
    engine::Ref<ui::Label> S_MissionModeMineralCollected;
    engine::Ref<ui::Label> S_DeathModeGamePlayed;
    engine::Ref<ui::Label> S_DeathModeGameWon;
    engine::Ref<ui::Label> S_DeathModeEnemyKills;
    engine::Ref<ui::Label> S_DeathModeDeathCount;
    engine::Ref<ui::Label> S_SurvivalGamePlayed;
    engine::Ref<ui::Label> S_SurvivalGameWon;
    engine::Ref<ui::Label> S_SurvivalEnemyKills;
    engine::Ref<ui::Label> S_SurvivalDeathCount;
    engine::Ref<ui::Label> S_MineralModeGamePlayed;
    engine::Ref<ui::Label> S_MineralModeGameWon;
    engine::Ref<ui::Label> S_MineralModeEnemyKills;
    engine::Ref<ui::Label> S_MineralModeDeathCount;
    engine::Ref<AnimPopup> connectWithEmailPopup;
    engine::Ref<ui::TextField> CWEP_Email;
    engine::Ref<ui::TextField> CWEP_Password;
    engine::Ref<ui::TextField> CWEP_CPassword;
    engine::Ref<AnimPopup> changePasswordPopup;
    engine::Ref<ui::TextField> CPP_CurrentPassword;
    engine::Ref<ui::TextField> CPP_NewPassword;
    engine::Ref<ui::TextField> CPP_CNewPassword;

    void OpenProfiePopup();
    void CloseProfiePopup();
    /// Name, avatar, XP, both balances and the per-mode statistics (these only once a profile
    /// has brought them).
    void UpdateProfilePopup();
    /// The profile editor: the avatar picker, then "users/update/profile".
    void OnEditProfile();
    void OnAvatarSuccess(std::string name, ProfileImageType type, std::string imageId, std::string frameId);
    /// A guest account becomes an e-mail account ("auth/convert/account").
    void OpenConnectWithEmailPopup();
    void OnContinueConnectWithEmail();
    /// An e-mail account's password changes ("auth/password/change").
    void OpenChangePasswordPopup();
    void OnContinueChangePassword();
    void OnGoldCoinChange(std::int64_t balance);
    void OnSpaceCoinChange(std::int64_t balance);
    /// The hub's settings and feedback buttons.
    void ShowSetitngPopup();
    void ShowFeedbackPopup();

    /// The sound setting: the hub music is muted exactly while music is off.
    void OnSoundSettingChange();

    // The popup chain: at most one automatic popup at a time, each close re-entering it.
    /// The visit steps: one news item, then at most one step of this visit.
    void ExecuteVisitHomeSceneSteps(bool isFromLevelUp);
    bool CheckAndShowLevelUp();
    bool CheckAndOpenDailyRewards();
    bool CheckAndShowMissionModeTutorial();
    bool CheckMulitplayerUnlocked();
    bool CheckAnyGunSkinsUnlocked();
    bool CheckAnyClothSkinsUnlocked();
    bool CheckAnyCharecterUnlocked();
    bool ShowProfileUpdateSuggesion();
    bool ShowConnectEmailSuggesion();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
public:
    /// The head of the hub's popup chain, run when an arrival shows the hub itself and when an
    /// automatic news popup closes.
    virtual void ShowHomeSceneStartUpPopup();

protected:

private:
    void SerializeProfile(engine::Archive& archive);
    /// The balance labels follow the coin values while the hub runs.
    void StartProfile();
    void StopProfile();
    engine::Routine UpdateProfileWebService(std::string name, ProfileImageType type, std::string imageId,
                                            std::string frameId);
    engine::Routine EmitConnectWithEmailWebservice(std::string email, std::string password);
    engine::Routine EmitChangePassword(std::string currentPassword, std::string newPassword);
    ChangeHandler<std::int64_t> goldWatch_;
    ChangeHandler<std::int64_t> spaceWatch_;
    engine::Routine StartHome();
    // Close-all's share of the tours, leaderboards, news and reward popups.
    void CloseTutorialAndLeaderboards();
    void CloseRewardScreens();
    engine::Routine ContinueToHomeSceneCo();
};

}  // namespace game
