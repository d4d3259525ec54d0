/*
 * Backs the settings popup: stored settings are loaded into sliders and toggles, and a change is
 * written back through GameManager and applied to cameras, display, clock or sound listeners.
 * OnCreate claims the static `instance` and wires the controls, OnStart applies the versioned
 * sensitivity reset, and the quality and frame-rate toggles follow five seconds after setup. The
 * screen works in the hub and in a level, so opening and closing go through HomeScene when it
 * exists and straight to the popup otherwise. Account actions start here too, and bug reports and
 * feedback are posted by routines.
 */
#include <game/home/SettingScreen.h>

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/QXLogFileManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/RateUsPopup.h>
#include <game/home/WebReply.h>
#include <game/hud/LevelUI.h>
#include <game/hud/SetupGameControls.h>
#include <game/hud/UICoustmize.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/ServerManager.h>
#include <game/server/ServerManager/WebRequest.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <character/ThirdPersonCamera.h>
#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/platform/App.h>
#include <engine/platform/Device.h>
#include <engine/platform/Display.h>
#include <engine/platform/Preferences.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr std::string_view kLog = "game.settings";

// Whitespace alone counts as blank, so the forms refuse a field of spaces.
bool Blank(std::string_view text) { return base::Trim(text).empty(); }

void SetText(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

void SetActive(const engine::Ref<engine::SceneObject>& object, bool on) {
    if (object) object->SetActive(on);
}

/// The body keys every support request carries besides its own.
base::Json SupportBody() {
    return base::Json{{"UserId", GameManager::UserId()}, {"Name", GameManager::PlayerName()}};
}

// Shared by the bug report and the feedback, which build the rest of their bodies differently.
void AddDeviceKeys(base::Json& body) {
    body["DeviceType"] = GameManager::DeviceType();
    body["DeviceId"] = GameManager::DeviceId();
    body["NotificationId"] = GameManager::NotificationToken();
    body["AppVersion"] = GameManager::AppVersion();
}

// Ties a target frame rate to the setting stored for it and to the fixed step that goes with it.
struct FrameRate {
    int framesPerSecond;
    GameFPSSettings setting;
    // In seconds, one frame long at this rate: 1 / 45 gives 0.02222222.
    double fixedStep;
};
// The order matters: SetupTargetFrameRateDropDown uses both a toggle's position in `FPSToggles`
// and the number of the stored setting as an index into this table. A row moved away from its
// setting's number would apply the wrong rate.
constexpr FrameRate kFrameRates[] = {
    {30, GameFPSSettings::Low, 0.03333334},
    {45, GameFPSSettings::Medium, 0.02222222},
    {60, GameFPSSettings::High, 0.01666667},
};

}  // namespace

void SettingScreen::Serialize(engine::Archive& archive) {
    archive.Field("popup", popup);
    archive.Field("HeaderToggles", HeaderToggles);
    archive.Field("ContentArea", ContentArea);
    archive.Field("showOnlyInHomeScene", showOnlyInHomeScene);
    archive.Field("changePasswordObject", changePasswordObject);
    archive.Field("connectToEmailObject", connectToEmailObject);
    archive.Field("TutorialButtonsObject", TutorialButtonsObject);
    archive.Field("DisableQualityButtonsObject", DisableQualityButtonsObject);
    archive.Field("ShadowsButtonsObject", ShadowsButtonsObject);
    archive.Field("gyroContent", gyroContent);
    archive.Field("musicToggle", musicToggle);
    archive.Field("sfxToggle", sfxToggle);
    archive.Field("autoShootToggle", autoShootToggle);
    archive.Field("ShadowsToggle", ShadowsToggle);
    archive.Field("gyroEnableToggle", gyroEnableToggle);
    archive.Field("QualityToggles", QualityToggles);
    archive.Field("FPSToggles", FPSToggles);
    archive.Field("camera3rdPerson", camera3rdPerson);
    archive.Field("gyroSensitivitySlider", gyroSensitivitySlider);
    archive.Field("cameraSpeedAcceleration", cameraSpeedAcceleration);
    archive.Field("scope3xValue", scope3xValue);
    archive.Field("scope8xValue", scope8xValue);
    archive.Field("scopeRedDotValue", scopeRedDotValue);
    archive.Field("camera3rdPersonText", camera3rdPersonText);
    archive.Field("gyroSensitivityText", gyroSensitivityText);
    archive.Field("cameraSpeedAccelerationText", cameraSpeedAccelerationText);
    archive.Field("scope3xText", scope3xText);
    archive.Field("scope8xText", scope8xText);
    archive.Field("scopeRedDotText", scopeRedDotText);
    archive.Field("missionCameraState", missionCameraState);
    archive.Field("multiplayerCameraState", multiplayerCameraState);
    archive.Field("reportBugPopup", reportBugPopup);
    archive.Field("RB_email", RB_email);
    archive.Field("RB_description", RB_description);
    archive.Field("sendFeedbackPopup", sendFeedbackPopup);
    archive.Field("SF_name", SF_name);
    archive.Field("SF_email", SF_email);
    archive.Field("SF_description", SF_description);
    archive.Field("AppVersion", AppVersion);
    archive.Field("uICoustmize", uICoustmize);
    archive.Field("SetCustomResolution", SetCustomResolution);
    archive.Field("scaleDownFactor", scaleDownFactor);
    archive.Field("width", width);
    archive.Field("height", height);
    archive.Field("resetAllCameraSensitivityVersion", resetAllCameraSensitivityVersion);
    archive.Method("OpenSettingPopup", &SettingScreen::OpenSettingPopup);
    archive.Method("CloseSettingPopup", &SettingScreen::CloseSettingPopup);
    archive.Method("OnHeaderBtnClick", &SettingScreen::OnHeaderBtnClick);
    archive.Method("ResetAllCameraSensitivity", &SettingScreen::ResetAllCameraSensitivity);
    archive.Method("OnLogOut", &SettingScreen::OnLogOut);
    archive.Method("OnDeleteAccount", &SettingScreen::OnDeleteAccount);
    archive.Method("RateUs", &SettingScreen::RateUs);
    archive.Method("PlayTutorial", &SettingScreen::PlayTutorial);
    archive.Method("OnReportBug", &SettingScreen::OnReportBug);
    archive.Method("OnSubmitReportBug", &SettingScreen::OnSubmitReportBug);
    archive.Method("OpenShareFeedBack", &SettingScreen::OpenShareFeedBack);
    archive.Method("OnShareFeedback", &SettingScreen::OnShareFeedback);
    archive.Method("OpenChangePasswordPopup", &SettingScreen::OpenChangePasswordPopup);
    archive.Method("OpenConnectWithEmailPopup", &SettingScreen::OpenConnectWithEmailPopup);
    archive.Method("SetupQualitySetting", &SettingScreen::SetupQualitySetting);
}

