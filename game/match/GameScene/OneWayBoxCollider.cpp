/*
 * Lets bodies through a solid box from one side by switching collision per pair. OnCreate adds a
 * scaled trigger copy of the box to the same object, and OnTriggerStay uses its overlap with each
 * visitor to ignore or restore that visitor's collision with the solid box.
 */
#include <game/match/GameScene/OneWayBoxCollider.h>

#include <engine/core/SceneObject.h>
#include <engine/physics/Physics.h>

#include <base/Log.h>

#include <glm/geometric.hpp>

namespace game {

void OneWayBoxCollider::Serialize(engine::Archive& a) {
    a.Field("entryDirection", entryDirection);
    a.Field("localDirection", localDirection);
    a.Field("triggerScale", triggerScale);
    a.Field("penetrationDepthThreshold", penetrationDepthThreshold);
}

void OneWayBoxCollider::OnCreate() {
    const engine::Ref<engine::SceneObject> owner = Owner();
    collider = Get<engine::BoxCollider>();
    if (!owner || !collider) {
        base::Log::Error("game.match", "one-way box '" + std::string(Name()) + "' has no box collider");
        return;
    }
    collisionCheckTrigger = owner->AddComponent<engine::BoxCollider>();
    // At the default scale a side of 2 becomes 2.5, which leaves 0.25 on each side to notice a
    // visitor before it touches the solid box.
    collisionCheckTrigger->SetSize(collider->Size() * triggerScale);
    collisionCheckTrigger->SetCenter(collider->Center());
    collisionCheckTrigger->SetTrigger(true);
    // The trigger follows this component's enabled state from the start; OnActivate and
    // OnDeactivate keep it so.
    collisionCheckTrigger->SetEnabled(IsEnabled());
}

void OneWayBoxCollider::OnActivate() {
    if (collisionCheckTrigger) collisionCheckTrigger->SetEnabled(true);
}

void OneWayBoxCollider::OnDeactivate() {
    if (collisionCheckTrigger) collisionCheckTrigger->SetEnabled(false);
}

glm::vec3 OneWayBoxCollider::PassDirection() const {
    const float length = glm::length(entryDirection);
    // A near-zero vector isn't divided by its length, which would give NaN or a meaningless
    // direction.
    const glm::vec3 direction = length > 0.00001f ? entryDirection / length : glm::vec3(0.0f);
    return localDirection ? GetTransform().TransformDirection(direction) : direction;
}

void OneWayBoxCollider::OnTriggerStay(engine::Collider& other) {
    if (!collider || !collisionCheckTrigger) return;
    // Both boxes sit on this same object and must not be treated as visitors.
    if (&other == collider.Get() || &other == collisionCheckTrigger.Get()) return;
    const engine::Ref<engine::SceneObject> them = other.Owner();
    if (!them) return;
    // Both boxes placed where their objects stand (the shapes carry their own centres).
    const engine::Transform& mine = GetTransform();
    const engine::Transform& theirs = them->GetTransform();
    const std::optional<engine::Penetration> penetration = engine::Physics::ComputePenetration(
        *collisionCheckTrigger, mine.Position(), mine.Rotation(), other, theirs.Position(), theirs.Rotation());
    if (!penetration) return;
    const float along = glm::dot(PassDirection(), penetration->direction);
    // Zero counts as passing, so a zero `entryDirection` lets visitors through from any side.
    if (along >= 0.0f) {
        engine::Physics::IgnoreCollision(*collider, other, true);
    } else if (penetration->distance < penetrationDepthThreshold) {
        // Restored only while shallow: at the default 0.2, a depth of 0.1 makes the box solid
        // again, while 0.5 leaves the pair as it was, so a body halfway through isn't suddenly
        // caught.
        engine::Physics::IgnoreCollision(*collider, other, false);
    }
}

}  // namespace game
