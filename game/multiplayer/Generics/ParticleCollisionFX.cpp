/*
 * Subscribes to the owner's particle system on creation and, for each collision reported, places
 * an effect, turns it along the normal, tells a struck force field and schedules the effect's
 * removal. The listener must be taken off again when the component goes.
 */
#include <game/multiplayer/Generics/ParticleCollisionFX.h>

#include <game/multiplayer/Generics/ForcefieldImpact.h>

#include <base/Log.h>
#include <engine/physics/Collider.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace game {

namespace {
constexpr std::string_view kContext = "game.multiplayer";
}

void ParticleCollisionFX::Serialize(engine::Archive& a) {
    a.Field("collisionFXPrefab", collisionFXPrefab);
    a.Field("lifeTime", lifeTime);
}

void ParticleCollisionFX::OnCreate() {
    primaryFX = Owner()->Get<engine::ParticleSystem>();
    if (!primaryFX) return;
    // The listener holds a reference and tests it on each call, so a collision raised after this
    // component is gone does nothing.
    const engine::Ref<ParticleCollisionFX> self(this);
    listener_ = primaryFX->particleCollision.AddListener([self](const engine::ParticleCollisionEvent& collision) {
        if (self) self->OnParticleCollision(collision);
    });
}

void ParticleCollisionFX::OnDestroyed() {
    // Even a system destroyed first still holds the listener, and with it this component.
    if (primaryFX.Get() != nullptr) primaryFX->particleCollision.RemoveListener(listener_);
    primaryFX = {};
}

void ParticleCollisionFX::OnParticleCollision(const engine::ParticleCollisionEvent& collision) {
    if (!collisionFXPrefab) {
        base::Log::Error(kContext, "PARTICLE COLLISION FX OnParticleCollsiion: missing Collision FX Prefab!");
        return;
    }
    glm::vec3 normal = collision.normal;
    // Normalizing a zero or non-finite normal would give NaN and spoil the rotation, so such a hit
    // counts as one on level ground.
    if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z) || glm::length(normal) < 1e-6f) {
        normal = glm::vec3(0.0f, 1.0f, 0.0f);
    }
    normal = glm::normalize(normal);
    // Along a vertical normal "up" gives no turn; any horizontal up serves there.
    const glm::vec3 up = std::abs(normal.y) > 0.999f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // The copy starts unrotated (the quaternion's w comes first) and is turned by LookAt below.
    const engine::Ref<engine::SceneObject> effect =
        engine::Clone(collisionFXPrefab, collision.intersection, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    if (!effect) return;
    effect->GetTransform().LookAt(collision.intersection + normal, up);
    if (collision.collider) {
        if (const engine::Ref<ForcefieldImpact> field = collision.collider->Owner()->Get<ForcefieldImpact>()) {
            field->OnImpact(collision.intersection, normal);
        }
    }
    // The removal is delayed by `lifeTime` seconds, so the effect can play out.
    engine::Destroy(effect, lifeTime);
}

}  // namespace game