void SettingScreen::OnCreate() {
    // A later copy of the screen neither takes the static nor touches the list.
    if (instance) return;
    instance = engine::Ref<SettingScreen>(this);
    OnSoundSettingChangeList.clear();
    SetUp();
}

void SettingScreen::OnStart() {
    // Another copy of the screen was not set up in OnCreate, so it must not run the reset or load
    // the layout either.
    if (instance.Get() != this) return;
    // Not at wake: the first scene's session wipes the preferences of an older data version
    // when it wakes, which may be after this screen (they wake together), and would take the
    // applied version with it.
    ApplySensitivityReset();
    if (uICoustmize) uICoustmize->LoadData();
}

void SettingScreen::OnDestroyed() {
    // A copy that never took the static must not clear it or remove the watch of the screen that
    // did.
    if (instance.Get() != this) return;
    instance = {};
    // The auto-shoot value lives outside this screen and would keep the handler, so it is taken
    // off with the same object that was added.
    GameManager::IsAutoShoot().RemoveOnChange(autoShootWatch_);
    autoShootWatch_ = {};
    // The controls' code listeners hold this screen: let go of them, or nothing here is freed.
    for (const auto& slider : {camera3rdPerson, gyroSensitivitySlider, cameraSpeedAcceleration, scope3xValue,
                               scope8xValue, scopeRedDotValue}) {
        if (slider.Get()) slider->onValueChanged.RemoveAllListeners();
    }
    // The quality and frame-rate toggles got their listeners in SetupQualitySetting, later than
    // the five named here, but those hold the screen in the same way.
    std::vector<engine::Ref<ui::Toggle>> toggles{musicToggle, sfxToggle, autoShootToggle, ShadowsToggle, gyroEnableToggle};
    toggles.insert(toggles.end(), QualityToggles.begin(), QualityToggles.end());
    toggles.insert(toggles.end(), FPSToggles.begin(), FPSToggles.end());
    for (const auto& toggle : toggles) {
        if (toggle.Get()) toggle->onValueChanged.RemoveAllListeners();
    }
}

