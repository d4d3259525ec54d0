// The settings and assets documents, the app-update check and the session-recording switch.
#include <game/server/GeneralFunction.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/Store/StoreManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/ServerManager/WebRequest.h>
#include <game/server/UI/ResponsiveBG.h>
#include <game/social/CustomRoom/CustomRoomManager.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <services/Analytics.h>
#include <services/Services.h>

#include <algorithm>

namespace game {

namespace {

// Fetches the settings document, stores it through GameManager and spreads its values over match
// limits, map lists, ad switches, the update popup and session recording. UpdateSetting starts a
// fetch when needUpdateSettings is set; EmitSettingsWebservice runs one fetch at a time, starts
// itself again after a failure and waits for EmitGetAssetsAPI before it refreshes the screens. The
// assets are downloaded when their timestamp differs from the one the settings name. Match limits,
// ad switches and recording switches that the document leaves out keep their present values.
constexpr std::string_view kLog = "game.server";

// Anything but an array counts as an empty list. An item must be a JSON number to match, so the
// text "3" in the list does not stand for 3.
bool ArrayHolds(const base::Json& list, std::int64_t value) {
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(), [value](const base::Json& item) {
        const auto number = base::json::AsInt64(item);
        return item.is_number() && number && *number == value;
    });
}

/// A required integer of the settings: the stored default, logged, when it is missing.
void ReadLimit(const base::Json& settings, std::string_view key, std::int64_t& target) {
    const base::Json* value = base::json::Find(settings, key);
    // A missing key and a value that does not convert both end as an empty optional, so the one
    // test below covers them.
    const auto number = value ? base::json::AsInt64(*value) : std::nullopt;
    if (!number) {
        base::Log::Warning(kLog, "settings: \"" + std::string(key) + "\" missing or not an integer; kept " +
                                     std::to_string(target));
        return;
    }
    target = *number;
}

}  // namespace

// The flag is cleared before the routine starts, so several requests made before this call lead to
// a single fetch. Without the flag the call does nothing.
void GeneralFunction::UpdateSetting() {
    if (!needUpdateSettings) return;
    needUpdateSettings = false;
    StartRoutine(EmitSettingsWebservice());
}

