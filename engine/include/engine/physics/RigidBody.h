#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace engine {

/// How `AddForce` applies its vector: a force (newtons, over the next step), an acceleration
/// (ignores mass, over the next step), an impulse (at once) or a velocity change (at once,
/// ignores mass).
enum class ForceMode : std::uint8_t { Force, Acceleration, Impulse, VelocityChange };

/// Axes a body may not move or turn along (bits, combine with |).
enum class FreezeAxes : std::uint8_t {
    None = 0,
    PositionX = 1,
    PositionY = 2,
    PositionZ = 4,
    RotationX = 8,
    RotationY = 16,
    RotationZ = 32,
    Position = 7,
    Rotation = 56,
    All = 63,
};
[[nodiscard]] constexpr FreezeAxes operator|(FreezeAxes a, FreezeAxes b) noexcept {
    return static_cast<FreezeAxes>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
[[nodiscard]] constexpr bool HasAxis(FreezeAxes set, FreezeAxes axis) noexcept {
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(axis)) != 0;
}

/// A simulated body. Dynamic bodies are moved by the world at every fixed step and write
/// their pose back to the transform; kinematic bodies follow their transform (and push
/// dynamic ones). Its shape is made of the non-trigger colliders on its own object, or, when
/// it has none there, of those on its child objects; the other colliders of child objects
/// (triggers, hit boxes on bones) follow their transforms, keep their own layers, and report
/// to it as well. Values set while the body is not in the
/// world (inactive, disabled) are kept and applied when it joins.
class RigidBody final : public Component {
public:
    RigidBody() = default;
    RigidBody(const RigidBody& other);

    [[nodiscard]] float Mass() const noexcept { return mass_; }
    /// At least a small positive mass; zero or less is refused with a logged error.
    void SetMass(float mass);
    [[nodiscard]] bool IsKinematic() const noexcept { return kinematic_; }
    void SetKinematic(bool kinematic);
    [[nodiscard]] bool UseGravity() const noexcept { return useGravity_; }
    void SetUseGravity(bool useGravity);
    /// Linear and angular damping per second, 0 and up.
    [[nodiscard]] float Drag() const noexcept { return drag_; }
    void SetDrag(float drag);
    [[nodiscard]] float AngularDrag() const noexcept { return angularDrag_; }
    void SetAngularDrag(float drag);
    [[nodiscard]] FreezeAxes Constraints() const noexcept { return constraints_; }
    void SetConstraints(FreezeAxes axes);

    /// World-space velocity (m/s) and angular velocity (radians/s).
    [[nodiscard]] glm::vec3 Velocity() const;
    void SetVelocity(glm::vec3 velocity);
    [[nodiscard]] glm::vec3 AngularVelocity() const;
    void SetAngularVelocity(glm::vec3 velocity);
    /// Applied to a dynamic body (ignored with a kinematic one); wakes the body.
    void AddForce(glm::vec3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(glm::vec3 torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(glm::vec3 force, glm::vec3 worldPosition, ForceMode mode = ForceMode::Force);

    /// The centre of mass in the object's local space (the object's origin unless set).
    [[nodiscard]] glm::vec3 CenterOfMass() const noexcept { return centerOfMass_; }
    void SetCenterOfMass(glm::vec3 local);
    [[nodiscard]] glm::vec3 WorldCenterOfMass() const;

    /// A sleeping body is not simulated until something touches it or it is woken.
    [[nodiscard]] bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    /// The body's pose in the world as of the last step (the transform's for a body that has
    /// not joined the world).
    [[nodiscard]] glm::vec3 Position() const;
    [[nodiscard]] glm::quat Rotation() const;
    /// Moves a kinematic body at the next step (sets the transform; contacts see the motion
    /// as velocity); a dynamic body is teleported.
    void MovePosition(glm::vec3 position);
    void MoveRotation(glm::quat rotation);

    void Serialize(Archive& a);
    void OnFieldsRead();

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class PhysicsWorldAccess;
    float mass_ = 1.0f;
    bool kinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    FreezeAxes constraints_ = FreezeAxes::None;
    glm::vec3 centerOfMass_{0.0f};
    glm::vec3 velocity_{0.0f};
    glm::vec3 angularVelocity_{0.0f};
    std::uint64_t sequence_ = 0;
    std::uint32_t settingsVersion_ = 0;  // bumped by setters the world re-applies
};

}  // namespace engine
