#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/match/Tutorial/LevelTutorialStep.h>

#include <character/Damage.h>
#include <engine/anim/Timeline.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace game {

class MyPlayerController;
class MP_vShooterMeleeInput;

/// Runs the tutorial level: prepares the local player (full health, a guard that no single hit
/// can kill, automatic fire), plays the optional intro, then walks its steps in order: each
/// types its message and either goes on by itself or waits for the step operation the scene
/// binds to it. The last step, or the HUD's back button, marks the tutorial played and returns
/// to the hub. One per scene (`intance`, the first created wins). Main loop only.
class LevelTutorialManager final : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    static inline thread_local engine::Ref<LevelTutorialManager> intance;

    engine::Ref<AnimPopup> messagePopup;
    engine::Ref<AnimPopup> experincePopup;
    engine::Ref<engine::SceneObject> btnSkip;
    engine::Ref<ui::Label> messageLbl;
    engine::Ref<ui::Toggle> completeCheckBox;
    engine::Ref<ui::Toggle> t_AutoShoot;
    engine::Ref<engine::AudioClipAsset> manualFireClip;
    engine::Ref<engine::AudioClipAsset> autoShootClip;
    engine::Ref<engine::SceneObject> joystickHighlight;
    engine::Ref<engine::SceneObject> reloadBtnHighLight;
    engine::Ref<engine::SceneObject> scopeHighLight;
    engine::Ref<engine::SceneObject> crouchHighligt;
    engine::Ref<engine::SceneObject> grenadeHighLight;
    engine::Ref<engine::SceneObject> ammoObject;
    engine::Ref<engine::SceneObject> CoverBarrierObject;
    engine::Ref<engine::MaterialAsset> glowingMaterial;
    engine::Ref<engine::MaterialAsset> normalMaterial;
    engine::ContentEvent<> onManualFireSelected;
    engine::ContentEvent<> onAutoShootSelected;
    std::vector<engine::Ref<engine::SceneObject>> enableOnTutorialStart;
    std::vector<engine::Ref<engine::SceneObject>> disableOnTutorialStart;
    std::vector<LevelTutorialStep> tutorialStepsMobile;
    engine::Ref<engine::SoundSource> audioSource;
    engine::Ref<engine::AudioClipAsset> checkBoxCompletedSfx;
    bool isStartIntroEnable = true;
    engine::Ref<engine::TimelinePlayer> monsterIntroTimeline;
    engine::Ref<engine::SceneObject> timelineIntroObject;
    engine::Ref<engine::SceneObject> timeLineSkipButton;
    float waitTime = 3.0f;
    int currentIndex = -1;
    engine::Ref<MyPlayerController> playerController;
    engine::Ref<MP_vShooterMeleeInput> shooterMeleeInput;
    engine::RoutineHandle endIntroCoroutine;
    engine::RoutineHandle currentShowing;
    bool isShowingMessage = false;
    bool isReloadBtnActivated = false;
    bool isAdsButtonActivated = false;
    double lastDamageAt = 0.0;
    bool isCoverHintEnable = false;
    /// The developer panel: one field per wave tuning value.
    engine::Ref<ui::TextField> b_spawn_w1, minTimeShootText_w1, maxTimeShootText_w1, minTimeWaitText_w1, maxTimeWaitText_w1;
    engine::Ref<ui::TextField> b_spawn_w2, minTimeShootText_w2, maxTimeShootText_w2, minTimeWaitText_w2, maxTimeWaitText_w2;
    engine::Ref<ui::TextField> b_spawn_w3, minTimeShootText_w3, maxTimeShootText_w3, minTimeWaitText_w3, maxTimeWaitText_w3;

    [[nodiscard]] std::vector<LevelTutorialStep>& tutorialSteps() noexcept { return tutorialStepsMobile; }
    /// The step at `currentIndex`; null outside the list.
    [[nodiscard]] LevelTutorialStep* currentStep();

    void SetupTutorial();
    void StartTutorial();
    void SkipIntro();
    void NextStep();
    void SkipTutorial();
    void OnBackBtn();
    void SubmitValue();
    /// The damage guard on every hit the local player starts to receive.
    void OnStartReciveDamage(kit::Damage& damage);

    // The step operations the scene binds to step events and buttons.
    void CheckCameraMovement();
    void CheckMovement();
    void OnCollectM416(int itemId);
    void SetShootingTechnic();
    void SetupRealodListner();
    void CheckReloadNeedfull();
    void ShowAdsButton();
    void ShowAmmoPath(bool show);
    void ActivateCoverHintDetection(bool on);
    void HighlightCoverObject(bool glow);
    void ActivateGranade();
    void SetupMineralStep();
    void SetMineralEnable(bool enable);
    void ChooseExperinceOption(bool isPlayAllTime);
    void DisableAllOnscreenControls(bool hide);
    void SetAutoFire(bool on);

    /// The first `typed` characters of `text` in white (never half a bold tag), the rest as is.
    [[nodiscard]] static std::string TypedText(const std::string& text, std::size_t typed);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::Routine IntroEnd();
    engine::Routine SkipIntroRoutine();
    engine::Routine StepRoutine();
    engine::Routine ShowMessage(std::string message);
    engine::Routine Poll(double every, std::function<bool()> passed, std::function<void()> then);
    /// Tells the server the tutorial was played, then loads the hub.
    engine::Routine ReportPlayedAndLeave();
    void StartSteps();
    /// The steps begin: the fade closes and the controls show.
    void BeginSteps();
    [[nodiscard]] std::array<std::array<engine::Ref<ui::TextField>, 5>, 3> TuningFields() const;
    void ShowControls(bool show);
    void SetCustomeValue();
    void AdvanceControlStage();
    void ReleaseListeners();

    std::optional<engine::ListenerId> itemListener_;
    bool isLeaving_ = false;
    std::optional<engine::ListenerId> damageListener_;
    std::optional<engine::ListenerId> reloadListener_;
    std::optional<engine::ListenerId> throwListener_;
    std::optional<engine::ListenerId> mineralListener_;
    int runningSteps_ = 0;
};

}  // namespace game