void SettingScreen::SetUp() {
    const engine::Ref<SettingScreen> self(this);
    // Joins a slider, its stored value and the member that handles its change, so one loop can
    // wire all six.
    struct SliderRow {
        engine::Ref<ui::Slider> slider;
        float stored;
        void (SettingScreen::*handler)(float);
    };
    const SliderRow rows[] = {
        {camera3rdPerson, static_cast<float>(GameManager::Camera3rdPValue()), &SettingScreen::OnSensivity3rdPersonChange},
        {gyroSensitivitySlider, GameManager::GyroSensitivity().Value(), &SettingScreen::OnGyroSensitivityChange},
        {cameraSpeedAcceleration, GameManager::CameraSpeedAcceleration().Value(),
         &SettingScreen::OnCameraSpeedAccelerationChange},
        {scope3xValue, static_cast<float>(GameManager::Scope3xValue()), &SettingScreen::OnSensivity3xChange},
        {scope8xValue, static_cast<float>(GameManager::Scope8xValue()), &SettingScreen::OnSensivity8xChange},
        {scopeRedDotValue, static_cast<float>(GameManager::ScopeRedDotValue()), &SettingScreen::OnSensivityRedDotChange},
    };
    for (const SliderRow& row : rows) {
        if (!row.slider) continue;
        // The silent set alone would leave the label and camera states as they were, so the
        // handler is called once by hand below. It gets the slider's own value rather than the
        // stored one, so that all of them agree with what the slider holds.
        row.slider->SetValueWithoutNotify(row.stored);
        row.slider->onValueChanged.AddListener(self, row.handler);
        (this->*row.handler)(row.slider->Value());
    }
    // The toggles are set silently and before their listeners are added further down, so loading
    // the stored values neither writes them back nor calls the sound listeners.
    if (sfxToggle) sfxToggle->SetIsOnWithoutNotify(GameManager::isSfxEffects());
    if (ShadowsToggle) ShadowsToggle->SetIsOnWithoutNotify(GameManager::isShadows());
    if (musicToggle) musicToggle->SetIsOnWithoutNotify(GameManager::isBGMusic());
    // A change of auto shoot made elsewhere (the HUD's switch) shows here too.
    autoShootWatch_ = ChangeHandler<bool>(
        [self](const bool& on) {
            if (self && self->autoShootToggle) self->autoShootToggle->SetIsOnWithoutNotify(on);
        },
        [self] { return static_cast<bool>(self); });
    GameManager::IsAutoShoot().AddOnChange(autoShootWatch_);
    if (gyroEnableToggle) gyroEnableToggle->SetIsOnWithoutNotify(GameManager::IsGyroEnable().Value());

    const std::string server = ServerManager::serverManager().currentServer().serverName;
    // Only the first letter of the server's name is shown: a server "Test" with version 1.2 gives
    // "Version : T 1.2". An empty name gives no letter.
    SetText(AppVersion, "Version : " + server.substr(0, 1) + " " + GameManager::AppVersion());
    // The quality and frame-rate toggles are wired and the stored values applied when this runs.
    // The Ref is tested because the screen may be gone after five seconds.
    Schedule("SetupQualitySetting", 5, [self] {
        if (self) self->SetupQualitySetting();
    });
    if (sfxToggle) sfxToggle->onValueChanged.AddListener(self, &SettingScreen::OnSfxChange);
    if (musicToggle) musicToggle->onValueChanged.AddListener(self, &SettingScreen::OnMusicChange);
    if (autoShootToggle) autoShootToggle->onValueChanged.AddListener(self, &SettingScreen::OnAutoShootChange);
    if (gyroEnableToggle) gyroEnableToggle->onValueChanged.AddListener(self, &SettingScreen::OnGyroEnableChange);
    if (ShadowsToggle) ShadowsToggle->onValueChanged.AddListener(self, &SettingScreen::OnShadowToggleChanged);
    // Only the controls are hidden; the gyro values have already been loaded and their handler run
    // above.
    if (!engine::Device::HasGyroscope()) SetActive(gyroContent, false);

    if (SetCustomResolution) StartRoutine(ApplyCustomResolution());
}

void SettingScreen::ApplySensitivityReset() {
    // With nothing stored this reads 0, so a new install is reset too unless the screen's version
    // is 0. The test is for a difference, not for a higher number: going back from 3 to 2 also
    // resets.
    const int applied = engine::Preferences::GetInt(ResetVersionKey, 0);
    if (applied == resetAllCameraSensitivityVersion) return;
    GameManager::ReportEvent("AutoResetAllCameraSensitivity_" + std::to_string(resetAllCameraSensitivityVersion), "");
    ResetAllCameraSensitivity();
    // Stored after the reset and saved at once. If the app stops in between, the next start
    // repeats the reset instead of skipping it.
    engine::Preferences::SetInt(ResetVersionKey, resetAllCameraSensitivityVersion);
    (void)engine::Preferences::Save();
}

// ---- Sliders ------------------------------------------------------------------------------

void SettingScreen::SetCameraSensitivity(std::initializer_list<std::string_view> states, float value) {
    // Finds states by name in both the mission and the multiplayer list and gives the two axes the
    // same scaled value. Names found in neither list are passed over silently.
    const float sensitivity = value * GameManager::CameraSensitivityValueMultiplier;
    // The loop copies the Refs, not the lists, so the states changed below are those of the shared
    // lists themselves.
    for (const auto& list : {missionCameraState, multiplayerCameraState}) {
        if (!list) continue;
        for (kit::CameraState& state : list->states) {
            if (std::find(states.begin(), states.end(), state.name) == states.end()) continue;
            state.xMouseSensitivity = sensitivity;
            state.yMouseSensitivity = sensitivity;
        }
    }
}

