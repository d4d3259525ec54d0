#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/ChangebleValue.h>
#include <game/hud/UICoustmize.h>

#include <character/ThirdPersonCamera.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>


namespace game {

/// An argument-less action of a component that follows the sound settings: equal to another
/// when it names the same object and operation, and empty once its object is destroyed.
class SoundSettingAction {
public:
    SoundSettingAction() = default;
    template <class T>
    SoundSettingAction(const engine::Ref<T>& owner, void (T::*method)()) : owner_(owner) {
        static_assert(sizeof(method) <= sizeof(method_), "member pointer too large");
        if (!owner) return;
        std::memcpy(method_.data(), &method, sizeof(method));
        methodSize_ = sizeof(method);
        call_ = [held = owner, method] {
            if (held) ((*held).*method)();
        };
    }

    [[nodiscard]] bool Empty() const { return !call_ || !owner_; }
    void operator()() const {
        if (!Empty()) call_();
    }
    bool operator==(const SoundSettingAction& other) const {
        return owner_.Get() == other.owner_.Get() && methodSize_ == other.methodSize_ && method_ == other.method_;
    }

private:
    engine::Ref<engine::Component> owner_;
    std::array<unsigned char, 32> method_{};
    std::size_t methodSize_ = 0;
    std::function<void()> call_;
};

/// The settings screen, one app-wide overlay reached from the hub and from a level's HUD: look
/// sensitivities, gyro, auto shoot, sound, shadows, quality and frame rate, the touch-control
/// layout editor, the account actions, a bug report and a feedback form, the tutorial and the
/// rating popup. It also owns the list of sound-setting listeners through which every audio
/// owner learns that music or effects were switched. The first screen to wake is `instance`
/// and sets itself up; a later copy does nothing.
class SettingScreen : public engine::Component {
public:
    /// The settings screen that woke first; it owns the list.
    static inline thread_local engine::Ref<SettingScreen> instance;

    engine::Ref<AnimPopup> popup;
    /// Tab toggles and their pages, in the same order.
    std::vector<engine::Ref<ui::Toggle>> HeaderToggles;
    std::vector<engine::Ref<engine::SceneObject>> ContentArea;
    /// Shown only when the screen opens in the hub.
    std::vector<engine::Ref<engine::SceneObject>> showOnlyInHomeScene;
    /// The account entries: changing the password (e-mail accounts) and connecting an e-mail
    /// (guests); hub only.
    engine::Ref<engine::SceneObject> changePasswordObject;
    engine::Ref<engine::SceneObject> connectToEmailObject;
    /// Hidden inside a level: the tutorial button, the quality and frame-rate options.
    engine::Ref<engine::SceneObject> TutorialButtonsObject;
    engine::Ref<engine::SceneObject> DisableQualityButtonsObject;
    /// The shadow option, shown only at the highest quality.
    engine::Ref<engine::SceneObject> ShadowsButtonsObject;
    /// The gyro options, hidden on a device without a gyroscope.
    engine::Ref<engine::SceneObject> gyroContent;

    engine::Ref<ui::Toggle> musicToggle;
    engine::Ref<ui::Toggle> sfxToggle;
    engine::Ref<ui::Toggle> autoShootToggle;
    engine::Ref<ui::Toggle> ShadowsToggle;
    engine::Ref<ui::Toggle> gyroEnableToggle;
    /// One per quality level, in level order.
    std::vector<engine::Ref<ui::Toggle>> QualityToggles;
    /// Exactly three: 30, 45 and 60 frames per second.
    std::vector<engine::Ref<ui::Toggle>> FPSToggles;

    engine::Ref<ui::Slider> camera3rdPerson;
    engine::Ref<ui::Slider> gyroSensitivitySlider;
    engine::Ref<ui::Slider> cameraSpeedAcceleration;
    engine::Ref<ui::Slider> scope3xValue;
    engine::Ref<ui::Slider> scope8xValue;
    engine::Ref<ui::Slider> scopeRedDotValue;
    /// The sliders' percentage labels.
    engine::Ref<ui::Label> camera3rdPersonText;
    engine::Ref<ui::Label> gyroSensitivityText;
    engine::Ref<ui::Label> cameraSpeedAccelerationText;
    engine::Ref<ui::Label> scope3xText;
    engine::Ref<ui::Label> scope8xText;
    engine::Ref<ui::Label> scopeRedDotText;

