/*
 * Keeps a rigid body's settings and stored velocities, and passes motion calls on to its Bullet
 * body while one exists. Activation registers the component with the physics world and
 * deactivation removes it. Setting changes land in the component's own fields and raise
 * settingsVersion_, while velocities, forces and sleep act on Bullet directly through Live.
 * Without a Bullet body, velocity reads return the stored values and pose reads use the Transform.
 */
#include "physics/PhysicsWorld.h"

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <base/Log.h>

#include <cmath>

namespace engine {

namespace {

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Never creates a world, so a plain query stays cheap. Pending structure changes are synced before
// the look-up. The world owns the result, which may be null, so callers fetch it again for each
// call instead of keeping it.
btRigidBody* Live(const RigidBody& body) {
    physics::World* w = physics::ExistingWorld();
    if (w == nullptr) return nullptr;
    w->SyncIfStructureChanged();
    return w->BulletBody(body);
}

}  // namespace

// The velocities come through the getters, so a copy of a simulated body starts with its current
// motion, not with stored values that forces may have left behind.
RigidBody::RigidBody(const RigidBody& other)
    : Component(other), mass_(other.mass_), kinematic_(other.kinematic_), useGravity_(other.useGravity_),
      drag_(other.drag_), angularDrag_(other.angularDrag_), constraints_(other.constraints_),
      centerOfMass_(other.centerOfMass_), velocity_(other.Velocity()), angularVelocity_(other.AngularVelocity()) {}

void RigidBody::Serialize(Archive& a) {
    a.Field("mass", mass_);
    a.Field("isKinematic", kinematic_);
    a.Field("useGravity", useGravity_);
    a.Field("drag", drag_);
    a.Field("angularDrag", angularDrag_);
    a.Field("centerOfMass", centerOfMass_);
    a.Field("constraints", constraints_);
    a.Method("SetKinematic", &RigidBody::SetKinematic);
    a.Method("SetUseGravity", &RigidBody::SetUseGravity);
    a.Method("WakeUp", &RigidBody::WakeUp);
    a.Method("Sleep", &RigidBody::Sleep);
}

void RigidBody::OnFieldsRead() {
    // The negated comparison also catches NaN, for which every comparison is false; infinity
    // passes it and needs the isfinite test.
    if (!(mass_ > 0.0f) || !std::isfinite(mass_)) {
        base::Log::Error("engine.physics", "RigidBody mass must be above 0; 1 used");
        mass_ = 1.0f;
    }
    if (!(drag_ >= 0.0f) || !std::isfinite(drag_)) drag_ = 0.0f;
    if (!(angularDrag_ >= 0.0f) || !std::isfinite(angularDrag_)) angularDrag_ = 0.05f;
    if (!Finite(centerOfMass_)) centerOfMass_ = glm::vec3(0.0f);
    // Keeps the low six bits: 64 becomes 0 and 255 becomes 63.
    constraints_ = static_cast<FreezeAxes>(static_cast<std::uint8_t>(constraints_) & 63u);
    settingsVersion_++;
}

void RigidBody::OnActivate() {
    if (physics::World* w = physics::CurrentWorld()) w->RegisterBody(*this);
}

// Uses the existing world only, so that shutting down does not create one just to leave it.
void RigidBody::OnDeactivate() {
    if (physics::World* w = physics::ExistingWorld()) w->UnregisterBody(*this);
}

// A rejected mass leaves the old one in place, which keeps mass_ above 0 for the division in
// AddForce.
void RigidBody::SetMass(float mass) {
    if (!(mass > 0.0f) || !std::isfinite(mass)) {
        base::Log::Error("engine.physics", "RigidBody.SetMass: the mass must be above 0");
        return;
    }
    mass_ = mass;
    settingsVersion_++;
}

void RigidBody::SetKinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    // Forces on a simulated body change only Bullet's velocities, so the stored ones are refreshed
    // while the body is still dynamic, before it is marked for rebuilding.
    if (!kinematic_) {
        velocity_ = Velocity();
        angularVelocity_ = AngularVelocity();
    }
    kinematic_ = kinematic;
    settingsVersion_++;
    // A dynamic body's mesh shapes differ (hulls), so the body is built again.
    if (physics::World* w = physics::ExistingWorld()) {
        for (const Ref<Collider>& c : GetAll<Collider>()) {
            if (c) w->MarkDirty(*c);
        }
        w->MarkBodyDirty(*this);
    }
}