void SettingScreen::OnGyroSensitivityChange(float value) {
    // The raw value is stored, and only the label is scaled and rounded down. With a multiplier of
    // 100, a value of 0.456 would show as 45%.
    GameManager::GyroSensitivity().Value(value);
    SetText(gyroSensitivityText, std::to_string(static_cast<int>(std::floor(value * GameManager::GyroSensitivityValueMultiplier))) + "%");
}

void SettingScreen::OnCameraSpeedAccelerationChange(float value) {
    GameManager::CameraSpeedAcceleration().Value(value);
    SetText(cameraSpeedAccelerationText, std::to_string(static_cast<int>(std::floor(value * GameManager::GyroSensitivityValueMultiplier))) + "%");
}

void SettingScreen::OnSensivity3rdPersonChange(float value) {
    // The stored number and the label drop the fraction, while the camera states take the full
    // value: 42.7 is stored as 42 and shown as 42%, but scales the states by 42.7. The scope
    // handlers below work the same way.
    GameManager::Camera3rdPValue(static_cast<int>(value));
    SetText(camera3rdPersonText, std::to_string(static_cast<int>(value)) + "%");
    // These are the views without a scope; each scope view has a slider of its own. A name must
    // stay in one handler's list, or the handler that ran last would decide its sensitivity.
    SetCameraSensitivity({"Aiming", "Strafing", "Crouch", "Default", "CrouchingAiming"}, value);
}

void SettingScreen::OnSensivity3xChange(float value) {
    GameManager::Scope3xValue(static_cast<int>(value));
    SetText(scope3xText, std::to_string(static_cast<int>(value)) + "%");
    SetCameraSensitivity({"AimingScopeView3x"}, value);
}

void SettingScreen::OnSensivity8xChange(float value) {
    GameManager::Scope8xValue(static_cast<int>(value));
    SetText(scope8xText, std::to_string(static_cast<int>(value)) + "%");
    SetCameraSensitivity({"AimingScopeView8x"}, value);
}

void SettingScreen::OnSensivityRedDotChange(float value) {
    GameManager::ScopeRedDotValue(static_cast<int>(value));
    SetText(scopeRedDotText, std::to_string(static_cast<int>(value)) + "%");
    SetCameraSensitivity({"AimingScopeViewRedDot"}, value);
}

// Works through the sliders alone: raising a slider's event runs its change handler, which stores
// the default and updates the label and camera states. It therefore needs the listeners added by
// SetUp, and a setting whose slider is absent keeps its stored value.
void SettingScreen::ResetAllCameraSensitivity() {
    const std::pair<engine::Ref<ui::Slider>, float> defaults[] = {
        {camera3rdPerson, static_cast<float>(GameManager::DefaultCamera3rdPValue)},
        {gyroSensitivitySlider, GameManager::DefaultGyroSensitivity},
        {cameraSpeedAcceleration, GameManager::DefaultCameraSpeedAcceleration},
        {scope3xValue, static_cast<float>(GameManager::DefaultScope3xValue)},
        {scope8xValue, static_cast<float>(GameManager::DefaultScope8xValue)},
        {scopeRedDotValue, static_cast<float>(GameManager::DefaultScopeRedDotValue)},
    };
    for (const auto& [slider, value] : defaults) {
        if (!slider) continue;
        // The handler runs even when the slider already shows the default.
        slider->SetValueWithoutNotify(value);
        slider->onValueChanged.Raise(slider->Value());
    }
    GameManager::ReportEvent("ResetAllCameraSensitivity", "");
}

// ---- Toggles ------------------------------------------------------------------------------

void SettingScreen::OnMusicChange(bool on) {
    GameManager::isBGMusic(on);
    // Called after the new setting is stored, so a listener that reads it gets the new state.
    // OnSfxChange keeps the same order.
    InvokeSoundSettingChange();
}

void SettingScreen::OnSfxChange(bool on) {
    GameManager::isSfxEffects(on);
    InvokeSoundSettingChange();
}

void SettingScreen::OnAutoShootChange(bool on) { GameManager::IsAutoShoot().Value(on); }

void SettingScreen::OnGyroEnableChange(bool on) { GameManager::IsGyroEnable().Value(on); }

void SettingScreen::OnShadowToggleChanged(bool on) {
    GameManager::isShadows(on);
    // A running level takes the change at once; without one the value is just stored.
    if (LevelManager::instance) LevelManager::instance->UpdateShadowsSetting();
}

// ---- Quality and frame rate ---------------------------------------------------------------

