/*
 * Turns the part of a scene that no enabled body moves into one world-space triangle list with a
 * layer number per triangle. Walk descends from the scene's roots, skips inactive subtrees, and
 * hands the solid colliders of each remaining object in a wanted layer to AddCollider. That
 * function chooses by the collider's kind and feeds boxes, round shapes and meshes to a Sink,
 * which appends to the shared StaticGeometry. An object without enabled colliders can contribute
 * its render meshes instead.
 */
#include <engine/physics/StaticGeometry.h>

#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/render/RenderComponents.h>
#include <engine/core/Transform.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace engine::physics {
namespace {

// Keeps three indices and one layer entry per triangle, so triangle t uses indices 3t to 3t+2 and
// triangleLayers[t]. The layer is fixed for a Sink, hence Walk makes a new one per object.
struct Sink {
    StaticGeometry& out;
    std::uint8_t layer;
    void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.insert(out.vertices.end(), {a, b, c});
        out.indices.insert(out.indices.end(), {base, base + 1, base + 2});
        out.triangleLayers.push_back(layer);
    }
    void Mesh(const MeshData& mesh, const glm::mat4& world) {
        // Mesh indices count from the mesh's own first vertex. Taken before the vertices go in,
        // base shifts them: with 24 vertices already collected, mesh index 5 becomes 29.
        const auto base = static_cast<std::uint32_t>(out.vertices.size());
        for (const glm::vec3& p : mesh.positions) out.vertices.push_back(glm::vec3(world * glm::vec4(p, 1.0f)));
        // A mirroring scale turns the winding; keep it counter-clockwise from outside.
        const bool flip = glm::determinant(glm::mat3(world)) < 0.0f;
        for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            out.indices.push_back(base + mesh.indices[i]);
            out.indices.push_back(base + mesh.indices[flip ? i + 2 : i + 1]);
            out.indices.push_back(base + mesh.indices[flip ? i + 1 : i + 2]);
            out.triangleLayers.push_back(layer);
        }
    }
};

// A capsule (a sphere with no cylinder) of `radius` with a cylinder of half-length
// `halfCylinder` along +y around the local origin, as rings joined by quads, mapped through
// `place`.
template <class Place>
void Capsule(Sink& sink, float radius, float halfCylinder, Place place) {
    constexpr int kSlices = 12;
    constexpr int kRings = 4;  // per hemisphere, pole excluded
    std::vector<std::pair<float, float>> rings;  // (y, ring radius), top to bottom
    for (int i = 0; i <= kRings; ++i) {
        // phi falls from 90 degrees at the pole to 0 at the equator, 22.5 degrees a step. The
        // second loop goes on from 0 to -90, so there are ten rings, with an equator in both
        // halves.
        const float phi = glm::half_pi<float>() * static_cast<float>(kRings - i) / kRings;
        rings.emplace_back(halfCylinder + std::sin(phi) * radius, std::cos(phi) * radius);
    }
    for (int i = 0; i <= kRings; ++i) {
        const float phi = -glm::half_pi<float>() * static_cast<float>(i) / kRings;
        rings.emplace_back(-halfCylinder + std::sin(phi) * radius, std::cos(phi) * radius);
    }
    auto at = [&](std::size_t ring, int slice) {
        // The modulo makes slice 12 reuse the angle of slice 0, so the last quad meets the first
        // without a gap from rounding.
        const float theta = glm::two_pi<float>() * static_cast<float>(slice % kSlices) / kSlices;
        return place(glm::vec3(std::cos(theta) * rings[ring].second, rings[ring].first, std::sin(theta) * rings[ring].second));
    };
    for (std::size_t ring = 0; ring + 1 < rings.size(); ++ring) {
        if (rings[ring] == rings[ring + 1]) continue;  // no cylinder: the equator appears twice
        for (int slice = 0; slice < kSlices; ++slice) {
            const glm::vec3 a = at(ring, slice), b = at(ring, slice + 1), c = at(ring + 1, slice + 1), d = at(ring + 1, slice);
            // seen from outside, +theta runs clockwise about +y, so a, c, b is counter-clockwise
            if (rings[ring].second > 0.0f) sink.Triangle(a, c, b);
            // At a pole the ring's radius is not above zero, so the triangle whose edge lies on
            // that ring is dropped: a pole band gives 12 triangles, the others 24. A sphere thus
            // comes to 168.
            if (rings[ring + 1].second > 0.0f) sink.Triangle(a, d, c);
        }
    }
}

// Climbs from the object itself through its parents, so a body on the object counts too. A
// disabled body does not count.
bool UnderBody(const Ref<SceneObject>& object) {
    for (Ref<SceneObject> o = object; o; o = o->GetTransform().Parent()) {
        for (const Ref<RigidBody>& body : o->GetAll<RigidBody>()) {
            if (body && body->IsEnabled()) return true;
        }
    }
    return false;
}

