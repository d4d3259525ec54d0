/*
 * Holds a list of effect objects that are switched together, and can rebuild that list from the
 * owner's children.
 */
#include <game/server/UI/ProfileEffectGroup.h>

#include <engine/content/Archive.h>

#include <string>

namespace game {

void ProfileEffectGroup::Serialize(engine::Archive& a) {
    a.Field("effectObjects", effectObjects);
    a.Method("ResetAndAddChiledEffect", &ProfileEffectGroup::ResetAndAddChiledEffect);
}

void ProfileEffectGroup::SetEffectEnable(bool on) {
    for (const auto& effect : effectObjects) {
        if (effect) effect->SetActive(on);
    }
}

void ProfileEffectGroup::ResetAndAddChiledEffect() {
    effectObjects.clear();
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return;
    for (const auto& child : owner->GetTransform().Children()) {
        if (!child) continue;
        // The size before the push is this child's index, so skipped empty children leave no gaps
        // in the numbering.
        child->SetName("Effect_" + std::to_string(effectObjects.size()));
        effectObjects.push_back(child);
    }
}

}  // namespace game
