/*
 * Shows a reach point on the HUD with a title, a distance and a marker placed by PlaceMarker. The
 * reach point supplies the target, canvas and targetPlayer, then calls UpdateTargetIndicator while
 * it is active; no frame handler here does it.
 */
#include <game/match/Indicator/ReachPointIndicator.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/match/Indicator/BorderRule.h>

#include <engine/ui/Effects.h>

#include <glm/geometric.hpp>

#include <string>

namespace game {

void ReachPointIndicator::Serialize(engine::Archive& a) {
    a.Field("TargetIndicatorImage", TargetIndicatorImage);
    a.Field("animatedImage", animatedImage);
    a.Field("OffScreenTargetIndicator", OffScreenTargetIndicator);
    a.Field("distanceText", distanceText);
    a.Field("titleText", titleText);
    a.Field("OutOfSightOffset", OutOfSightOffset);
}

void ReachPointIndicator::OnCreate() { rectTransform = Get<ui::Rect>(); }

void ReachPointIndicator::InitialiseTargetIndicator(const engine::Ref<engine::SceneObject>& targetObject,
                                                    const engine::Ref<ui::Canvas>& canvas) {
    target = targetObject;
    canvasRect = canvas ? canvas->Owner()->Get<ui::Rect>() : engine::Ref<ui::Rect>();
}

void ReachPointIndicator::EnableGreenColor() {
    for (const engine::Ref<ui::Image>& image : {TargetIndicatorImage, animatedImage}) {
        if (!image) continue;
        // The shift is a component expected on the image's own object; an image without one keeps
        // its look.
        if (const engine::Ref<ui::HueShift> hue = image->Owner()->Get<ui::HueShift>()) hue->SetEnabled(true);
    }
}

void ReachPointIndicator::UpdateTargetIndicator() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    // Placement waits for a local player, whereas the distance below needs targetPlayer and
    // target, and keeps its old text while either is empty.
    if (level && level->localPlayerController) {
        if (!rectTransform) rectTransform = Get<ui::Rect>();
        PlaceMarker(target, canvasRect, rectTransform, TargetIndicatorImage, OffScreenTargetIndicator, OutOfSightOffset, false);
    }
    if (distanceText && targetPlayer && target) {
        const float metres = glm::distance(targetPlayer->GetTransform().Position(), target->GetTransform().Position());
        // The cast drops the fraction: 12.9 is shown as 12m.
        distanceText->SetText(std::to_string(static_cast<long long>(metres)) + "m");
    }
}

}  // namespace game
