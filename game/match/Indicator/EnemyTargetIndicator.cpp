/*
 * Holds one marker's images, target and canvas rectangle, and leaves the geometry to PlaceMarker.
 * InitialiseTargetIndicator has to supply a target and a canvas before UpdateTargetIndicator can
 * place anything.
 */
#include <game/match/Indicator/EnemyTargetIndicator.h>

#include <game/match/Indicator/BorderRule.h>

namespace game {

void EnemyTargetIndicator::Serialize(engine::Archive& a) {
    a.Field("TargetIndicatorImage", TargetIndicatorImage);
    a.Field("OffScreenTargetIndicator", OffScreenTargetIndicator);
    a.Field("OutOfSightOffset", OutOfSightOffset);
}

void EnemyTargetIndicator::OnCreate() { rectTransform = Get<ui::Rect>(); }

void EnemyTargetIndicator::InitialiseTargetIndicator(const engine::Ref<engine::SceneObject>& targetObject,
                                                     const engine::Ref<engine::Camera>& /*camera*/,
                                                     const engine::Ref<ui::Canvas>& canvas) {
    target = targetObject;
    canvasRect = canvas ? canvas->Owner()->Get<ui::Rect>() : engine::Ref<ui::Rect>();
}

void EnemyTargetIndicator::UpdateTargetIndicator() {
    // A target queued for destruction can still be referenced, so it is tested apart from an empty
    // reference; either way both images are hidden.
    if (!target || target->IsPendingDestroy()) {
        if (TargetIndicatorImage) TargetIndicatorImage->SetEnabled(false);
        if (OffScreenTargetIndicator) OffScreenTargetIndicator->SetEnabled(false);
        return;
    }
    // Looked up again in case OnCreate found no rectangle or has not run yet.
    if (!rectTransform) rectTransform = Get<ui::Rect>();
    PlaceMarker(target, canvasRect, rectTransform, TargetIndicatorImage, OffScreenTargetIndicator, OutOfSightOffset, true);
}

}  // namespace game
