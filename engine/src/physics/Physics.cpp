/*
 * Answers spatial questions about the physics world and passes settings on to it. Rays, sphere
 * casts and overlaps first let the world catch up with structural changes, then run a Bullet test
 * whose callback filters by layer and trigger, and last translate the Bullet object and child
 * index back to a collider. Sphere casts handle standalone triangle meshes with a closed-form
 * sweep and merge the result with Bullet's own. Closest point and penetration work on shapes built
 * for the call, at poses the caller chooses. Invalid arguments and a missing world give an empty
 * or default answer instead of an error.
 */
#include "physics/PhysicsWorld.h"

#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <base/Log.h>

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>

namespace engine {

using physics::ToBt;
using physics::ToGlm;

namespace {

// Once this many rays are stored, RecordRay drops further ones, which bounds the list.
constexpr std::size_t kMaxDebugRays = 4096;

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Shared entry of the ray, sweep and overlap queries. It may return null, which they treat as
// nothing hit.
physics::World* QueryWorld() {
    physics::World* w = physics::ExistingWorld();
    if (w != nullptr) w->SyncIfStructureChanged();
    return w;
}

// Whether a world object may answer a query: its layer is in the mask, and it is no trigger
// unless triggers are asked for.
bool Accepts(const btCollisionObject* o, LayerMask mask, QueryTriggers triggers) {
    // The third user index holds flag bits such as kTrigger and kBody; a negative value marks an
    // object that answers no query. The second holds the layer.
    if (o == nullptr || o->getUserIndex3() < 0) return false;
    if (!mask.Contains(o->getUserIndex2())) return false;
    return triggers == QueryTriggers::Collide || (o->getUserIndex3() & physics::kTrigger) == 0;
}

// A hit in Bullet's terms. `child` is the part of a body's compound shape, `triangle` the face of
// a mesh standing on its own; -1 means not applicable. `fraction` runs from 0 at the start to 1 at
// the end of the cast.
struct Hit {
    const btCollisionObject* object = nullptr;
    int child = -1;
    int triangle = -1;
    float fraction = 1.0f;
    btVector3 normal;
};

// Collects either the nearest hit or, with `all`, each one reported; a single pass fills `closest`
// or `hits`, not both.
class RayCallback final : public btCollisionWorld::RayResultCallback {
public:
    RayCallback(LayerMask mask, QueryTriggers triggers, bool all) : mask_(mask), triggers_(triggers), all_(all) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask_, triggers_);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Hit hit;
        hit.object = r.m_collisionObject;
        hit.fraction = r.m_hitFraction;
        // Bullet says per hit which space the normal is in; a local one needs only the object's
        // rotation.
        hit.normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Bullet uses the same field for the child of a compound and for the triangle of a mesh,
        // so the body flag decides which one is meant. Single primitives may bring no shape info
        // at all.
        if (r.m_localShapeInfo != nullptr) {
            if ((r.m_collisionObject->getUserIndex3() & physics::kBody) != 0) {
                hit.child = r.m_localShapeInfo->m_triangleIndex;
            } else {
                hit.triangle = r.m_localShapeInfo->m_triangleIndex;
            }
        }
        // The base class's hasHit looks at this member.
        m_collisionObject = r.m_collisionObject;
        if (all_) {
            hits.push_back(hit);
            // Leaving the limit unchanged keeps Bullet from discarding what lies behind this hit.
            return m_closestHitFraction;
        }
        if (!found || hit.fraction < closest.fraction) closest = hit;
        found = true;
        // Narrows the search, so that Bullet can skip whatever begins farther away.
        m_closestHitFraction = hit.fraction;
        return hit.fraction;
    }
    std::vector<Hit> hits;  // every hit, when all are asked for
    bool found = false;     // the nearest, otherwise
    Hit closest;

private:
    LayerMask mask_;
    QueryTriggers triggers_;
    bool all_;
};

