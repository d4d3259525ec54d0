/*
 * Holds the collider components and turns them into Bullet shapes. Values are cleaned on both ways
 * in, the setters and the pass after deserialising, so shape building can count on finite,
 * non-negative sizes. Setters then mark the shape as changed and tell the physics world, with
 * which a collider registers while it is active. BuildShape bakes the scale into the shape and
 * ShapePose puts rotation, position and the scaled centre into the transform, so the two must be
 * used together with the same scale.
 */
#include "physics/PhysicsWorld.h"

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <base/Log.h>

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Replaces NaN and infinity by a fallback. The vector form works per component, so (NaN, 2, 3)
// becomes (0, 2, 3).
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
glm::vec3 Finite(glm::vec3 v) { return {Finite(v.x, 0.0f), Finite(v.y, 0.0f), Finite(v.z, 0.0f)}; }

float MaxAbs(glm::vec3 s) { return std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)}); }

// The one path by which setters report a change. Without a world the mark on the collider is all
// that is needed.
void Changed(Collider& c) {
    c.MarkShapeChanged();
    if (physics::World* w = physics::ExistingWorld()) w->MarkDirty(c);
}

}  // namespace

// ---- materials and contacts --------------------------------------------------------------------

void PhysicsMaterial::Serialize(Archive& a) {
    a.Field("friction", friction);
    a.Field("bounciness", bounciness);
}

// Gives an empty reference when the hit collider no longer exists.
Ref<SceneObject> Collision::Object() const { return collider ? collider->Owner() : Ref<SceneObject>(); }

// ---- the base --------------------------------------------------------------------------------

void Collider::SerializeCommon(Archive& a) {
    a.Field("isTrigger", isTrigger_);
    a.Field("material", material_);
}

// Reading writes straight into the fields and bypasses the setters, so the material limits are
// applied again here. They must match those in SetMaterial.
void Collider::CommonFieldsRead() {
    material_.friction = std::max(0.0f, Finite(material_.friction, 0.6f));
    material_.bounciness = std::clamp(Finite(material_.bounciness, 0.0f), 0.0f, 1.0f);
    MarkShapeChanged();
}

void Collider::SetTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    isTrigger_ = trigger;
    Changed(*this);
}

void Collider::SetMaterial(PhysicsMaterial material) {
    // Cleans before comparing: a friction of -1 counts as equal to a stored 0, and NaN, which
    // equals nothing, becomes 0.6 instead of causing a change on each call. A bounciness of 1.7
    // becomes 1.
    material.friction = std::max(0.0f, Finite(material.friction, 0.6f));
    material.bounciness = std::clamp(Finite(material.bounciness, 0.0f), 0.0f, 1.0f);
    if (material == material_) return;
    material_ = material;
    Changed(*this);
}

// Finds the body that moves this collider: the nearest enabled one on its own object or, failing
// that, up the chain of parents. Disabled bodies are passed over, and the result is empty when the
// chain holds none.
Ref<RigidBody> Collider::AttachedRigidBody() const {
    const Ref<SceneObject> owner = Owner();
    if (owner.IsNull()) return {};
    for (Ref<SceneObject> o = owner; o; o = o->GetTransform().Parent()) {
        for (const Ref<RigidBody>& body : o->GetAll<RigidBody>()) {
            if (body && body->IsEnabled()) return body;
        }
    }
    return {};
}

void Collider::OnActivate() {
    if (physics::World* w = physics::CurrentWorld()) w->Register(*this);
}

// Without a world there is no registration to undo.
void Collider::OnDeactivate() {
    if (physics::World* w = physics::ExistingWorld()) w->Unregister(*this);
}

