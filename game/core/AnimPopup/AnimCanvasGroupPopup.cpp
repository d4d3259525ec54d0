/*
 * Fades a popup through the alpha of its canvas group and ties input to that fade. MakeTween
 * supplies the fade, while BeforeAnimate and AfterAnimate switch input around it. The snap methods
 * set flag, input and alpha together, with no tween.
 */
#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>

#include <engine/anim/Tweens.h>
#include <engine/ui/Canvas.h>

namespace game {

// Looked up on each call and may be null, so callers check it first.
engine::Ref<ui::Group> AnimCanvasGroupPopup::CanvasGroup() const { return Get<ui::Group>(); }

void AnimCanvasGroupPopup::SetInput(bool on) const {
    const engine::Ref<ui::Group> group = CanvasGroup();
    if (!group) return;
    group->SetBlocksHits(on);
    group->SetInteractable(on);
}

engine::TweenSpec AnimCanvasGroupPopup::MakeTween(bool toOpen) {
    const engine::Ref<ui::Group> group = CanvasGroup();
    if (!group) return engine::Tweens::Timer(Owner(), animTime);  // nothing to fade: keep the timing
    return engine::Tweens::Alpha(group, toOpen ? openAlpha : closeAlpha, animTime);
}

void AnimCanvasGroupPopup::BeforeAnimate(bool toOpen) {
    // Closing cuts input before the fade; opening leaves input as it is until AfterAnimate.
    if (!toOpen) SetInput(false);
}

void AnimCanvasGroupPopup::AfterAnimate(bool toOpen) {
    if (toOpen) SetInput(true);
}

void AnimCanvasGroupPopup::SetToOpenPos() {
    isOpen = true;
    SetInput(true);
    if (const engine::Ref<ui::Group> group = CanvasGroup()) group->SetAlpha(1.0F);
}

void AnimCanvasGroupPopup::SetToClosePos() {
    isOpen = false;
    SetInput(false);
    if (const engine::Ref<ui::Group> group = CanvasGroup()) group->SetAlpha(0.0F);
}

void AnimCanvasGroupPopup::Serialize(engine::Archive& archive) {
    AnimPopup::Serialize(archive);
    archive.Field("openAlpha", openAlpha);
    archive.Field("closeAlpha", closeAlpha);
}

}  // namespace game