// Holds isUpdateingSetting from the first step to the last, so a second start during a fetch ends
// at once. Every early exit must clear the flag, or no later fetch could run.
engine::Routine GeneralFunction::EmitSettingsWebservice() {
    if (isUpdateingSetting) co_return;
    isUpdateingSetting = true;
    co_await engine::RealSeconds{0.1};
    const engine::Ref<WebRequest> request = WebRequest::Create(
        APIName::SettingsURL,
        base::Json{{"DeviceType", GameManager::DeviceType()}, {"AppVersion", GameManager::AppVersion()}, {"RequiredAssets", false}});
    co_await request->Send();
    if (request->isHttpError() || request->isNetworkError()) {
        // Cleared before the new routine starts; otherwise that routine would stop at its own
        // guard and the retry would be lost. A transport failure waits a flat second and does not
        // count towards the back-off below.
        isUpdateingSetting = false;
        co_await engine::RealSeconds{1};
        StartRoutine(EmitSettingsWebservice());
        co_return;
    }
    const ServiceResponse reply = request->responseJson();
    if (reply.StatusCode() != 200) {
        base::Log::Warning(kLog, "Error in Setting Download");
        isUpdateingSetting = false;
        // A failed reply is retried too, backing off up to a minute, so a passing server
        // fault does not leave the whole run on the stored document.
        ++settingsFailures_;
        // The exponent is capped at 6 so the shift cannot overflow however long the failures go
        // on. The waits run 2, 4, 8, 16 and 32 seconds; the sixth failure gives 64, which is cut
        // to 60, and it stays there.
        const double wait = std::min(60.0, static_cast<double>(1 << std::min(settingsFailures_, 6)));
        co_await engine::RealSeconds{wait};
        StartRoutine(EmitSettingsWebservice());
        co_return;
    }
    // One good reply ends the back-off, so the next failure starts again at 2 seconds.
    settingsFailures_ = 0;
    const base::Json& content = reply.Content();
    // Content that is not an object is stored as an empty object, so the lookups below find no
    // keys instead of meeting an unexpected type.
    GameManager::settingJson(content.is_object() ? content : base::Json::object());
    // A local copy: the routine suspends further down while the assets load, and ApplySettings
    // must still see the same document as the limits read here.
    const base::Json settings = GameManager::settingJson();

    ReadLimit(settings, "DeathMatchMaximumMembers", GameManager::DeathMatchMaximumMemberInTeam);
    ReadLimit(settings, "DeathMatchTimeInSeconds", GameManager::DeathMatchTimeInSeconds);
    ReadLimit(settings, "DeathMatchTargetKill", GameManager::DeathMatchTargetKill);
    ReadLimit(settings, "MaxDamagePerHit", GameManager::MaxDamagePerHit);
    ReadLimit(settings, "MineralHuntMaximumMemberInTeam", GameManager::MineralHuntMaximumMemberInTeam);
    ReadLimit(settings, "MineralHuntMatchTimeInSeconds", GameManager::MineralHuntMatchTimeInSeconds);
    ReadLimit(settings, "SurvivalModeMaximumMemberInTeam", GameManager::SurvivalModeMaximumMemberInTeam);
    ReadLimit(settings, "SurvivalModeNumberOfTeamInMatch", GameManager::SurvivalModeNumberOfTeamInMatch);
    if (StoreManager::intance) StoreManager::intance->Setup();
    CheckAppUpdate(base::json::GetObject(base::json::GetObject(settings, "LatestAppVersionInfo"), "Android"));
    MyRealtimeManager::CheckForAppIdChange(base::json::GetValueText(settings, "RoomServiceAppId"));

    // Waits for this first assets attempt. If it fails, EmitGetAssetsAPI starts its retry as a
    // separate routine and returns, so the settings go on being applied without waiting for the
    // retry.
    engine::RoutineHandle assets = StartRoutine(EmitGetAssetsAPI(false));
    co_await assets;

    // Comes after the assets step so that the home screen is redrawn with the updated items. It is
    // skipped while the socket is down.
    if (HomeScene::instance && socketIo && socketIo->IsConnected()) HomeScene::instance->UpdateUI();
    if (CustomRoomManager::instance) CustomRoomManager::instance->SetupCreateRoomMaxPlayerOption();
    ApplySettings(settings);
    // Released only here on success, so the assets wait and ApplySettings are covered by the guard
    // too.
    isUpdateingSetting = false;
}

// Applies the parts that have no plain limit: which maps are open, the ads, the recording and the
// timer offset. The two map lists hold positions in deathMatchMaps, so changing the order of that
// vector changes the meaning of the server's lists.
void GeneralFunction::ApplySettings(const base::Json& settings) {
    const base::Json& quickMatch = base::json::GetArray(settings, "DeathMatchLevelOptions");
    const base::Json& customRoom = base::json::GetArray(base::json::GetObject(settings, "CustomRoom"), "DeathMatchLevelOptions");
    std::vector<DeathMatchMap>& maps = GameData::intance().deathMatchMaps;
    for (std::size_t i = 0; i < maps.size(); ++i) {
        // Both switches are rewritten for each map, so a list that is missing closes every map for
        // that kind of match. With four maps and the list [0, 2], maps 0 and 2 are open and maps 1
        // and 3 are closed.
        maps[i].allowCustomRoom = ArrayHolds(customRoom, static_cast<std::int64_t>(i));
        maps[i].allowInQuickMatch = ArrayHolds(quickMatch, static_cast<std::int64_t>(i));
    }
    const base::Json& other = base::json::GetObject(settings, "OtherSettings");
    SetupInterstitialAdsSetting(base::json::GetObject(other, "InterstitialAdsSetting"));
    // Without this section the recorder is left as it is; SetupSessionRecording would otherwise
    // start or stop it even with nothing new to apply.
    if (base::json::Has(other, "SessionRecordingSetting")) {
        SetupSessionRecording(base::json::GetObject(other, "SessionRecordingSetting"));
    }
    // Kept at its present value when the key is missing or does not convert to a number.
    if (const base::Json* offset = base::json::Find(other, "TechnicalWinTimerOffset")) {
        if (const auto seconds = base::json::AsDouble(*offset)) GameManager::TechnicalWinTimerOffset = static_cast<float>(*seconds);
    }
}

