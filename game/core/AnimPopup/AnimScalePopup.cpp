/*
 * Animates a popup by its object's scale: the base class runs the tween made here, while the two
 * setters write flag and scale at once, without a tween.
 */
#include <game/core/AnimPopup/AnimScalePopup.h>

#include <engine/core/Transform.h>
#include <engine/anim/Tweens.h>

namespace game {

engine::TweenSpec AnimScalePopup::MakeTween(bool toOpen) {
    return engine::Tweens::Scale(Owner(), toOpen ? openSize : closeSize, animTime);
}

void AnimScalePopup::SetToOpenPos() {
    isOpen = true;
    GetTransform().SetLocalScale(openSize);
}

void AnimScalePopup::SetToClosePos() {
    isOpen = false;
    GetTransform().SetLocalScale(closeSize);
}

void AnimScalePopup::Serialize(engine::Archive& archive) {
    AnimPopup::Serialize(archive);
    archive.Field("openSize", openSize);
    archive.Field("closeSize", closeSize);
}

}  // namespace game
