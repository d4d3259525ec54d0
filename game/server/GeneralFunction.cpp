/*
 * Holds the session object's life: one instance survives scene changes, prepares stored data,
 * device id, socket and session recorder when created, and releases its socket handlers when
 * destroyed. Each frame it watches the back key, which has to be released twice within a second to
 * quit. Scene loads run as a routine that shares its loading flag with the sound pause and with
 * the check that drops repeated requests. The static functions at the end let game code reach the
 * instance without holding it, and do nothing beyond logging or recording when there is none.
 */
#include <game/server/GeneralFunction.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/AnimPopup/AnimPopupManager.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/SessionRecordingListener.h>
#include <game/server/KeyChainDeviceId.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Clock.h>
#include <engine/platform/App.h>
#include <engine/platform/Device.h>
#include <engine/platform/Display.h>
#include <engine/render/RenderComponents.h>
#include <engine/platform/Files.h>
#include <engine/platform/InputSystem.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <services/Analytics.h>
#include <services/Services.h>

#include <charconv>

namespace game {

namespace {
constexpr std::string_view kLog = "game.server";
}

GeneralFunction::GeneralFunction() = default;
GeneralFunction::GeneralFunction(const GeneralFunction& other) = default;
GeneralFunction::~GeneralFunction() = default;

void GeneralFunction::Serialize(engine::Archive& a) {
    // The quoted names are independent of the C++ identifiers. A member can be renamed freely, but
    // a changed quoted name no longer matches data or bindings that use the old one.
    a.Field("deleteDataCode", deleteDataCode);
    a.Field("updateAppPopup", updateAppPopup);
    a.Field("updateAppMessage", updateAppMessage);
    a.Field("updateAppBtn", updateAppBtn);
    a.Field("updateCloseBtn", updateCloseBtn);
    a.Field("socketIo", socketIo);
    a.Field("adsManager", adsManager);
    a.Field("toastView", toastView);
    a.Field("toastSound", toastSound);
    a.Field("loadingViewFull", loadingViewFull);
    a.Field("loadingText", loadingText);
    a.Field("loadingDetailsText", loadingDetailsText);
    a.Field("slider", slider);
    a.Field("loadingViewSmall", loadingViewSmall);
    a.Field("loadingViewSmallIcon", loadingViewSmallIcon);
    a.Field("confirmDialog", confirmDialog);
    a.Field("CDTitleLbl", CDTitleLbl);
    a.Field("CDMessageLbl", CDMessageLbl);
    a.Field("CDYesLbl", CDYesLbl);
    a.Field("CDNoLbl", CDNoLbl);
    a.Field("CDYesBtn", CDYesBtn);
    a.Field("CDNoBtn", CDNoBtn);
    a.Field("networkPopupContent", networkPopupContent);
    a.Field("networkPopupFull", networkPopupFull);
    a.Field("networkPopupSmall", networkPopupSmall);
    a.Field("maintenanceView", maintenanceView);
    a.Field("FadePopup", FadePopup);
    a.Field("btnClickClip", btnClickClip);
    a.Field("rateUsPopup", rateUsPopup);
    a.Method("playBtnClick", &GeneralFunction::playBtnClick);
    a.Method("Add5KCoinForTesting", &GeneralFunction::Add5KCoinForTesting);
    a.Method("ExitGame", &GeneralFunction::ExitGame);
    a.Method("UpdateNetworkPopup", &GeneralFunction::UpdateNetworkPopup);
}

void GeneralFunction::OnCreate() {
    // A second copy leaves before it touches preferences, the socket or the recorder, so the
    // start-up below runs for the surviving instance only.
    if (intance && intance.Get() != this) {
        engine::DestroyNow(engine::Ref<engine::SceneObject>(Owner()));
        return;
    }
    intance = engine::Ref<GeneralFunction>(this);
    engine::KeepAcrossScenes(engine::Ref<engine::SceneObject>(Owner()));

    // Preferences are wiped once per value of deleteDataCode. With 17 stored and 18 in the code,
    // everything is deleted and 18 is written, so the next start finds them equal. A fresh install
    // reads 0 and takes the same path. The code must be written after DeleteAll, or it would be
    // erased too and each start would wipe again. The key's spelling is already stored on devices;
    // altering it would trigger another wipe.
    if (engine::Preferences::GetInt("DeleteAllLocalDataVerstion", 0) != deleteDataCode) {
        engine::Preferences::DeleteAll();
        engine::Preferences::SetInt("DeleteAllLocalDataVerstion", deleteDataCode);
        engine::Preferences::Save();
    }
    // A provisional id, available at once; the scheduled SetDeviceId replaces the unique part with
    // the keychain one.
    GameManager::DeviceId(engine::Device::Model() + "_" + engine::Device::UniqueId());
    Schedule("SetDeviceId", 2, [this] { SetDeviceId(); });
    engine::Display::SetSleepTimeout(engine::Display::NeverSleep);

    // A socket assigned in the scene wins, then one on the same object, and only then is a new one
    // added. This comes before UpdateSetting so that the member is already filled when the
    // settings work begins.
    if (!socketIo) socketIo = Owner()->Get<QXSocketIOComponent>();
    if (!socketIo) socketIo = Owner()->AddComponent<QXSocketIOComponent>();

    UpdateSetting();

    services::SessionRecorder& recorder = services::Services::Recorder();
    // The key is the build's setting unless the scene gave one.
    if (sessionRecorderProjectKey.empty()) sessionRecorderProjectKey = GameManager::sessionRecorderKey();
    recorder.Initialize(sessionRecorderProjectKey);
    recorder.SetListener(std::make_shared<SessionRecordingListener>());
}

void GeneralFunction::OnDestroyed() {
    // Without this test, the destruction of a duplicate would clear the reference to the live
    // instance and leave the game without a session.
    if (intance.Get() != this) return;
    if (socketIo) socketIo->AllOff();
    socketHandlers_.clear();
    intance = {};
}

void GeneralFunction::OnAppPause(bool paused) {
    // Only logs the state; a missing socket shows as not connected with an empty Sid.
    base::Log::Info(kLog, std::string("[Socket] OnApplicationPause IsConnected : ") +
                              (socketIo && socketIo->IsConnected() ? "True" : "False") +
                              " Pause : " + (paused ? "True" : "False") + " Sid : " + (socketIo ? socketIo->sid() : ""));
}

void GeneralFunction::OnAppQuit() { GameManager::ReportEvent("Game_Exit", ""); }

void GeneralFunction::SetDeviceId() {
    GameManager::DeviceId(engine::Device::Model() + "_" + KeyChainDeviceId::GetDeviceId());
}

void GeneralFunction::OnFrame() {
    // A press that a popup could take (one is open) closes that popup and never counts toward
    // quitting; the interval is measured in real time, so a paused game can still be left.
    const auto& input = engine::Input::Current();
    // The popup list is checked while the key is down, because a popup may close during the press
    // and the list could be empty by the time the key is released. The flag carries that fact over
    // to the release.
    if (input.GetKey(engine::kBackKey) || input.GetKeyDown(engine::kBackKey)) {
        if (!AnimPopupManager::intance()->openPopupList.empty()) backPressTaken_ = true;
    }
    if (!input.GetKeyUp(engine::kBackKey)) return;
    const bool taken = backPressTaken_;
    // Cleared on each release, so one press spent on a popup does not swallow the next one.
    backPressTaken_ = false;
    if (taken) return;
    const double now = engine::Clock::Current().RealTime();
    // EscTime starts at minus infinity, so the first release can't quit. A release at 10.0 shows
    // the toast; another at 10.7 is 0.7 later and quits, while one at 11.5 shows the toast again
    // and restarts the interval.
    if (now - EscTime < 1.0) {
        ExitGame();
        return;
    }
    ShowToast("Press again to exit game", 2, true);
    EscTime = now;
}

void GeneralFunction::ExitGame() { engine::App::Quit(); }

void GeneralFunction::SetResolutionAndAspectRatio(int width, int height) {
    if (width <= 0 || height <= 0) {
        base::Log::Warning(kLog, "SetResolutionAndAspectRatio: a size must be positive");
        return;
    }
    engine::Display::SetResolution(width, height, engine::FullScreenMode::FullScreenWindow);
    // The camera is fixed to the new shape and then handed back to the screen, which now has it.
    if (const engine::Ref<engine::Camera> camera = engine::Camera::Main()) {
        // The casts come before the division: 1920 by 1080 gives about 1.78, where integer
        // division would give 1. The guard above keeps the height from being zero here.
        camera->model.SetAspect(static_cast<float>(width) / static_cast<float>(height));
        camera->model.ResetAspect();
    }
}

// ---- Scene loading ------------------------------------------------------------------------

std::string GeneralFunction::LoadedSceneName() {
    const engine::Ref<engine::Scene> scene = engine::Scenes::Active();
    return scene ? scene->Name() : std::string();
}

void GeneralFunction::LoadSceneByName(std::string sceneName, float delay) {
    // The name is put together before the load starts, while the active scene is still the one
    // being left, as in "Visit_Dashboard_From_Login".
    if (sceneName == "HomeScene") GameManager::ReportEvent("Visit_Dashboard_From_" + LoadedSceneName(), "");
    // Only a request for the same scene is dropped, and its delay with it.
    if (isLoadingScene && currentLoadingScene == sceneName) {
        base::Log::Info(kLog, "Skip LoadSceneByName already loading " + sceneName);
        return;
    }
    StartRoutine(LoadSceneRoutine(std::move(sceneName), delay));
}

// The name is taken by value because the routine outlives the call that started it; a reference or
// view could dangle after the first wait.
engine::Routine GeneralFunction::LoadSceneRoutine(std::string sceneName, float delay) {
    currentLoadingScene = sceneName;
    isLoadingScene = true;
    // Called right after the flag is set, since it reads isLoadingScene to pause the sound.
    UpdateAudioListenerPauseStatus();
    co_await engine::RealSeconds{0.5};
    const engine::Ref<engine::LoadOperation> operation = engine::Scenes::LoadAsync(sceneName);
    if (operation) {
        co_await operation;
    } else {
        // A failed load carries on to the lines below; returning here would leave the flag set and
        // the sound paused.
        base::Log::Error(kLog, "scene \"" + sceneName + "\" could not be loaded");
    }
    // Cleared before the delay, so the same scene can be requested again during it, while the
    // sound is not re-evaluated here until the delay is over.
    isLoadingScene = false;
    co_await engine::RealSeconds{delay};
    UpdateAudioListenerPauseStatus();
}

void GeneralFunction::LoadHomeScene(std::string_view details) {
    base::Log::Info(kLog, "Load HomeScene - " + std::string(details));
    LoadSceneByName("HomeScene", 0);
}

void GeneralFunction::LoadEmptyScene(std::string_view details) {
    base::Log::Info(kLog, "Load EmptyScene - " + std::string(details));
    LoadSceneByName("EmptyScene", 0);
}

int GeneralFunction::CompareVersions(std::string_view a, std::string_view b) {
    // Missing parts count as 0 ("1.2" equals "1.2.0"); a part's digits are read up to the
    // first other character, so "1.2-beta" reads as 1.2.
    auto next = [](std::string_view& text) -> long long {
        long long value = 0;
        std::size_t i = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits stop being added once the value reaches 10^12, so a part holds at most 13
            // digits and cannot overflow. The remaining digits are still skipped over.
            if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');
            ++i;
        }
        const std::size_t dot = text.find('.', i);
        // Consumes the part just read, since the view is passed by reference. "1.2-beta.3"
        // therefore yields 1, 2 and 3.
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        return value;
    };
    // Runs until both texts are used up, with an exhausted one yielding 0: "1.2" against "1.2.1"
    // ties twice, then compares 0 with 1 and returns -1.
    while (!a.empty() || !b.empty()) {
        const long long x = next(a);
        const long long y = next(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// ---- Requests of the game state made through the live instance ------------------------------

GeneralFunction::Requests& GeneralFunction::RecordedRequests() {
    // One record per thread, so a caller sees only requests made on its own thread.
    thread_local Requests requests;
    return requests;
}

void GeneralFunction::UpdatePlayerData() {
    // Counts each call, whether it is then sent or dropped.
    ++RecordedRequests().updatePlayerData;
    if (!intance) {
        base::Log::Info(kLog, "UpdatePlayerData requested before the session started");
        return;
    }
    intance->EmitSocketEvent(EventName::UPDATE_USER_DATA, base::Json{{"PlayerData", GameData::intance().GetMyPlayerData()}},
                             [](const ServiceResponse& reply) {
                                 // HomeScene is checked when the reply arrives, as the player may
                                 // have left it since the request.
                                 if (reply.StatusCode() == 200 && HomeScene::instance) HomeScene::instance->UpdateUI();
                             });
}

void GeneralFunction::GiveRewardsThroughSession(std::string_view reason, std::function<void()> onDone,
                                                std::vector<std::string> assetIds, std::int64_t spaceCoins,
                                                std::int64_t goldCoins) {
    RecordedRequests().rewards.push_back({std::string(reason), assetIds, spaceCoins, goldCoins});
    if (!intance) {
        base::Log::Info(kLog, "GiveRewards requested before the session started: " + std::string(reason));
        return;
    }
    ContentCallback done;
    // An empty onDone must stay an empty callback: wrapped in a lambda it would pass the null
    // check in GiveRewards and throw when called. The duplicate ids handed to the callback are
    // dropped here.
    if (onDone) done = [onDone = std::move(onDone)](const base::Json&) { onDone(); };
    intance->GiveRewards(reason, std::move(done), assetIds, spaceCoins, goldCoins);
}

void FadeCurtain(bool open) {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (!session || !session->FadePopup) return;
    if (open) {
        session->FadePopup->Open();
    } else {
        session->FadePopup->Close();
    }
}

}  // namespace game
