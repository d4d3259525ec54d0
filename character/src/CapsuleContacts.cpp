/*
 * Relays physics callbacks from the capsule's object to its parent's components. The six overrides
 * differ only in the hook they pass to Forward, which does the lookup and the loop.
 */
#include "CapsuleContacts.h"

#include <engine/core/SceneObject.h>

namespace kit::detail {

// Arg is deduced as a collider or a const collision, so one template serves both kinds. The parent
// is looked up on each event, so reparenting takes effect at once; without an owner or parent the
// event is dropped.
template <class Hook, class Arg>
void CapsuleContacts::Forward(Hook hook, Arg& arg) {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return;
    const engine::Ref<engine::SceneObject> character = owner->GetTransform().Parent();
    if (!character) return;
    const std::vector<engine::Ref<engine::Component>> components = character->Components();  // a hook may add some
    for (const engine::Ref<engine::Component>& c : components) {
        if (c) hook(*c, arg);
    }
}

void CapsuleContacts::OnTriggerEnter(engine::Collider& other) { Forward(&engine::ContactHooks::TriggerEnter, other); }
void CapsuleContacts::OnTriggerStay(engine::Collider& other) { Forward(&engine::ContactHooks::TriggerStay, other); }
void CapsuleContacts::OnTriggerExit(engine::Collider& other) { Forward(&engine::ContactHooks::TriggerExit, other); }
void CapsuleContacts::OnCollisionEnter(const engine::Collision& collision) {
    Forward(&engine::ContactHooks::CollisionEnter, collision);
}
void CapsuleContacts::OnCollisionStay(const engine::Collision& collision) {
    Forward(&engine::ContactHooks::CollisionStay, collision);
}
void CapsuleContacts::OnCollisionExit(const engine::Collision& collision) {
    Forward(&engine::ContactHooks::CollisionExit, collision);
}

}  // namespace kit::detail