class SweepCallback final : public btCollisionWorld::ConvexResultCallback {
public:
    /// With `meshes`, triangle meshes standing on their own are not swept against but listed there.
    SweepCallback(LayerMask mask, QueryTriggers triggers, std::vector<const btCollisionObject*>* meshes = nullptr)
        : mask_(mask), triggers_(triggers), meshes_(meshes) {}
    // Besides filtering, this fills the caller's list: a standalone triangle mesh is noted and
    // then declined, so that Bullet skips its slow general sweep for it.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!Accepts(o, mask_, triggers_)) return false;
        if (meshes_ != nullptr && o->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            meshes_->push_back(o);
            return false;
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;  // overlapping at the start
        // Of two equal fractions the first one reported stays.
        if (found && r.m_hitFraction >= hit.fraction) return m_closestHitFraction;
        found = true;
        hit.object = r.m_hitCollisionObject;
        hit.fraction = r.m_hitFraction;
        hit.normal = normalInWorldSpace ? r.m_hitNormalLocal
                                        : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Holds a world position despite its source's name; SphereCast converts its own mesh
        // contacts to world space before storing them here.
        point = r.m_hitPointLocal;
        // Reset first, since an earlier, farther hit may have left a child index.
        hit.child = -1;
        if (r.m_localShapeInfo != nullptr && (r.m_hitCollisionObject->getUserIndex3() & physics::kBody) != 0) {
            hit.child = r.m_localShapeInfo->m_triangleIndex;
        }
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
    bool found = false;
    Hit hit;
    btVector3 point;

private:
    LayerMask mask_;
    QueryTriggers triggers_;
    std::vector<const btCollisionObject*>* meshes_;
};

// ---- a sphere swept against triangles ----
// The general convex cast advances by repeated closest-point searches for every triangle near
// the path; a sphere's first touch with a triangle has a closed form, which is what the
// character queries (many short sweeps over level meshes) spend their time on.

btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    // Decides by dot products which part of the triangle is nearest: each corner and edge is
    // tested in turn, and what remains is the face. The order matters, because the later formulas
    // assume that the earlier regions were ruled out.
    const btVector3 ab = b - a;
    const btVector3 ac = c - a;
    const btVector3 ap = p - a;
    const btScalar d1 = ab.dot(ap);
    const btScalar d2 = ac.dot(ap);
    // The point lies behind `a` as seen along both edges, so that corner is the nearest. The tests
    // for `b` and `c` work alike.
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const btScalar d3 = ab.dot(bp);
    const btScalar d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    // Unnormalised weight of corner `c`; zero or less means the point lies beyond the edge from
    // `a` to `b`.
    const btScalar vc = d1 * d4 - d3 * d2;
    // With a (0, 0, 0), b (1, 0, 0), c (0, 1, 0) and p (0.3, -1, 0), d1 is 0.3 and d3 is -0.7,
    // which gives the point 0.3 along the edge.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const btScalar d5 = ab.dot(cp);
    const btScalar d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // Inside the face the three weights are scaled to add up to 1. In the same triangle, p (0.25,
    // 0.25, 1) has va 0.5, vb 0.25 and vc 0.25 and lands on (0.25, 0.25, 0).
    const btScalar denom = 1 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// How close the general cast gets before it reports a touch; a sphere starting this close to
// a triangle (or inside it) does not hit that triangle, as with the general cast.
constexpr btScalar kTouchDistance = 0.001f;

/// The distance in (0, limit) a sphere of `radius` moves from `p` along the unit direction `u`
/// before it first touches the (two-sided) triangle; false when it starts touching or never
/// reaches it. Distances rather than fractions keep long casts as precise as short ones.
bool SweepSphereTriangle(const btVector3& p, const btVector3& u, btScalar radius, const btVector3* tri, btScalar limit,
                         btScalar& distance) {
    // Having ruled out a start in contact, the roots found below are real first touches and not
    // points where the sphere leaves.
    if ((p - ClosestOnTriangle(p, tri[0], tri[1], tri[2])).length() <= radius + kTouchDistance) return false;
    bool found = false;
    // Face, edges and corners all report here. The limit shrinks with each accepted distance, so
    // the earliest touch wins whatever the order. `limit` is a copy, and the caller's `distance`
    // stays untouched until the end.
    auto consider = [&](btScalar at) {
        if (at > 0 && at < limit) {
            limit = at;
            found = true;
        }
    };
    // The face: the sphere meets the plane with its touching point inside the triangle.
    const btVector3 face = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    const btScalar area = face.length();
    // A degenerate triangle has no usable normal; its edges and corners still count.
    if (area > 1e-12f) {
        const btVector3 n = face / area;
        btScalar s0 = (p - tri[0]).dot(n);
        btScalar sv = u.dot(n);
        // Flips the signs so that the start lies on the positive side, which lets one set of
        // formulas serve both faces.
        const btScalar side = s0 < 0 ? -1.0f : 1.0f;
        s0 *= side;
        sv *= side;
        // A sphere that already reaches the plane, or moves along or away from it, cannot touch
        // the face first; at most an edge or corner is hit.
        if (s0 > radius && sv < 0) {
            // Starting 3 above the plane with radius 0.5 and moving straight down gives 2.5; at
            // half that approach speed it takes 5.
            const btScalar at = (s0 - radius) / -sv;
            // The point of the sphere that meets the plane: its centre moved one radius towards
            // the triangle.
            const btVector3 q = p + u * at - n * (radius * side);
            bool inside = true;
            for (int i = 0; i < 3 && inside; ++i) {
                // Inside means that the point is on the inner side of all three edges, where this
                // cross product agrees with the face normal.
                inside = (tri[(i + 1) % 3] - tri[i]).cross(q - tri[i]).dot(face) >= 0;
            }
            if (inside) consider(at);
        }
    }
    // The edges: the centre's path meets the cylinder of `radius` around each.
    for (int i = 0; i < 3; ++i) {
        const btVector3& e0 = tri[i];
        const btVector3 e = tri[(i + 1) % 3] - e0;
        const btScalar ee = e.dot(e);
        // Skips an edge of no length, and one that is NaN too, since the comparison is negated.
        if (!(ee > 1e-12f)) continue;
        const btVector3 m = p - e0;
        const btScalar me = m.dot(e);
        const btScalar ue = u.dot(e);
        // Squared distance from the centre to the edge's line, set equal to the squared radius and
        // multiplied by `ee` to avoid a division. `qb` is half the usual linear term, so the
        // discriminant needs no factor of 4.
        const btScalar qa = ee - ue * ue;
        if (qa <= 1e-7f * ee) continue;  // moving along the edge: its ends decide
        const btScalar qb = ee * m.dot(u) - me * ue;
        const btScalar qc = ee * (m.dot(m) - radius * radius) - me * me;
        const btScalar disc = qb * qb - qa * qc;
        // The path passes the line at more than one radius.
        if (disc < 0) continue;
        // The smaller root is the entry; a negative one lies behind the start and is refused by
        // `consider`.
        const btScalar at = (-qb - std::sqrt(disc)) / qa;
        // Position along the edge times its squared length, so 0 to `ee` covers the segment.
        // Beyond that, the corner tests decide.
        const btScalar along = me + at * ue;
        if (along >= 0 && along <= ee) consider(at);
    }
    // The corners: the centre's path meets the sphere of `radius` around each.
    for (int i = 0; i < 3; ++i) {
        const btVector3 m = p - tri[i];
        // `u` has length 1, so the quadratic's leading factor is 1 and drops out.
        const btScalar qb = m.dot(u);
        const btScalar qc = m.dot(m) - radius * radius;
        // Moving away from the corner, or already within a radius of it.
        if (qb >= 0 || qc <= 0) continue;
        const btScalar disc = qb * qb - qc;
        if (disc < 0) continue;
        // A corner 3 ahead with radius 0.5 gives qb -3, qc 8.75 and a discriminant of 0.25, hence
        // 2.5.
        consider(-qb - std::sqrt(disc));
    }
    if (found) distance = limit;
    return found;
}

/// Sweeps a sphere through the triangles of a mesh near its path, in the mesh's own space;
/// `fraction` is of the whole move, as the general cast reports it.
class MeshSweep final : public btTriangleCallback {
public:
    // `limit` is the best fraction known so far, so only a nearer touch will be reported.
    MeshSweep(const btVector3& from, const btVector3& move, btScalar radius, btScalar limit)
        : fraction(limit), from_(from), length_(move.length()), radius_(radius) {
        // A move of no length leaves the direction at zero, and processTriangle then does nothing.
        if (length_ > 0) direction_ = move / length_;
    }
    void processTriangle(btVector3* triangle, int, int) override {
        if (!(length_ > 0)) return;
        btScalar distance = 0;
        // Passing the current best as the limit means that each success is nearer than the one
        // before, so it can simply overwrite it.
        if (!SweepSphereTriangle(from_, direction_, radius_, triangle, fraction * length_, distance)) return;
        found = true;
        fraction = distance / length_;
        const btVector3 centre = from_ + direction_ * distance;
        // At the moment of touch the nearest point of the triangle is the contact. The normal runs
        // from there to the sphere's centre and is about one radius long; SphereCast normalises
        // it.
        point = ClosestOnTriangle(centre, triangle[0], triangle[1], triangle[2]);
        normal = centre - point;
    }
    bool found = false;
    btScalar fraction;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};

private:
    btVector3 from_;
    btVector3 direction_{0, 0, 0};
    btScalar length_;
    btScalar radius_;
};

