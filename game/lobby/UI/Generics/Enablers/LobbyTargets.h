#pragma once

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <string>
#include <vector>

namespace game {

class UICoreLogic;

namespace lobby {

/// Switches each object only when its state in the hierarchy differs from the wanted one.
void SetTargets(const std::vector<engine::Ref<engine::SceneObject>>& targets, bool on);
/// Every label of the list shows `text`.
void SetLabels(const std::vector<engine::Ref<ui::Label>>& labels, const std::string& text);
/// The first lobby controller of the loaded scenes (inactive ones included); empty when none.
[[nodiscard]] engine::Ref<UICoreLogic> FindLogic();

}  // namespace lobby
}  // namespace game