// Brings the stored assets document up to date if needed, then applies it to the catalogue in
// either case. forceUpdate skips the timestamp comparison.
engine::Routine GeneralFunction::EmitGetAssetsAPI(bool forceUpdate) {
    const base::Json stored = GameManager::assetsJson();
    const base::Json settings = GameManager::settingJson();
    // The timestamps are compared as text for equality, not for which is later, so a server that
    // goes back to an older document also causes a download.
    const bool needed = forceUpdate || !base::json::Has(stored, "LastUpdatedAt") ||
                        base::json::GetValueText(settings, "AssetLastUpdatedAt") !=
                            base::json::GetValueText(stored, "LastUpdatedAt");
    if (!needed) {
        base::Log::Info(kLog, "Assets not updated");
    } else {
        const engine::Ref<WebRequest> request = WebRequest::Create(
            APIName::GetAssetsURL, base::Json{{"DeviceType", GameManager::DeviceType()}, {"AppVersion", GameManager::AppVersion()}});
        co_await request->Send();
        if (request->isHttpError() || request->isNetworkError()) {
            co_await engine::RealSeconds{1};
            // The retry forces the download. This attempt returns without touching the catalogue;
            // the retry applies the rows when it gets through.
            StartRoutine(EmitGetAssetsAPI(true));
            co_return;
        }
        const ServiceResponse reply = request->responseJson();
        // Any other reply leaves the stored document in place, and the rows below are then taken
        // from that older copy.
        if (reply.StatusCode() == 200 && reply.Content().is_object()) GameManager::assetsJson(reply.Content());
    }
    const base::Json document = GameManager::assetsJson();
    for (const base::Json& row : base::json::GetArray(document, "Assets")) {
        const std::shared_ptr<AssetItemInfo> item = GameData::intance().GetAssetItemInfo(base::json::GetValueText(row, "AssetId"));
        // A row whose AssetId the catalogue does not know is logged and passed over, so one
        // unknown item does not stop the rest.
        if (item) {
            item->UpdateByJson(row);
        } else {
            base::Log::Info(kLog, "--------> Asset Not found : " + base::json::Dump(row));
        }
    }
}

// Works out the two popup flags and sets up the popup from them. It runs after each successful
// settings fetch, so it must be able to undo what an earlier document set up.
void GeneralFunction::CheckAppUpdate(const base::Json& updateData) {
    const std::string current = GameManager::AppVersion();
    const std::string minimum = base::json::GetValueText(updateData, "MinimumVersion");
    const std::string latest = base::json::GetValueText(updateData, "LatestVersion");
    const std::string updateUrl = base::json::GetValueText(updateData, "UpdateUrl");
    // Versions compare part by part; a forced update always shows, even when the minimum is
    // above the latest version the document names.
    isForceUpdate = !minimum.empty() && CompareVersions(current, minimum) < 0;
    // An empty version text makes no demand. With 1.4 installed, a minimum of 1.5 and a latest of
    // 1.4, the second test alone would hide the popup, but the forced flag keeps it shown.
    isUpdatePopupShow = (!latest.empty() && CompareVersions(current, latest) < 0) || isForceUpdate;
    // Also hides a popup that an earlier document opened, once the new one no longer asks for an
    // update.
    if (updateAppPopup) updateAppPopup->SetActive(isUpdatePopupShow);
    // A forced update hides the close button, which leaves the player no way to dismiss the popup
    // from here.
    if (updateCloseBtn) updateCloseBtn->Owner()->SetActive(!isForceUpdate);
    if (isUpdatePopupShow) GameManager::ReportEvent("ShowUpdateAppPopup", isForceUpdate ? "Forcefully" : "Opptional");
    if (updateAppBtn) {
        // Listeners from an earlier settings fetch are dropped first; otherwise one press would
        // report the event and open the store several times.
        updateAppBtn->onClick.RemoveAllListeners();
        // The address is captured by value because updateData belongs to the caller and may be
        // gone when the button is pressed.
        updateAppBtn->onClick.AddListener([updateUrl] {
            GameManager::ReportEvent("UpdateAppPopup_RedirectToStore", "");
            engine::App::OpenUrl(updateUrl);
        });
    }
    if (updateCloseBtn) {
        updateCloseBtn->onClick.RemoveAllListeners();
        updateCloseBtn->onClick.AddListener([this] {
            GameManager::ReportEvent("UpdateAppPopup_CloseBtn", "");
            isUpdatePopupShow = false;
            if (updateAppPopup) updateAppPopup->SetActive(false);
        });
    }
    if (updateAppMessage) {
        updateAppMessage->SetText(base::json::GetValueText(updateData, isForceUpdate ? "UpdateNeedMessage" : "UpdateAvailableMessage"));
        // The message's background follows the text it now holds.
        if (const engine::Ref<ResponsiveBG> background = updateAppMessage->Get<ResponsiveBG>()) background->UpdateSize();
    }
}

