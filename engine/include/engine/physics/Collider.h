#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/render/Material.h>
#include <engine/render/Mesh.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

namespace engine {

class RigidBody;

/// How a collider's surface responds: friction (0 = ice) and bounciness (0 = no bounce,
/// 1 = no energy lost). Two touching surfaces use the average of each value.
struct PhysicsMaterial {
    float friction = 0.6f;
    float bounciness = 0.0f;
    void Serialize(Archive& a);
    friend bool operator==(const PhysicsMaterial&, const PhysicsMaterial&) = default;
};

/// One point of a contact between two colliders, in world space. `normal` points from the
/// other collider towards this one; `separation` is negative while they overlap.
struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float separation = 0.0f;
};

/// What a collision hook receives: the other side and the contact points of this step, seen
/// from the receiving collider.
struct Collision {
    Ref<Collider> thisCollider;
    Ref<Collider> collider;      ///< the other collider
    Ref<RigidBody> rigidBody;    ///< the other collider's body; empty for a static collider
    glm::vec3 relativeVelocity{0.0f};
    glm::vec3 impulse{0.0f};     ///< the total impulse the solver applied this step
    std::vector<ContactPoint> contacts;
    [[nodiscard]] Ref<SceneObject> Object() const;  ///< the other collider's object
};

/// Base of the collider components. A collider joins the client's physics world while it is
/// active and enabled, on its object's layer. It belongs to the nearest `RigidBody` on its
/// object or a parent, which makes its shape from them (see `RigidBody`); every other
/// collider follows its transform (static colliders when moved, trigger and child colliders of
/// a body at every fixed step). Colliders of one body never touch each other. Changes of shape fields, scale, layer and trigger
/// flag take effect at the next fixed step or `Physics::SyncTransforms()`.
class Collider : public Component {
public:
    enum class Kind : std::uint8_t { Box, Sphere, Capsule, Mesh };
    [[nodiscard]] virtual Kind GetKind() const noexcept = 0;

    [[nodiscard]] bool IsTrigger() const noexcept { return isTrigger_; }
    void SetTrigger(bool trigger);
    [[nodiscard]] const PhysicsMaterial& Material() const noexcept { return material_; }
    void SetMaterial(PhysicsMaterial material);
    /// The body this collider moves with: a `RigidBody` on its object or the nearest parent.
    [[nodiscard]] Ref<RigidBody> AttachedRigidBody() const;
    /// The world-space axis-aligned bounds of the shape as placed now.
    [[nodiscard]] Bounds WorldBounds() const;
    /// The point of this collider nearest `point` as placed now; `point` itself when inside
    /// (and for a non-convex mesh).
    [[nodiscard]] glm::vec3 ClosestPoint(glm::vec3 point) const;
    /// Creation order among the colliders of this client: the order bodies enter the world and
    /// the tie-break of every sorted result. 0 until the collider first joined the world.
    [[nodiscard]] std::uint64_t Sequence() const noexcept { return sequence_; }
    /// Marks the shape changed; the setters of the derived types call it.
    void MarkShapeChanged() noexcept { shapeVersion_++; }
    [[nodiscard]] std::uint32_t ShapeVersion() const noexcept { return shapeVersion_; }

    void SerializeCommon(Archive& a);

protected:
    /// Brings the common fields read from content into range (the derived `OnFieldsRead`).
    void CommonFieldsRead();
    Collider() = default;
    Collider(const Collider& other) : Component(other), isTrigger_(other.isTrigger_), material_(other.material_) {}
    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class PhysicsWorldAccess;
    bool isTrigger_ = false;
    PhysicsMaterial material_;
    std::uint64_t sequence_ = 0;
    std::uint32_t shapeVersion_ = 0;
};

/// A box of `size` around `center` (both in the object's local space, scaled by it).
class BoxCollider final : public Collider {
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider& other) : Collider(other), center_(other.center_), size_(other.size_) {}
    [[nodiscard]] Kind GetKind() const noexcept override { return Kind::Box; }
    [[nodiscard]] glm::vec3 Center() const noexcept { return center_; }
    void SetCenter(glm::vec3 center);
    [[nodiscard]] glm::vec3 Size() const noexcept { return size_; }
    /// Negative components are taken as their absolute value.
    void SetSize(glm::vec3 size);
    void Serialize(Archive& a);
    void OnFieldsRead();

private:
    glm::vec3 center_{0.0f};
    glm::vec3 size_{1.0f};
};

/// A sphere of `radius` around `center`; scaled by the largest axis of the object's scale.
class SphereCollider final : public Collider {
public:
    SphereCollider() = default;
    SphereCollider(const SphereCollider& other) : Collider(other), center_(other.center_), radius_(other.radius_) {}
    [[nodiscard]] Kind GetKind() const noexcept override { return Kind::Sphere; }
    [[nodiscard]] glm::vec3 Center() const noexcept { return center_; }
    void SetCenter(glm::vec3 center);
    [[nodiscard]] float Radius() const noexcept { return radius_; }
    void SetRadius(float radius);
    void Serialize(Archive& a);
    void OnFieldsRead();

private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
};

/// A capsule along local axis `direction` (0 = x, 1 = y, 2 = z) of total `height` (caps
/// included; never less than twice the radius) and `radius`, around `center`.
class CapsuleCollider final : public Collider {
public:
    CapsuleCollider() = default;
    CapsuleCollider(const CapsuleCollider& other)
        : Collider(other), center_(other.center_), radius_(other.radius_), height_(other.height_),
          direction_(other.direction_) {}
    [[nodiscard]] Kind GetKind() const noexcept override { return Kind::Capsule; }
    [[nodiscard]] glm::vec3 Center() const noexcept { return center_; }
    void SetCenter(glm::vec3 center);
    [[nodiscard]] float Radius() const noexcept { return radius_; }
    void SetRadius(float radius);
    [[nodiscard]] float Height() const noexcept { return height_; }
    void SetHeight(float height);
    [[nodiscard]] int Direction() const noexcept { return direction_; }
    /// Out of 0..2 is refused with a logged error.
    void SetDirection(int direction);
    void Serialize(Archive& a);
    void OnFieldsRead();

private:
    glm::vec3 center_{0.0f};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// The triangles of a mesh asset (every mesh of its default scene, placed by its nodes), or
/// their convex hull when `convex`. A non-convex mesh collider on a dynamic (non-kinematic)
/// body is simulated as its hull, with a warning, since moving concave shapes are not solved.
class MeshCollider final : public Collider {
public:
    MeshCollider() = default;
    MeshCollider(const MeshCollider& other) : Collider(other), mesh_(other.mesh_), convex_(other.convex_) {}
    [[nodiscard]] Kind GetKind() const noexcept override { return Kind::Mesh; }
    [[nodiscard]] const Ref<MeshAsset>& Mesh() const noexcept { return mesh_; }
    void SetMesh(Ref<MeshAsset> mesh);
    [[nodiscard]] bool IsConvex() const noexcept { return convex_; }
    void SetConvex(bool convex);
    void Serialize(Archive& a);
    void OnFieldsRead();

private:
    Ref<MeshAsset> mesh_;
    bool convex_ = false;
};

}  // namespace engine