void AddCollider(Sink& sink, const Collider& c) {
    const Transform& t = c.GetTransform();
    const glm::mat4 world = t.LocalToWorld();
    switch (c.GetKind()) {
        case Collider::Kind::Box: {
            const auto& box = static_cast<const BoxCollider&>(c);
            const glm::vec3 h = box.Size() * 0.5f;
            const glm::vec3 o = box.Center();
            glm::vec3 corner[8];
            for (int i = 0; i < 8; ++i) {
                // Bits 0, 1 and 2 of i choose the + side in x, y and z: corner 5 is (+x, -y, +z).
                // The face table relies on this numbering.
                const glm::vec3 local = o + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
                corner[i] = glm::vec3(world * glm::vec4(local, 1.0f));
            }
            // faces as corner quads, counter-clockwise from outside
            static constexpr int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
            const bool flip = glm::determinant(glm::mat3(world)) < 0.0f;
            for (const auto& f : faces) {
                if (flip) {
                    sink.Triangle(corner[f[0]], corner[f[2]], corner[f[1]]);
                    sink.Triangle(corner[f[0]], corner[f[3]], corner[f[2]]);
                } else {
                    sink.Triangle(corner[f[0]], corner[f[1]], corner[f[2]]);
                    sink.Triangle(corner[f[0]], corner[f[2]], corner[f[3]]);
                }
            }
            break;
        }
        case Collider::Kind::Sphere: {
            const auto& s = static_cast<const SphereCollider&>(c);
            const glm::vec3 scale = glm::abs(t.LossyScale());
            // A sphere stays round under uneven scale by taking the largest factor: radius 0.5
            // with scale (1, 3, 2) gives 1.5. The signs of the scale are dropped, so no winding
            // flip is needed here.
            const float r = s.Radius() * std::max({scale.x, scale.y, scale.z});
            const glm::vec3 center = t.TransformPoint(s.Center());
            Capsule(sink, r, 0.0f, [&](glm::vec3 p) { return center + p; });
            break;
        }
        case Collider::Kind::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            const glm::vec3 scale = glm::abs(t.LossyScale());
            const int axis = cap.Direction();
            float across = 0;
            for (int i = 0; i < 3; ++i) {
                if (i != axis) across = std::max(across, scale[i]);
            }
            const float r = cap.Radius() * across;
            // Height includes the two caps, so r comes off its half: height 2 and radius 0.5 at
            // scale 1 leave a half-cylinder of 0.5. If the scaled radius outgrows the half-height,
            // the 0 makes it a sphere.
            const float half = std::max(0.0f, cap.Height() * scale[axis] * 0.5f - r);
            const glm::vec3 center = t.TransformPoint(cap.Center());
            // +y of the tessellation goes to the capsule's axis
            glm::quat turn(1, 0, 0, 0);
            // Minus 90 degrees about z takes +y to +x; the 90 degrees about x on the next line
            // take +y to +z. Direction 1 keeps the identity.
            if (axis == 0) turn = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(0, 0, 1));
            if (axis == 2) turn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(1, 0, 0));
            const glm::quat rotation = t.Rotation() * turn;
            Capsule(sink, r, half, [&](glm::vec3 p) { return center + rotation * p; });
            break;
        }
        case Collider::Kind::Mesh: {
            const auto& mc = static_cast<const MeshCollider&>(c);
            if (mc.Mesh()) sink.Mesh(mc.Mesh()->Combined(), world);
            break;
        }
    }
}

void Walk(const Ref<SceneObject>& object, const StaticGeometryOptions& options, StaticGeometry& out) {
    // Returning here drops the whole subtree, whereas a body or an unwanted layer below withholds
    // just the object's own geometry and the children are still visited.
    if (!object || !object->IsActiveSelf() || object->IsDestroyed()) return;
    if (!UnderBody(object) && options.layers.Contains(object->Layer())) {
        Sink sink{out, static_cast<std::uint8_t>(object->Layer())};
        bool hasCollider = false;
        for (const Ref<Collider>& c : object->GetAll<Collider>()) {
            if (!c || !c->IsEnabled()) continue;
            // Set before the trigger test, so an object with just a trigger does not fall back to
            // its render mesh; one whose colliders are all disabled does.
            hasCollider = true;
            if (!c->IsTrigger()) AddCollider(sink, *c);
        }
        if (options.includeRenderMeshes && !hasCollider) {
            for (const Ref<Renderer>& r : object->GetAll<Renderer>()) {
                if (r && r->IsEnabled() && r->Mesh()) sink.Mesh(r->Mesh()->Combined(), object->GetTransform().LocalToWorld());
            }
        }
    }
    for (const Ref<SceneObject>& child : object->GetTransform().Children()) Walk(child, options, out);
}

}  // namespace

StaticGeometry CollectStaticGeometry(const Ref<Scene>& scene, StaticGeometryOptions options) {
    StaticGeometry out;
    if (!scene) return out;
    for (const Ref<SceneObject>& root : scene->Roots()) Walk(root, options, out);
    return out;
}

}  // namespace engine::physics
