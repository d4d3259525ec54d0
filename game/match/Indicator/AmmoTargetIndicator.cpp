/*
 * Lets a scene object run its own marker: StartIndicating hands the base class the target and the
 * HUD's canvas, then OnFrame keeps the marker placed.
 */
#include <game/match/Indicator/AmmoTargetIndicator.h>

#include <game/hud/LevelUI.h>

namespace game {

void AmmoTargetIndicator::Serialize(engine::Archive& a) {
    EnemyTargetIndicator::Serialize(a);
    a.Field("target", target);
    a.Field("isUpdatePos", isUpdatePos);
    a.Method("StartIndicating", &AmmoTargetIndicator::StartIndicating);
}

void AmmoTargetIndicator::StartIndicating() {
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    // Without a HUD the canvas is empty, and PlaceMarker then leaves the marker where it is.
    InitialiseTargetIndicator(target, engine::Camera::Main(), hud ? hud->canvas : engine::Ref<ui::Canvas>());
    isUpdatePos = true;
    Owner()->SetActive(true);
}

void AmmoTargetIndicator::OnFrame() {
    if (isUpdatePos) UpdateTargetIndicator();
}

}  // namespace game