// Gathers what a temporary probe object touches, as pairs of object and child index. One pair may
// appear several times, once per contact point; Overlap removes the repeats.
class OverlapCallback final : public btCollisionWorld::ContactResultCallback {
public:
    OverlapCallback(const btCollisionObject* self, LayerMask mask, QueryTriggers triggers)
        : self_(self), mask_(mask), triggers_(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self_ && Accepts(o, mask_, triggers_);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports pairs that are merely close; a positive distance is a gap, not an
        // overlap.
        if (cp.getDistance() > 0.0f) return 0;
        // The probe can arrive on either side of the pair, so object and index are taken from the
        // opposite one.
        const bool selfFirst = w0->getCollisionObject() == self_;
        const btCollisionObject* other = selfFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        // A compound reports its child index; the topmost wrapper may be the child, so ask the
        // index the algorithm set for that side.
        const int child = selfFirst ? index1 : index0;
        found.emplace_back(other, child);
        return 0;
    }
    std::vector<std::pair<const btCollisionObject*, int>> found;

private:
    const btCollisionObject* self_;
    LayerMask mask_;
    QueryTriggers triggers_;
};

// Converts a Bullet hit into the public form. A length of 20 and a fraction of 0.25 give a
// distance of 5. The collider can come out empty, which the callers check before they return the
// hit.
RaycastHit MakeHit(const physics::World& w, const Hit& h, glm::vec3 from, glm::vec3 to, float length) {
    RaycastHit out;
    out.collider = w.ColliderOf(h.object, h.child);
    out.point = from + (to - from) * h.fraction;
    out.normal = glm::normalize(ToGlm(h.normal));
    out.distance = length * h.fraction;
    out.triangleIndex = h.triangle;
    return out;
}

