/*
 * Turns level triangles and agent settings into a navigation mesh held in one Detour tile. The
 * input is checked first, because Recast and Detour then work on raw arrays. Recast builds a voxel
 * height field, regions, contours, polygons and height detail, each stage feeding the next, and
 * Detour packs the result. The packed tile is encoded as a file and read back, so the returned
 * data has been through the reader. A failed stage leaves its reason in error and returns nothing.
 */
#include <engine/navigation/NavMesh.h>

#include "navigation/NavMeshFile.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace engine {
namespace {

// Recast objects must go back through Recast's own free functions. With these deleters in
// unique_ptr, each early return in Bake releases whatever was built so far.
struct HeightfieldFree {
    void operator()(rcHeightfield* p) const noexcept { rcFreeHeightField(p); }
};
struct CompactFree {
    void operator()(rcCompactHeightfield* p) const noexcept { rcFreeCompactHeightfield(p); }
};
struct ContoursFree {
    void operator()(rcContourSet* p) const noexcept { rcFreeContourSet(p); }
};
struct PolyMeshFree {
    void operator()(rcPolyMesh* p) const noexcept { rcFreePolyMesh(p); }
};
struct DetailFree {
    void operator()(rcPolyMeshDetail* p) const noexcept { rcFreePolyMeshDetail(p); }
};
// Tile data comes from Detour's allocator, so it must be released with dtFree and not with delete.
struct DetourFree {
    void operator()(unsigned char* p) const noexcept { dtFree(p); }
};

// One tile holds the whole level; larger grids would exceed its 16-bit vertex indices long
// before they run out of memory, so they are refused up front.
constexpr long long kMaxGridCells = 4096LL * 4096LL;

bool CheckSettings(const NavBakeSettings& s, std::string& error) {
    // Infinity would pass a plain comparison with 0, so finiteness is tested as well.
    const auto positive = [](float f) { return std::isfinite(f) && f > 0.0f; };
    if (!positive(s.agentRadius) || !positive(s.agentHeight) || !positive(s.cellSize) || !positive(s.cellHeight)) {
        error = "agent radius, agent height and voxel sizes must be above 0";
        return false;
    }
    if (!std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0.0f) {
        error = "agent climb must be 0 or more";
        return false;
    }
    if (!std::isfinite(s.agentMaxSlope) || s.agentMaxSlope <= 0.0f || s.agentMaxSlope >= 90.0f) {
        error = "agent slope must be between 0 and 90 degrees";
        return false;
    }
    for (float c : s.areaCosts) {
        // Path search estimates the remaining cost from straight-line distance, which can
        // overshoot if an area costs less than 1 per unit.
        if (!std::isfinite(c) || c < 1.0f) {
            error = "area costs must be at least 1";
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<NavMeshData> NavMeshData::Bake(const NavGeometry& g, const NavBakeSettings& s, std::string& error) {
    if (!CheckSettings(s, error)) return std::nullopt;
    const std::size_t triangles = g.TriangleCount();
    if (g.indices.size() % 3 != 0 || triangles == 0) {
        error = "the geometry has no triangles";
        return std::nullopt;
    }
    // An empty list means area 0 throughout; otherwise there must be one entry for each triangle.
    if (!g.areas.empty() && g.areas.size() != triangles) {
        error = "the geometry has " + std::to_string(g.areas.size()) + " areas for " + std::to_string(triangles) +
                " triangles";
        return std::nullopt;
    }
    // Recast counts in int, and each vertex is three floats, hence a third of the limit for
    // vertices.
    if (g.vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 3) ||
        g.indices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "the geometry is too large";
        return std::nullopt;
    }
    for (const glm::vec3& v : g.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            error = "the geometry has a vertex that is not a number";
            return std::nullopt;
        }
    }
    std::vector<int> tris(g.indices.size());
    for (std::size_t i = 0; i < g.indices.size(); ++i) {
        // Has to come before the slope test below, which reads vertices through these indices.
        if (g.indices[i] >= g.vertices.size()) {
            error = "triangle " + std::to_string(i / 3) + " names vertex " + std::to_string(g.indices[i]) +
                    " of " + std::to_string(g.vertices.size());
            return std::nullopt;
        }
        tris[i] = static_cast<int>(g.indices[i]);
    }

    // Recast's area 0 means "not walkable", so our area a is Recast's a + 1 until the end.
    const float walkableCos = std::cos(s.agentMaxSlope * glm::pi<float>() / 180.0f);
    std::vector<unsigned char> areas(triangles, RC_NULL_AREA);
    bool anyWalkable = false;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint8_t area = g.areas.empty() ? 0 : g.areas[t];
        // The triangle keeps RC_NULL_AREA but is still rasterised, so it remains solid and can
        // block the space around it.
        if (area == kNavNotWalkable) continue;
        if (area >= kNavAreaCount) {
            error = "triangle " + std::to_string(t) + " has area " + std::to_string(area) + "; areas are 0 to " +
                    std::to_string(kNavAreaCount - 1);
            return std::nullopt;
        }
        const glm::vec3 a = g.vertices[g.indices[3 * t]], b = g.vertices[g.indices[3 * t + 1]],
                        c = g.vertices[g.indices[3 * t + 2]];
        const glm::vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        // A triangle without area has no normal, so the length is tested before dividing. n.y /
        // len is the cosine of the slope, which falls as the slope grows: with a limit of 45
        // degrees (0.707), a 30 degree floor (0.866) passes and a 60 degree one (0.5) does not. A
        // normal pointing down is negative and fails too, so winding matters.
        if (len <= 0.0f || n.y / len <= walkableCos) continue;
        areas[t] = static_cast<unsigned char>(area + 1);
        anyWalkable = true;
    }
    if (!anyWalkable) {
        error = "the geometry has no walkable triangle";
        return std::nullopt;
    }

    // Reads the vertices as one flat float array, which needs glm::vec3 to be three packed floats.
    // Element 0 exists because the index check has passed for at least one triangle.
    const float* verts = &g.vertices[0].x;
    const int nverts = static_cast<int>(g.vertices.size());
    rcConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Recast wants whole voxels, and the rounding goes against the agent. With a cell height of
    // 0.3, a height of 2.0 becomes 7 and a climb of 0.5 becomes 1; with a cell size of 0.2, a
    // radius of 0.5 becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    // The limit is 12 world units expressed in cells: 48 at a cell size of 0.25.
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Region sizes count cells, so their real extent changes with the cell size: 64 cells of 0.25
    // cover 4 square units. Smaller isolated regions are dropped.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    // Detour refuses polygons with more vertices than this, so Recast must not build larger ones.
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    // room above the highest floor for the agent to stand
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Widened before multiplying, since the product of two ints could overflow. A grid of exactly
    // 4096 by 4096 still passes.
    if (cfg.width <= 0 || cfg.height <= 0 || static_cast<long long>(cfg.width) * cfg.height > kMaxGridCells) {
        error = "the level is too large for one mesh at cell size " + std::to_string(cfg.cs) + " (" +
                std::to_string(cfg.width) + " x " + std::to_string(cfg.height) + " cells)";
        return std::nullopt;
    }

    rcContext ctx(false);
    std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "out of memory for the height field";
        return std::nullopt;
    }
    if (!rcRasterizeTriangles(&ctx, verts, nverts, tris.data(), areas.data(), static_cast<int>(triangles), *solid,
                              cfg.walkableClimb)) {
        error = "could not rasterise the geometry";
        return std::nullopt;
    }
    // This filter makes low steps and kerbs walkable again, so it runs first; after the other two
    // it could bring back spans they had ruled out for ledges or low headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactFree> compact(rcAllocCompactHeightfield());
    if (!compact || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact)) {
        error = "could not build the compact height field";
        return std::nullopt;
    }
    // The compact field holds all that later stages need, so the larger one is released early to
    // keep peak memory down.
    solid.reset();
    // Erosion pulls the walkable area back from walls by the agent's radius, so a path for its
    // centre leaves room for its body. Regions must be built after that, and they need the
    // distance field.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact) || !rcBuildDistanceField(&ctx, *compact) ||
        !rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "could not build the walkable regions";
        return std::nullopt;
    }
    std::unique_ptr<rcContourSet, ContoursFree> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) {
        error = "could not build the region contours";
        return std::nullopt;
    }
    std::unique_ptr<rcPolyMesh, PolyMeshFree> poly(rcAllocPolyMesh());
    if (!poly || !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly)) {
        error = "could not build the polygon mesh";
        return std::nullopt;
    }
    // Possible even though walkable triangles went in: erosion, headroom and the minimum region
    // size can remove everything.
    if (poly->npolys == 0) {
        error = "nothing is walkable for an agent of this size";
        return std::nullopt;
    }
    std::unique_ptr<rcPolyMeshDetail, DetailFree> detail(rcAllocPolyMeshDetail());
    // Samples heights from the compact field, which therefore has to live until here.
    if (!detail || !rcBuildPolyMeshDetail(&ctx, *poly, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail)) {
        error = "could not build the detail mesh";
        return std::nullopt;
    }
    for (int i = 0; i < poly->npolys; ++i) {
        int area = poly->areas[i] - 1;  // back to our numbering
        if (area < 0 || area >= kNavAreaCount) area = 0;  // only walkable areas make polygons
        poly->areas[i] = static_cast<unsigned char>(area);
        // Each area gets a flag bit of its own, so a mask of area bits can select polygons.
        // Recast's area 3 becomes our 2 and gets flag 4.
        poly->flags[i] = static_cast<unsigned short>(1u << area);
    }

    dtNavMeshCreateParams params;
    // Fields not set below stay 0, which means no off-mesh links and a tile at grid position 0, 0.
    std::memset(&params, 0, sizeof params);
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = poly->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // Detour takes these three in world units, not in the voxel counts held in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    std::memcpy(params.bmin, poly->bmin, sizeof params.bmin);
    std::memcpy(params.bmax, poly->bmax, sizeof params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    // The tree lets Detour find the polygons near a point without testing each one.
    params.buildBvTree = true;
    unsigned char* raw = nullptr;
    int rawSize = 0;
    if (!dtCreateNavMeshData(&params, &raw, &rawSize)) {
        error = "the mesh is too large for one tile (" + std::to_string(poly->nverts) +
                " vertices); bake with a larger cell size";
        return std::nullopt;
    }
    // Detour hands the buffer over to the caller. It is owned from here on, so it is freed once
    // the encoded file exists.
    const std::unique_ptr<unsigned char, DetourFree> tile(raw);
    const std::vector<std::byte> file = detail::EncodeNavFile(
        s, std::span<const std::byte>(reinterpret_cast<const std::byte*>(tile.get()), static_cast<std::size_t>(rawSize)));
    // Reading back applies the reader's own checks to a fresh bake. On failure the reader's
    // message is kept behind a prefix that marks it as a bake problem.
    std::optional<NavMeshData> data = Read(file, error);
    if (!data) error = "the baked mesh failed its own check: " + error;
    return data;
}

}  // namespace engine
