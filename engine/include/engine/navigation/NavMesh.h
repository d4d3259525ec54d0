#pragma once

#include <base/Status.h>

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// Navigation areas are numbered 0..kNavAreaCount-1; bit i of an area mask selects area i.
/// Area 0 is the plain walkable area.
inline constexpr int kNavAreaCount = 16;
/// The area mask that selects every area.
inline constexpr int kNavAllAreas = -1;
/// A triangle area that blocks agents and is never walked on (walls, props).
inline constexpr std::uint8_t kNavNotWalkable = 0xff;

/// How a navigation mesh is baked: the agent it is made for, the voxel size, and the default
/// cost of each area (at least 1; a path's cost is its length in each area times that cost).
struct NavBakeSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.4f;   ///< highest step an agent walks up, in metres
    float agentMaxSlope = 45.0f;  ///< steepest walkable slope, in degrees
    float cellSize = 0.2f;        ///< horizontal voxel size; smaller is finer and slower
    float cellHeight = 0.1f;      ///< vertical voxel size
    std::array<float, kNavAreaCount> areaCosts = [] {
        std::array<float, kNavAreaCount> costs{};
        costs.fill(1.0f);
        return costs;
    }();
};

/// Triangles to bake from, in world space (y up). A triangle faces up when its corners run
/// counter-clockwise seen from above (the glTF convention); only up-facing triangles no
/// steeper than the slope limit are walked on, every triangle blocks.
struct NavGeometry {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;  ///< three per triangle
    std::vector<std::uint8_t> areas;     ///< one per triangle (an area or kNavNotWalkable); empty: all area 0

    void AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, std::uint8_t area = 0);
    /// A flat rectangle facing up, from `min` to `max` on x and z at height `y`.
    void AddQuad(glm::vec3 min, glm::vec3 max, std::uint8_t area = 0);
    /// A closed box, faces outwards; its top is walkable in `area` when flat.
    void AddBox(glm::vec3 center, glm::vec3 size, std::uint8_t area = 0);
    /// Appends `other`'s triangles.
    void Append(const NavGeometry& other);
    [[nodiscard]] std::size_t TriangleCount() const noexcept { return indices.size() / 3; }
};

/// A baked navigation mesh: the bytes of a navigation file, checked. Cheap to move; loaded
/// into a client with `NavMesh::Load`.
class NavMeshData final {
public:
    /// Bakes `geometry` on the calling thread. On failure (no walkable surface, bad
    /// geometry, a mesh too large for one tile) answers nullopt and says why in `error`.
    [[nodiscard]] static std::optional<NavMeshData> Bake(const NavGeometry& geometry, const NavBakeSettings& settings,
                                                         std::string& error);
    /// Reads and checks a navigation file's bytes; nullopt and `error` when they are damaged,
    /// truncated or of another version.
    [[nodiscard]] static std::optional<NavMeshData> Read(std::span<const std::byte> bytes, std::string& error);
    [[nodiscard]] static std::optional<NavMeshData> ReadFile(const std::filesystem::path& path, std::string& error);
    /// Writes the file whole (a temporary beside it, then renamed); false and `error` on failure.
    [[nodiscard]] bool WriteFile(const std::filesystem::path& path, std::string& error) const;

    [[nodiscard]] std::span<const std::byte> Bytes() const noexcept { return bytes_; }
    [[nodiscard]] const NavBakeSettings& Settings() const noexcept { return settings_; }
    [[nodiscard]] int PolygonCount() const noexcept { return polygons_; }
    [[nodiscard]] glm::vec3 BoundsMin() const noexcept { return boundsMin_; }
    [[nodiscard]] glm::vec3 BoundsMax() const noexcept { return boundsMax_; }

private:
    NavMeshData() = default;
    std::vector<std::byte> bytes_;
    NavBakeSettings settings_;
    int polygons_ = 0;
    glm::vec3 boundsMin_{0.0f};
    glm::vec3 boundsMax_{0.0f};
};

/// A point on the navigation mesh.
struct NavMeshHit {
    glm::vec3 position{0.0f};
    float distance = 0.0f;  ///< from the point asked about
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    int area = 0;
};

/// The result of a ray along the mesh surface.
struct NavMeshRay {
    bool onMesh = false;   ///< false when the start is not on the mesh (nothing else is set)
    bool blocked = false;  ///< the ray met the mesh's edge before its end
    glm::vec3 position{0.0f};  ///< where it stopped: the blocking edge, or the end
    float distance = 0.0f;     ///< from the start, horizontally along the ray
    glm::vec3 normal{0.0f};    ///< of the blocking edge, horizontal; zero when not blocked
};

enum class NavPathStatus : std::uint8_t {
    None,      ///< no path: a point is not on the mesh, or there is no mesh
    Partial,   ///< the end cannot be reached; the path goes as near as it can
    Complete,  ///< the path reaches the end
};

struct NavMeshPath {
    NavPathStatus status = NavPathStatus::None;
    std::vector<glm::vec3> corners;  ///< start first, end last; straight lines between them
    [[nodiscard]] float Length() const noexcept;
};

/// This client's navigation mesh and its queries. Everything runs on the client's thread;
/// without a client or a loaded mesh, queries answer "nothing found".
class NavMesh final {
public:
    NavMesh() = delete;

    /// Replaces this client's mesh with `data` (agents re-place themselves in the next
    /// frame, keeping their destinations) and resets the area costs to the baked ones.
    /// False, with an error logged, when the mesh cannot be used.
    static bool Load(const NavMeshData& data);
    /// Reads, checks and loads a navigation file; a damaged one is logged and not loaded.
    [[nodiscard]] static base::Status LoadFile(const std::filesystem::path& path);
    static void Clear();
    [[nodiscard]] static bool IsLoaded();
    /// The settings the loaded mesh was baked with (defaults when none is loaded).
    [[nodiscard]] static NavBakeSettings Settings();

    /// The nearest point of the mesh to `source` within `maxDistance`, on an area of `areaMask`.
    [[nodiscard]] static std::optional<NavMeshHit> SamplePosition(glm::vec3 source, float maxDistance,
                                                                  int areaMask = kNavAllAreas);
    /// The cheapest path from `from` to `to` over the areas of `areaMask`; both points are
    /// first moved to the mesh within a small distance (2 m across, 4 m up or down).
    [[nodiscard]] static NavMeshPath CalculatePath(glm::vec3 from, glm::vec3 to, int areaMask = kNavAllAreas);
    /// Walks a straight line along the surface from `from` towards `to`.
    [[nodiscard]] static NavMeshRay Raycast(glm::vec3 from, glm::vec3 to, int areaMask = kNavAllAreas);

    /// Per-client cost of an area (at least 1; lower values are raised to 1 with a warning).
    static void SetAreaCost(int area, float cost);
    [[nodiscard]] static float GetAreaCost(int area);
};

}  // namespace engine
