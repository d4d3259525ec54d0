/*
 * Listens to the damage receiver on its own object and asks the health controller found among its
 * parents whether the character is dead. The first damage that finds it dead sets `isHeadshot` and
 * plays the HUD's banner.
 */
#include <game/hud/HeadshotEffect.h>

#include <game/hud/LevelUI.h>

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

namespace game {

void HeadshotEffect::Serialize(engine::Archive& archive) { archive.Field("isHeadshot", isHeadshot); }

void HeadshotEffect::OnStart() {
    receiver_ = Get<kit::DamageReceiver>();
    playerHealthController = FindInParents<kit::HealthController>(true);
    if (receiver_) listener_ = receiver_->damageReceived.AddListener(engine::Ref<HeadshotEffect>(this), &HeadshotEffect::OnDamage);
}

void HeadshotEffect::OnDestroyed() {
    // Unhooks the listener, which was bound with a reference to this component.
    if (receiver_) (void)receiver_->damageReceived.RemoveListener(listener_);
    receiver_ = {};
    playerHealthController = {};
}

void HeadshotEffect::OnDamage(const kit::Damage& damage) {
    // `isHeadshot` stays set, so later hits on the dead body are ignored.
    if (!damage.receiver || !playerHealthController || !playerHealthController->IsDead() || isHeadshot) return;
    isHeadshot = true;
    if (LevelUI::instance) LevelUI::instance->PlayHeadShot();
}

}  // namespace game