void SettingScreen::ApplyQuality(int level) {
    // The level is at once the position of a toggle and the number of a GameQualitySettings value,
    // so the toggles must stand in the order of that enum.
    GameManager::gameQualitySetting(static_cast<GameQualitySettings>(level));
    engine::Display::SetQualityLevel(level, false);
    // Levels 0 to 2 turn post-processing off and 3 or more turn it on. SetQualitySettingRunTime
    // uses the same limit, so change both together.
    if (const engine::Ref<engine::Camera> camera = engine::Camera::Main()) camera->postProcessing = level > 2;
    // The shadow switch belongs to the last quality option alone: with four toggles that is level
    // 3. With no toggles the right side is -1, which no level here matches, so the switch stays
    // hidden.
    SetActive(ShadowsButtonsObject, level == static_cast<int>(QualityToggles.size()) - 1);
}

void SettingScreen::ApplyFrameRate(int index) {
    // There is no range check here. The toggle listeners pass indexes below the table's size, and
    // the stored value is checked before it is passed; a new caller must do the same.
    const FrameRate& rate = kFrameRates[index];
    engine::App::SetTargetFrameRate(rate.framesPerSecond);
    GameManager::gameFPSSetting(rate.setting);
    // The fixed step changes with the frame rate, so at the target rate about one step falls on
    // each frame.
    engine::Clock::Current().SetFixedStep(rate.fixedStep);
}

// Wires the quality toggles, picks defaults on the first run, applies the stored level and then
// goes on to the frame rate. The defaults travel through GameManager rather than through locals,
// so they have to be written before the stored values are read below.
void SettingScreen::SetupQualitySetting() {
    const engine::Ref<SettingScreen> self(this);
    for (std::size_t i = 0; i < QualityToggles.size(); ++i) {
        if (!QualityToggles[i]) continue;
        const int level = static_cast<int>(i);
        QualityToggles[i]->onValueChanged.AddListener([self, level](bool on) {
            // A change to off is ignored, so moving from one option to another applies just the
            // one that was turned on.
            if (on && self) self->ApplyQuality(level);
        });
    }
    // The flag limits this choice to one run, so a quality the player picks later is not
    // overwritten at the next start.
    if (!GameManager::isQualitySettingUpdated()) {
        // The first run picks by the device's memory.
        GameManager::isQualitySettingUpdated(true);
        // The division takes a size in megabytes to gigabytes: 6144 gives 6.0. A device that
        // reports 7800 gets about 7.6, misses the first branch and ends with medium quality at the
        // medium frame rate.
        const double gigabytes = engine::Device::SystemMemorySize() / 1024.0;
        if (gigabytes >= 8) {
            GameManager::gameQualitySetting(GameQualitySettings::Medium);
            GameManager::gameFPSSetting(GameFPSSettings::High);
        } else if (gigabytes >= 6) {
            GameManager::gameQualitySetting(GameQualitySettings::Medium);
            GameManager::gameFPSSetting(GameFPSSettings::Medium);
        } else {
            GameManager::gameQualitySetting(GameQualitySettings::Low);
            GameManager::gameFPSSetting(GameFPSSettings::Low);
        }
    }
    int quality = static_cast<int>(GameManager::gameQualitySetting());
    // The negative test comes first, so the cast to an unsigned type sees only values of 0 or
    // more. With no toggles at all, any stored level falls back to 0, and without a log line.
    if (quality < 0 || static_cast<std::size_t>(quality) >= QualityToggles.size()) {
        if (!QualityToggles.empty()) {
            base::Log::Error(kLog, "the stored quality " + std::to_string(quality) + " has no option; Low is used");
        }
        quality = 0;
    }
    // The size is tested again because an empty list also arrives here with quality 0, and then
    // there is no element 0 to read.
    if (quality < static_cast<int>(QualityToggles.size()) && QualityToggles[static_cast<std::size_t>(quality)]) {
        QualityToggles[static_cast<std::size_t>(quality)]->SetIsOnWithoutNotify(true);
    }
    // Called directly because the silent set above raises no listener; it also applies the level
    // when its toggle is absent.
    ApplyQuality(quality);
    SetupTargetFrameRateDropDown();
}

void SettingScreen::SetupTargetFrameRateDropDown() {
    const engine::Ref<SettingScreen> self(this);
    // Toggles beyond the table's three rows get no listener, and with fewer toggles the last rows
    // have none to choose them.
    const std::size_t count = std::min<std::size_t>(FPSToggles.size(), std::size(kFrameRates));
    for (std::size_t i = 0; i < count; ++i) {
        if (!FPSToggles[i]) continue;
        const int index = static_cast<int>(i);
        FPSToggles[i]->onValueChanged.AddListener([self, index](bool on) {
            if (on && self) self->ApplyFrameRate(index);
        });
    }
    int stored = static_cast<int>(GameManager::gameFPSSetting());
    // Checked against the table and not against the toggles: with two toggles a stored 2 is still
    // valid and is applied below, but no toggle is lit for it.
    if (stored < 0 || stored >= static_cast<int>(std::size(kFrameRates))) {
        base::Log::Error(kLog, "the stored frame rate " + std::to_string(stored) + " has no option; Low is used");
        stored = 0;
    }
    if (static_cast<std::size_t>(stored) < count && FPSToggles[static_cast<std::size_t>(stored)]) {
        FPSToggles[static_cast<std::size_t>(stored)]->SetIsOnWithoutNotify(true);
    }
    ApplyFrameRate(stored);
}