// Computes the bounds from the transform as it is now, not from the world's last synced state. It
// builds a temporary shape each time, which for a mesh includes its whole triangle tree.
Bounds Collider::WorldBounds() const {
    const Transform& t = GetTransform();
    const glm::vec3 scale = t.LossyScale();
    std::unique_ptr<physics::ShapeHolder> shape = physics::BuildShape(*this, scale, false);
    const glm::vec3 center = t.TransformPoint(physics::LocalCenter(*this));
    // A mesh collider without usable triangles has no shape and yields a zero-sized box at its
    // centre.
    if (!shape) return {center, glm::vec3(0.0f)};
    btVector3 lo;
    btVector3 hi;
    shape->shape->getAabb(physics::ShapePose(*this, t.Position(), t.Rotation(), scale), lo, hi);
    const glm::vec3 l = physics::ToGlm(lo);
    const glm::vec3 h = physics::ToGlm(hi);
    // Turns the corners into centre and half size: from 1 to 5 gives centre 3 and half size 2.
    return {(l + h) * 0.5f, (h - l) * 0.5f};
}

glm::vec3 Collider::ClosestPoint(glm::vec3 point) const {
    const Transform& t = GetTransform();
    return Physics::ClosestPoint(point, *this, t.Position(), t.Rotation());
}

// ---- box -------------------------------------------------------------------------------------

void BoxCollider::SetCenter(glm::vec3 center) {
    center_ = Finite(center);
    Changed(*this);
}
void BoxCollider::SetSize(glm::vec3 size) {
    // A negative size means the same box, so -2 is stored as 2.
    size_ = glm::abs(Finite(size));
    Changed(*this);
}
void BoxCollider::Serialize(Archive& a) {
    a.Field("center", center_);
    a.Field("size", size_);
    SerializeCommon(a);
    a.Method("SetTrigger", &BoxCollider::SetTrigger);
}
// Applies the rules of the setters to the values just read; the sphere and capsule versions do
// likewise.
void BoxCollider::OnFieldsRead() {
    center_ = Finite(center_);
    size_ = glm::abs(Finite(size_));
    CommonFieldsRead();
}

// ---- sphere ----------------------------------------------------------------------------------

void SphereCollider::SetCenter(glm::vec3 center) {
    center_ = Finite(center);
    Changed(*this);
}
void SphereCollider::SetRadius(float radius) {
    // A radius that is not finite becomes 0.5, a negative one loses its sign.
    radius_ = std::abs(Finite(radius, 0.5f));
    Changed(*this);
}
void SphereCollider::Serialize(Archive& a) {
    a.Field("center", center_);
    a.Field("radius", radius_);
    SerializeCommon(a);
    a.Method("SetTrigger", &SphereCollider::SetTrigger);
}
void SphereCollider::OnFieldsRead() {
    center_ = Finite(center_);
    radius_ = std::abs(Finite(radius_, 0.5f));
    CommonFieldsRead();
}

// ---- capsule ---------------------------------------------------------------------------------

void CapsuleCollider::SetCenter(glm::vec3 center) {
    center_ = Finite(center);
    Changed(*this);
}
void CapsuleCollider::SetRadius(float radius) {
    radius_ = std::abs(Finite(radius, 0.5f));
    Changed(*this);
}
void CapsuleCollider::SetHeight(float height) {
    height_ = std::abs(Finite(height, 2.0f));
    Changed(*this);
}
// The direction indexes the axes of a vector in BuildShape, so values outside 0 to 2 are refused
// and the old one stays.
void CapsuleCollider::SetDirection(int direction) {
    if (direction < 0 || direction > 2) {
        base::Log::Error("engine.physics", "CapsuleCollider direction must be 0, 1 or 2, not " + std::to_string(direction));
        return;
    }
    direction_ = direction;
    Changed(*this);
}
void CapsuleCollider::Serialize(Archive& a) {
    a.Field("center", center_);
    a.Field("radius", radius_);
    a.Field("height", height_);
    a.Field("direction", direction_);
    SerializeCommon(a);
    a.Method("SetTrigger", &CapsuleCollider::SetTrigger);
}
void CapsuleCollider::OnFieldsRead() {
    center_ = Finite(center_);
    radius_ = std::abs(Finite(radius_, 0.5f));
    height_ = std::abs(Finite(height_, 2.0f));
    // Unlike the setter, this has no earlier good value to keep, so a bad one is replaced by the y
    // axis.
    if (direction_ < 0 || direction_ > 2) {
        base::Log::Error("engine.physics", "CapsuleCollider direction must be 0, 1 or 2; 1 (y) used");
        direction_ = 1;
    }
    CommonFieldsRead();
}

