/*
 * Explodes after a delay or on request, hurting living characters in reach by an amount that
 * depends on distance, and until then keeps a moving body from slipping through level geometry.
 * OnStart schedules Explode, while OnFixedStep compares each position with the last one and pulls
 * the body back if a surface lies between. Explode first gathers the nearest collider for each
 * health, then tests cover and deals damage in a second pass. The flag exploded_ blocks a repeat
 * explosion and also ends the path check.
 */
#include <character/Explosive.h>

#include <character/DamageReceiver.h>
#include <character/HealthController.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/physics/RigidBody.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kit {
namespace {

// Whether `collider` belongs to the object tree of `root` (the target's own parts do not
// shield it).
bool BelongsTo(const engine::Ref<engine::Collider>& collider, const engine::Ref<engine::SceneObject>& root) {
    const engine::Ref<engine::SceneObject> object = collider ? collider->Owner() : engine::Ref<engine::SceneObject>();
    return object && root && (object == root || object->GetTransform().IsChildOf(root));
}

}  // namespace

void Explosive::Serialize(engine::Archive& a) {
    a.Field("maxDamage", maxDamage);
    a.Field("minDamage", minDamage);
    a.Field("explosionRadius", explosionRadius);
    a.Field("timeToExplode", timeToExplode);
    a.Field("damageLayers", damageLayers.bits);
    a.Field("obstacleLayers", obstacleLayers.bits);
    a.Field("damageType", damageType);
    a.Field("destroyAfterExplode", destroyAfterExplode);
    a.Field("keepOutOfLevel", keepOutOfLevel);
    a.Method("Explode", &Explosive::Explode);
}

void Explosive::OverrideDamageSender(const engine::Ref<engine::SceneObject>& sender) { sender_ = sender; }

void Explosive::OnCreate() {
    // A copy made of a body already in flight tracks its own path.
    tracked_ = false;
    exploded_ = false;
}

// A timeToExplode of zero or less sets no timer, so the object then waits for a direct call to
// Explode.
void Explosive::OnStart() {
    if (!std::isfinite(timeToExplode)) {
        base::Log::Warning("kit.explosive", std::string(Name()) + ": timeToExplode is not a number; 3 s used");
        timeToExplode = 3.0f;
    }
    if (timeToExplode > 0.0f) Schedule("Explode", timeToExplode, [this] { Explode(); });
}

void Explosive::OnFixedStep() {
    if (!keepOutOfLevel || exploded_) return;
    const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>();
    const glm::vec3 now = GetTransform().Position();
    if (!body || body->IsKinematic()) {
        // Forgets the last position while the body is missing or kinematic. Otherwise the distance
        // covered in that time would be tested as one flight path once the body moves freely
        // again.
        tracked_ = false;
        return;
    }
    if (tracked_) {
        const glm::vec3 moved = now - lastPosition_;
        const float length = glm::length(moved);
        float radius = 0.0f;
        if (const auto sphere = Get<engine::SphereCollider>()) {
            const glm::vec3 scale = GetTransform().LossyScale();
            // The largest axis scale is used, so a radius of 0.5 under a scale of (1, 2, 1) counts
            // as 1.0. Without a sphere collider the radius stays 0 and the 0.01 minimum below
            // applies.
            radius = sphere->Radius() * std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
        }
        if (length > 1e-4f) {
            // Only the level's surfaces between the last two steps' centres: a crossing there
            // means the body went through.
            for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(lastPosition_, moved / length, length,
                                                                              obstacleLayers, engine::QueryTriggers::Ignore)) {
                if (BelongsTo(hit.collider, Owner())) continue;
                const glm::vec3 v = body->Velocity();
                const float into = glm::dot(v, hit.normal);
                const float bounce = std::clamp(Get<engine::Collider>() ? Get<engine::Collider>()->Material().bounciness : 0.0f, 0.0f, 1.0f);
                // Puts the centre one radius off the surface, on the side the normal points to, so
                // the body does not rest inside the wall.
                body->MovePosition(hit.point + hit.normal * std::max(radius, 0.01f));
                // Acts only when the velocity points into the surface. With 10 units of speed
                // straight in and a bounce of 0.5, into is -10 and 15 along the normal is added,
                // leaving 5 outwards. A bounce of 0 removes just the inward part.
                if (into < 0.0f) body->SetVelocity(v - (1.0f + bounce) * into * hit.normal);
                // Stores the corrected position instead of now, which lies beyond the surface; the
                // next step would otherwise start its ray from the wrong side.
                lastPosition_ = hit.point + hit.normal * std::max(radius, 0.01f);
                return;
            }
        }
    }
    lastPosition_ = now;
    tracked_ = true;
}

