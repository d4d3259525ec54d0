/*
 * Spawns a short-lived effect at the point where a character is hit. It listens to damageStarting
 * on the nearest HealthController it finds, so the effect also shows for hits that immortality
 * then cancels.
 */
#include <character/HitDamageParticle.h>

#include <engine/core/Transform.h>

#include <glm/geometric.hpp>

namespace kit {

// A copy finds the health of its own object.
HitDamageParticle::HitDamageParticle(const HitDamageParticle& other)
    : engine::Component(other), effect(other.effect), lifeTime(other.lifeTime) {}

void HitDamageParticle::OnCreate() {
    if (!health) health = FindInParents<HealthController>(true);
    if (!health) return;
    const engine::Ref<HitDamageParticle> self(this);
    listener_ = health->damageStarting.AddListener([self](Damage& damage) {
        if (self && self->IsActiveAndEnabled() && damage.damageValue >= 1) self->OnHit(damage);
    });
}

void HitDamageParticle::OnDestroyed() {
    // The listener holds a reference to this component, so it is taken off before health is let
    // go.
    if (health.Get() != nullptr) health->damageStarting.RemoveListener(listener_);
    health = {};
}

void HitDamageParticle::OnHit(const Damage& damage) {
    if (!effect) return;
    const engine::Ref<engine::SceneObject> made = engine::Clone(effect, damage.hitPosition, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!made) return;
    if (damage.sender) {
        const glm::vec3 from = damage.sender->GetTransform().Position();
        // Sender and hit point must be apart, since LookAt needs a direction; otherwise the effect
        // keeps the identity rotation.
        if (glm::distance(from, damage.hitPosition) > 1e-4f) made->GetTransform().LookAt(from, glm::vec3(0.0f, 1.0f, 0.0f));
    }
    engine::Destroy(made, lifeTime);
}

}  // namespace kit