void RecordRay(physics::World& w, glm::vec3 from, glm::vec3 to) {
    if (w.debugDraw && w.debugRays.size() < kMaxDebugRays) w.debugRays.emplace_back(from, to);
}

// Checks a ray and works out its end. Zero, infinite and NaN directions fail, as do negative and
// NaN distances. The direction needs no unit length: (0, 0, 2) with distance 10 ends 10 units
// away. A distance of 0 is allowed.
bool RayArguments(glm::vec3 origin, glm::vec3 direction, float maxDistance, glm::vec3& to, float& length) {
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance) || maxDistance < 0.0f) return false;
    const float len = glm::length(direction);
    // Components that are finite on their own can still overflow to an infinite length.
    if (!(len > 1e-12f) || !std::isfinite(len)) return false;
    // An endless ray reaches far past any level.
    length = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    to = origin + direction / len * length;
    return true;
}

// Tests a shape at a pose without adding it to the world. The result holds each collider once,
// ordered by sequence number.
std::vector<Ref<Collider>> Overlap(btCollisionShape& shape, const btTransform& pose, LayerMask mask,
                                   QueryTriggers triggers) {
    std::vector<Ref<Collider>> out;
    physics::World* w = QueryWorld();
    if (w == nullptr) return out;
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    // A negative index makes Accepts refuse the probe.
    probe.setUserIndex3(-1);
    OverlapCallback callback(&probe, mask, triggers);
    w->Bullet().contactTest(&probe, callback);
    for (const auto& [object, child] : callback.found) {
        Ref<Collider> c = w->ColliderOf(object, child);
        if (c && std::find_if(out.begin(), out.end(), [&](const Ref<Collider>& x) { return x.Get() == c.Get(); }) == out.end()) {
            out.push_back(std::move(c));
        }
    }
    // Bullet reports contacts in an order of its own; sorting makes the result repeatable.
    std::sort(out.begin(), out.end(), [](const Ref<Collider>& a, const Ref<Collider>& b) { return a->Sequence() < b->Sequence(); });
    return out;
}