// Sets the display for the place the player is in without touching the stored setting, unlike
// ApplyQuality. The home screen gets level 2 without post-processing whatever the player chose,
// and the choice comes back with the next call for a match.
void SettingScreen::SetQualitySettingRunTime(bool isHomeScreen) {
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    if (isHomeScreen) {
        engine::Display::SetQualityLevel(2, false);
        if (camera) camera->postProcessing = false;
        return;
    }
    const int level = static_cast<int>(GameManager::gameQualitySetting());
    engine::Display::SetQualityLevel(level, false);
    if (camera) camera->postProcessing = level > 2;
}

// ---- Opening and closing ------------------------------------------------------------------

void SettingScreen::OpenSettingPopup() {
    const engine::Ref<HomeScene> hub = HomeScene::instance;
    for (const engine::Ref<engine::SceneObject>& object : showOnlyInHomeScene) SetActive(object, static_cast<bool>(hub));
    const LoginType login = GameManager::UserLoginType();
    // A password can be changed by an email login, and an email connected by a guest. Both actions
    // open a popup of the hub, so without the hub neither is offered.
    SetActive(changePasswordObject, hub && login == LoginType::EmailPass);
    SetActive(connectToEmailObject, hub && login == LoginType::Guest);
    // Quality and the tutorial are offered only while no level is running.
    const bool inLevel = static_cast<bool>(LevelManager::instance);
    SetActive(DisableQualityButtonsObject, !inLevel);
    SetActive(TutorialButtonsObject, !inLevel);
    if (hub) {
        hub->OpenPopupWainMain(popup);
    } else if (popup) {
        popup->Open();
    }
}

void SettingScreen::CloseScreen() {
    // Mirrors the end of OpenSettingPopup: what the hub opened has to be closed through the hub.
    // Keep the two in step.
    if (const engine::Ref<HomeScene> hub = HomeScene::instance) {
        hub->ClosePopupWithMain(popup);
    } else if (popup) {
        popup->Close();
    }
}

// The account, rating and tutorial actions call CloseScreen instead, so they close the popup
// without reloading the match controls.
void SettingScreen::CloseSettingPopup() {
    CloseScreen();
    // The layout edited here applies to the running match at once.
    if (const engine::Ref<LevelUI> hud = LevelUI::instance; hud && hud->gameControls) hud->gameControls->LoadData();
}

void SettingScreen::OnHeaderBtnClick(bool on) {
    // Switching tabs can report both the header going off and the one going on. Acting on the
    // second is enough, since the loop sets each panel from its own header.
    if (!on) return;
    // Panel i belongs to header i. The loop ends with the shorter list, and an absent header hides
    // its panel.
    for (std::size_t i = 0; i < ContentArea.size() && i < HeaderToggles.size(); ++i) {
        SetActive(ContentArea[i], HeaderToggles[i] && HeaderToggles[i]->IsOn());
    }
}

// ---- Account ------------------------------------------------------------------------------

void SettingScreen::OnLogOut() {
    HubLoading(true);
    CloseScreen();
    // The names are taken before the log-out forgets them.
    const GameManager::EventData data{{"UserId", GameManager::UserId()}, {"PlayerName", GameManager::PlayerName()}};
    if (GeneralFunction::intance) GeneralFunction::intance->Logout();
    GameManager::ReportEventWithData("LOGOUT", data);
}

void SettingScreen::OnDeleteAccount() {
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    if (!session) return;
    // Copied into the callback below, so the event carries the account as it stood when the dialog
    // opened.
    const base::Json data{{"UserId", GameManager::UserId()},
                          {"PlayerName", GameManager::PlayerName()},
                          {"StatisticsData", GameManager::StatisticsData}};
    const engine::Ref<SettingScreen> self(this);
    // "No" sits in the confirming place and only closes; "Yes" in the other one deletes.
    session->ShowConfirmDialoag(
        "Delete Account",
        "Deleting your account will remove all of your information from our database. This cannot be undone.",
        nullptr,
        [self, data] {
            HubLoading(true);
            GameManager::ReportEventWithData("DELETE_ACCOUNT", data);
            // The dialog may outlast this screen. Closing is then skipped, but the deletion still
            // goes ahead.
            if (self) self->CloseScreen();
            if (GeneralFunction::intance) GeneralFunction::intance->DeleteAccount();
        },
        "No", "Yes");
}

