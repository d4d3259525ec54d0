/*
 * Puts the frame under its target once at start, with unit scale and zero local position; with no
 * target it stays where it was.
 */
#include <game/home/Tutorial/HighlighRect.h>

#include <engine/content/Archive.h>

namespace game {

void HighlighRect::Serialize(engine::Archive& a) {
    a.Field("target", target);
    a.Field("animationTime", animationTime);
}

void HighlighRect::OnStart() {
    if (!target) return;
    Owner()->GetTransform().SetParent(target, false);
    Owner()->GetTransform().SetLocalScale(glm::vec3(1));
    Owner()->GetTransform().SetLocalPosition(glm::vec3(0));
}

}  // namespace game
