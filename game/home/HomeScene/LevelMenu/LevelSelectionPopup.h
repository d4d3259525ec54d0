#pragma once

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/LevelMenu/LevelMapItem.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/ui/Graphic.h>

#include <game/home/HomeScene/LevelMenu/StoryStep.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/render/Color.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The hub's story mission map: one item per story level on the map's anchors, the info bubble
/// with the chosen level's missions and, in its place when the scene asks for it, the story
/// screen that types out the level's story. A start stores the choice, sends it to the party on
/// the server and, once the server answered, presses the party's start. `instance` is the first.
class LevelSelectionPopup : public engine::Component {
public:
    LevelSelectionPopup();
    ~LevelSelectionPopup() override;

    static inline thread_local engine::Ref<LevelSelectionPopup> instance;

    engine::Ref<AnimPopup> popup;
    engine::Ref<AnimPopup> storyPopup;
    bool isShowStoryBoarding = false;
    /// The map's anchor points, in level order.
    std::vector<engine::Ref<engine::SceneObject>> mapPointList;
    engine::Ref<engine::SceneObject> levelMapItem;
    // Info bubble.
    engine::Ref<ui::Image> infoPopupImage;
    glm::vec3 IP_positionOffset{0.0F};
    engine::Ref<ui::Label> IP_titleLbl;
    engine::Ref<engine::SceneObject> IP_content;
    engine::Ref<engine::SceneObject> missionLine;
    engine::Ref<engine::SceneObject> missionLineCompleted;
    engine::Color IP_normalColor = engine::Color::White();
    engine::Color IP_completedColor = engine::Color::White();
    // Story screen.
    std::vector<StoryStep> storySteps;
    engine::Ref<ui::Label> titleLbl;
    engine::Ref<ui::Label> messageLbl;
    engine::Ref<engine::SceneObject> IPStory_content;
    engine::Ref<engine::SoundSource> storyAudioSource;

    std::vector<engine::Ref<LevelMapItem>> levelItems;
    std::vector<engine::Ref<engine::SceneObject>> missionInfoObject;
    int currentInfoPopupLevel = -1;
    bool isShowingMessage = false;

    /// The hub's missions button.
    void OpenPopup();
    void UpdateUI();
    /// The start button of both screens ("OnStart" in content; the engine's start hook has the name).
    void OnStartButton();
    void ClosePopup();
    void CloseStoryPopup();
    void ShowStory();

    void Serialize(engine::Archive& archive);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void BuildMap();
    void resetStory();
    engine::Routine TypeMessage(std::string message, float secondsPerCharacter);
};

}  // namespace game
