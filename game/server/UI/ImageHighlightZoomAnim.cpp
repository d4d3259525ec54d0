/*
 * Runs a scale tween and an alpha tween side by side on one image, from a fixed starting look.
 * Activation finds the image and takes the mode from `loopType`; the two bound methods reach the
 * same start routine with the mode already chosen.
 */
#include <game/server/UI/ImageHighlightZoomAnim.h>

#include <engine/anim/Tweens.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

namespace game {

void ImageHighlightZoomAnim::Serialize(engine::Archive& a) {
    a.Field("zoomToScale", zoomToScale);
    a.Field("duration", duration);
    a.Field("fadeToAlpha", fadeToAlpha);
    a.Field("loopType", loopType);
    a.Method("PlayLoopAnimation", &ImageHighlightZoomAnim::PlayLoopAnimation);
    a.Method("PlayOnceAnimation", &ImageHighlightZoomAnim::PlayOnceAnimation);
}

void ImageHighlightZoomAnim::OnActivate() {
    // An image assigned beforehand wins over the one on this object.
    if (const auto owner = Owner(); owner && !imageToAnimate) imageToAnimate = owner->Get<ui::Image>();
    if (loopType == AnimationLoopType::Looping) StartAnimation(true);
    if (loopType == AnimationLoopType::PlayOnce) StartAnimation(false);
}

void ImageHighlightZoomAnim::StartAnimation(bool loop) {
    if (!imageToAnimate) return;
    const auto object = imageToAnimate->Owner();
    if (!object) return;
    (void)engine::Tweens::Cancel(object);
    // A finished run leaves scale 2 and alpha 0 with the defaults, so without this reset a replay
    // would have nothing left to animate.
    object->GetTransform().SetLocalScale({1, 1, 1});
    engine::Color color = imageToAnimate->GetColor();
    color.a = 1;
    imageToAnimate->SetColor(color);
    auto scale = engine::Tweens::Scale(object, {zoomToScale, zoomToScale, 1}, duration).WithEase(easeType);
    auto fade = engine::Tweens::Alpha(engine::Ref<ui::Graphic>(imageToAnimate), fadeToAlpha, duration).WithEase(easeType);
    if (loop) {
        scale.Loops(engine::TweenLoop::Restart);
        fade.Loops(engine::TweenLoop::Restart);
    }
    (void)engine::Tweens::Start(std::move(scale));
    (void)engine::Tweens::Start(std::move(fade));
}

}  // namespace game
