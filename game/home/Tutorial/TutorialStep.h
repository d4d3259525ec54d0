#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <glm/vec2.hpp>

#include <string>
#include <vector>

namespace game {

/// One step of a hub tour: a commander message, or objects lifted above the dark overlay with
/// the pointer arrow; the pressed button or switched-on toggle advances it.
struct TutorialStep {
    bool isShowCommanderPopup = false;
    std::string message;
    engine::Ref<engine::AudioClipAsset> messageClip;
    std::vector<engine::Ref<engine::SceneObject>> focusObjects;
    float startDelay = 0;
    float arrowAngle = 0;
    glm::vec2 arrowOffset{0, 0};
    /// The focus object is the child at `dynamicObjectIndex` of `parentTransform` when the step
    /// starts (entries of lists built at run time).
    bool isDynamicObject = false;
    engine::Ref<engine::SceneObject> parentTransform;
    int dynamicObjectIndex = 1;
    engine::ContentEvent<> onStart;
    engine::ContentEvent<> onEnd;
    bool hideFocusArrow = false;
    bool autoNextStep = false;
    float autoNextDelay = 0;
    /// The parents the focus objects had before the step took focus (filled at run time).
    std::vector<engine::Ref<engine::SceneObject>> parentObjects;

    /// Lifts the focus objects under `overlay` and binds their clicks to the tour's next step.
    void GetFocus(const engine::Ref<engine::SceneObject>& overlay);
    /// Puts the focus objects back and lets go of their bindings.
    void LostFocus();

    void Serialize(engine::Archive& archive);

private:
    struct Binding {
        engine::Ref<engine::SceneObject> object;
        engine::ListenerId id{};
        bool toggle = false;
    };
    std::vector<Binding> bindings_;
};

}  // namespace game
