#pragma once

#include <engine/core/Ref.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace engine {

/// Whether a query reports trigger colliders.
enum class QueryTriggers : std::uint8_t { Ignore, Collide };

/// One hit of a ray or shape cast, in world space.
struct RaycastHit {
    Ref<Collider> collider;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;  ///< from the origin along the direction
    int triangleIndex = -1;  ///< the mesh triangle hit by a ray, else -1
    [[nodiscard]] Ref<RigidBody> RigidBodyHit() const;
    [[nodiscard]] Ref<SceneObject> Object() const;
};

/// How far to move the first collider, and in which world direction, to separate two
/// overlapping colliders.
struct Penetration {
    glm::vec3 direction{0.0f};
    float distance = 0.0f;
};

/// The client's physics world: settings and queries. The world steps once per fixed step,
/// after `OnFixedStep`: it takes in moved transforms and changed colliders, simulates, writes
/// dynamic bodies back to their transforms in creation order, then runs the contact hooks in
/// this fixed order: trigger exits, trigger enters, trigger stays, then collision exits, enters
/// and stays; within each, pairs by the creation order of their colliders (the older collider
/// first), each pair's older side first, and on each side the components of the collider's
/// object, then those of its body's object; exits of colliders disabled or destroyed since the
/// last step keep that same order. Stays start at the step after the enter. Every call works
/// on this thread's client
/// (main loop only; without a client, queries answer nothing). Queries see colliders as placed
/// at the last fixed step, at the last `SyncTransforms()`, or when they joined the world.
/// Results with several entries are sorted by distance, ties by collider creation order;
/// overlap results are in collider creation order. A zero or non-finite direction, a negative
/// distance or radius answers nothing.
class Physics final {
public:
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    /// Every layer but "Ignore Raycast" (2).
    [[nodiscard]] static constexpr LayerMask DefaultRaycastLayers() noexcept { return {~(1u << IgnoreRaycastLayer)}; }

    [[nodiscard]] static std::optional<RaycastHit> Raycast(glm::vec3 origin, glm::vec3 direction,
                                                           float maxDistance = Infinity,
                                                           LayerMask mask = DefaultRaycastLayers(),
                                                           QueryTriggers triggers = QueryTriggers::Collide);
    /// Every collider the ray passes, one hit per collider (its first), nearest first.
    [[nodiscard]] static std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction,
                                                            float maxDistance = Infinity,
                                                            LayerMask mask = DefaultRaycastLayers(),
                                                            QueryTriggers triggers = QueryTriggers::Collide);
    /// The first collider from `start` to `end`.
    [[nodiscard]] static std::optional<RaycastHit> Linecast(glm::vec3 start, glm::vec3 end,
                                                            LayerMask mask = DefaultRaycastLayers(),
                                                            QueryTriggers triggers = QueryTriggers::Collide);
    /// A sphere of `radius` swept from `origin`; colliders it already overlaps at the start
    /// are not reported (as with a ray starting inside).
    [[nodiscard]] static std::optional<RaycastHit> SphereCast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                              float maxDistance = Infinity,
                                                              LayerMask mask = DefaultRaycastLayers(),
                                                              QueryTriggers triggers = QueryTriggers::Collide);
    /// Colliders overlapping the sphere, into `results`; answers how many were written (at
    /// most `results.size()`, the first in creation order).
    static std::size_t OverlapSphere(glm::vec3 center, float radius, std::span<Ref<Collider>> results,
                                     LayerMask mask = LayerMask::Everything(),
                                     QueryTriggers triggers = QueryTriggers::Collide);
    [[nodiscard]] static std::vector<Ref<Collider>> OverlapSphere(glm::vec3 center, float radius,
                                                                  LayerMask mask = LayerMask::Everything(),
                                                                  QueryTriggers triggers = QueryTriggers::Collide);
    /// Colliders overlapping the box of half-size `halfExtents` turned by `rotation`.
    static std::size_t OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                                  std::span<Ref<Collider>> results, LayerMask mask = LayerMask::Everything(),
                                  QueryTriggers triggers = QueryTriggers::Collide);
    [[nodiscard]] static std::vector<Ref<Collider>> OverlapBox(glm::vec3 center, glm::vec3 halfExtents,
                                                               glm::quat rotation = glm::quat(1, 0, 0, 0),
                                                               LayerMask mask = LayerMask::Everything(),
                                                               QueryTriggers triggers = QueryTriggers::Collide);
    /// The point of `collider` nearest `point` with the collider's object placed at `position`
    /// and `rotation` (its scale and shape as now); `point` itself when inside.
    [[nodiscard]] static glm::vec3 ClosestPoint(glm::vec3 point, const Collider& collider, glm::vec3 position,
                                                glm::quat rotation);
    /// Whether `a` placed at (positionA, rotationA) overlaps `b` at (positionB, rotationB), and
    /// if so how to move `a` out. Nothing when they do not overlap (or one is empty).
    [[nodiscard]] static std::optional<Penetration> ComputePenetration(const Collider& a, glm::vec3 positionA,
                                                                       glm::quat rotationA, const Collider& b,
                                                                       glm::vec3 positionB, glm::quat rotationB);

    /// Two colliders that never touch (no contacts, no triggers) until restored. A pair ignored
    /// while touching gets its exit hooks at the next step.
    static void IgnoreCollision(const Collider& a, const Collider& b, bool ignore = true);
    [[nodiscard]] static bool GetIgnoreCollision(const Collider& a, const Collider& b);
    /// The collision matrix: whether layers `a` and `b` touch. Starts from
    /// `content/tags-and-layers.json` ("collisions"), every pair touching when it says nothing.
    static void IgnoreLayerCollision(int a, int b, bool ignore = true);
    [[nodiscard]] static bool GetIgnoreLayerCollision(int a, int b);
    /// The layers that layer `layer` touches.
    [[nodiscard]] static LayerMask CollisionMask(int layer);

    [[nodiscard]] static glm::vec3 Gravity();
    static void SetGravity(glm::vec3 gravity);
    /// Pushes moved transforms and changed colliders into the world now, so queries see them
    /// before the next fixed step.
    static void SyncTransforms();
    /// When on, queries record their rays and the debug-overlay pass draws colliders, the last
    /// step's contact points and the rays recorded since the previous pass.
    static void SetDebugDraw(bool on);
    [[nodiscard]] static bool IsDebugDrawOn();
    /// How many colliders and bodies are in the world now.
    [[nodiscard]] static std::size_t ColliderCount();
    [[nodiscard]] static std::size_t BodyCount();
};

}  // namespace engine
