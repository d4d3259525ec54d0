/*
 * Lifts a step's objects onto the tour overlay while the step has focus and hands them back when
 * it ends. GetFocus fills parentObjects index for index with focusObjects and adds a listener for
 * a button or toggle. LostFocus relies on that pairing to restore the parents and on bindings_ to
 * remove the listeners, so focusObjects must not be reordered in between. A press goes to the
 * current HomeSceneTutorialManager, not to the step.
 */
#include <game/home/Tutorial/TutorialStep.h>

#include <game/home/Tutorial/HomeSceneTutorialManager.h>

#include <engine/ui/Controls.h>
#include <engine/ui/LayoutComponents.h>

#include <algorithm>

namespace game {

void TutorialStep::Serialize(engine::Archive& a) {
    a.Field("isShowCommanderPopup", isShowCommanderPopup);
    a.Field("message", message);
    a.Field("messageClip", messageClip);
    a.Field("focusObjects", focusObjects);
    a.Field("startDelay", startDelay);
    a.Field("arrowAngle", arrowAngle);
    a.Field("arrowOffset", arrowOffset);
    a.Field("isDynamicObject", isDynamicObject);
    a.Field("parentTransform", parentTransform);
    a.Field("dynamicObjectIndex", dynamicObjectIndex);
    a.Field("onStart", onStart);
    a.Field("onEnd", onEnd);
    a.Field("hideFocusArrow", hideFocusArrow);
    a.Field("autoNextStep", autoNextStep);
    a.Field("autoNextDelay", autoNextDelay);
}

void TutorialStep::GetFocus(const engine::Ref<engine::SceneObject>& overlay) {
    parentObjects.clear();
    // Raised before the list is pruned and the dynamic child is looked up, so objects a handler
    // adds or destroys here are taken into account.
    onStart.Raise();
    std::erase_if(focusObjects, [](const engine::Ref<engine::SceneObject>& o) { return !o || o->IsPendingDestroy(); });
    if (isDynamicObject && parentTransform) {
        // The list stops arranging its entries while one of them is away.
        if (const auto grid = parentTransform->Get<ui::GridLayoutGroup>()) {
            grid->SetEnabled(false);
        } else if (const auto line = parentTransform->Get<ui::LinearLayoutGroup>()) {
            line->SetEnabled(false);
        }
        const auto children = parentTransform->GetTransform().Children();
        // Index 1 takes the second child; with a single child the check fails and the step goes on
        // without a dynamic object.
        if (dynamicObjectIndex >= 0 && static_cast<std::size_t>(dynamicObjectIndex) < children.size()) {
            focusObjects.push_back(children[static_cast<std::size_t>(dynamicObjectIndex)]);
        }
    }
    for (const auto& object : focusObjects) {
        parentObjects.push_back(object->GetTransform().Parent());
        object->GetTransform().SetParent(overlay, true);
        // Each object is put before the previous one: focus objects A and B end up as B, A ahead
        // of the overlay's other children.
        object->GetTransform().SetAsFirstSibling();
        Binding binding{object, {}, false};
        if (const auto button = object->Get<ui::Button>()) {
            binding.id = button->onClick.AddListener([] {
                if (HomeSceneTutorialManager::Current()) HomeSceneTutorialManager::Current()->NextStepTutorial();
            });
        } else if (const auto toggle = object->Get<ui::Toggle>()) {
            binding.toggle = true;
            binding.id = toggle->onValueChanged.AddListener([](bool on) {
                if (HomeSceneTutorialManager::Current()) HomeSceneTutorialManager::Current()->NextStepTutorialForToggle(on);
            });
        } else {
            continue;
        }
        bindings_.push_back(binding);
    }
}

void TutorialStep::LostFocus() {
    // After a first call parentObjects is empty, so another call moves nothing but still raises
    // onEnd.
    for (std::size_t i = 0; i < focusObjects.size() && i < parentObjects.size(); ++i) {
        const auto& object = focusObjects[i];
        if (!object || !parentObjects[i]) continue;
        object->GetTransform().SetParent(parentObjects[i], true);
        object->GetTransform().SetAsLastSibling();
    }
    for (const auto& binding : bindings_) {
        if (!binding.object) continue;
        if (binding.toggle) {
            if (const auto toggle = binding.object->Get<ui::Toggle>()) toggle->onValueChanged.RemoveListener(binding.id);
        } else if (const auto button = binding.object->Get<ui::Button>()) {
            button->onClick.RemoveListener(binding.id);
        }
    }
    bindings_.clear();
    parentObjects.clear();
    // Raised last, after the objects have been moved back and the listeners removed.
    onEnd.Raise();
}

}  // namespace game