// Goes in a straight line from maxDamage at the centre to minDamage at the radius and beyond. With
// 100, 20 and a radius of 5, a distance of 2.5 gives t = 0.5 and 60 damage.
int Explosive::DamageAt(float distance) const {
    const float radius = std::max(explosionRadius, 1e-3f);
    const float t = std::clamp(distance / radius, 0.0f, 1.0f);
    return static_cast<int>(std::lround(static_cast<float>(maxDamage) + (static_cast<float>(minDamage - maxDamage)) * t));
}

void Explosive::Explode() {
    if (exploded_ || !Owner()) return;
    // Set before damage is dealt, so that a listener reacting to a hit cannot start the same
    // explosion again.
    exploded_ = true;
    CancelScheduled("Explode");
    const glm::vec3 centre = GetTransform().Position();
    const float radius = std::isfinite(explosionRadius) ? std::max(explosionRadius, 0.0f) : 0.0f;
    const engine::Ref<engine::SceneObject> self = Owner();
    const engine::Ref<engine::SceneObject> sender = sender_ ? sender_ : self;

    // The nearest collider of each health in reach; the order of first sight keeps the hits
    // in collider creation order.
    struct Reached {
        engine::Ref<HealthController> health;
        engine::Ref<engine::Collider> collider;
        glm::vec3 point{0.0f};
        float distance = std::numeric_limits<float>::infinity();
    };
    std::vector<Reached> reached;
    // Brings the physics side up to date with transforms changed since the last step, so the
    // overlap query sees current positions.
    engine::Physics::SyncTransforms();
    for (const engine::Ref<engine::Collider>& collider :
         engine::Physics::OverlapSphere(centre, radius, damageLayers, engine::QueryTriggers::Ignore)) {
        if (!collider || BelongsTo(collider, self)) continue;
        const engine::Ref<engine::SceneObject> object = collider->Owner();
        engine::Ref<HealthController> health;
        if (const auto receiver = object->Get<DamageReceiver>()) health = receiver->Target();
        if (!health) health = object->FindInParents<HealthController>(true);
        if (!health || health->IsDead()) continue;
        const glm::vec3 point = collider->ClosestPoint(centre);
        const float distance = glm::length(point - centre);
        // One health may own many colliders; keeping one entry for each health means a character
        // is hurt once, by its nearest part.
        auto it = std::find_if(reached.begin(), reached.end(), [&health](const Reached& r) { return r.health == health; });
        if (it == reached.end()) {
            reached.push_back({health, collider, point, distance});
        } else if (distance < it->distance) {
            it->collider = collider;
            it->point = point;
            it->distance = distance;
        }
    }

    int hits = 0;
    for (const Reached& r : reached) {
        if (!r.health || r.health->IsDead()) continue;  // an earlier hit may have ended it
        // Shielded when level geometry lies between the centre and the middle of the part hit.
        const engine::Ref<engine::SceneObject> root = r.health->Owner();
        const glm::vec3 aim = r.collider->WorldBounds().center;
        bool shielded = false;
        const glm::vec3 toAim = aim - centre;
        const float length = glm::length(toAim);
        if (length > 1e-4f) {
            for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(centre, toAim / length, length, obstacleLayers,
                                                                              engine::QueryTriggers::Ignore)) {
                // The explosive's own colliders and the target's whole tree do not count as cover.
                if (BelongsTo(hit.collider, self) || BelongsTo(hit.collider, root)) continue;
                shielded = true;
                break;
            }
        }
        if (shielded) continue;
        Damage damage(DamageAt(r.distance));
        damage.sender = sender;
        damage.receiver = r.collider->Owner();
        damage.hitPosition = r.point;
        damage.damageType = damageType;
        damage.force = length > 1e-4f ? toAim / length : glm::vec3(0.0f, 1.0f, 0.0f);
        // Going through the receiver also raises its damageReceived event, which a direct call on
        // the health would skip.
        if (const auto receiver = r.collider->Owner()->Get<DamageReceiver>()) {
            receiver->TakeDamage(damage);
        } else {
            r.health->TakeDamage(damage);
        }
        ++hits;
    }
    // Raised even when nothing was hit, with a count of 0, and before the object is destroyed so
    // that listeners can still use it.
    exploded.Raise(hits);
    if (destroyAfterExplode) engine::Destroy(self);
}

}  // namespace kit
