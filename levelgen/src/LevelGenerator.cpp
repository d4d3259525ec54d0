/*
 * Turns a JSON level description into a glTF mesh, a scene file and a baked navigation mesh.
 * GenerateLevel builds all three in memory: it parses the description, produces the mesh and scene
 * text, bakes the geometry, then loads the result so that CheckPlaces can query it. WriteLevel
 * later puts them on disk at paths PathsOf derives from the level's name. The loaded navigation
 * mesh is shared state behind engine::NavMesh's static calls, so CheckPlaces has to run between
 * Load and Clear.
 */
#include <levelgen/LevelGenerator.h>

#include "LevelModel.h"

#include <base/Files.h>
#include <base/Json.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <span>

namespace levelgen {
namespace {

namespace fs = std::filesystem;
using detail::Level;

constexpr std::string_view kSuffix = ".level.json";
constexpr float kOnMeshAcross = 0.3f;  // how far a place may sit beside the mesh's surface
constexpr float kOnMeshUpDown = 0.5f;
// Compared with a strict less-than, so two points exactly 2 m apart pass. The error text in
// CheckPlaces spells out "2 m" itself and has to change along with this value.
constexpr float kSpawnApart = 2.0f;    // the respawn occupancy radius

// Rounds to two decimals for messages, so 1.234 reads as 1.23.
std::string Describe(glm::vec3 p) {
    const auto n = [](float v) { return base::json::NumberText(std::round(static_cast<double>(v) * 100.0) / 100.0); };
    return "[" + n(p.x) + ", " + n(p.y) + ", " + n(p.z) + "]";
}

/// Every place the level's modes put something on must stand on the mesh, and the players'
/// spawn points must reach each other over it.
void CheckPlaces(const Level& level, std::vector<std::string>& errors) {
    const auto check = [&](const detail::Place& place, const char* what) {
        // The search distance is larger than both tolerances, so a near miss can still yield a
        // hit. A place 1 m beside the surface is rejected, but the message can then name the
        // nearest point.
        const std::optional<engine::NavMeshHit> hit = engine::NavMesh::SamplePosition(place.position, 2.0f);
        // Sideways and vertical offsets are judged separately: a hit 0.2 m across and 0.4 m up
        // passes, while one 0.4 m across fails.
        const bool on = hit && glm::length(glm::vec2(hit->position.x - place.position.x, hit->position.z - place.position.z)) <= kOnMeshAcross &&
                        std::abs(hit->position.y - place.position.y) <= kOnMeshUpDown;
        if (on) return;
        std::string text = level.file + ": " + place.item + ": " + what + " at " + Describe(place.position) + " is not on the navigation mesh";
        if (hit) text += " (its nearest point is " + Describe(hit->position) + ")";
        errors.push_back(text);
    };
    for (const detail::SpawnPoint& spawn : level.spawns) check(spawn, "the spawn point");
    for (const detail::WaypointSet& set : level.waypoints) {
        for (const detail::Place& point : set.points) check(point, "the waypoint");
    }
    for (const detail::MineralPlace& place : level.minerals) check(place, "the mineral place");
    if (level.center) check(*level.center, "the centre");
    for (std::size_t i = 0; i < level.spawns.size(); ++i) {
        for (std::size_t j = i + 1; j < level.spawns.size(); ++j) {
            const detail::SpawnPoint& a = level.spawns[i];
            const detail::SpawnPoint& b = level.spawns[j];
            // Only points of the same team are compared, by full 3D distance, so height counts
            // too. The error names the later point of the pair.
            if (a.team == b.team && glm::distance(a.position, b.position) < kSpawnApart) {
                errors.push_back(level.file + ": " + b.item + ": the spawn point at " + Describe(b.position) +
                                 " is closer than 2 m to the one at " + Describe(a.position));
            }
        }
    }
    if (!errors.empty()) return;
    // Needs at least one spawn point, since front() on an empty vector is undefined.
    const detail::SpawnPoint& first = level.spawns.front();
    for (std::size_t i = 1; i < level.spawns.size(); ++i) {
        // Paths run only from the first point to each other one, taking reachability as mutual:
        // four points need three paths, not six. Any status but Complete is an error.
        const engine::NavMeshPath path = engine::NavMesh::CalculatePath(first.position, level.spawns[i].position);
        if (path.status != engine::NavPathStatus::Complete) {
            errors.push_back(level.file + ": " + level.spawns[i].item + ": no path over the navigation mesh from the spawn point at " +
                             Describe(first.position) + " to the one at " + Describe(level.spawns[i].position));
        }
    }
}

bool WriteFile(const fs::path& file, const std::string& bytes, std::string& error) {
    std::error_code ec;
    // The error code is not examined here; a directory that could not be made shows up as a failed
    // open below.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Tested after close() because closing flushes buffered bytes, and that flush can fail too. A
    // failed open also ends up here.
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace

LevelPaths PathsOf(const std::string& name) {
    // The last entry names the same mesh as the first, but without the "Resources/" prefix and the
    // extension, which is the form WriteScene receives.
    return {"Resources/Meshes/Levels/" + name + ".gltf", "scenes/" + name + ".scene.json", "scenes/" + name + ".nav",
            "Meshes/Levels/" + name};
}

std::optional<GeneratedLevel> GenerateLevel(const fs::path& file, const fs::path& contentRoot, std::vector<std::string>& errors) {
    // Errors are appended to the caller's list, so this count tells the ones added by this call
    // from earlier ones.
    const std::size_t before = errors.size();
    const std::string label = file.generic_string();
    const std::optional<std::string> text = base::ReadWholeFile(file);
    if (!text) {
        errors.push_back(label + ": cannot read the file");
        return std::nullopt;
    }
    const std::optional<base::Json> json = base::json::TryParse(*text);
    if (!json) {
        errors.push_back(label + ": not valid JSON");
        return std::nullopt;
    }
    std::optional<Level> level = detail::ParseLevel(label, *json, errors);
    if (!level) return std::nullopt;
    const std::string fileName = file.filename().string();
    // The suffix test comes first so that the subtraction cannot wrap around on a short name.
    // "arena.level.json" requires the level to be named "arena".
    if (!fileName.ends_with(kSuffix) || fileName.substr(0, fileName.size() - kSuffix.size()) != level->name) {
        errors.push_back(label + ": name: \"" + level->name + "\" must be the file's name without " + std::string(kSuffix));
        return std::nullopt;
    }

    GeneratedLevel out;
    out.name = level->name;
    out.gltf = detail::WriteGltf(*level);
    out.scene = detail::WriteScene(*level, PathsOf(level->name).meshResource, errors);
    out.triangles = level->solids.indices.size() / 3;
    out.spawnPoints = level->spawns.size();
    // WriteScene reports through the same list, so this stops a faulty level before the bake.
    if (errors.size() != before) return std::nullopt;

    std::string error;
    const std::optional<engine::NavSceneBakeSettings> settings = engine::ReadNavSceneBakeSettings(contentRoot, error);
    if (!settings) {
        errors.push_back(error);
        return std::nullopt;
    }
    engine::NavGeometry geometry;
    geometry.vertices = level->solids.positions;
    geometry.indices = level->solids.indices;
    // Taken before the obstacles are appended: their indices count from zero and must be shifted
    // past the solids' vertices. With 100 solid vertices, obstacle index 5 becomes 105. Obstacles
    // shape only the bake; the glTF is written from the solids alone.
    const auto first = static_cast<std::uint32_t>(geometry.vertices.size());
    geometry.vertices.insert(geometry.vertices.end(), level->navObstacles.positions.begin(), level->navObstacles.positions.end());
    for (const std::uint32_t index : level->navObstacles.indices) geometry.indices.push_back(first + index);
    std::optional<engine::NavMeshData> nav = engine::NavMeshData::Bake(geometry, settings->bake, error);
    if (!nav) {
        errors.push_back(label + ": the navigation mesh did not bake: " + error);
        return std::nullopt;
    }
    out.polygons = nav->PolygonCount();
    const std::span<const std::byte> bytes = nav->Bytes();
    out.nav.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!engine::NavMesh::Load(*nav)) {
        errors.push_back(label + ": the baked navigation mesh does not load");
        return std::nullopt;
    }
    CheckPlaces(*level, errors);
    // Runs before the errors are tested, so both outcomes leave no mesh loaded from this level.
    engine::NavMesh::Clear();
    if (errors.size() != before) return std::nullopt;
    return out;
}

bool WriteLevel(const GeneratedLevel& level, const fs::path& outputRoot, std::string& error) {
    const LevelPaths paths = PathsOf(level.name);
    // Stops at the first failure: the files after it are not written, and those before it stay on
    // disk.
    return WriteFile(outputRoot / paths.mesh, level.gltf, error) && WriteFile(outputRoot / paths.scene, level.scene, error) &&
           WriteFile(outputRoot / paths.nav, level.nav, error);
}

std::vector<fs::path> LevelDescriptions(const fs::path& contentRoot) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overloads keep a missing "levels" folder from throwing; the list is then
    // empty. Subfolders are not searched.
    for (fs::directory_iterator it(contentRoot / "levels", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().filename().string().ends_with(kSuffix)) found.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace levelgen