// ---- mesh ------------------------------------------------------------------------------------

void MeshCollider::SetMesh(Ref<MeshAsset> mesh) {
    mesh_ = std::move(mesh);
    Changed(*this);
}
void MeshCollider::SetConvex(bool convex) {
    if (convex_ == convex) return;
    convex_ = convex;
    Changed(*this);
}
void MeshCollider::Serialize(Archive& a) {
    a.Field("mesh", mesh_);
    a.Field("convex", convex_);
    SerializeCommon(a);
    a.Method("SetTrigger", &MeshCollider::SetTrigger);
}
void MeshCollider::OnFieldsRead() { CommonFieldsRead(); }

// ---- shapes ----------------------------------------------------------------------------------

namespace physics {

// The casts rely on GetKind matching the real class. Mesh vertices are already relative to the
// object's origin, so a mesh has no centre of its own.
glm::vec3 LocalCenter(const Collider& c) {
    switch (c.GetKind()) {
        case Collider::Kind::Box: return static_cast<const BoxCollider&>(c).Center();
        case Collider::Kind::Sphere: return static_cast<const SphereCollider&>(c).Center();
        case Collider::Kind::Capsule: return static_cast<const CapsuleCollider&>(c).Center();
        case Collider::Kind::Mesh: return glm::vec3(0.0f);
    }
    return glm::vec3(0.0f);
}

// A Bullet transform carries no scale, so only the centre offset is scaled here, before it is
// rotated. Centre (0, 1, 0) at scale 2 and position (5, 0, 0) without rotation gives (5, 2, 0).
// The rotation should be of unit length, or the offset would be stretched.
btTransform ShapePose(const Collider& c, glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
    btTransform pose;
    pose.setIdentity();
    pose.setRotation(ToBt(rotation));
    pose.setOrigin(ToBt(position + rotation * (LocalCenter(c) * scale)));
    return pose;
}

// Creates a shape of its own for the caller, together with the arrays it points into. Null is
// returned only for a mesh collider without a mesh or without a triangle, so callers have to
// check.
std::unique_ptr<ShapeHolder> BuildShape(const Collider& c, glm::vec3 scale, bool forceConvex) {
    auto holder = std::make_unique<ShapeHolder>();
    // Boxes, spheres and capsules are symmetric, so a mirroring scale changes nothing for them.
    // The mesh branch uses the signed scale, which really mirrors its vertices.
    const glm::vec3 s = glm::abs(scale);
    switch (c.GetKind()) {
        case Collider::Kind::Box: {
            // A flat box keeps a tiny thickness: size (2, 0, 4) gives half sizes (1, 0.0001, 2).
            // The margin set below is 0.01 for a smallest half size of 0.02 and reaches its cap of
            // 0.04 from 0.08 on.
            const glm::vec3 half = glm::max(static_cast<const BoxCollider&>(c).Size() * s * 0.5f, glm::vec3(1e-4f));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // Bullet keeps the margin inside the box; a thin box keeps a thin margin.
            box->setMargin(std::min(0.04f, std::min({half.x, half.y, half.z}) * 0.5f));
            holder->shape = std::move(box);
            break;
        }
        // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, 3, 2)
        // becomes 1.5.
        case Collider::Kind::Sphere:
            holder->shape = std::make_unique<btSphereShape>(
                std::max(static_cast<const SphereCollider&>(c).Radius() * MaxAbs(s), 1e-4f));
            break;
        case Collider::Kind::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            const int axis = cap.Direction();
            // The radius follows the larger scale of the two axes across the capsule, the height
            // that of its own axis.
            float across = 0.0f;
            for (int i = 0; i < 3; ++i) {
                if (i != axis) across = std::max(across, s[i]);
            }
            const float radius = std::max(cap.Radius() * across, 1e-4f);
            // Bullet counts only the straight part as height, without the round ends: height 2
            // with radius 0.5 leaves 1. When the ends alone fill the height, this is 0 and the
            // capsule becomes a sphere.
            const float cylinder = std::max(0.0f, cap.Height() * s[axis] - 2.0f * radius);
            if (axis == 0) {
                holder->shape = std::make_unique<btCapsuleShapeX>(radius, cylinder);
            } else if (axis == 2) {
                holder->shape = std::make_unique<btCapsuleShapeZ>(radius, cylinder);
            } else {
                holder->shape = std::make_unique<btCapsuleShape>(radius, cylinder);
            }
            break;
        }
        case Collider::Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            if (!mc.Mesh()) return nullptr;
            const MeshData& mesh = mc.Mesh()->Combined();
            if (mesh.indices.size() < 3 || mesh.positions.empty()) return nullptr;
            // Bullet's triangle mesh shape is meant for things that do not move, so a caller can
            // insist on the hull even for a non-convex mesh.
            const bool convex = mc.IsConvex() || forceConvex;
            if (forceConvex && !mc.IsConvex()) {
                base::Log::Warning("engine.physics", "MeshCollider on \"" + std::string(c.Name()) +
                                                         "\": a dynamic body's mesh is simulated as its convex hull");
            }
            holder->vertices.reserve(mesh.positions.size() * 3);
            for (const glm::vec3& p : mesh.positions) {
                const glm::vec3 v = p * scale;
                holder->vertices.insert(holder->vertices.end(), {v.x, v.y, v.z});
            }
            if (convex) {
                // The hull copies the points, so the holder's array can be emptied below.
                auto hull = std::make_unique<btConvexHullShape>(holder->vertices.data(),
                                                                static_cast<int>(mesh.positions.size()),
                                                                static_cast<int>(3 * sizeof(btScalar)));
                hull->optimizeConvexHull();
                hull->setMargin(0.01f);
                holder->shape = std::move(hull);
                holder->vertices.clear();
            } else {
                // Copied into the holder as ints, the type announced by PHY_INTEGER below.
                holder->indices.assign(mesh.indices.begin(), mesh.indices.end());
                btIndexedMesh part;
                // Whole triangles only: 7 indices make 2.
                part.m_numTriangles = static_cast<int>(holder->indices.size() / 3);
                // Bullet keeps these raw pointers and copies nothing, so both arrays must be
                // complete before this point and must not change or move while the shape lives.
                part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(holder->indices.data());
                part.m_triangleIndexStride = static_cast<int>(3 * sizeof(int));
                part.m_numVertices = static_cast<int>(mesh.positions.size());
                part.m_vertexBase = reinterpret_cast<const unsigned char*>(holder->vertices.data());
                part.m_vertexStride = static_cast<int>(3 * sizeof(btScalar));
                holder->meshInterface = std::make_unique<btTriangleIndexVertexArray>();
                holder->meshInterface->addIndexedMesh(part, PHY_INTEGER);
                // The constructor builds the triangle tree at once, reading through the mesh
                // interface, which therefore has to outlive the shape as well.
                holder->shape = std::make_unique<btBvhTriangleMeshShape>(holder->meshInterface.get(), true);
                // Lets callers see that this shape cannot be tested against another triangle mesh
                // or cast to a convex shape.
                holder->concave = true;
            }
            break;
        }
    }
    return holder;
}

}  // namespace physics
}  // namespace engine
