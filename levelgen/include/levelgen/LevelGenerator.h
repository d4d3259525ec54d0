#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace levelgen {

/// Where a level's generated files go, relative to a content folder.
struct LevelPaths {
    std::string mesh;   ///< "Resources/Meshes/Levels/<Name>.gltf"
    std::string scene;  ///< "scenes/<Name>.scene.json"
    std::string nav;    ///< "scenes/<Name>.nav"
    /// The mesh as a resource path ("Meshes/Levels/<Name>"), what the scene names.
    std::string meshResource;
};
[[nodiscard]] LevelPaths PathsOf(const std::string& name);

/// A generated level, in memory: the same description always gives the same bytes.
struct GeneratedLevel {
    std::string name;
    std::string gltf;
    std::string scene;
    std::string nav;
    std::size_t triangles = 0;
    int polygons = 0;
    std::size_t spawnPoints = 0;
};

/// Reads the description `file` and builds its level. The navigation mesh is baked with the
/// settings of `contentRoot`'s navigation.json and every spawn point, waypoint and mineral place
/// is checked against it. Uses this thread's client (the mesh is loaded for the checks and
/// cleared after). Nullopt, with every problem in `errors` ("<file>: items[3]: ..."), when the
/// description is broken or names a place off the mesh.
[[nodiscard]] std::optional<GeneratedLevel> GenerateLevel(const std::filesystem::path& file,
                                                          const std::filesystem::path& contentRoot,
                                                          std::vector<std::string>& errors);

/// Writes a level's three files under `outputRoot` (folders made as needed). False, with the
/// reason in `error`, when a file cannot be written.
[[nodiscard]] bool WriteLevel(const GeneratedLevel& level, const std::filesystem::path& outputRoot, std::string& error);

/// The descriptions of `contentRoot`/levels, sorted by name.
[[nodiscard]] std::vector<std::filesystem::path> LevelDescriptions(const std::filesystem::path& contentRoot);

}  // namespace levelgen