    /// The third-person camera's states for story play and for online play.
    engine::Ref<kit::ThirdPersonCameraStates> missionCameraState;
    engine::Ref<kit::ThirdPersonCameraStates> multiplayerCameraState;

    engine::Ref<AnimPopup> reportBugPopup;
    engine::Ref<ui::TextField> RB_email;
    engine::Ref<ui::TextField> RB_description;
    engine::Ref<AnimPopup> sendFeedbackPopup;
    engine::Ref<ui::TextField> SF_name;
    engine::Ref<ui::TextField> SF_email;
    engine::Ref<ui::TextField> SF_description;
    engine::Ref<ui::Label> AppVersion;
    engine::Ref<UICoustmize> uICoustmize;

    /// An optional lowered render resolution.
    bool SetCustomResolution = false;
    float scaleDownFactor = 1.5f;
    int width = 828;
    int height = 1792;
    /// The sensitivity-reset version this build applies once.
    int resetAllCameraSensitivityVersion = 2;
    static constexpr std::string_view ResetVersionKey = "ResetAllCameraSensitivityVersion";

    /// Opens the screen with the entries of where it is opened (hub, level, elsewhere).
    void OpenSettingPopup();
    /// Closes it; in a level the HUD's touch controls take the layout saved meanwhile.
    void CloseSettingPopup();
    /// A tab toggle switched: each page shows exactly while its toggle is on.
    void OnHeaderBtnClick(bool on);

    std::vector<SoundSettingAction> OnSoundSettingChangeList;

    /// Adds the action (no duplicate check) and runs it at once; an empty one is ignored.
    void AddOnSoundSettingChange(const SoundSettingAction& action);
    /// Removes the first equal entry; an empty or unknown action changes nothing else.
    void RemoveOnSoundSettingChange(const SoundSettingAction& action);
    /// Runs every listener in list order, after dropping those whose owner is gone.
    void InvokeSoundSettingChange();

    // Control handlers.
    void OnGyroSensitivityChange(float value);
    void OnCameraSpeedAccelerationChange(float value);
    void OnSensivity3rdPersonChange(float value);
    void OnSensivity3xChange(float value);
    void OnSensivity8xChange(float value);
    void OnSensivityRedDotChange(float value);
    /// The music and effects switches: store the value, then tell the listeners.
    void OnMusicChange(bool on);
    void OnSfxChange(bool on);
    void OnAutoShootChange(bool on);
    void OnGyroEnableChange(bool on);
    void OnShadowToggleChanged(bool on);

    /// Every sensitivity back to its default (the sliders' handlers run).
    void ResetAllCameraSensitivity();
    /// Quality and frame-rate toggles, run 5 s after the screen woke.
    void SetupQualitySetting();
    /// The hub's fixed quality, or the stored one elsewhere.
    void SetQualitySettingRunTime(bool isHomeScreen);

    // Account.
    void OnLogOut();
    void OnDeleteAccount();
    void OpenChangePasswordPopup();
    void OpenConnectWithEmailPopup();
    void RateUs();
    void PlayTutorial();

    // Bug report and feedback.
    void OnReportBug();
    void OnSubmitReportBug();
    void OpenShareFeedBack();
    void OnShareFeedback();

    /// Registers with the screen when there is one; without it (a level played on its own) the
    /// action still runs once, so the owner starts with the current switches applied.
    static void Follow(const SoundSettingAction& action);
    static void Unfollow(const SoundSettingAction& action);

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void Purge();
    void SetUp();
    void SetupTargetFrameRateDropDown();
    /// The one-time sensitivity reset of this build's version.
    void ApplySensitivityReset();
    void ApplyQuality(int level);
    void ApplyFrameRate(int index);
    /// The sensitivity of the named states, in both state lists.
    void SetCameraSensitivity(std::initializer_list<std::string_view> states, float value);
    void CloseScreen();
    engine::Routine SendReportBug(std::string email, std::string description);
    engine::Routine SendFeedback(std::string name, std::string email, std::string description);
    engine::Routine ApplyCustomResolution();
    ChangeHandler<bool> autoShootWatch_;
};

}  // namespace game
