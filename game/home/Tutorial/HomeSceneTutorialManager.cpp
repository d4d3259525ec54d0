/*
 * Runs the hub's guided tours, one list of steps at a time. A Show method hands its list to
 * StartTour, NextStepTutorial moves currentIndex on and starts ShowStep for it, and running past
 * the last step ends the tour through SkipTutorial. A step is either a typed commander message or
 * a focus on screen objects with an arrow. The routines sleep between actions, so they compare
 * isTutorialRunning and currentIndex with their own index before acting on a step that may have
 * passed.
 */
#include <game/home/Tutorial/HomeSceneTutorialManager.h>

#include <game/core/GameManager.h>
#include <game/home/HomeScene/HomeScene.h>

#include <base/Log.h>
#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/content/AssetViews.h>
#include <engine/ui/Canvas.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.tutorial";
thread_local engine::Ref<HomeSceneTutorialManager> current;

void Shown(const engine::Ref<ui::Button>& button, bool shown) {
    if (button && button->Owner()) button->Owner()->SetActive(shown);
}

}  // namespace

engine::Ref<HomeSceneTutorialManager> HomeSceneTutorialManager::Current() { return current; }

void HomeSceneTutorialManager::Serialize(engine::Archive& a) {
    a.Field("firstTutorialSteps", firstTutorialSteps);
    a.Field("GunSkinsEquipSteps", GunSkinsEquipSteps);
    a.Field("ClothesEquipSteps", ClothesEquipSteps);
    a.Field("multiplayerUnlockSteps", multiplayerUnlockSteps);
    a.Field("CharecterUnlockSteps", CharecterUnlockSteps);
    a.Field("overlayPopup", overlayPopup);
    a.Field("CommanderPopup", CommanderPopup);
    a.Field("messageLblLeft", messageLblLeft);
    a.Field("continueBtn", continueBtn);
    a.Field("skipBtn", skipBtn);
    a.Field("nextBtn", nextBtn);
    a.Field("ArrowObject", ArrowObject);
    a.Field("blockerCanvas", blockerCanvas);
    a.Field("storyAudioSource", storyAudioSource);
    a.Field("enableSkipBtn", enableSkipBtn);
    a.Method("NextStepTutorial", &HomeSceneTutorialManager::NextStepTutorial);
    a.Method("NextStepTutorialForToggle", &HomeSceneTutorialManager::NextStepTutorialForToggle);
    a.Method("SkipTutorial", &HomeSceneTutorialManager::SkipTutorial);
    a.Method("ShowStoryModeSteps", &HomeSceneTutorialManager::ShowStoryModeSteps);
}

void HomeSceneTutorialManager::OnCreate() {
    if (!current) current = engine::Ref<HomeSceneTutorialManager>(this);
}

void HomeSceneTutorialManager::OnDestroyed() {
    // Only the registered manager clears the reference, so destroying a later copy leaves the
    // first one reachable.
    if (current.Get() == this) current = {};
}

void HomeSceneTutorialManager::OnStart() {
    if (overlayPopup) overlayPopup->SetToClosePos();
    if (CommanderPopup) CommanderPopup->SetToClosePos();
    if (blockerCanvas) blockerCanvas->SetActive(false);
    if (ArrowObject) ArrowObject->SetActive(false);
    // A tour that runs to its end leaves this flag set; it is cleared here or by a skip.
    GameManager::isCameFromHomeSceneTutorial = false;
}

// Null before the first step (index -1) and once the index has reached the end of the list.
TutorialStep* HomeSceneTutorialManager::currentStep() {
    if (!tutorialSteps_ || currentIndex < 0 || currentIndex >= static_cast<int>(tutorialSteps_->size())) return nullptr;
    return &(*tutorialSteps_)[static_cast<std::size_t>(currentIndex)];
}

// Still valid one past the end: with three steps and currentIndex 3 it returns step 2, which lets
// SkipTutorial release the last step when a tour finishes.
TutorialStep* HomeSceneTutorialManager::preStep() {
    if (!tutorialSteps_ || currentIndex <= 0 || currentIndex - 1 >= static_cast<int>(tutorialSteps_->size())) return nullptr;
    return &(*tutorialSteps_)[static_cast<std::size_t>(currentIndex - 1)];
}