// Copies as many as fit and returns that number: 5 found with room for 3 gives 3. Slots beyond the
// count keep their old contents.
std::size_t Into(const std::vector<Ref<Collider>>& found, std::span<Ref<Collider>> results) {
    const std::size_t n = std::min(found.size(), results.size());
    std::copy_n(found.begin(), n, results.begin());
    return n;
}

}  // namespace

Ref<RigidBody> RaycastHit::RigidBodyHit() const { return collider ? collider->AttachedRigidBody() : Ref<RigidBody>(); }
Ref<SceneObject> RaycastHit::Object() const { return collider ? collider->Owner() : Ref<SceneObject>(); }

std::optional<RaycastHit> Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask mask,
                                           QueryTriggers triggers) {
    glm::vec3 to;
    float length = 0;
    physics::World* w = QueryWorld();
    if (w == nullptr || !RayArguments(origin, direction, maxDistance, to, length)) return std::nullopt;
    // Recorded before the test, so rays that hit nothing are drawn as well.
    RecordRay(*w, origin, to);
    RayCallback callback(mask, triggers, false);
    w->Bullet().rayTest(ToBt(origin), ToBt(to), callback);
    if (!callback.found) return std::nullopt;
    RaycastHit hit = MakeHit(*w, callback.closest, origin, to, length);
    // An object that maps to no collider counts as a miss.
    if (!hit.collider) return std::nullopt;
    return hit;
}

// Returns one hit per collider, nearest first. No hit narrows the search, so this costs more than
// Raycast.
std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, LayerMask mask,
                                            QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    glm::vec3 to;
    float length = 0;
    physics::World* w = QueryWorld();
    if (w == nullptr || !RayArguments(origin, direction, maxDistance, to, length)) return out;
    RecordRay(*w, origin, to);
    RayCallback callback(mask, triggers, true);
    w->Bullet().rayTest(ToBt(origin), ToBt(to), callback);
    for (const Hit& h : callback.hits) {
        RaycastHit hit = MakeHit(*w, h, origin, to, length);
        if (!hit.collider) continue;
        // A mesh can be hit on several triangles and a body on several children, so a collider may
        // turn up more than once.
        auto same = std::find_if(out.begin(), out.end(), [&](const RaycastHit& x) { return x.collider.Get() == hit.collider.Get(); });
        if (same == out.end()) {
            out.push_back(std::move(hit));
        } else if (hit.distance < same->distance) {
            *same = std::move(hit);  // one hit per collider: its first
        }
    }
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        // Equal distances fall back to the sequence number, which keeps the order stable.
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->Sequence() < b.collider->Sequence();
    });
    return out;
}

std::optional<RaycastHit> Physics::Linecast(glm::vec3 start, glm::vec3 end, LayerMask mask, QueryTriggers triggers) {
    if (!Finite(start) || !Finite(end)) return std::nullopt;
    const float length = glm::length(end - start);
    // Equal end points give no direction, so there is nothing to cast; NaN would fail here too.
    if (!(length > 0.0f)) return std::nullopt;
    return Raycast(start, end - start, length, mask, triggers);
}

