/*
 * Finds what a melee weapon touches during an attack and delivers the damage. StartAttack and
 * EndAttack bracket the hit window, and each fixed step between them runs CheckHits over the hit
 * boxes. A hard surface without health ends the attack in a recoil; otherwise a target is hit once
 * per attack, as recorded in hitThisAttack_. OnFieldsRead replaces unusable settings with
 * defaults.
 */
#include <character/MeleeWeapon.h>

#include <character/MeleeCombatInput.h>

#include "WeaponHits.h"

#include <base/Log.h>
#include <engine/physics/Physics.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {

namespace {
void CheckAttack(std::string_view owner, std::string_view which, MeleeAttack& attack) {
    // Tested apart because comparisons with NaN are false and would let it through. The three
    // times are replaced together: 0.2, 0.1, 0.6 fails on windowEnd and becomes 0.15, 0.35, 0.6.
    const bool finite = std::isfinite(attack.windowStart) && std::isfinite(attack.windowEnd) && std::isfinite(attack.duration);
    if (!finite || attack.windowStart < 0.0f || attack.windowEnd < attack.windowStart || attack.duration < attack.windowEnd) {
        base::Log::Error("kit.melee", std::string(owner) + ": " + std::string(which) +
                                          " timings must run 0 <= windowStart <= windowEnd <= duration; using 0.15, 0.35, 0.6");
        attack.windowStart = 0.15f;
        attack.windowEnd = 0.35f;
        attack.duration = 0.6f;
    }
    if (attack.damage < 0) {
        base::Log::Error("kit.melee", std::string(owner) + ": negative " + std::string(which) + " damage; using 0");
        attack.damage = 0;
    }
}
}  // namespace

// Copies the settings and hit, and leaves behind the running attack, its attacker and the targets
// already hit.
MeleeWeapon::MeleeWeapon(const MeleeWeapon& other)
    : Component(other),
      weakAttack(other.weakAttack),
      strongAttack(other.strongAttack),
      hitBoxes(other.hitBoxes),
      hitLayer(other.hitLayer),
      recoilLayer(other.recoilLayer),
      ignoreTags(other.ignoreTags),
      damageType(other.damageType),
      hit(other.hit) {}

void MeleeWeapon::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("MeleeWeapon") : std::string(Name());
    CheckAttack(owner, "weakAttack", weakAttack);
    CheckAttack(owner, "strongAttack", strongAttack);
    for (MeleeHitBox& box : hitBoxes) {
        // One NaN or infinite component makes the whole sum non-finite, so a single test covers
        // all six.
        if (!std::isfinite(box.size.x + box.size.y + box.size.z + box.center.x + box.center.y + box.center.z)) {
            base::Log::Error("kit.melee", owner + ": a hit box is not finite; using the default box");
            box = MeleeHitBox{};
        }
        // A box with negative sizes covers the same space as its positive twin: (-1, 2, 1) becomes
        // (1, 2, 1).
        box.size = glm::abs(box.size);
    }
}

void MeleeWeapon::OnDestroyed() {
    hit.RemoveAllListeners();
    attacker_ = {};
    hitThisAttack_.clear();
}

void MeleeWeapon::StartAttack(bool strong, const engine::Ref<engine::SceneObject>& attacker) {
    attacking_ = true;
    strong_ = strong;
    recoiled_ = false;
    attacker_ = attacker;
    // Without this, targets hit by the previous attack could not be hit again.
    hitThisAttack_.clear();
}

void MeleeWeapon::EndAttack() { attacking_ = false; }

void MeleeWeapon::OnFixedStep() {
    if (attacking_) CheckHits();
}

void MeleeWeapon::CheckHits() {
    if (!attacking_) return;
    static const std::vector<MeleeHitBox> kDefaultBoxes{MeleeHitBox{}};
    const std::vector<MeleeHitBox>& boxes = hitBoxes.empty() ? kDefaultBoxes : hitBoxes;
    const engine::Transform& transform = GetTransform();
    const glm::vec3 scale = glm::abs(transform.LossyScale());
    const MeleeAttack attack = CurrentAttack();
    struct Touch {
        engine::Ref<engine::Collider> collider;
        glm::vec3 boxCenter;
    };
    std::vector<Touch> touches;
    for (const MeleeHitBox& box : boxes) {
        const glm::vec3 center = transform.TransformPoint(box.center);
        // Half the scaled size goes in: size 1 at scale 2 gives 1.
        for (const engine::Ref<engine::Collider>& collider : engine::Physics::OverlapBox(
                 center, box.size * scale * 0.5f, transform.Rotation(), hitLayer, engine::QueryTriggers::Ignore)) {
            if (collider && !detail::PassesThrough(collider->Owner(), attacker_, ignoreTags)) touches.push_back({collider, center});
        }
    }
    // A hard surface stops the blade before it reaches anything else it touches in this step.
    if (!recoiled_ && recoilLayer.bits != 0) {
        for (const Touch& touch : touches) {
            const engine::Ref<engine::SceneObject> object = touch.collider->Owner();
            // Objects with health do not stop the weapon, even on a recoil layer.
            if (!recoilLayer.Contains(object->Layer()) || detail::FindHitTarget(object).health) continue;
            recoiled_ = true;
            // Cleared before OnRecoil, which breaks the attack off and can come back to EndAttack
            // on this weapon. The return below means nothing touched in this step is damaged.
            attacking_ = false;
            if (attacker_) {
                if (const auto input = attacker_->Get<MeleeCombatInput>()) input->OnRecoil(attack.recoilId);
            }
            return;
        }
    }
    for (const Touch& touch : touches) {
        // Delivering a hit runs listeners, which may end the attack while touches remain.
        if (!attacking_) return;
        const engine::Ref<engine::SceneObject> object = touch.collider->Owner();
        const detail::HitTarget target = detail::FindHitTarget(object);
        if (!target.health) continue;
        // Several colliders or boxes can lead to the same health; the first one counts and the
        // rest are skipped.
        if (std::find(hitThisAttack_.begin(), hitThisAttack_.end(), target.health) != hitThisAttack_.end()) continue;
        hitThisAttack_.push_back(target.health);
        const Damage delivered = detail::DeliverHitWith(target, object, attack.damage, attacker_,
                                                        touch.collider->ClosestPoint(touch.boxCenter), damageType,
                                                        [&attack](Damage& d) {
                                                            d.reactionId = attack.reactionId;
                                                            d.recoilId = attack.recoilId;
                                                            d.activeRagdoll = attack.activeRagdoll;
                                                        });
        // Listeners and the target's input both get the damage DeliverHitWith returned, not the
        // weapon's own settings.
        hit.Raise(delivered);
        if (const auto input = target.health->Get<MeleeCombatInput>()) input->OnReceiveAttack(delivered, attacker_);
    }
}

}  // namespace kit