// Keeps a pointer to the caller's list rather than a copy, and ShowStep holds a reference into it
// across its waits, so the list must not be resized while a tour runs.
void HomeSceneTutorialManager::StartTour(std::vector<TutorialStep>* steps, Tour tour) {
    base::Log::Info(kLog, "tour started with " + std::to_string(steps->size()) + " steps");
    tutorialSteps_ = steps;
    tour_ = tour;
    Shown(skipBtn, enableSkipBtn);
    // NextStepTutorial increments first, so -1 makes step 0 the opening one. It also returns early
    // unless isTutorialRunning is already set. An empty list ends at once, since index 0 is
    // already past its end.
    currentIndex = -1;
    isTutorialRunning = true;
    GameManager::isCameFromHomeSceneTutorial = true;
    if (tour != Tour::Multiplayer) GameManager::isMissionModeTutorialShowed(true);
    NextStepTutorial();
}

void HomeSceneTutorialManager::ShowStoryModeSteps() {
    GameManager::StoryModeHumanLevelIndex = 1;
    StartTour(&firstTutorialSteps, Tour::StoryMode);
}
void HomeSceneTutorialManager::ShowDeathMatchUnlock() { StartTour(&multiplayerUnlockSteps, Tour::Multiplayer); }
void HomeSceneTutorialManager::ShowGunSkinsSteps() { StartTour(&GunSkinsEquipSteps, Tour::GunSkins); }
void HomeSceneTutorialManager::ShowClothesStep() { StartTour(&ClothesEquipSteps, Tour::Cloths); }
void HomeSceneTutorialManager::ShowCharectersStep() { StartTour(&CharecterUnlockSteps, Tour::Agent); }

void HomeSceneTutorialManager::NextStepTutorial() {
    if (!isTutorialRunning || !tutorialSteps_) return;
    ++currentIndex;
    if (currentIndex >= static_cast<int>(tutorialSteps_->size())) {
        SkipTutorial(false);
        return;
    }
    currentShowing_ = StartRoutine(ShowStep(currentIndex));
}

// Switching a toggle off is ignored; only switching it on advances the tour.
void HomeSceneTutorialManager::NextStepTutorialForToggle(bool isOn) {
    if (isOn) NextStepTutorial();
}

void HomeSceneTutorialManager::HideArrow() {
    if (!ArrowObject) return;
    ArrowObject->SetActive(false);
    ArrowObject->GetTransform().SetLocalScale(glm::vec3(1));
    ArrowObject->GetTransform().SetLocalEulerAngles(glm::vec3(0));
}

// Brings the focus objects back to normal scale after a step. Steps with hideFocusArrow are left
// alone, and destroyed or unset objects are passed over.
void HomeSceneTutorialManager::ScaleFocus(TutorialStep& step) const {
    if (step.hideFocusArrow) return;
    for (const auto& object : step.focusObjects) {
        if (object) engine::Tweens::Start(engine::Tweens::Scale(object, glm::vec3(1), 0.1F));
    }
}

void HomeSceneTutorialManager::PlayClip(const TutorialStep& step) {
    if (!GameManager::isSfxEffects() || !step.messageClip || !storyAudioSource) return;
    storyAudioSource->SetClip(engine::ClipOf(step.messageClip));
    storyAudioSource->Play();
}

engine::Routine HomeSceneTutorialManager::ShowStep(int index) {
    HideArrow();
    if (TutorialStep* previous = preStep()) {
        previous->LostFocus();
        ScaleFocus(*previous);
        // As long as the scale tween started in ScaleFocus, so the old focus has shrunk back
        // before the next step appears.
        co_await engine::Seconds(0.1);
    }
    if (!tutorialSteps_ || index >= static_cast<int>(tutorialSteps_->size())) co_return;
    TutorialStep& step = (*tutorialSteps_)[static_cast<std::size_t>(index)];
    if (step.isShowCommanderPopup) {
        // Hidden while the text types; showMessage brings it back after the last character.
        Shown(continueBtn, false);
        if (overlayPopup && overlayPopup->isOpen) overlayPopup->Close();
        if (CommanderPopup) CommanderPopup->Open();
        PlayClip(step);
        auto typing = showMessage(step.message);
        co_await std::move(typing);
    } else {
        co_await engine::Seconds(step.startDelay);
        // The tour may have been ended or moved on during startDelay, and then this step must not
        // take the focus.
        if (!isTutorialRunning || currentIndex != index) co_return;
        step.GetFocus(overlayPopup ? overlayPopup->Owner() : engine::Ref<engine::SceneObject>());
        if (!step.hideFocusArrow && ArrowObject && !step.focusObjects.empty() && step.focusObjects.front()) {
            const engine::Ref<engine::SceneObject> anchor = step.focusObjects.front();
            // Angle and offset are set while the arrow is a child of the first focus object, so
            // arrowOffset is relative to that object. Only afterwards does the arrow move under
            // the overlay.
            ArrowObject->GetTransform().SetParent(anchor, false);
            ArrowObject->GetTransform().SetLocalEulerAngles({0, 0, step.arrowAngle});
            if (const auto rect = ArrowObject->Get<ui::Rect>()) rect->SetAnchoredPosition(step.arrowOffset);
            ArrowObject->SetActive(true);
            if (overlayPopup) ArrowObject->GetTransform().SetParent(overlayPopup->Owner(), true);
        }
        PlayClip(step);
        co_await engine::Seconds(0.1);
        if (overlayPopup && !overlayPopup->isOpen) overlayPopup->Open();
    }
    if (step.autoNextStep) {
        co_await engine::Seconds(step.autoNextDelay);
        // If the player moved from step 2 to step 3 during the delay, the routine of step 2 finds
        // currentIndex 3 and does not advance a second time.
        if (isTutorialRunning && currentIndex == index) NextStepTutorial();
    }
}