void RigidBody::SetUseGravity(bool useGravity) {
    if (useGravity_ == useGravity) return;
    useGravity_ = useGravity;
    settingsVersion_++;
}

void RigidBody::SetDrag(float drag) {
    // Negative, NaN and infinite values all become 0; the clamp alone would let positive infinity
    // through.
    drag_ = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    settingsVersion_++;
}

void RigidBody::SetAngularDrag(float drag) {
    angularDrag_ = std::isfinite(drag) ? std::max(0.0f, drag) : 0.0f;
    settingsVersion_++;
}

void RigidBody::SetConstraints(FreezeAxes axes) {
    constraints_ = static_cast<FreezeAxes>(static_cast<std::uint8_t>(axes) & 63u);
    settingsVersion_++;
}

glm::vec3 RigidBody::Velocity() const {
    if (btRigidBody* rb = Live(*this)) return physics::ToGlm(rb->getLinearVelocity());
    return velocity_;
}

void RigidBody::SetVelocity(glm::vec3 velocity) {
    if (!Finite(velocity)) {
        base::Log::Error("engine.physics", "RigidBody.SetVelocity: not a finite vector; ignored");
        return;
    }
    // Stored even when Bullet is not touched, as for a kinematic body or one outside the world.
    velocity_ = velocity;
    if (btRigidBody* rb = Live(*this); rb != nullptr && !kinematic_) {
        rb->setLinearVelocity(physics::ToBt(velocity));
        // Setting a velocity does not wake a sleeping Bullet body, so it is activated explicitly.
        rb->activate(true);
    }
}

glm::vec3 RigidBody::AngularVelocity() const {
    if (btRigidBody* rb = Live(*this)) return physics::ToGlm(rb->getAngularVelocity());
    return angularVelocity_;
}

void RigidBody::SetAngularVelocity(glm::vec3 velocity) {
    if (!Finite(velocity)) {
        base::Log::Error("engine.physics", "RigidBody.SetAngularVelocity: not a finite vector; ignored");
        return;
    }
    angularVelocity_ = velocity;
    if (btRigidBody* rb = Live(*this); rb != nullptr && !kinematic_) {
        rb->setAngularVelocity(physics::ToBt(velocity));
        rb->activate(true);
    }
}

void RigidBody::AddForce(glm::vec3 force, ForceMode mode) {
    if (kinematic_) return;
    if (!Finite(force)) {
        base::Log::Error("engine.physics", "RigidBody.AddForce: not a finite vector; ignored");
        return;
    }
    btRigidBody* rb = Live(*this);
    if (rb == nullptr) {
        // Not in the world: only the instantaneous modes have somewhere to go.
        if (mode == ForceMode::VelocityChange) velocity_ += force;
        // An impulse of 10 on a mass of 2 adds 5 to the stored velocity.
        if (mode == ForceMode::Impulse) velocity_ += force / mass_;
        return;
    }
    rb->activate(true);
    const btVector3 f = physics::ToBt(force);
    const btVector3 factor = rb->getLinearFactor();
    switch (mode) {
        case ForceMode::Force: rb->applyCentralForce(f); break;
        // Bullet divides forces by the mass, so multiplying first cancels it: 3 on a mass of 2 is
        // applied as 6 and accelerates by 3.
        case ForceMode::Acceleration: rb->applyCentralForce(f * mass_); break;
        case ForceMode::Impulse: rb->applyCentralImpulse(f); break;
        // Bullet's force and impulse calls apply the linear factor themselves, but
        // setLinearVelocity does not. Without it here, an axis with factor 0 would start moving.
        case ForceMode::VelocityChange: rb->setLinearVelocity(rb->getLinearVelocity() + f * factor); break;
    }
}