// Sweeps a sphere in two stages: Bullet takes everything but standalone triangle meshes, then
// those meshes are tested one by one against the best fraction so far. What the sphere already
// touches at its start is not reported.
std::optional<RaycastHit> Physics::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance,
                                              LayerMask mask, QueryTriggers triggers) {
    glm::vec3 to;
    float length = 0;
    physics::World* w = QueryWorld();
    if (w == nullptr || !(radius >= 0.0f) || !std::isfinite(radius) || !RayArguments(origin, direction, maxDistance, to, length)) {
        return std::nullopt;
    }
    RecordRay(*w, origin, to);
    // A radius of 0 is allowed and is swept as a very thin sphere.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btTransform from;
    from.setIdentity();
    from.setOrigin(ToBt(origin));
    btTransform until;
    until.setIdentity();
    until.setOrigin(ToBt(to));
    // Kept from cast to cast: the meshes near one path (nothing here runs other code meanwhile).
    thread_local std::vector<const btCollisionObject*> meshes;
    // The list survives between calls to save allocations, so the previous cast's meshes must be
    // cleared before the callback adds new ones.
    meshes.clear();
    SweepCallback callback(mask, triggers, &meshes);
    w->Bullet().convexSweepTest(&sphere, from, until, callback, 0.0f);
    for (const btCollisionObject* o : meshes) {
        const btTransform& pose = o->getWorldTransform();
        // The pose is rigid and the scale already sits in the vertices, so lengths are the same in
        // mesh space and fractions can be compared directly with Bullet's.
        const btTransform toLocal = pose.inverse();
        const btVector3 localFrom = toLocal * from.getOrigin();
        const btVector3 localTo = toLocal * until.getOrigin();
        MeshSweep sweep(localFrom, localTo - localFrom, sphere.getRadius(), callback.found ? callback.hit.fraction : 1.0f);
        // Half size of the box around the moving sphere; the mesh's tree uses it to pick the
        // triangles near the path.
        const btVector3 box(sphere.getRadius(), sphere.getRadius(), sphere.getRadius());
        // The mesh's tree is only read here; Bullet's walk is not marked const.
        auto* mesh = static_cast<btBvhTriangleMeshShape*>(const_cast<btCollisionShape*>(o->getCollisionShape()));
        mesh->performConvexcast(&sweep, localFrom, localTo, -box, box);
        // Only a strictly nearer touch replaces the hit found before.
        if (!sweep.found || (callback.found && !(sweep.fraction < callback.hit.fraction))) continue;
        callback.found = true;
        callback.hit.object = o;
        callback.hit.child = -1;
        callback.hit.fraction = sweep.fraction;
        // A normal is only rotated, whereas the point below takes the whole pose.
        callback.hit.normal = pose.getBasis() * sweep.normal;
        callback.point = pose * sweep.point;
    }
    if (!callback.found) return std::nullopt;
    RaycastHit hit;
    hit.collider = w->ColliderOf(callback.hit.object, callback.hit.child);
    if (!hit.collider) return std::nullopt;
    hit.point = ToGlm(callback.point);
    hit.normal = glm::normalize(ToGlm(callback.hit.normal));
    // The fraction refers to the travel of the sphere's centre, so this is how far the centre
    // moves, not the distance to the contact point.
    hit.distance = length * callback.hit.fraction;
    return hit;
}

std::vector<Ref<Collider>> Physics::OverlapSphere(glm::vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
    if (!Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return {};
    btSphereShape sphere(std::max(radius, 1e-4f));
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(ToBt(center));
    return Overlap(sphere, pose, mask, triggers);
}

// Runs the full query first and copies afterwards, so a small span limits the answer but not the
// work.
std::size_t Physics::OverlapSphere(glm::vec3 center, float radius, std::span<Ref<Collider>> results, LayerMask mask,
                                   QueryTriggers triggers) {
    return Into(OverlapSphere(center, radius, mask, triggers), results);
}

std::vector<Ref<Collider>> Physics::OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                                               LayerMask mask, QueryTriggers triggers) {
    // A negative half size on one axis is enough to get an empty result; zero is allowed and
    // becomes a thin box.
    if (!Finite(center) || !Finite(halfExtents) || glm::any(glm::lessThan(halfExtents, glm::vec3(0.0f)))) return {};
    btBoxShape box(ToBt(glm::max(halfExtents, glm::vec3(1e-4f))));
    box.setMargin(0.0f);
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(ToBt(center));
    pose.setRotation(ToBt(glm::normalize(rotation)));
    return Overlap(box, pose, mask, triggers);
}

std::size_t Physics::OverlapBox(glm::vec3 center, glm::vec3 halfExtents, glm::quat rotation,
                                std::span<Ref<Collider>> results, LayerMask mask, QueryTriggers triggers) {
    return Into(OverlapBox(center, halfExtents, rotation, mask, triggers), results);
}

