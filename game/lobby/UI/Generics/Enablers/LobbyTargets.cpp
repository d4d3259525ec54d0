/*
 * Shared helpers that the lobby's small components use to switch objects, fill labels and find the
 * controller. Both list functions skip empty entries and leave alone what already matches, so they
 * can be called on every step.
 */
#include <game/lobby/UI/Generics/Enablers/LobbyTargets.h>

#include <game/lobby/UI/Core/UICoreLogic.h>

namespace game::lobby {

void SetTargets(const std::vector<engine::Ref<engine::SceneObject>>& targets, bool on) {
    for (const engine::Ref<engine::SceneObject>& target : targets) {
        if (target && target->IsActiveInHierarchy() != on) target->SetActive(on);
    }
}

void SetLabels(const std::vector<engine::Ref<ui::Label>>& labels, const std::string& text) {
    for (const engine::Ref<ui::Label>& label : labels) {
        if (label && label->Text() != text) label->SetText(text);
    }
}

engine::Ref<UICoreLogic> FindLogic() { return engine::FindObjectOfType<UICoreLogic>(true); }

}  // namespace game::lobby