void SettingScreen::OpenChangePasswordPopup() {
    // The hub owns this popup, so outside the hub the call only closes the settings.
    if (HomeScene::instance) HomeScene::instance->OpenChangePasswordPopup();
    CloseScreen();
}

void SettingScreen::OpenConnectWithEmailPopup() {
    if (HomeScene::instance) HomeScene::instance->OpenConnectWithEmailPopup();
    CloseScreen();
}

void SettingScreen::RateUs() {
    CloseScreen();
    const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
    // `rateUsPopup` is the animated popup, and the rating component is looked up on the object
    // that owns it. A missing link anywhere gives an empty Ref, and nothing opens.
    const engine::Ref<engine::SceneObject> object = session && session->rateUsPopup ? session->rateUsPopup->Owner()
                                                                                    : engine::Ref<engine::SceneObject>();
    if (const engine::Ref<RateUsPopup> rating = object ? object->Get<RateUsPopup>() : engine::Ref<RateUsPopup>()) {
        rating->ShowRateUsPopup();
    }
}

void SettingScreen::PlayTutorial() {
    CloseScreen();
    PartyManager::StartTutorialLevel();
}

// ---- Bug report and feedback --------------------------------------------------------------

void SettingScreen::OnReportBug() {
    // Emptied at each opening, so the text of an earlier report does not come back.
    if (RB_email) RB_email->SetText("");
    if (RB_description) RB_description->SetText("");
    if (reportBugPopup) reportBugPopup->Open();
}

void SettingScreen::OnSubmitReportBug() {
    // An absent field reads as empty and is refused by the checks below, so no report goes out
    // without both texts.
    const std::string email = RB_email ? RB_email->Text() : std::string();
    const std::string description = RB_description ? RB_description->Text() : std::string();
    if (Blank(email)) {
        HubToast("Please Enter Your Email");
        return;
    }
    if (Blank(description)) {
        HubToast("Please Enter Bug Description");
        return;
    }
    StartRoutine(SendReportBug(email, description));
}

// The texts come by value because the routine runs on after the caller's strings are gone.
engine::Routine SettingScreen::SendReportBug(std::string email, std::string description) {
    HubLoading(true);
    base::Json body = SupportBody();
    body["BugEmail"] = email;
    body["BugDescription"] = description;
    AddDeviceKeys(body);
    co_await engine::Seconds(1);
    // The newest log, already redacted line by line when it was written.
    std::string fileData;
    if (const engine::Ref<QXLogFileManager> logs = QXLogFileManager::Instance()) {
        engine::FileResult<std::string> exported = logs->GenerateLogFileBase64Sync();
        // A failed export does not hold up the report: the error is logged and "FileData" is sent
        // empty, as it is when there is no log manager.
        if (exported) {
            fileData = std::move(exported.value);
        } else {
            base::Log::Error(kLog, "the log could not be attached to the bug report: " + exported.error);
        }
    }
    body["FileData"] = fileData;
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::ReportBugURL, body, false);
    co_await request->Send();
    // The reply is read only when the request itself got through. Its message is shown whatever
    // the status, but only 200 closes the form, so a refused report keeps its text.
    if (!ToastTransportFailure(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() == 200 && reportBugPopup) reportBugPopup->Close();
        HubToast(reply.Message());
    }
    // Runs after success and failure alike, to pair with the call that raised the loading view at
    // the top.
    HubLoading(false);
}

void SettingScreen::OpenShareFeedBack() {
    // This can be called while the settings are closed, so they are opened first; SendFeedback
    // closes both popups on success.
    if (popup && !popup->isOpen) OpenSettingPopup();
    // The stored name is only a starting value: the player can edit it, and the edited text is
    // what gets sent.
    if (SF_name) SF_name->SetText(GameManager::PlayerName());
    if (SF_email) SF_email->SetText("");
    if (SF_description) SF_description->SetText("");
    if (sendFeedbackPopup) sendFeedbackPopup->Open();
}

void SettingScreen::OnShareFeedback() {
    const std::string name = SF_name ? SF_name->Text() : std::string();
    const std::string email = SF_email ? SF_email->Text() : std::string();
    const std::string description = SF_description ? SF_description->Text() : std::string();
    // The first blank field ends the attempt with its own message, so the player sees one message
    // at a time.
    if (Blank(email)) {
        HubToast("Please Enter Your Email");
        return;
    }
    if (Blank(name)) {
        HubToast("Please Enter Your Name");
        return;
    }
    if (Blank(description)) {
        HubToast("Please Enter Description");
        return;
    }
    StartRoutine(SendFeedback(name, email, description));
}