// Finds the nearest point of a collider as if it stood at the given pose; only the scale comes
// from its transform. A point inside is its own answer, and so is one for which no surface can be
// computed.
glm::vec3 Physics::ClosestPoint(glm::vec3 point, const Collider& collider, glm::vec3 position, glm::quat rotation) {
    if (!Finite(point) || !Finite(position)) return point;
    const glm::vec3 scale = collider.GetTransform().LossyScale();
    rotation = glm::normalize(rotation);
    const glm::vec3 center = position + rotation * (physics::LocalCenter(collider) * scale);
    // Undoes rotation and position, so the cases below work around the origin with the axes of the
    // collider.
    const glm::vec3 local = glm::inverse(rotation) * (point - center);
    switch (collider.GetKind()) {
        case Collider::Kind::Box: {
            const glm::vec3 half = glm::abs(static_cast<const BoxCollider&>(collider).Size() * scale) * 0.5f;
            // Clamping leaves a point inside as it is and moves an outside one to the nearest
            // face, edge or corner.
            return center + rotation * glm::clamp(local, -half, half);
        }
        case Collider::Kind::Sphere: {
            const glm::vec3 s = glm::abs(scale);
            const float r = static_cast<const SphereCollider&>(collider).Radius() * std::max({s.x, s.y, s.z});
            const float d = glm::length(local);
            // The division is reached only when `d` exceeds `r`, so it cannot be zero.
            return d <= r ? point : center + rotation * (local / d * r);
        }
        case Collider::Kind::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(collider);
            const glm::vec3 s = glm::abs(scale);
            const int axis = cap.Direction();
            float across = 0;
            for (int i = 0; i < 3; ++i) {
                if (i != axis) across = std::max(across, s[i]);
            }
            const float r = cap.Radius() * across;
            // Half the length of the capsule's inner segment: height 2 with radius 0.5 leaves 0.5
            // to each side. From the nearest point on that segment the rest works as for a sphere.
            const float half = std::max(0.0f, cap.Height() * s[axis] * 0.5f - r);
            glm::vec3 onAxis(0.0f);
            onAxis[axis] = std::clamp(local[axis], -half, half);
            const glm::vec3 off = local - onAxis;
            const float d = glm::length(off);
            return d <= r ? point : center + rotation * (onAxis + off / d * r);
        }
        case Collider::Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(collider);
            // A triangle mesh has no inside for this test, so the point comes back unchanged.
            if (!mc.IsConvex()) return point;
            std::unique_ptr<physics::ShapeHolder> shape = physics::BuildShape(collider, scale, true);
            if (!shape) return point;
            // A sphere of radius 0 stands for the point, so Bullet's distance search between two
            // convex shapes can be used.
            btSphereShape probe(0.0f);
            btVoronoiSimplexSolver simplex;
            btGjkEpaPenetrationDepthSolver epa;
            btGjkPairDetector gjk(&probe, static_cast<btConvexShape*>(shape->shape.get()), &simplex, &epa);
            btGjkPairDetector::ClosestPointInput input;
            input.m_transformA.setIdentity();
            input.m_transformA.setOrigin(ToBt(point));
            input.m_transformB = physics::ShapePose(collider, position, rotation, scale);
            btPointCollector out;
            gjk.getClosestPoints(input, out, nullptr);
            // Zero or less means that the point is on or inside the hull.
            if (!out.m_hasResult || out.m_distance <= 0.0f) return point;
            return ToGlm(out.m_pointInWorld);
        }
    }
    return point;
}

