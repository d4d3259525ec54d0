#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/Tutorial/TutorialStep.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace engine {
class Archive;
}

namespace game {

/// The hub's guided tours: one list of steps at a time over a dark overlay, the objects to press
/// lifted above it with a pointer arrow, and the commander's typed messages.
class HomeSceneTutorialManager final : public engine::Component {
public:
    std::vector<TutorialStep> firstTutorialSteps;
    std::vector<TutorialStep> GunSkinsEquipSteps;
    std::vector<TutorialStep> ClothesEquipSteps;
    std::vector<TutorialStep> multiplayerUnlockSteps;
    std::vector<TutorialStep> CharecterUnlockSteps;

    engine::Ref<AnimPopup> overlayPopup;
    engine::Ref<AnimPopup> CommanderPopup;
    engine::Ref<ui::Label> messageLblLeft;
    engine::Ref<ui::Button> continueBtn;
    engine::Ref<ui::Button> skipBtn;
    engine::Ref<ui::Button> nextBtn;
    engine::Ref<engine::SceneObject> ArrowObject;
    engine::Ref<engine::SceneObject> blockerCanvas;
    engine::Ref<engine::SoundSource> storyAudioSource;
    bool enableSkipBtn = true;

    bool isTutorialRunning = false;
    int currentIndex = -1;
    bool isShowingMessage = false;

    /// The hub's tour manager while the hub runs (the focused buttons reach it through this).
    [[nodiscard]] static engine::Ref<HomeSceneTutorialManager> Current();

    void ShowStoryModeSteps();
    void ShowDeathMatchUnlock();
    void ShowGunSkinsSteps();
    void ShowClothesStep();
    void ShowCharectersStep();
    void NextStepTutorial();
    void NextStepTutorialForToggle(bool isOn);
    void SkipTutorial(bool isSkiped);

    [[nodiscard]] TutorialStep* currentStep();
    [[nodiscard]] TutorialStep* preStep();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    enum class Tour { None, StoryMode, GunSkins, Cloths, Agent, Multiplayer };
    void StartTour(std::vector<TutorialStep>* steps, Tour tour);
    engine::Routine ShowStep(int index);
    engine::Routine showMessage(std::string message);
    void HideArrow();
    void ScaleFocus(TutorialStep& step) const;
    void PlayClip(const TutorialStep& step);

    std::vector<TutorialStep>* tutorialSteps_ = nullptr;
    Tour tour_ = Tour::None;
    engine::RoutineHandle currentShowing_;
};

}  // namespace game