// Each switch is read with its present value as the fallback, so a partial or empty section
// changes just the keys it carries.
void GeneralFunction::SetupInterstitialAdsSetting(const base::Json& data) {
    if (base::json::Has(data, "isDirectAdsFirstPriority")) {
        GameManager::isDirectAdsFirstPriority = base::json::GetBool(data, "isDirectAdsFirstPriority", GameManager::isDirectAdsFirstPriority);
    }
    GameManager::isShowAdsOnStartApp = base::json::GetBool(data, "AppStart", GameManager::isShowAdsOnStartApp);
    GameManager::isShowAdsOnGameoverStoryMode = base::json::GetBool(data, "StoryModeGameOver", GameManager::isShowAdsOnGameoverStoryMode);
    GameManager::isShowAdsOnExitStoryMode = base::json::GetBool(data, "StoryModeExitGame", GameManager::isShowAdsOnExitStoryMode);
    GameManager::isShowAdsOnGameoverDeathMatch = base::json::GetBool(data, "DeathMatchGameOver", GameManager::isShowAdsOnGameoverDeathMatch);
    GameManager::isShowAdsOnExitDeathMatch = base::json::GetBool(data, "DeathMatchExitGame", GameManager::isShowAdsOnExitDeathMatch);
    GameManager::isShowAdsOnGameoverMineralHunt = base::json::GetBool(data, "MineralHuntGameOver", GameManager::isShowAdsOnGameoverMineralHunt);
    GameManager::isShowAdsOnExitMineralHunt = base::json::GetBool(data, "MineralHuntExitGame", GameManager::isShowAdsOnExitMineralHunt);
}

// Takes over the three switches, keeping the present value of any that is missing, then applies
// them to the recorder straight away.
void GeneralFunction::SetupSessionRecording(const base::Json& data) {
    GameManager::isSessionRecordingEnable = base::json::GetBool(data, "IsSessionRecordingActive", GameManager::isSessionRecordingEnable);
    GameManager::isSessionRecordingActiveInHomeScene = base::json::GetBool(data, "IsActiveInHomeScene", GameManager::isSessionRecordingActiveInHomeScene);
    GameManager::isSessionRecordingActiveInGamePlay = base::json::GetBool(data, "IsActiveInGamePlay", GameManager::isSessionRecordingActiveInGamePlay);
    UpdateSessionRecording();
}

// Decides from the switches and the scene that is present now, so it has to run again whenever one
// of them changes.
void GeneralFunction::UpdateSessionRecording() {
    services::SessionRecorder& recorder = services::Services::Recorder();
    if (!GameManager::isSessionRecordingEnable) {
        recorder.StopRecording();
        return;
    }
    const bool inHub = GameManager::isSessionRecordingActiveInHomeScene && HomeScene::instance;
    // The tutorial is left out here because the test below lets it record by itself: with the main
    // switch on, a tutorial is recorded even when both scene switches are off.
    const bool inLevel = GameManager::isSessionRecordingActiveInGamePlay && LevelManager::instance && !GameManager::isTutorialOn;
    if (inHub || inLevel || GameManager::isTutorialOn) {
        recorder.StartRecording();
    } else {
        recorder.StopRecording();
    }
}

}  // namespace game
