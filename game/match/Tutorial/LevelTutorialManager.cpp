/*
 * Drives a scripted tutorial as a chain of routines over one step index. SetupTutorial finds the
 * local player, hooks its events and sets the index to -1; StartTutorial then plays or bypasses
 * the intro, and both ways meet in BeginSteps. From there NextStep is the single way forward,
 * called by an auto-advancing step, an input poll, a one-shot listener or a scene event. Running
 * past the last step or pressing back ends in SkipTutorial, which reports and loads the home scene
 * once. A side path carries enemy wave tuning between GameManager values, text fields and
 * generators.
 */
#include <game/match/Tutorial/LevelTutorialManager.h>

#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlInventory.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/Mineral/MineralManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>
#include <game/player/Shooter/MP_vShooterMeleeInput.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebRequest.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <character/ItemManager.h>
#include <character/ShooterManager.h>
#include <character/ThrowManager.h>
#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/RenderComponents.h>

#include <cmath>
#include <cstdlib>

namespace game {

namespace {

constexpr std::string_view kLog = "match.tutorial";
// The item id OnCollectM416 waits for; picking up anything else leaves both the listener and the
// current step as they are.
constexpr int kRifleItemId = 1;

/// One wave's tuning values, in the order the fields and the generators take them.
struct Wave {
    // One number with no range of its own: SetCustomeValue copies it to both the minimum and the
    // maximum buffer time of the generator.
    float* bSpawn;
    float* minShoot;
    float* maxShoot;
    float* minWait;
    float* maxWait;
};

// The pointers lead to GameManager's static values, so writing through them changes the shared
// tuning itself. That is how SubmitValue's input outlives this component and is found again by a
// later SetCustomeValue.
std::array<Wave, 3> Waves() {
    return {Wave{&GameManager::b_spawn_w1, &GameManager::minTimeShoot_w1, &GameManager::maxTimeShoot_w1, &GameManager::minTimeWait_w1,
                 &GameManager::maxTimeWait_w1},
            Wave{&GameManager::b_spawn_w2, &GameManager::minTimeShoot_w2, &GameManager::maxTimeShoot_w2, &GameManager::minTimeWait_w2,
                 &GameManager::maxTimeWait_w2},
            Wave{&GameManager::b_spawn_w3, &GameManager::minTimeShoot_w3, &GameManager::maxTimeShoot_w3, &GameManager::minTimeWait_w3,
                 &GameManager::maxTimeWait_w3}};
}

// Shortens the fixed six decimals of std::to_string: 1.5 gives "1.500000" and ends as "1.5", while
// 10 gives "10.000000" and ends as "10".
std::string Decimal(float value) {
    std::string text = std::to_string(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point stops the zero stripping above, so zeros of the whole part survive: "10." loses
    // just its point here and does not shrink to "1".
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Looked up afresh on each call because the HUD may not exist yet or any more. Callers must test
// for null and use the pointer at once instead of storing it.
OnScreenControlManager* Controls() {
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    return hud && hud->onScreenControlManager ? hud->onScreenControlManager.Get() : nullptr;
}

}  // namespace

// The quoted names, odd spellings included, are the keys the archive knows these members by, so
// changing one breaks the match with content that uses it. Run-time state such as currentIndex,
// the routine handles and the listener ids is left out on purpose of being rebuilt by
// SetupTutorial and the steps.
void LevelTutorialManager::Serialize(engine::Archive& a) {
    a.Field("messagePopup", messagePopup);
    a.Field("experincePopup", experincePopup);
    a.Field("btnSkip", btnSkip);
    a.Field("messageLbl", messageLbl);
    a.Field("completeCheckBox", completeCheckBox);
    a.Field("t_AutoShoot", t_AutoShoot);
    a.Field("manualFireClip", manualFireClip);
    a.Field("autoShootClip", autoShootClip);
    a.Field("joystickHighlight", joystickHighlight);
    a.Field("reloadBtnHighLight", reloadBtnHighLight);
    a.Field("scopeHighLight", scopeHighLight);
    a.Field("crouchHighligt", crouchHighligt);
    a.Field("grenadeHighLight", grenadeHighLight);
    a.Field("ammoObject", ammoObject);
    a.Field("CoverBarrierObject", CoverBarrierObject);
    a.Field("glowingMaterial", glowingMaterial);
    a.Field("normalMaterial", normalMaterial);
    a.Field("onManualFireSelected", onManualFireSelected);
    a.Field("onAutoShootSelected", onAutoShootSelected);
    a.Field("enableOnTutorialStart", enableOnTutorialStart);
    a.Field("disableOnTutorialStart", disableOnTutorialStart);
    a.Field("tutorialStepsMobile", tutorialStepsMobile);
    a.Field("audioSource", audioSource);
    a.Field("checkBoxCompletedSfx", checkBoxCompletedSfx);
    a.Field("isStartIntroEnable", isStartIntroEnable);
    a.Field("monsterIntroTimeline", monsterIntroTimeline);
    a.Field("timelineIntroObject", timelineIntroObject);
    a.Field("timeLineSkipButton", timeLineSkipButton);
    a.Field("waitTime", waitTime);
    a.Field("b_spawn_w1", b_spawn_w1);
    a.Field("minTimeShootText_w1", minTimeShootText_w1);
    a.Field("maxTimeShootText_w1", maxTimeShootText_w1);
    a.Field("minTimeWaitText_w1", minTimeWaitText_w1);
    a.Field("maxTimeWaitText_w1", maxTimeWaitText_w1);
    a.Field("b_spawn_w2", b_spawn_w2);
    a.Field("minTimeShootText_w2", minTimeShootText_w2);
    a.Field("maxTimeShootText_w2", maxTimeShootText_w2);
    a.Field("minTimeWaitText_w2", minTimeWaitText_w2);
    a.Field("maxTimeWaitText_w2", maxTimeWaitText_w2);
    a.Field("b_spawn_w3", b_spawn_w3);
    a.Field("minTimeShootText_w3", minTimeShootText_w3);
    a.Field("maxTimeShootText_w3", maxTimeShootText_w3);
    a.Field("minTimeWaitText_w3", minTimeWaitText_w3);
    a.Field("maxTimeWaitText_w3", maxTimeWaitText_w3);
    // Registering a method by name is what lets scene events and buttons call it. OnCollectM416 is
    // not in the list because it is reached through the item listener instead.
    a.Method("SkipIntro", &LevelTutorialManager::SkipIntro);
    a.Method("NextStep", &LevelTutorialManager::NextStep);
    a.Method("OnBackBtn", &LevelTutorialManager::OnBackBtn);
    a.Method("SubmitValue", &LevelTutorialManager::SubmitValue);
    a.Method("CheckCameraMovement", &LevelTutorialManager::CheckCameraMovement);
    a.Method("CheckMovement", &LevelTutorialManager::CheckMovement);
    a.Method("SetShootingTechnic", &LevelTutorialManager::SetShootingTechnic);
    a.Method("SetupRealodListner", &LevelTutorialManager::SetupRealodListner);
    a.Method("CheckReloadNeedfull", &LevelTutorialManager::CheckReloadNeedfull);
    a.Method("ShowAdsButton", &LevelTutorialManager::ShowAdsButton);
    a.Method("ShowAmmoPath", &LevelTutorialManager::ShowAmmoPath);
    a.Method("ActivateCoverHintDetection", &LevelTutorialManager::ActivateCoverHintDetection);
    a.Method("HighlightCoverObject", &LevelTutorialManager::HighlightCoverObject);
    a.Method("ActivateGranade", &LevelTutorialManager::ActivateGranade);
    a.Method("SetupMineralStep", &LevelTutorialManager::SetupMineralStep);
    a.Method("SetMineralEnable", &LevelTutorialManager::SetMineralEnable);
    a.Method("ChooseExperinceOption", &LevelTutorialManager::ChooseExperinceOption);
    a.Method("DisableAllOnscreenControls", &LevelTutorialManager::DisableAllOnscreenControls);
    a.Method("SetAutoFire", &LevelTutorialManager::SetAutoFire);
}

void LevelTutorialManager::OnCreate() {
    // A later instance leaves the first in place, and OnDestroyed clears the reference only when
    // it points to the object being destroyed, so a duplicate going away cannot unset the active
    // one.
    if (!intance) intance = engine::Ref<LevelTutorialManager>(this);
    if (messagePopup) messagePopup->Close();
    if (btnSkip) btnSkip->SetActive(false);
}

void LevelTutorialManager::OnDestroyed() {
    // Must come before the player reference is cleared: the listeners are found again through
    // playerController and could not be removed without it.
    ReleaseListeners();
    playerController = {};
    shooterMeleeInput = {};
    if (intance.Get() == this) intance = {};
}

// Each id is tested together with the object that raises the event, since the player or one of its
// parts may already be gone. The ids are reset at the end in either case, so a second call does
// nothing.
void LevelTutorialManager::ReleaseListeners() {
    const auto health = playerController ? playerController->healthController : engine::Ref<HealthController>();
    if (damageListener_ && health) (void)health->damageStarting.RemoveListener(*damageListener_);
    if (itemListener_ && playerController && playerController->itemManager) {
        (void)playerController->itemManager->itemAdded.RemoveListener(*itemListener_);
    }
    if (reloadListener_ && playerController) {
        if (const auto shooter = playerController->Get<kit::ShooterManager>()) (void)shooter->reloadStarted.RemoveListener(*reloadListener_);
    }
    if (throwListener_ && playerController) {
        if (const auto thrower = playerController->Owner()->FindInChildren<kit::ThrowManager>(true)) {
            (void)thrower->aimEnabled.RemoveListener(*throwListener_);
        }
    }
    damageListener_.reset();
    itemListener_.reset();
    reloadListener_.reset();
    throwListener_.reset();
    // Only the id is dropped here, with no removal from the mineral. The handler set in
    // SetupMineralStep returns at once when this id is empty, so a later pickup no longer advances
    // the tutorial.
    mineralListener_.reset();
}

LevelTutorialStep* LevelTutorialManager::currentStep() {
    // -1 is a normal value meaning that no step has begun, and the list size is reached after the
    // last step. The size is cast to int because -1 compared with an unsigned size would turn into
    // a huge number.
    if (currentIndex < 0 || currentIndex >= static_cast<int>(tutorialStepsMobile.size())) return nullptr;
    return &tutorialStepsMobile[static_cast<std::size_t>(currentIndex)];
}

// Run this before StartTutorial, and once per component: the steps rely on the player references
// found here, and a new listener id replaces the stored one, which is the only handle for removing
// that listener. A missing level or player is tolerated, but then the player's events are not
// hooked.
void LevelTutorialManager::SetupTutorial() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    playerController = level ? engine::RefCast<MyPlayerController>(level->localPlayerController) : engine::Ref<MyPlayerController>();
    shooterMeleeInput = playerController ? playerController->shooterMeleeInput : engine::Ref<MP_vShooterMeleeInput>();
    const engine::Ref<LevelTutorialManager> self(this);
    if (playerController && playerController->itemManager) {
        itemListener_ = playerController->itemManager->itemAdded.AddListener([self](const engine::Ref<kit::Item>& item) {
            if (self && item) self->OnCollectM416(item->id);
        });
    }
    // Switching off comes before switching on, so an object named in both lists ends up active.
    for (const auto& object : disableOnTutorialStart) {
        if (object) object->SetActive(false);
    }
    for (const auto& object : enableOnTutorialStart) {
        if (object) object->SetActive(true);
    }
    if (playerController && playerController->healthController) {
        playerController->healthController->AddHealth(1000);
        damageListener_ = playerController->healthController->damageStarting.AddListener([self](kit::Damage& damage) {
            if (self) self->OnStartReciveDamage(damage);
        });
    }
    GameManager::IsAutoShoot().Value(true);
    // The first NextStep raises this to 0 and finds no current step, so no onEnd event or
    // completion tick precedes the first message.
    currentIndex = -1;
    GameManager::ReportEvent("Level_Tutorial_Started", "");
    SetCustomeValue();
}

// Rows are waves, and columns follow the member order of Wave. SetCustomeValue and SubmitValue
// pair fields and values purely by index, so a changed order here must be repeated in both of
// their value arrays.
std::array<std::array<engine::Ref<ui::TextField>, 5>, 3> LevelTutorialManager::TuningFields() const {
    return {{{b_spawn_w1, minTimeShootText_w1, maxTimeShootText_w1, minTimeWaitText_w1, maxTimeWaitText_w1},
             {b_spawn_w2, minTimeShootText_w2, maxTimeShootText_w2, minTimeWaitText_w2, maxTimeWaitText_w2},
             {b_spawn_w3, minTimeShootText_w3, maxTimeShootText_w3, minTimeWaitText_w3, maxTimeWaitText_w3}}};
}

// Pushes the GameManager values outward, to the generators and to the text fields. SubmitValue is
// the opposite direction, from the fields back to GameManager.
void LevelTutorialManager::SetCustomeValue() {
    const std::array<Wave, 3> waves = Waves();
    const engine::Ref<EnemyManager> enemies = EnemyManager::intance;
    for (std::size_t w = 0; w < waves.size(); ++w) {
        const Wave& wave = waves[w];
        // A scene with fewer generators leaves the missing ones out.
        if (enemies && w < enemies->generatorPoints.size()) {
            GeneratorPoint& point = enemies->generatorPoints[w];
            point.MinbufferTime = point.MaxbufferTime = *wave.bSpawn;
            point.minTimeShoot = *wave.minShoot;
            point.maxTimeShoot = *wave.maxShoot;
            point.minTimeWait = *wave.minWait;
            point.maxTimeWait = *wave.maxWait;
        }
    }
    const auto fields = TuningFields();
    for (std::size_t w = 0; w < waves.size(); ++w) {
        const std::array<float*, 5> values{waves[w].bSpawn, waves[w].minShoot, waves[w].maxShoot, waves[w].minWait, waves[w].maxWait};
        for (std::size_t f = 0; f < values.size(); ++f) {
            // Set without notification so that filling the panel does not fire the fields' own
            // change handlers.
            if (fields[w][f]) fields[w][f]->SetTextWithoutNotify(Decimal(*values[f]));
        }
    }
}

// Each field is judged alone: a bad or absent one keeps its old value while the others are still
// stored. Generators are not touched here; they take the new numbers when SetupTutorial next runs
// SetCustomeValue.
void LevelTutorialManager::SubmitValue() {
    const std::array<Wave, 3> waves = Waves();
    const auto fields = TuningFields();
    for (std::size_t w = 0; w < waves.size(); ++w) {
        const std::array<float*, 5> values{waves[w].bSpawn, waves[w].minShoot, waves[w].maxShoot, waves[w].minWait, waves[w].maxWait};
        for (std::size_t f = 0; f < values.size(); ++f) {
            if (!fields[w][f]) continue;
            const std::string text(base::Trim(fields[w][f]->Text()));
            char* end = nullptr;
            // The end pointer shows how far parsing got, so "1.5" is accepted but "1.5s" is
            // refused because one character is left over. The finite test also refuses "inf",
            // "nan" and numbers too large for a float.
            const float parsed = std::strtof(text.c_str(), &end);
            // Not a number: the value stays.
            if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(parsed)) {
                base::Log::Warning(kLog, "the tuning value \"" + text + "\" is not a number; the old value stays");
                continue;
            }
            *values[f] = parsed;
        }
    }
    PartyManager::StartTutorialLevel();
}

// The HUD call takes the opposite sense, whether to disable, hence the negation.
// DisableAllOnscreenControls(true) therefore passes false here and true to the HUD.
void LevelTutorialManager::ShowControls(bool show) {
    if (OnScreenControlManager* controls = Controls()) controls->disableAllControll(!show);
}

// The stage belongs to the HUD and is separate from currentIndex; only some step operations raise
// it. Without a HUD the stage is not counted at all.
void LevelTutorialManager::AdvanceControlStage() {
    if (OnScreenControlManager* controls = Controls()) controls->currentTutorialPart(controls->currentTutorialPart() + 1);
}

void LevelTutorialManager::StartTutorial() {
    if (isStartIntroEnable) {
        if (timeLineSkipButton) timeLineSkipButton->SetActive(true);
        if (monsterIntroTimeline) monsterIntroTimeline->Play();
        // The handle is kept so that SkipIntro can stop the waiting routine.
        endIntroCoroutine = StartRoutine(IntroEnd());
        return;
    }
    BeginSteps();
}

// Common end of all three ways in: no intro, intro played out and intro skipped. The intro object
// is switched off and the first step started before the curtain is told to go.
void LevelTutorialManager::BeginSteps() {
    StartSteps();
    FadeCurtain(false);
    ShowControls(true);
}

engine::Routine LevelTutorialManager::IntroEnd() {
    ShowControls(false);
    // With the default waitTime of 3 seconds, the steps begin 4.5 seconds after the intro starts,
    // counting the 1.5 seconds after the curtain call below.
    co_await engine::Seconds(waitTime);
    if (timeLineSkipButton) timeLineSkipButton->SetActive(false);
    FadeCurtain(true);
    co_await engine::Seconds(1.5);
    BeginSteps();
}

void LevelTutorialManager::SkipIntro() {
    // The pending IntroEnd has to be stopped first. Otherwise both routines would reach
    // BeginSteps, and the second NextStep would move the tutorial on from its first step.
    if (!endIntroCoroutine.IsEmpty()) StopRoutine(endIntroCoroutine);
    endIntroCoroutine = {};
    StartRoutine(SkipIntroRoutine());
}

engine::Routine LevelTutorialManager::SkipIntroRoutine() {
    if (timeLineSkipButton) timeLineSkipButton->SetActive(false);
    FadeCurtain(true);
    co_await engine::Seconds(1.5);
    BeginSteps();
}

void LevelTutorialManager::StartSteps() {
    if (timelineIntroObject) timelineIntroObject->SetActive(false);
    NextStep();
}

void LevelTutorialManager::NextStep() { currentShowing = StartRoutine(StepRoutine()); }

engine::Routine LevelTutorialManager::StepRoutine() {
    // Counts the step routines in flight. As a local of the coroutine it is undone on every way
    // out, including the early co_return and the destruction of a suspended routine. The camera
    // and movement checks wait for the count to be 0, so input made while a step is still typing
    // or waiting does not pass them.
    struct Running {
        int& n;
        explicit Running(int& counter) : n(counter) { ++n; }
        ~Running() { --n; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } const running(runningSteps_);
    if (LevelTutorialStep* step = currentStep()) {
        // Raised before currentIndex moves, so handlers of onEnd still see the step that is ending
        // as the current one.
        step->onEnd.Raise();
        // The tick is shown only for a step with a visible message; a step with an empty text has
        // closed the popup and passes on without the extra second. The box starts at 2.5 times its
        // size and shrinks back to 1 in half a second.
        if (messagePopup && messagePopup->isOpen && completeCheckBox) {
            const engine::Ref<engine::SceneObject> tick = completeCheckBox->Owner();
            tick->GetTransform().SetLocalScale(glm::vec3(2.5f));
            completeCheckBox->SetIsOn(true);
            (void)engine::Tweens::Start(engine::Tweens::Scale(tick, glm::vec3(1.0f), 0.5f));
            if (checkBoxCompletedSfx) GameManager::PlaySFXSound(engine::ClipOf(checkBoxCompletedSfx), 1.0f);
            co_await engine::Seconds(1);
        }
    }
    ++currentIndex;
    // Also covers an empty list: the index goes from -1 to 0, which already equals the size, and
    // the tutorial ends at once.
    if (currentIndex >= static_cast<int>(tutorialStepsMobile.size())) {
        SkipTutorial();
        currentShowing = {};
        GameManager::ReportEvent("Level_Tutorial_Completed", "");
        co_return;
    }
    // The index is fixed for the rest of this routine, so after each wait it still reads its own
    // step even if currentIndex has moved on meanwhile.
    const std::size_t index = static_cast<std::size_t>(currentIndex);
    co_await engine::Seconds(tutorialStepsMobile[index].startDelay);
    if (GameManager::isSfxEffects() && audioSource && tutorialStepsMobile[index].messageClip) {
        audioSource->SetClip(engine::ClipOf(tutorialStepsMobile[index].messageClip));
        audioSource->Play();
    }
    // Waits for the typing to finish, so onStart, and whatever check the scene binds to it, comes
    // after the player could see the whole message. The voice clip above starts before the typing
    // and plays alongside it.
    co_await ShowMessage(tutorialStepsMobile[index].message);
    tutorialStepsMobile[index].onStart.Raise();
    // A step without isAutoNext ends the routine here and stays current until something else calls
    // NextStep.
    if (tutorialStepsMobile[index].isAutoNext) {
        co_await engine::Seconds(tutorialStepsMobile[index].autoHide);
        NextStep();
    }
    currentShowing = {};
}

std::string LevelTutorialManager::TypedText(const std::string& text, std::size_t typed) {
    // Needed because substr throws when its start lies past the end. With "Hello" and 2 typed,
    // "He" is wrapped in white and "llo" follows in the label's own colour; the full text is
    // present throughout.
    if (typed > text.size()) typed = text.size();
    return "<color=white>" + text.substr(0, typed) + "</color>" + text.substr(typed);
}

// The message is taken by value because the coroutine reads it across many waits, so it must own
// its copy.
engine::Routine LevelTutorialManager::ShowMessage(std::string message) {
    // Clears the previous step's tick without notification, so handlers on the toggle do not take
    // it for a player's change.
    if (completeCheckBox) completeCheckBox->SetIsOnWithoutNotify(false);
    message = ExtentionMethods::WrapText(message, 60);
    // A blank message means a step without text: the popup closes and the caller goes on
    // immediately, without waiting for another message that may still be typing.
    if (base::Trim(message).empty()) {
        if (messagePopup) messagePopup->Close();
        co_return;
    }
    while (isShowingMessage) co_await engine::NextFrame{};
    // A popup still open from the previous step is closed first, and its animation time is waited
    // out before it opens with the new text.
    if (messagePopup && messagePopup->isOpen) {
        messagePopup->Close();
        co_await engine::Seconds(messagePopup->animTime);
    }
    isShowingMessage = true;
    if (messageLbl) messageLbl->SetText(message);
    if (messagePopup) messagePopup->Open();
    for (std::size_t i = 0; i < message.size(); ++i) {
        // A bold tag is never cut: its characters are typed at once.
        if (message.compare(i, 3, "<b>") == 0) i += 3;
        // Tested on the index the line above may have moved. For a bold "Go" with its tags, nine
        // characters in all, the passes show 3, 4 and then 9 characters.
        if (message.compare(i, 4, "</b>") == 0) i += 4;
        if (messageLbl) messageLbl->SetText(TypedText(message, i));
        co_await engine::Seconds(0.01);
    }
    // Each pass shows the characters before index i, so plain text of 5 characters reaches only 4
    // inside the loop. This line adds the last one.
    if (messageLbl) messageLbl->SetText("<color=white>" + message + "</color>");
    isShowingMessage = false;
}

// Everything above the isLeaving_ test repeats on each call; only the routine that reports and
// leaves is limited to one start.
void LevelTutorialManager::SkipTutorial() {
    GameManager::isTutorialPlayed(true);
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", "");
    if (audioSource) audioSource->Stop();
    GameManager::ReportEvent("Level_Tutorial_Completed", "");
    // A second end (the last step and the back button) leaves once.
    if (isLeaving_) return;
    isLeaving_ = true;
    StartRoutine(ReportPlayedAndLeave());
}

engine::Routine LevelTutorialManager::ReportPlayedAndLeave() {
    // The tutorial is played offline: the server hears of its end, which unlocks the first
    // mission, before the hub signs in again and reads the unlocked level.
    if (!GameManager::UserId().empty()) {
        const engine::Ref<WebRequest> request = WebRequest::Create(
            APIName::TutorialPlayedURL, base::Json{{"UserId", GameManager::UserId()}, {"DeviceId", GameManager::DeviceId()}});
        co_await request->Send();
        if (request->isNetworkError() || request->isHttpError()) {
            base::Log::Error(kLog, "the tutorial's end did not reach the server: " + request->error());
        } else {
            // A delivered request is not yet a success: the body carries its own status, and only
            // 200 counts as recorded.
            const ServiceResponse reply = request->responseJson();
            ServiceResponse::NoteIfRefused(APIName::TutorialPlayedURL, reply);
            if (reply.StatusCode() == 200) {
                base::Log::Info(kLog, "tutorial recorded: story level " +
                                          base::json::GetValueText(reply.Content(), "StorymodeUnlockedHumanLevel") + " unlocked");
            } else {
                base::Log::Error(kLog, "the server refused the tutorial's end: " + reply.Message());
            }
        }
    }
    // Reached after success, refusal, network failure and a skipped request alike, so a failed
    // report is logged but does not keep the player in the tutorial.
    if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("LevelTutorialManager");
}

void LevelTutorialManager::OnBackBtn() {
    // The index is zero-based: leaving during the third step reports "2", and leaving before any
    // step has begun reports "-1".
    GameManager::ReportEvent("Tutorial_Skiped", std::to_string(currentIndex));
    SkipTutorial();
}

void LevelTutorialManager::OnStartReciveDamage(kit::Damage& damage) {
    if (isCoverHintEnable) {
        const double now = engine::Clock::Current().RealTime();
        // Two hits less than a second apart count as being under fire. Hits at 10.0 and 10.6 light
        // the cover; hits at 10.0 and 11.2 do not, but 11.2 becomes the time the next hit is
        // measured from.
        if (now - lastDamageAt < 1.0) {
            HighlightCoverObject(true);
            // The detection disarms itself after one highlight. The glow stays until
            // HighlightCoverObject(false) is called, and ActivateCoverHintDetection(true) arms it
            // again.
            isCoverHintEnable = false;
        }
        lastDamageAt = now;
    }
    const engine::Ref<HealthController> health = playerController ? playerController->healthController : engine::Ref<HealthController>();
    if (!health) return;
    // No single hit may kill while the tutorial teaches.
    if (health->currentHealth < static_cast<float>(damage.damageValue)) damage.damageValue = 0;
    // At 20 health or less the immortal flag takes over and this listener is removed. Later hits
    // no longer come through here, which also ends the cover hint detection.
    if (health->currentHealth <= 20.0f) {
        health->isImmortal = true;
        if (damageListener_) (void)health->damageStarting.RemoveListener(*damageListener_);
        damageListener_.reset();
    }
}

// Tests before the first wait, so a condition that already holds finishes without delay, and there
// is no time limit. Both functions are taken by value so that the coroutine keeps them alive
// across its waits.
engine::Routine LevelTutorialManager::Poll(double every, std::function<bool()> passed, std::function<void()> then) {
    while (!passed()) co_await engine::Seconds(every);
    then();
}

void LevelTutorialManager::CheckCameraMovement() {
    const engine::Ref<LevelTutorialManager> self(this);
    StartRoutine(Poll(
        0.05, [self] { return self->runningSteps_ == 0 && std::abs(engine::Input::Current().GetAxis("Mouse X")) > 0.5f; },
        [self] {
            GameManager::ReportEvent("Level_Tutorial_CheckCameraMovement_Pass", "");
            self->AdvanceControlStage();
            self->NextStep();
        }));
}

// Unlike the camera check, passing this one only reports and removes the highlight; it neither
// raises the control stage nor calls NextStep.
void LevelTutorialManager::CheckMovement() {
    const engine::Ref<LevelTutorialManager> self(this);
    StartRoutine(Poll(
        0.05,
        [self] {
            const engine::InputState& in = engine::Input::Current();
            return self->runningSteps_ == 0 && (std::abs(in.GetAxis("Horizontal")) > 0.3f || std::abs(in.GetAxis("Vertical")) > 0.3f);
        },
        [self] {
            GameManager::ReportEvent("Level_Tutorial_CheckMovement_Pass", "");
            if (self->joystickHighlight) self->joystickHighlight->SetActive(false);
        }));
}

void LevelTutorialManager::OnCollectM416(int itemId) {
    if (itemId != kRifleItemId) return;
    if (itemListener_ && playerController && playerController->itemManager) {
        (void)playerController->itemManager->itemAdded.RemoveListener(*itemListener_);
    }
    // Forgetting the id after the first matching pickup makes this a single advance; collecting
    // the same item again does not skip a step.
    itemListener_.reset();
    NextStep();
}

void LevelTutorialManager::SetShootingTechnic() {
    // A missing toggle counts as the manual choice. The control stage advances with either choice.
    const bool automatic = t_AutoShoot && t_AutoShoot->IsOn();
    GameManager::IsAutoShoot().Value(automatic);
    if (automatic) {
        if (autoShootClip) GameManager::PlaySFXSound(engine::ClipOf(autoShootClip), 1.0f);
        onAutoShootSelected.Raise();
        GameManager::ReportEvent("Level_Tutorial_AutoFireMode_Selected", "");
    } else {
        if (manualFireClip) GameManager::PlaySFXSound(engine::ClipOf(manualFireClip), 1.0f);
        onManualFireSelected.Raise();
        GameManager::ReportEvent("Level_Tutorial_ManualFireMode_Selected", "");
    }
    AdvanceControlStage();
}

void LevelTutorialManager::SetupRealodListner() {
    const auto shooter = playerController ? playerController->Get<kit::ShooterManager>() : engine::Ref<kit::ShooterManager>();
    // A listener already waiting is kept, so repeated calls cannot make one reload advance several
    // steps. The handler clears the id, which allows a later call to register again.
    if (!shooter || reloadListener_) return;
    const engine::Ref<LevelTutorialManager> self(this);
    reloadListener_ = shooter->reloadStarted.AddListener([self, shooter] {
        if (!self) return;
        if (self->reloadListener_) (void)shooter->reloadStarted.RemoveListener(*self->reloadListener_);
        self->reloadListener_.reset();
        self->NextStep();
    });
}

void LevelTutorialManager::CheckReloadNeedfull() {
    if (OnScreenControlManager* controls = Controls()) controls->SetReloadControl(true);
}

void LevelTutorialManager::ShowAdsButton() {
    // The flag is not cleared again in this class, so further calls leave the highlight, the
    // control stage and the poll alone.
    if (isAdsButtonActivated) return;
    isAdsButtonActivated = true;
    if (scopeHighLight) scopeHighLight->SetActive(true);
    GameManager::ReportEvent("Level_Tutorial_ADS_Highlighted", "");
    AdvanceControlStage();
    const engine::Ref<LevelTutorialManager> self(this);
    StartRoutine(Poll(
        0.1, [self] { return self->shooterMeleeInput && self->shooterMeleeInput->scopeViewInUse; },
        [self] {
            if (self->scopeHighLight) self->scopeHighLight->SetActive(false);
            GameManager::ReportEvent("Level_Tutorial_ADS_Clicked", "");
        }));
}

void LevelTutorialManager::ShowAmmoPath(bool show) {
    if (show) {
        if (ammoObject) ammoObject->SetActive(true);
        // Passes the position as it is now, so the drawn path does not follow the object if it
        // moves later. Hiding the path leaves the ammo object itself active.
        if (playerController && ammoObject) playerController->SetNavMeshDrawTarget(ammoObject->GetTransform().Position());
        GameManager::ReportEvent("Level_Tutorial_AmmoPoint_Show", "");
    } else {
        if (playerController) playerController->ClearNavmeshDrawTarget();
        GameManager::ReportEvent("Level_Tutorial_AmmoPoint_Collected", "");
    }
}

void LevelTutorialManager::ActivateCoverHintDetection(bool on) { isCoverHintEnable = on; }

void LevelTutorialManager::HighlightCoverObject(bool glow) {
    const engine::Ref<engine::MaterialAsset>& material = glow ? glowingMaterial : normalMaterial;
    if (!CoverBarrierObject || !material) return;
    // Replaces the renderer's whole material list with this single one. When the chosen material
    // is missing, the early return leaves the current look unchanged.
    if (const auto renderer = CoverBarrierObject->Get<engine::Renderer>()) renderer->SetSharedMaterials({material->Shared()});
}

void LevelTutorialManager::ActivateGranade() {
    if (grenadeHighLight) grenadeHighLight->SetActive(true);
    GameManager::ReportEvent("Level_Tutorial_Granade_Higllight", "");
    AdvanceControlStage();
    const auto thrower = playerController ? playerController->Owner()->FindInChildren<kit::ThrowManager>(true) : engine::Ref<kit::ThrowManager>();
    // The highlight and the control stage above are applied on every call, but only one aim
    // listener is held at a time. Aiming clears the highlight and does not call NextStep.
    if (!thrower || throwListener_) return;
    const engine::Ref<LevelTutorialManager> self(this);
    throwListener_ = thrower->aimEnabled.AddListener([self, thrower] {
        if (!self) return;
        if (self->grenadeHighLight) self->grenadeHighLight->SetActive(false);
        if (self->throwListener_) (void)thrower->aimEnabled.RemoveListener(*self->throwListener_);
        self->throwListener_.reset();
        GameManager::ReportEvent("Level_Tutorial_Granade_Clicked", "");
    });
}

// Works on the first mineral only. It is hidden here and shown again by SetMineralEnable(true);
// until then it is not there to be collected, which is what completes the step.
void LevelTutorialManager::SetupMineralStep() {
    const engine::Ref<MineralManager> minerals = MineralManager::intance;
    if (!minerals || minerals->mineralObjects.empty() || !minerals->mineralObjects[0]) {
        base::Log::Error(kLog, "the mineral step needs the level's first mineral");
        return;
    }
    const engine::Ref<MineralObject> mineral = minerals->mineralObjects[0];
    mineral->Owner()->SetActive(false);
    if (mineralListener_) return;
    const engine::Ref<LevelTutorialManager> self(this);
    mineralListener_ = mineral->onCollectedMineral.AddListener([self, mineral] {
        // The id doubles as an on/off mark: ReleaseListeners empties it, and this test then makes
        // a remaining handler do nothing.
        if (!self || !self->mineralListener_) return;
        (void)mineral->onCollectedMineral.RemoveListener(*self->mineralListener_);
        self->mineralListener_.reset();
        self->NextStep();
    });
}

void LevelTutorialManager::SetMineralEnable(bool enable) {
    const engine::Ref<MineralManager> minerals = MineralManager::intance;
    if (minerals && !minerals->mineralObjects.empty() && minerals->mineralObjects[0]) minerals->mineralObjects[0]->Owner()->SetActive(enable);
}

void LevelTutorialManager::ChooseExperinceOption(bool isPlayAllTime) {
    GameManager::isProPlayer(isPlayAllTime);
    if (experincePopup) experincePopup->Close();
    NextStep();
}

void LevelTutorialManager::DisableAllOnscreenControls(bool hide) { ShowControls(!hide); }

void LevelTutorialManager::SetAutoFire(bool on) { GameManager::IsAutoShoot().Value(on); }

}  // namespace game
