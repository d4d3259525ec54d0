/*
 * Runs the hub from arrival to its first popup. OnStart begins a routine that resets what a match
 * left behind, waits for content bundles and the region search, leaves any room and then sees to
 * the socket session. ContinueToHomeScene is a second routine, entered separately: it may show an
 * ad, then starts the next match, runs a waiting start-up action or opens the main popup. Both
 * share the session object and GameManager's static state, and the loading view raised by the
 * first is lowered by the second.
 */
#include <game/home/HomeScene/HomeScene.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/CharecterClothSelection.h>
#include <game/economy/Loadout/LoadoutPopup.h>
#include <game/economy/Store/StoreManager.h>
#include <game/home/HomeScene/LevelMenu/LevelSelectionPopup.h>
#include <game/home/HomeScene/MusicManager.h>
#include <game/home/HomeScene/MultiplayerModePopup.h>
#include <game/home/SettingScreen.h>
#include <game/match/GameScene/CameraShake.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/Ads/AdManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/Login/ChooseAvatar.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/UI/ProfileImagePanel.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>
#include <game/social/FriendsAndParty/Party/PartyUI.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <netplay/Network.h>

#include <cstdio>

namespace game {

HomeScene::HomeScene() = default;
HomeScene::~HomeScene() = default;

namespace {

constexpr std::string_view kLog = "game.home";

engine::Ref<GeneralFunction> Session() { return GeneralFunction::intance; }

// A missing session or socket counts as not connected.
bool SocketConnected() {
    const auto session = Session();
    return session && session->socketIo && session->socketIo->IsConnected();
}

void SetText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void SnapClosed(const engine::Ref<AnimPopup>& popup) {
    if (popup) popup->SetToClosePos();
}

/// The sum of every mineral count the profile holds; 0 without minerals.
std::int64_t MineralSum(const base::Json& minerals) {
    // Values that are not whole numbers are skipped: counts of 3 and 4 beside a text value give 7.
    std::int64_t sum = 0;
    if (!minerals.is_object()) return sum;
    for (auto it = minerals.begin(); it != minerals.end(); ++it) {
        if (it.value().is_number_integer()) sum += it.value().get<std::int64_t>();
    }
    return sum;
}

}  // namespace

// The archive is given the quoted names, so a member renamed in C++ has to keep its old string to
// go on matching data stored under it. The profile part adds its own entries at the end.
void HomeScene::Serialize(engine::Archive& archive) {
    archive.Field("mainVirtualCamera", mainVirtualCamera);
    archive.Field("otherVirtualCameras", otherVirtualCameras);
    archive.Field("mainPopup", mainPopup);
    archive.Field("MyDpFullView", MyDpFullView);
    archive.Field("playerNameTxt", playerNameTxt);
    archive.Field("xpNameTxt", xpNameTxt);
    archive.Field("xpValueTxt", xpValueTxt);
    archive.Field("xpSlider", xpSlider);
    archive.Field("playerMineralTxt", playerMineralTxt);
    archive.Field("JoinUsPopup", JoinUsPopup);
    archive.Field("dailyRewardsPopup", dailyRewardsPopup);
    archive.Field("dailyDealsPopup", dailyDealsPopup);
    archive.Field("levelUpPopupManager", levelUpPopupManager);
    archive.Field("homeSceneTutorialManager", homeSceneTutorialManager);
    archive.Field("updateProfileSuggestionPopup", updateProfileSuggestionPopup);
    archive.Field("UPSP_profilePanel", UPSP_profilePanel);
    archive.Field("UPSP_playerName", UPSP_playerName);
    archive.Field("connectEmailSuggestionPopup", connectEmailSuggestionPopup);
    archive.Field("BGMusicSource", BGMusicSource);
    archive.Field("duration", duration);
    archive.Field("magnitude", magnitude);
    archive.Method("OpenJoinUsPopup", &HomeScene::OpenJoinUsPopup);
    archive.Method("OnClickSocialButton", &HomeScene::OnClickSocialButton);
    archive.Method("shakeCamera", &HomeScene::shakeCamera);
    archive.Method("LevelUp", &HomeScene::LevelUp);
    archive.Method("Logout", &HomeScene::Logout);
    SerializeProfile(archive);
}

void HomeScene::OnCreate() {
    // A second controller never replaces the first.
    if (!instance) instance = engine::Ref<HomeScene>(this);
}

void HomeScene::OnDestroyed() {
    // Only the controller that holds the instance clears it; a second one being destroyed leaves
    // the first in place.
    if (instance.Get() == this) instance = {};
    StopProfile();
    // No handle was kept from Follow in StartHome. The action is built again from the same object
    // and method, so both places must name the same pair.
    SettingScreen::Unfollow(SoundSettingAction(engine::Ref<HomeScene>(this), &HomeScene::OnSoundSettingChange));
}

void HomeScene::OnStart() {
    StartProfile();
    StartRoutine(StartHome());
}

engine::Routine HomeScene::StartHome() {
    base::Log::Info(kLog, "HomeScene started");
    const engine::Ref<GeneralFunction> session = Session();
    if (session) session->UpdateSessionRecording();
    // Time scale, playing status and the tutorial flag are set back before the first wait, so
    // nothing that runs during the waits sees a match's values.
    engine::Clock::Current().SetScale(1);
    GameManager::currentGamePlayingStatus = GamePlayingStatus::None;
    if (session && session->socketIo) session->socketIo->enablePingUI(true);
    SettingScreen::Follow(SoundSettingAction(engine::Ref<HomeScene>(this), &HomeScene::OnSoundSettingChange));
    GameManager::isTutorialOn = false;
    // The view stays up through all the waits below. ContinueToHomeSceneCo takes it down, except
    // when it goes straight on to the next match.
    if (session) session->SetLoadingView(true, "Loading...", "Connecting to live operations feed...");

    // A run without the bundle manager (a tool, a test) has no bundles to wait for.
    auto bundlesReady = engine::Until([] {
        const engine::Ref<AssetBundleManager> manager = AssetBundleManager::intance();
        return !manager || manager->isInitialized;
    });
    co_await std::move(bundlesReady);
    // Lets a running region search finish before the disconnect below.
    auto regionFound = engine::While([] { return MyRealtimeManager::IsFindingBestRegion(); });
    co_await std::move(regionFound);

    if (session) session->UpdateSetting();
    if (MyRealtimeManager::IsConnected()) MyRealtimeManager::DisconnectFromRoomService("Home scene start method");
    // Leaving an offline room (the tutorial's, a story mission's) puts the room layer back
    // online for the hub's own rooms.
    if (MyRealtimeManager::IsOfflineMode()) {
        if (net::room::RoomClient* room = netplay::Network::Room()) (void)room->SetOfflineMode(false);
    }
    // Without a session or a socket there is nobody to log in with, so the routine ends here with
    // the room already left.
    if (!session || !session->socketIo) co_return;
    // Connected without login data, it asks for the user's details; with login data it redirects,
    // unless a match is being rejoined, when it does nothing. Not connected, it starts the socket,
    // but leaves a reconnect that is already under way alone.
    if (session->socketIo->IsConnected()) {
        if (session->lastLoginData.is_null()) {
            session->UpdateUserDetail();
        } else if (!PartyManager::isRejoingGame) {
            session->RedirectToHomeScene();
        }
    } else if (!session->socketIo->IsReconnecting()) {
        session->StartSocket();
    }
}

void HomeScene::ContinueToHomeScene() { StartRoutine(ContinueToHomeSceneCo()); }

engine::Routine HomeScene::ContinueToHomeSceneCo() {
    co_await engine::NextFrame{};
    const engine::Ref<GeneralFunction> session = Session();
    // At most one interstitial per arrival: a result screen's request comes first.
    if (GameManager::canShowInterstitial) {
        co_await engine::Seconds(0.3);
        // Cleared even when there is no ads manager, so a request is used up by this arrival and
        // does not wait for a later one.
        GameManager::canShowInterstitial = false;
        if (session && session->adsManager) session->adsManager->ShowInterstitialAds();
    } else if (GameManager::isShowAdsOnStartApp && !isAppStartAdsShown) {
        co_await engine::Seconds(0.3);
        // Set whether or not an ad could be shown, so this branch is not taken again while the
        // flag stands.
        isAppStartAdsShown = true;
        if (session && session->adsManager) session->adsManager->ShowInterstitialAds();
    }
    // Tested after the ad waits, since the connection can drop during them. On this way out the
    // loading view stays up and the login data is not cleared.
    if (!SocketConnected()) {
        // The next "LOGIN" reply after the reconnect runs the redirect and this again.
        base::Log::Info(kLog, "socket disconnected :Skip Continue to homesceneco");
        co_return;
    }
    // Logged once the arrival is over: scripts and tests take the hub as ready from here.
    std::string arrival;
    // The order decides when several apply: the next match goes before a start-up action, which
    // goes before the plain hub. An action passed over here stays stored.
    if (GameManager::isAutoStartLevel) {
        arrival = "the next match starts";
        if (PartyUI::instance) {
            PartyUI::instance->OnStartGame();
        } else {
            base::Log::Error(kLog, "no party panel: the next match does not start");
        }
    } else if (homeSceneStartUpAction) {
        arrival = "the start-up action";
        co_await engine::NextFrame{};
        InvokeHomeSceneStartUpAction();
        if (session) session->SetLoadingView(false, "Loading...", "");
    } else {
        arrival = "the hub";
        // Everything is closed before the main popup opens, and the start-up popup comes last so
        // that the closing does not take it away again.
        CloseAllScreenAndPopup();
        if (mainPopup) mainPopup->Open();
        ShowHomeSceneStartUpPopup();
        if (session) session->SetLoadingView(false, "Loading...", "");
    }
    // Reached by all three ways, but not by the early return above.
    if (session) session->ClearLastLoginData();
    base::Log::Info(kLog, "ContinueToHomeScene: " + arrival);
}

void HomeScene::UpdateUI() {
    const PlayerLevelXPInfo row = GameManager::currentXPLevelInfo();
    SetText(playerNameTxt, GameManager::PlayerName());
    SetText(xpNameTxt, row.levelName);
    SetText(xpValueTxt, std::to_string(GameManager::currentXP) + "/" + std::to_string(row.totalRequiredXP));
    if (xpSlider) {
        // The range comes before the value, so the new value is not measured against the previous
        // level's range. Setting it without notice keeps the slider's listeners out of a plain
        // refresh.
        xpSlider->model.SetRange(0, static_cast<float>(row.totalRequiredXP));
        xpSlider->SetValueWithoutNotify(static_cast<float>(GameManager::currentXP));
    }
    char minerals[32];
    // Padded to two digits: a sum of 7 shows as "07", 1234 as it is.
    std::snprintf(minerals, sizeof minerals, "%02lld", static_cast<long long>(MineralSum(GameManager::MineralData)));
    SetText(playerMineralTxt, minerals);
    if (MyDpFullView) {
        MyDpFullView->Setup(GameManager::profileImageType(), GameManager::profileImageId(), GameManager::profileFrameId(),
                            GameManager::UserSocialId());
    }
    if (PartyUI::instance) PartyUI::instance->UpdateUI();
    UpdateProfilePopup();
}

void HomeScene::OpenPopupWainMain(const engine::Ref<AnimPopup>& popup) { StartRoutine(OpenPopupWainMainAnim(popup)); }

void HomeScene::ClosePopupWithMain(const engine::Ref<AnimPopup>& popup) { StartRoutine(ClosePopupWithMainAnim(popup)); }

// The popup is taken by value because the routine outlives the call that started it; a reference
// could be dangling after the wait.
engine::Routine HomeScene::OpenPopupWainMainAnim(engine::Ref<AnimPopup> popup) {
    const engine::Ref<AnimPopup> main = mainPopup;
    if (main) main->Close();
    // Half the closing popup's animation time, so the two movements overlap: an animTime of 0.4
    // gives a wait of 0.2 seconds. With no main popup the wait is 0.
    co_await engine::Seconds(main ? main->animTime / 2 : 0.0);
    if (popup) popup->Open();
}

engine::Routine HomeScene::ClosePopupWithMainAnim(engine::Ref<AnimPopup> popup) {
    if (popup) popup->Close();
    co_await engine::Seconds(popup ? popup->animTime / 2 : 0.0);
    // Read after the wait, so it is the main popup of that moment that opens.
    if (mainPopup) mainPopup->Open();
}

void HomeScene::CloseAllScreenAndPopup() {
    // The main camera goes on before the others go off, so there is no step in between with none
    // of them active.
    if (mainVirtualCamera) mainVirtualCamera->SetActive(true);
    for (const auto& camera : otherVirtualCameras) {
        if (camera) camera->SetActive(false);
    }
    CloseTutorialAndLeaderboards();
    if (const auto levels = LevelSelectionPopup::instance) {
        levels->ClosePopup();
        levels->CloseStoryPopup();
    }
    if (PartyUI::instance) PartyUI::instance->CloseEmoteMenu();
    if (ChooseAvatar::intance) SnapClosed(ChooseAvatar::intance->popup);
    // Each of these screens may be absent, so each instance is tested before its popups are
    // reached. SnapClosed in turn accepts a popup that was never assigned.
    if (const auto loadout = LoadoutPopup::intance) {
        SnapClosed(loadout->selectionPopup);
        SnapClosed(loadout->mainPopup);
    }
    if (CharecterClothSelection::intance) SnapClosed(CharecterClothSelection::intance->popup);
    // The store is a hub screen too, though it came after the list was written.
    if (StoreManager::intance) SnapClosed(StoreManager::intance->packagePopup);
    SnapClosed(JoinUsPopup);
    SnapClosed(playerProfilePopup);
    SnapClosed(connectWithEmailPopup);
    SnapClosed(changePasswordPopup);
    if (musicManager) SnapClosed(musicManager->listingPopup);
    if (const auto online = MultiplayerModePopup::intance) {
        SnapClosed(online->mapChangePopup);
        SnapClosed(online->modeSelectionPopup);
        SnapClosed(online->mapSelectionPopup);
    }
    CloseRewardScreens();
    if (const auto session = Session()) session->CloseAllPopup();
}

void HomeScene::OpenJoinUsPopup() {
    // Reported before the popup is looked at, so the click counts even when there is none to open.
    GameManager::ReportEvent("Dashboard_JoinUs_Button_Clicked", "");
    if (JoinUsPopup) JoinUsPopup->Open();
}

void HomeScene::OnClickSocialButton(std::string link) { engine::App::OpenUrl(link); }

// The shake of the hub's own transform is the level's camera shake.
void HomeScene::shakeCamera() { StartRoutine(Owner()->GetOrAdd<CameraShake>()->Shake(duration, magnitude)); }

// The experience is added before the check, so the check works on the new total. Both results are
// dropped.
void HomeScene::LevelUp() {
    (void)GameData::intance().GainPlayerLevelXP(30000, true);
    (void)CheckAndShowLevelUp();
}

void HomeScene::Logout() {
    if (const auto session = Session()) session->Logout();
}

void HomeScene::OnSoundSettingChange() {
    // The setting says whether music is on and the source wants to know whether it is muted, hence
    // the negation.
    if (BGMusicSource) BGMusicSource->SetMuted(!GameManager::isBGMusic());
}

bool HomeScene::GiveDailyDealAdsRewards(std::string_view id) {
    // No deals popup and no card with this id end the same way, in false. True means that the card
    // was found and asked, not that it confirmed a reward.
    const engine::Ref<DailyDealsItem> card = dailyDealsPopup ? dailyDealsPopup->Find(id) : engine::Ref<DailyDealsItem>();
    if (!card) return false;
    card->GiveAdsRewards();
    return true;
}

void HomeScene::InvokeHomeSceneStartUpAction() {
    if (!homeSceneStartUpAction) return;
    // Moved out and cleared before the call, so the action runs once and may itself store a
    // follow-up that is not wiped afterwards. The explicit nullptr is needed because a moved-from
    // std::function is not guaranteed to be empty.
    std::function<void()> action = std::move(homeSceneStartUpAction);
    homeSceneStartUpAction = nullptr;
    action();
    base::Log::Info(kLog, "InvokeHomeSceneStartUpAction");
}

}  // namespace game