// Measures how deeply two colliders would overlap at the given poses, without moving them. The
// direction points from `b` towards `a`, so shifting `a` along it by the depth undoes the deepest
// contact. Shapes that merely touch give no result.
std::optional<Penetration> Physics::ComputePenetration(const Collider& a, glm::vec3 positionA, glm::quat rotationA,
                                                       const Collider& b, glm::vec3 positionB, glm::quat rotationB) {
    if (!Finite(positionA) || !Finite(positionB)) return std::nullopt;
    physics::World* w = physics::CurrentWorld();
    if (w == nullptr) return std::nullopt;
    const glm::vec3 sa = a.GetTransform().LossyScale();
    const glm::vec3 sb = b.GetTransform().LossyScale();
    std::unique_ptr<physics::ShapeHolder> shapeA = physics::BuildShape(a, sa, false);
    std::unique_ptr<physics::ShapeHolder> shapeB = physics::BuildShape(b, sb, false);
    if (!shapeA || !shapeB) return std::nullopt;
    // Bullet has no collision algorithm for a pair of triangle meshes.
    if (shapeA->concave && shapeB->concave) {
        base::Log::Warning("engine.physics", "ComputePenetration: two non-convex meshes cannot be tested");
        return std::nullopt;
    }
    // Temporary objects, not added to the world, which only lends its collision algorithms.
    btCollisionObject oa;
    oa.setCollisionShape(shapeA->shape.get());
    oa.setWorldTransform(physics::ShapePose(a, positionA, glm::normalize(rotationA), sa));
    btCollisionObject ob;
    ob.setCollisionShape(shapeB->shape.get());
    ob.setWorldTransform(physics::ShapePose(b, positionB, glm::normalize(rotationB), sb));
    struct Deepest final : btCollisionWorld::ContactResultCallback {
        const btCollisionObject* first = nullptr;
        float depth = 0.0f;
        btVector3 normal{0, 0, 0};
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            // Overlap is a negative distance in Bullet, so -0.2 becomes a depth of 0.2. Starting
            // from 0 ignores contacts that are still apart.
            const float d = -cp.getDistance();
            if (d > depth) {
                depth = d;
                // normalWorldOnB points from the second object towards the first.
                normal = w0->getCollisionObject() == first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
            }
            return 0;
        }
    } callback;
    // Needed before the test: Bullet may swap the pair, and the callback compares with this to
    // keep the normal's direction.
    callback.first = &oa;
    w->Bullet().contactPairTest(&oa, &ob, callback);
    if (!(callback.depth > 0.0f)) return std::nullopt;
    return Penetration{glm::normalize(ToGlm(callback.normal)), callback.depth};
}

void Physics::IgnoreCollision(const Collider& a, const Collider& b, bool ignore) {
    // A collider paired with itself is left out.
    if (&a == &b) return;
    if (physics::World* w = physics::CurrentWorld()) w->SetIgnored(a, b, ignore);
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
    physics::World* w = physics::ExistingWorld();
    // Without a world, or when either collider's sequence number is 0, the pair counts as not
    // ignored.
    return w != nullptr && a.Sequence() != 0 && b.Sequence() != 0 && w->IsIgnored(a.Sequence(), b.Sequence());
}

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (physics::World* w = physics::CurrentWorld()) w->SetLayerIgnored(a, b, ignore);
}

bool Physics::GetIgnoreLayerCollision(int a, int b) {
    physics::World* w = physics::CurrentWorld();
    return w != nullptr && !w->LayersTouch(a, b);
}

// Bit mask of the layers that the given one collides with; without a world it is empty.
LayerMask Physics::CollisionMask(int layer) {
    physics::World* w = physics::CurrentWorld();
    return {w == nullptr ? 0u : w->LayerRow(layer)};
}

glm::vec3 Physics::Gravity() {
    physics::World* w = physics::CurrentWorld();
    // Without a world this returns a fixed downward default.
    return w == nullptr ? glm::vec3(0.0f, -9.81f, 0.0f) : w->Gravity();
}

void Physics::SetGravity(glm::vec3 gravity) {
    // Refused as a whole, so the previous gravity stays in force when one component is NaN or
    // infinite.
    if (!Finite(gravity)) {
        base::Log::Error("engine.physics", "SetGravity: not a finite vector; ignored");
        return;
    }
    if (physics::World* w = physics::CurrentWorld()) w->SetGravity(gravity);
}

// Asks for a full sync, whereas the queries only react to structural changes.
void Physics::SyncTransforms() {
    if (physics::World* w = physics::ExistingWorld()) w->Sync();
}

void Physics::SetDebugDraw(bool on) {
    if (physics::World* w = physics::CurrentWorld()) w->debugDraw = on;
}

bool Physics::IsDebugDrawOn() {
    physics::World* w = physics::ExistingWorld();
    return w != nullptr && w->debugDraw;
}

std::size_t Physics::ColliderCount() {
    physics::World* w = physics::ExistingWorld();
    return w == nullptr ? 0 : w->ColliderCount();
}

std::size_t Physics::BodyCount() {
    physics::World* w = physics::ExistingWorld();
    return w == nullptr ? 0 : w->BodyCount();
}

}  // namespace engine