engine::Routine SettingScreen::SendFeedback(std::string name, std::string email, std::string description) {
    HubLoading(true);
    co_await engine::Seconds(1);
    // Not built with SupportBody, because "Name" here is what was typed in the form rather than
    // the stored player name.
    base::Json body{{"UserId", GameManager::UserId()}, {"Name", name}, {"Email", email}, {"Description", description}};
    AddDeviceKeys(body);
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::ShareFeedbackURL, body, true);
    co_await request->Send();
    if (!ToastTransportFailure(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() == 200) {
            // Success closes the form and the settings behind it; a bug report closes only its own
            // form.
            if (sendFeedbackPopup) sendFeedbackPopup->Close();
            CloseScreen();
        }
        HubToast(reply.Message());
    }
    HubLoading(false);
}

// ---- Resolution ---------------------------------------------------------------------------

engine::Routine SettingScreen::ApplyCustomResolution() {
    // Taken before anything changes, to be compared with the shape of the screen after the new
    // resolution.
    const double ratio = static_cast<double>(engine::Display::Width()) / engine::Display::Height();
    co_await engine::NextFrame{};
    // A factor of 0 or less keeps the width and height set on the screen. Otherwise a display of
    // 2400 by 1080 with a factor of 1.5 becomes 1600 by 720, and a part of a pixel is rounded up.
    if (scaleDownFactor > 0) {
        width = static_cast<int>(std::ceil(engine::Display::Width() / scaleDownFactor));
        height = static_cast<int>(std::ceil(engine::Display::Height() / scaleDownFactor));
    }
    engine::Display::SetResolution(width, height, engine::FullScreenMode::FullScreenWindow);
    // Another frame passes before the size is read back, so the comparison uses what the display
    // then reports, not what was asked for.
    co_await engine::NextFrame{};
    const double now = static_cast<double>(engine::Display::Width()) / engine::Display::Height();
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    // Cuts to two decimals without rounding, so small differences from whole pixels do not count:
    // 1920 by 1080 (1.7777) and 1366 by 768 (1.7786) both give 1.77 and are taken as the same
    // shape.
    const auto cut = [](double v) { return std::trunc(v * 100) / 100; };
    if (cut(ratio) == cut(now)) {
        if (camera) camera->model.viewport = {0, 0, 1, 1};
        base::Log::Info(kLog, "SetCamera - Skip Other aspect ratio");
        co_return;
    }
    if (camera) {
        if (now < ratio) {
            const float w = static_cast<float>(now / ratio);
            camera->model.viewport = {(1 - w) / 2, 0, w, 1};
        } else {
            const float h = static_cast<float>(ratio / now);
            camera->model.viewport = {0, (1 - h) / 2, 1, h};
        }
    }
    base::Log::Info(kLog, "New Resolutio: W: " + std::to_string(width) + " H: " + std::to_string(height));
}

// ---- Sound-setting listeners --------------------------------------------------------------

void SettingScreen::Purge() {
    // Runs before an add or a call and after a removal, so entries that have become empty neither
    // pile up nor get called.
    std::erase_if(OnSoundSettingChangeList, [](const SoundSettingAction& a) { return a.Empty(); });
}

void SettingScreen::AddOnSoundSettingChange(const SoundSettingAction& action) {
    if (action.Empty()) return;
    Purge();
    // There is no check for duplicates: an action added twice is called twice for each change.
    OnSoundSettingChangeList.push_back(action);
    // Called at once, so a new listener takes up the present setting without waiting for a change.
    action();
}

void SettingScreen::RemoveOnSoundSettingChange(const SoundSettingAction& action) {
    if (action.Empty()) return;
    const auto found = std::find(OnSoundSettingChangeList.begin(), OnSoundSettingChangeList.end(), action);
    // Only the first match is erased, so an action added twice needs two removals.
    if (found != OnSoundSettingChangeList.end()) OnSoundSettingChangeList.erase(found);
    Purge();
}

void SettingScreen::InvokeSoundSettingChange() {
    Purge();
    // A listener may add or remove listeners: run over the list as it was.
    const std::vector<SoundSettingAction> listeners = OnSoundSettingChangeList;
    // Because this runs over the copy, a listener removed by an earlier one is still called this
    // time, and one added meanwhile is not called from this loop.
    for (const SoundSettingAction& action : listeners) action();
}

void SettingScreen::Follow(const SoundSettingAction& action) {
    // Without the screen there is no list to join: the action runs once for the present setting
    // and is not kept, so a screen created later will not call it.
    if (instance) {
        instance->AddOnSoundSettingChange(action);
    } else {
        action();
    }
}

void SettingScreen::Unfollow(const SoundSettingAction& action) {
    // Does nothing without the screen, which matches Follow keeping nothing in that case.
    if (instance) instance->RemoveOnSoundSettingChange(action);
}

}  // namespace game
