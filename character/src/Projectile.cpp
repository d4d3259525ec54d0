/*
 * Moves a launched projectile by ray casts and delivers a single hit. Launch sets the start point
 * and velocity; OnFixedStep ages the projectile, bends its path and sweeps the distance covered,
 * and the first contact it does not pass through goes to OnHit. done_ marks the end of the flight,
 * whether by age, a bad launch or a hit, and makes later steps return at once.
 */
#include <character/Projectile.h>

#include "WeaponHits.h"

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/physics/Physics.h>

#include <glm/glm.hpp>

#include <cmath>
#include <string>

namespace kit {

void Projectile::OnFieldsRead() {
    auto fix = [this](std::string_view field, float& value, float low) {
        // The finite test comes first because NaN and infinity must be replaced too.
        if (std::isfinite(value) && value >= low) return;
        base::Log::Error("kit.weapon", std::string(Name()) + ": projectile " + std::string(field) + " " +
                                           std::to_string(value) + " is out of range; using " + std::to_string(low));
        value = low;
    };
    fix("lifeTime", lifeTime, 0.0f);
    fix("minDamageDistance", minDamageDistance, 0.0f);
    fix("maxDamageDistance", maxDamageDistance, 0.0f);
    if (minDamage < 0 || maxDamage < 0) {
        base::Log::Error("kit.weapon", std::string(Name()) + ": negative projectile damage; using 0");
        if (minDamage < 0) minDamage = 0;
        if (maxDamage < 0) maxDamage = 0;
    }
}

void Projectile::Launch(glm::vec3 origin, glm::vec3 direction, float speed, glm::vec3 aimPosition) {
    const float length = glm::length(direction);
    if (!std::isfinite(length) || length < 1e-6f || !std::isfinite(speed)) {
        base::Log::Error("kit.weapon", std::string(Name()) + ": projectile launched without a direction or speed; dropped");
        done_ = true;
        engine::Destroy(Owner());
        return;
    }
    direction /= length;
    // Kept for OnHit, which measures distance-based damage in a straight line from here.
    startPosition = origin;
    GetTransform().SetPosition(origin);
    velocity = direction * speed;
    launch = ProjectileLaunch{aimPosition, direction, speed};
    age_ = 0.0;
}

void Projectile::OnFixedStep() {
    if (done_) return;
    const float delta = static_cast<float>(engine::Clock::Current().Delta());
    age_ += delta;
    if (age_ > lifeTime) {
        done_ = true;
        engine::Destroy(Owner());
        return;
    }
    // Velocity changes before the move, so gravity already bends this step.
    if (useGravity) velocity += engine::Physics::Gravity() * delta;
    const glm::vec3 from = GetTransform().Position();
    const glm::vec3 step = velocity * delta;
    const float length = glm::length(step);
    if (!std::isfinite(length) || length <= 0.0f) return;
    // The whole step is swept, since a fast projectile would jump over thin walls: at 300 m/s and
    // 0.02 s it covers 6 m.
    for (const engine::RaycastHit& contact :
         engine::Physics::RaycastAll(from, step / length, length, hitLayer, engine::QueryTriggers::Ignore)) {
        const engine::Ref<engine::SceneObject> object = contact.Object();
        // An ignored contact does not end the sweep; contacts after it in the list can still stop
        // the projectile.
        if (detail::PassesThrough(object, sender, ignoreTags)) continue;
        GetTransform().SetPosition(contact.point);
        OnHit(object, contact.point);
        return;
    }
    GetTransform().SetPosition(from + step);
}

void Projectile::OnHit(const engine::Ref<engine::SceneObject>& object, glm::vec3 point) {
    done_ = true;
    const detail::HitTarget target = detail::FindHitTarget(object);
    const int value = detail::RoundDamage(minDamage, maxDamage, damageByDistance, minDamageDistance, maxDamageDistance,
                                          glm::length(point - startPosition));
    // A hit on a part of a body is credited to the object holding the receiver, or to the struck
    // object when there is none.
    const engine::Ref<engine::SceneObject> receiver = target.receiver ? target.receiver->Owner() : object;
    const Damage delivered = detail::DeliverHitWith(target, object, value, sender, point,
                                                    target.head ? headshotDamageType : damageType, [&](Damage& d) {
                                                        // Targets without health get no damageStarting
                                                        // event, but hit is still raised for them.
                                                        if (!target.health) return;
                                                        d.receiver = receiver;
                                                        damageStarting.Raise(d);
                                                    });
    hit.Raise(delivered);
    engine::Destroy(Owner());
}

void Projectile::OnDestroyed() {
    hit.RemoveAllListeners();
    damageStarting.RemoveAllListeners();
    sender = {};
}

}  // namespace kit