// Reveals the message one character about every 0.01 s by moving the boundary between an opaque
// and a dimmed alpha tag, so the whole text is laid out from the start. The message is taken by
// value because the routine outlives the call that created it.
engine::Routine HomeSceneTutorialManager::showMessage(std::string message) {
    if (message.empty()) co_return;
    // Messages share one label, so a new one waits until the one being typed is done.
    auto free = engine::While([this] { return isShowingMessage; });
    co_await std::move(free);
    isShowingMessage = true;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Tags pass in one step.
        if (message.compare(i, 3, "<b>") == 0) {
            i += 3;
        } else if (message.compare(i, 4, "</b>") == 0 || message.compare(i, 4, "<br>") == 0) {
            i += 4;
        }
        // With "<b>Hi</b>" the boundary goes 3, 4, 9: it never stops inside these tags, which
        // would otherwise show up broken.
        const std::size_t typed = std::min(i, message.size());
        if (messageLblLeft) messageLblLeft->SetText("<alpha=#FF>" + message.substr(0, typed) + "<alpha=#44>" + message.substr(typed));
        co_await engine::Seconds(0.01);
    }
    // The loop's last boundary can lie before the final character ("Hi" stops after "H"), so the
    // full text is set once more.
    if (messageLblLeft) messageLblLeft->SetText("<alpha=#FF>" + message + "<alpha=#44>");
    if (storyAudioSource) storyAudioSource->Stop();
    isShowingMessage = false;
    Shown(continueBtn, true);
}

// Ends the tour, either skipped by the player or, with false, after the last step. Only a skip
// clears the hub-tutorial flag, reports an event for the tours that have one and closes the
// commander popup. The rest of the cleanup is shared.
void HomeSceneTutorialManager::SkipTutorial(bool isSkiped) {
    if (!isTutorialRunning) return;
    if (isSkiped) {
        GameManager::isCameFromHomeSceneTutorial = false;
        switch (tour_) {
        case Tour::StoryMode: GameManager::ReportEvent("HomeScene_Tutorial_Skip_StoryMode", ""); break;
        case Tour::GunSkins: GameManager::ReportEvent("HomeScene_Tutorial_Skip_GunSkins", ""); break;
        case Tour::Cloths: GameManager::ReportEvent("HomeScene_Tutorial_Skip_Cloths", ""); break;
        case Tour::Agent: GameManager::ReportEvent("HomeScene_Tutorial_Skip_Agent", ""); break;
        case Tour::Multiplayer:
        case Tour::None: break;
        }
        if (CommanderPopup) CommanderPopup->Close();
    }
    isTutorialRunning = false;
    if (currentShowing_.IsRunning()) StopRoutine(currentShowing_);
    // Both neighbours are released because the stop can fall in the 0.1 s handover, when the
    // previous step has just lost focus and the current one has not yet gained it.
    for (TutorialStep* step : {preStep(), currentStep()}) {
        if (!step) continue;
        step->LostFocus();
        ScaleFocus(*step);
    }
    if (blockerCanvas) blockerCanvas->SetActive(false);
    HideArrow();
    if (overlayPopup) overlayPopup->Close();
    Shown(skipBtn, false);
    base::Log::Info(kLog, std::string("tour ended") + (isSkiped ? " (skipped)" : ""));
}

}  // namespace game
