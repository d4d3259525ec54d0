/*
 * Passes a hit on one body part to the health component above it, and switches a character's
 * ragdoll state. TakeDamage finds the health first, lets it handle the damage, and only then tells
 * its own listeners. Ragdoll keeps active_ and the controller's ragdolled flag in step.
 */
#include <character/DamageReceiver.h>

#include <character/CharacterController.h>
#include <character/HealthController.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <string>

namespace kit {

engine::Ref<HealthController> DamageReceiver::Target() const {
    if (overrideTarget) return overrideTarget->FindInParents<HealthController>(true);
    return FindInParents<HealthController>(true);
}

void DamageReceiver::TakeDamage(Damage& damage) {
    const engine::Ref<HealthController> target = Target();
    if (!target) {
        base::Log::Warning("kit.damage", std::string(Name()) + ": body part with no health to forward to; hit ignored");
        return;
    }
    // A receiver already filled in is kept; Explosive, for one, sets it to the object of the
    // collider it hit.
    if (damage.receiver.IsNull()) damage.receiver = Owner();
    target->TakeDamage(damage);
    damageReceived.Raise(damage);
}

void Ragdoll::ActivateOnDamage(const Damage& damage) {
    if (damage.activeRagdoll) ActivateRagdoll();
}

void Ragdoll::ActivateRagdoll() {
    // A second activation stops here, so activated is not raised again until DeactivateRagdoll has
    // cleared the flag.
    if (active_) return;
    active_ = true;
    if (const auto controller = FindInParents<CharacterController>(true)) controller->ragdolled = true;
    activated.Raise();
}

void Ragdoll::DeactivateRagdoll() {
    active_ = false;
    if (const auto controller = FindInParents<CharacterController>(true)) controller->ragdolled = false;
}

namespace {
// Subtrees tagged to be ignored stay out entirely (weapons, aim references).
void CollectBones(const engine::Ref<engine::SceneObject>& object, std::vector<engine::Ref<engine::SceneObject>>& bones) {
    for (const auto& child : object->GetTransform().Children()) {
        if (!child || child->Tag() == Ragdoll::kIgnoreTag) continue;
        // Each bone is added before its own children, so parents come first in the list.
        bones.push_back(child);
        CollectBones(child, bones);
    }
}
}  // namespace

std::vector<engine::Ref<engine::SceneObject>> Ragdoll::Bones() const {
    std::vector<engine::Ref<engine::SceneObject>> bones;
    if (const engine::Ref<engine::SceneObject> owner = Owner()) CollectBones(owner, bones);
    return bones;
}

}  // namespace kit
