/*
 * Carries a weapon hit from the struck object to the damage dealt. PassesThrough sorts out hits
 * that should not count, FindHitTarget finds who takes the hit, RoundDamage picks the amount, and
 * the deliver functions build the record and hand it over. FixRange stands apart and repairs
 * settings.
 */
#include "WeaponHits.h"

#include <character/CharacterController.h>
#include <character/DamageReceiver.h>
#include <character/HealthController.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Random.h>

#include <algorithm>
#include <cmath>

namespace kit::detail {

bool PassesThrough(const engine::Ref<engine::SceneObject>& object, const engine::Ref<engine::SceneObject>& sender,
                   const std::vector<std::string>& ignoreTags) {
    if (!object) return true;
    if (sender && object->GetTransform().IsChildOf(sender)) return true;
    if (ignoreTags.empty()) return false;
    // The walk goes up to the root, so one tag on a parent covers everything below it.
    for (engine::Ref<engine::SceneObject> o = object; o; o = o->GetTransform().Parent()) {
        if (std::find(ignoreTags.begin(), ignoreTags.end(), o->Tag()) != ignoreTags.end()) return true;
    }
    return false;
}

namespace {
// The head bone of the character whose health takes the hit: its animator's humanoid head.
bool UnderHead(const engine::Ref<engine::SceneObject>& object, const engine::Ref<HealthController>& health) {
    if (!health) return false;
    engine::Ref<engine::Animator> animator;
    // A health that is itself a character controller names its animator; failing that, one on the
    // health's own object is used.
    if (const auto controller = engine::RefCast<CharacterController>(health)) {
        animator = controller->animator;
    }
    if (!animator) animator = health->Get<engine::Animator>();
    if (!animator) return false;
    const engine::Ref<engine::SceneObject> head = animator->GetBone(engine::HumanBone::Head);
    return head && object->GetTransform().IsChildOf(head);
}
}  // namespace

HitTarget FindHitTarget(const engine::Ref<engine::SceneObject>& object) {
    HitTarget target;
    if (!object) return target;
    target.receiver = object->FindInParents<DamageReceiver>(true);
    // When a body part is found, its target decides, even if that is empty; parents are searched
    // for health only when there is no body part.
    target.health = target.receiver ? target.receiver->Target() : object->FindInParents<HealthController>(true);
    target.head = UnderHead(object, target.health);
    return target;
}

int RoundDamage(int minDamage, int maxDamage, bool byDistance, float nearDistance, float farDistance, float distance) {
    const int low = std::min(minDamage, maxDamage);
    const int high = std::max(minDamage, maxDamage);
    // The bounds are sorted, so swapped settings still work, and 1 is added because the upper end
    // of Range is left out.
    if (!byDistance) return engine::Random::Shared().Range(low, high + 1);
    // The second test also keeps the division below from meeting a zero or negative span.
    if (distance <= nearDistance || farDistance <= nearDistance) return maxDamage;
    if (distance >= farDistance) return minDamage;
    // With 40 falling to 10 between distances 5 and 25, a hit at 15 gives t = 0.5 and 25 damage.
    const float t = (distance - nearDistance) / (farDistance - nearDistance);
    return static_cast<int>(std::lround(static_cast<float>(maxDamage) + (static_cast<float>(minDamage) - static_cast<float>(maxDamage)) * t));
}

Damage DeliverHit(const HitTarget& target, const engine::Ref<engine::SceneObject>& object, int value,
                  const engine::Ref<engine::SceneObject>& sender, glm::vec3 point, std::string_view bodyType,
                  std::string_view headType) {
    return DeliverHitWith(target, object, value, sender, point, target.head ? headType : bodyType, {});
}

Damage DeliverHitWith(const HitTarget& target, const engine::Ref<engine::SceneObject>& object, int value,
                      const engine::Ref<engine::SceneObject>& sender, glm::vec3 point, std::string_view type,
                      const std::function<void(Damage&)>& prepare) {
    Damage damage(target.health ? value : 0);
    damage.sender = sender;
    damage.hitPosition = point;
    damage.damageType = std::string(type);
    // Runs even when nothing has health, and before the receiver is filled in, so a receiver set
    // by prepare is replaced if there is health.
    if (prepare) prepare(damage);
    if (!target.health) return damage;
    damage.receiver = target.receiver ? target.receiver->Owner() : object;
    // Only one of the two gets the record; the body part goes first.
    if (target.receiver) {
        target.receiver->TakeDamage(damage);
    } else {
        target.health->TakeDamage(damage);
    }
    return damage;
}

void FixRange(std::string_view owner, std::string_view field, float& value, float low, float high) {
    if (std::isfinite(value) && value >= low && value <= high) return;
    // Anything not finite, positive infinity included, becomes the lower bound. For a range of 0
    // to 1, 1.5 becomes 1 and NaN becomes 0.
    const float fixed = std::isfinite(value) ? std::clamp(value, low, high) : low;
    base::Log::Error("kit.weapon", std::string(owner) + ": " + std::string(field) + " " + std::to_string(value) +
                                       " is out of range; using " + std::to_string(fixed));
    value = fixed;
}

void FixRange(std::string_view owner, std::string_view field, int& value, int low, int high) {
    if (value >= low && value <= high) return;
    const int fixed = std::clamp(value, low, high);
    base::Log::Error("kit.weapon", std::string(owner) + ": " + std::string(field) + " " + std::to_string(value) +
                                       " is out of range; using " + std::to_string(fixed));
    value = fixed;
}

}  // namespace kit::detail
