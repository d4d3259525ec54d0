#pragma once

#include <engine/content/Scene.h>
#include <engine/core/Ref.h>
#include <engine/navigation/NavMesh.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// How a scene's static geometry is baked: the bake settings, and the navigation area the
/// triangles of each layer get (0 unless set; kNavNotWalkable for geometry that only blocks).
struct NavSceneBakeSettings {
    NavBakeSettings bake;
    std::array<std::uint8_t, 32> layerAreas{};
};

/// Reads the content folder's "navigation.json" (strictly: unknown keys, values of the wrong
/// kind or out of range and unknown layer names are errors); absent, the defaults. Layer
/// names are those of this thread's client. Example:
///   {"agentRadius": 0.4, "agentHeight": 1.8, "agentMaxClimb": 0.4, "agentMaxSlope": 45,
///    "cellSize": 0.2, "cellHeight": 0.1, "areaCosts": [1, 3], "layerAreas": {"Water": 1, "Props": "NotWalkable"}}
[[nodiscard]] std::optional<NavSceneBakeSettings> ReadNavSceneBakeSettings(const std::filesystem::path& contentRoot,
                                                                           std::string& error);

/// The triangles of `scene`'s static colliders and walkable render meshes, with the area of
/// their object's layer.
[[nodiscard]] NavGeometry CollectNavGeometry(const Ref<Scene>& scene, const NavSceneBakeSettings& settings);

struct NavSceneBakeResult {
    std::filesystem::path file;  ///< where the mesh was written, beside the scene
    std::size_t triangles = 0;
    int polygons = 0;
    std::size_t bytes = 0;
};

/// Bakes the scene `scene` of the content folder `contentRoot` and writes "<scene>.nav" beside
/// its file. `scene` is a scene name of scenes/ ("Arena"), or a content path without the
/// ".scene.json" suffix ("scenes/Arena", "bundles/levels/scenes/Arena"). The scene is read
/// and built, never activated: no hook of its objects runs. Uses this thread's client.
/// Nullopt and `error` when the scene is not found or broken, or nothing walkable bakes.
[[nodiscard]] std::optional<NavSceneBakeResult> BakeSceneNavMesh(const std::filesystem::path& contentRoot,
                                                                 std::string_view scene, std::string& error);

}  // namespace engine
