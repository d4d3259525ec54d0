#pragma once

#include <engine/content/Scene.h>
#include <engine/core/Ref.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace engine::physics {

/// World-space triangles of a scene's static geometry, for baking navigation.
struct StaticGeometry {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;     ///< three per triangle, counter-clockwise seen from outside
    std::vector<std::uint8_t> triangleLayers;  ///< the layer (0..31) of each triangle's object
    [[nodiscard]] std::size_t TriangleCount() const noexcept { return indices.size() / 3; }
};

struct StaticGeometryOptions {
    /// Only objects on these layers.
    LayerMask layers = LayerMask::Everything();
    /// Renderers with a mesh on objects that have no collider are walkable geometry too.
    bool includeRenderMeshes = true;
};

/// Collects, in the scene's object order (depth first, children in order), the triangles of
/// every active, enabled, non-trigger collider that has no `RigidBody` on its object or a
/// parent, and with `includeRenderMeshes` those of renderers with a mesh under no rigid body.
/// Boxes give 12 triangles, spheres and capsules a coarse tessellation, mesh colliders their
/// triangles (convex ones too). Works on the components alone: the physics world need not have
/// stepped, and a scene that is built but not yet activated is collected the same way.
/// Main loop of the scene's client only.
[[nodiscard]] StaticGeometry CollectStaticGeometry(const Ref<Scene>& scene, StaticGeometryOptions options = {});

}  // namespace engine::physics