void RigidBody::AddTorque(glm::vec3 torque, ForceMode mode) {
    if (kinematic_) return;
    if (!Finite(torque)) {
        base::Log::Error("engine.physics", "RigidBody.AddTorque: not a finite vector; ignored");
        return;
    }
    btRigidBody* rb = Live(*this);
    if (rb == nullptr) {
        // The other modes are dropped; an angular impulse would need the inertia, which only the
        // Bullet body holds.
        if (mode == ForceMode::VelocityChange) angularVelocity_ += torque;
        return;
    }
    rb->activate(true);
    const btVector3 t = physics::ToBt(torque);
    switch (mode) {
        case ForceMode::Force: rb->applyTorque(t); break;
        // Inverting the inverse tensor gives the world inertia: with 4 about an axis, an angular
        // acceleration of 2 becomes a torque of 8.
        case ForceMode::Acceleration: rb->applyTorque(rb->getInvInertiaTensorWorld().inverse() * t); break;
        case ForceMode::Impulse: rb->applyTorqueImpulse(t); break;
        case ForceMode::VelocityChange:
            rb->setAngularVelocity(rb->getAngularVelocity() + t * rb->getAngularFactor());
            break;
    }
}

void RigidBody::AddForceAtPosition(glm::vec3 force, glm::vec3 worldPosition, ForceMode mode) {
    if (kinematic_) return;
    if (!Finite(force) || !Finite(worldPosition)) {
        base::Log::Error("engine.physics", "RigidBody.AddForceAtPosition: not a finite vector; ignored");
        return;
    }
    btRigidBody* rb = Live(*this);
    // Unlike AddForce, nothing is stored without a Bullet body, in any mode.
    if (rb == nullptr) return;
    rb->activate(true);
    const btVector3 f = physics::ToBt(force);
    // Bullet takes the point relative to the centre of mass, in world axes. A force of (0, 10, 0)
    // applied 1 along x also gives a torque of (0, 0, 10).
    const btVector3 rel = physics::ToBt(worldPosition) - rb->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: rb->applyForce(f, rel); break;
        case ForceMode::Acceleration: rb->applyForce(f * mass_, rel); break;
        case ForceMode::Impulse: rb->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: rb->applyImpulse(f * mass_, rel); break;
    }
}

void RigidBody::SetCenterOfMass(glm::vec3 local) {
    if (!Finite(local)) return;
    centerOfMass_ = local;
    settingsVersion_++;
    // Bullet's body origin is the centre of mass, so moving it marks the body dirty as well as
    // raising the settings version.
    if (physics::World* w = physics::ExistingWorld()) w->MarkBodyDirty(*this);
}

glm::vec3 RigidBody::WorldCenterOfMass() const {
    if (btRigidBody* rb = Live(*this)) return physics::ToGlm(rb->getCenterOfMassPosition());
    const Transform& t = GetTransform();
    return t.TransformPoint(centerOfMass_);
}

// A body without a Bullet counterpart counts as awake.
bool RigidBody::IsSleeping() const {
    btRigidBody* rb = Live(*this);
    return rb != nullptr && rb->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::Sleep() {
    if (kinematic_) return;
    if (btRigidBody* rb = Live(*this)) {
        // Velocities are cleared first so that the old motion does not resume on waking.
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setActivationState(ISLAND_SLEEPING);
    }
}

void RigidBody::WakeUp() {
    if (btRigidBody* rb = Live(*this)) rb->activate(true);
}

glm::vec3 RigidBody::Position() const {
    if (btRigidBody* rb = Live(*this)) {
        const btTransform& pose = rb->getWorldTransform();
        // Bullet's origin is the centre of mass, so the scaled and rotated offset is taken off.
        // With centre (0, 1, 0), scale 2, no rotation and origin (5, 3, 0), the result is (5, 1,
        // 0).
        return physics::ToGlm(pose.getOrigin()) -
               physics::ToGlm(pose.getRotation()) * (centerOfMass_ * GetTransform().LossyScale());
    }
    return GetTransform().Position();
}

glm::quat RigidBody::Rotation() const {
    if (btRigidBody* rb = Live(*this)) return glm::normalize(physics::ToGlm(rb->getWorldTransform().getRotation()));
    return GetTransform().Rotation();
}

// Moves the Transform, not the Bullet body; Position can still report the old pose until the world
// syncs.
void RigidBody::MovePosition(glm::vec3 position) {
    if (!Finite(position)) return;
    GetTransform().SetPosition(position);
}

void RigidBody::MoveRotation(glm::quat rotation) {
    GetTransform().SetRotation(glm::normalize(rotation));
}

}  // namespace engine
