/*
 * Checks the navigation mesh without agents: path, nearest-point and ray queries on the walled
 * level, area costs and masks on a small strip, and the refusals of the baker and the file reader.
 * Query tests first load baked data and then call static NavMesh functions, which answer from the
 * loaded mesh. The bake and file tests work on NavMeshData instead, running tables of flawed
 * inputs paired with a fragment of the expected error. The last test edits bytes inside a Detour
 * tile and recomputes the checksum, so that the checks behind the checksum are reached.
 */
#include <engine/navigation/NavMesh.h>

#include <base/Log.h>
#include <engine/core/Client.h>

#include "../PlatformTestFolder.h"
#include "NavTestLevel.h"

#include <gtest/gtest.h>

#include <recastnavigation/DetourNavMesh.h>

#include <cstddef>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>

namespace engine {
namespace {

using test::WalledLevel;

class NavMeshTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WalledLevel().has_value());
        ASSERT_TRUE(NavMesh::Load(*WalledLevel()));
    }
    // Tests that use the static NavMesh functions keep a Client alive while they do so; those that
    // only bake or parse NavMeshData need none.
    Client client;
};

// Does the segment a-b cross the wall's footprint (x -0.5..0.5, z -20..10)?
bool CrossesWall(glm::vec3 a, glm::vec3 b) {
    // Tests 101 evenly spaced points, both ends included. A 20 m segment is sampled every 0.2 m,
    // well below the wall's 1 m thickness, so a straight crossing cannot slip between two samples.
    for (int i = 0; i <= 100; ++i) {
        const glm::vec3 p = a + (b - a) * (static_cast<float>(i) / 100.0f);
        // No lower bound on z is needed, since wall and floor both end at z = -20. The strict
        // comparisons let a path touch the wall's faces.
        if (p.x > -0.5f && p.x < 0.5f && p.z < 10.0f) return true;
    }
    return false;
}

TEST_F(NavMeshTest, PathAroundTheWallIsCompleteAndNeverCrossesIt) {
    const glm::vec3 from{-10, 0, -10}, to{10, 0, -10};
    const NavMeshPath path = NavMesh::CalculatePath(from, to);
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);  // it has to turn round the wall's end
    EXPECT_NEAR(glm::distance(path.corners.front(), from), 0.0f, 0.2f);
    EXPECT_NEAR(glm::distance(path.corners.back(), to), 0.0f, 0.2f);
    for (std::size_t i = 1; i < path.corners.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(CrossesWall(path.corners[i - 1], path.corners[i]));
        EXPECT_NEAR(path.corners[i].y, 0.0f, 0.3f);
    }
    // round the end at z = 10 and back: at least twice the 20 m the wall is away
    EXPECT_GT(path.Length(), 2.0f * 20.0f);
    // By way of a point near (0, 10.5) each half is about sqrt(10² + 20.5²) = 22.8 m, some 46 m in
    // all. The limit of 48 m therefore leaves room for corner clearance but not for a real detour.
    EXPECT_LT(path.Length(), 2.0f * 24.0f);
}

TEST_F(NavMeshTest, PathStatusTellsCompletePartialAndNone) {
    struct Case {
        const char* what;
        glm::vec3 from, to;
        int mask;
        NavPathStatus expected;
    };
    const Case cases[] = {
        {"up the ramp onto the platform", {-5, 0, -15}, {14, 2, -14}, kNavAllAreas, NavPathStatus::Complete},
        {"to the island nothing reaches", {-10, 0, 10}, {-14, 5.5f, 14}, kNavAllAreas, NavPathStatus::Partial},
        {"from far above the level", {-10, 30, -10}, {10, 0, -10}, kNavAllAreas, NavPathStatus::None},
        {"to a point outside the level", {-10, 0, -10}, {60, 0, 0}, kNavAllAreas, NavPathStatus::None},
        {"over no area at all", {-10, 0, -10}, {10, 0, -10}, 0, NavPathStatus::None},
        {"from a point that is not a number", {std::nanf(""), 0, 0}, {10, 0, -10}, kNavAllAreas, NavPathStatus::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NavMeshPath path = NavMesh::CalculatePath(c.from, c.to, c.mask);
        EXPECT_EQ(path.status, c.expected);
        // Corners are missing exactly when the status is None; a partial path still carries the
        // corners of the part that can be walked.
        EXPECT_EQ(path.corners.empty(), c.expected == NavPathStatus::None);
    }
    const NavMeshPath partial = NavMesh::CalculatePath({-10, 0, 10}, {-14, 5.5f, 14});
    ASSERT_FALSE(partial.corners.empty());
    // The island's top is at y = 5.5, so an end near y = 0 shows that the path stays on the floor
    // instead of jumping to the target.
    EXPECT_NEAR(partial.corners.back().y, 0.0f, 0.3f);  // as near as the floor below gets
}

TEST_F(NavMeshTest, SamplePositionFindsTheNearestWalkablePointWithinTheDistance) {
    struct Case {
        const char* what;
        glm::vec3 source;
        float maxDistance;
        // One bit per area: 1 admits area 0, which is the whole walkable level here, and 2 admits
        // only area 1, of which this level has none.
        int mask;
        bool hit;
        // The edge row expects 19.4, which is 20 less three 0.2 m cells. From x = 21.5 that is 2.1
        // m away, so a reach of 2.5 finds it and 1.0 does not. In the wall row x = 0.2 is closer
        // to the face at 0.5, and 0.5 m of clearance beyond it gives 1.0.
        glm::vec3 expected;  // when hit
        float tolerance;
    };
    // The walkable floor ends the agent radius (rounded up to whole 0.2 m cells) inside the
    // level's edge at x = 20.
    const Case cases[] = {
        {"just above the floor", {3, 0.5f, 3}, 1.0f, 1, true, {3, 0, 3}, 0.15f},
        {"beyond the edge, within reach", {21.5f, 0, 3}, 2.5f, 1, true, {19.4f, 0, 3}, 0.25f},
        {"beyond the edge, out of reach", {21.5f, 0, 3}, 1.0f, 1, false, {}, 0},
        {"inside the wall, nearest side", {0.2f, 1, -5}, 2.0f, 1, true, {1.0f, 0, -5}, 0.35f},
        {"on the platform", {14, 2.3f, -14}, 1.0f, 1, true, {14, 2, -14}, 0.15f},
        {"an area that is not walkable here", {3, 0.5f, 3}, 1.0f, 2, false, {}, 0},
        {"a negative distance", {3, 0, 3}, -1.0f, 1, false, {}, 0},
        {"a distance that is not a number", {3, 0, 3}, std::nanf(""), 1, false, {}, 0},
        {"an infinite distance", {3, 10, 3}, std::numeric_limits<float>::infinity(), 1, true, {3, 0, 3}, 0.15f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<NavMeshHit> hit = NavMesh::SamplePosition(c.source, c.maxDistance, c.mask);
        ASSERT_EQ(hit.has_value(), c.hit);
        if (!hit) continue;
        EXPECT_LE(glm::distance(hit->position, c.expected), c.tolerance);
        // The reported distance is measured in three dimensions from the source. In the row with
        // infinite reach the source is 10 m up, so it comes to about 10, not 0.
        EXPECT_NEAR(hit->distance, glm::distance(hit->position, c.source), 1e-4f);
        EXPECT_LE(hit->distance, c.maxDistance);
        EXPECT_EQ(hit->area, 0);
    }
}

TEST_F(NavMeshTest, RaycastStopsAtTheWallAndRunsFreeInTheOpen) {
    const NavMeshRay open = NavMesh::Raycast({-10, 0, 15}, {10, 0, 15});
    EXPECT_TRUE(open.onMesh);
    EXPECT_FALSE(open.blocked);
    // This row runs through the open strip beyond the wall's end, so the ray covers the full 20 m
    // from x = -10 to 10.
    EXPECT_NEAR(open.distance, 20.0f, 0.01f);
    EXPECT_LE(glm::distance(open.position, glm::vec3(10, 0, 15)), 0.2f);

    const NavMeshRay wall = NavMesh::Raycast({-10, 0, -5}, {10, 0, -5});
    EXPECT_TRUE(wall.onMesh);
    ASSERT_TRUE(wall.blocked);
    // the wall's face at x = -0.5, less the agent radius
    EXPECT_NEAR(wall.position.x, -1.0f, 0.3f);
    // From x = -10 to the stop near x = -1 is 9 m.
    EXPECT_NEAR(wall.distance, 9.0f, 0.3f);
    // The normal points back towards where the ray came from, out of the wall.
    EXPECT_LT(wall.normal.x, -0.9f);

    // A start that is not on the mesh is reported through onMesh, which a caller has to look at
    // before reading the rest. The same goes for an end that is not a number.
    EXPECT_FALSE(NavMesh::Raycast({-10, 30, -5}, {10, 30, -5}).onMesh);
    EXPECT_FALSE(NavMesh::Raycast({-10, 0, -5}, {std::nanf(""), 0, -5}).onMesh);
}

TEST(NavMeshAreas, CostsAndMasksChooseTheRoute) {
    Client client;
    // A 20 x 6 strip; the middle of the direct route is area 1, with a narrow area-0 lane
    // along z 1.5..3 to go round it.
    NavGeometry g;
    // The first two quads are the ends of the strip. The third is the lane and the fourth, with
    // its explicit area 1, is the band; without an area argument a quad is area 0.
    g.AddQuad({-10, 0, -3}, {-2, 0, 3});
    g.AddQuad({2, 0, -3}, {10, 0, 3});
    g.AddQuad({-2, 0, 1.5f}, {2, 0, 3});
    g.AddQuad({-2, 0, -3}, {2, 0, 1.5f}, 1);
    std::string error;
    const std::optional<NavMeshData> data = NavMeshData::Bake(g, NavBakeSettings{}, error);
    ASSERT_TRUE(data) << error;
    ASSERT_TRUE(NavMesh::Load(*data));
    // Tells which way a path went by its highest corner. Without corners it gives -100, which
    // would count as not going round.
    const auto maxZ = [](const NavMeshPath& p) {
        float z = -100;
        for (const glm::vec3& c : p.corners) z = std::max(z, c.z);
        return z;
    };
    struct Case {
        const char* what;
        float cost;
        int mask;
        bool roundTheBand;
    };
    // Straight through is 16 m, 4 of them on the band; by the lane it is about 6.5 + 4 + 6.5 = 17
    // m. At cost 1 the band wins with 16 against 17, at cost 20 it loses with 12 + 80 = 92. The
    // last row puts the cost back to 1, so the mask alone forces the detour.
    const Case cases[] = {
        {"cheap band: straight through", 1.0f, kNavAllAreas, false},
        {"dear band: round it", 20.0f, kNavAllAreas, true},
        {"band masked out: round it", 1.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Costs change on the loaded mesh, so the next path search uses them without a new bake or
        // load.
        NavMesh::SetAreaCost(1, c.cost);
        EXPECT_EQ(NavMesh::GetAreaCost(1), c.cost);
        const NavMeshPath path = NavMesh::CalculatePath({-8, 0, -1}, {8, 0, -1}, c.mask);
        ASSERT_EQ(path.status, NavPathStatus::Complete);
        // The straight route stays at z = -1, while the way round has to turn near the lane's edge
        // at z = 1.5; 1.4 separates the two.
        EXPECT_EQ(maxZ(path) > 1.4f, c.roundTheBand) << "highest z " << maxZ(path);
    }
    const std::optional<NavMeshHit> band = NavMesh::SamplePosition({0, 0, -1}, 0.5f);
    ASSERT_TRUE(band);
    EXPECT_EQ(band->area, 1);
    base::LogCapture log;
    NavMesh::SetAreaCost(1, 0.5f);  // costs below 1 would break the path search
    // The last row had already left the cost at 1, so this shows that 0.5 was not taken over; the
    // warning shows that the refusal was reported.
    EXPECT_EQ(NavMesh::GetAreaCost(1), 1.0f);
    EXPECT_TRUE(log.Contains("at least 1", base::LogLevel::Warning));
}

TEST(NavMeshBake, RefusesBadGeometryAndSettingsWithAReason) {
    // The flawed geometries below that start as copies of this floor have one thing changed each.
    // It has two triangles, so six indices and two areas.
    NavGeometry floor;
    floor.AddQuad({-5, 0, -5}, {5, 0, 5});
    NavGeometry badIndex = floor;
    badIndex.indices[4] = 99;
    NavGeometry badAreas = floor;
    badAreas.areas.push_back(0);
    NavGeometry badArea = floor;
    badArea.areas[0] = 16;
    NavGeometry steep;
    // The normal is (-5, 1, -5): it faces upwards but leans about 82 degrees, so the triangle
    // fails for its slope and not for its winding.
    steep.AddTriangle({0, 0, 0}, {0, 5, 1}, {1, 5, 0});
    NavGeometry walls;
    walls.AddQuad({-5, 0, -5}, {5, 0, 5}, kNavNotWalkable);
    NavGeometry nan = floor;
    nan.vertices[0].x = std::numeric_limits<float>::quiet_NaN();
    NavBakeSettings tiny;
    // The 10 m floor would need 10,000 cells along each side.
    tiny.cellSize = 0.001f;
    NavBakeSettings upright;
    upright.agentMaxSlope = 90.0f;
    NavBakeSettings cheap;
    // The floor uses area 0 only, so the refusal shows that costs are checked even for areas no
    // triangle has.
    cheap.areaCosts[3] = 0.5f;
    NavBakeSettings huge;
    // The walkable surface is drawn in by the agent's radius, and 20 m eats up a floor only 10 m
    // wide.
    huge.agentRadius = 20.0f;
    struct Case {
        const char* what;
        // Held by reference, yet the temporary in the first row stays valid: brace initialisation
        // of an aggregate extends its life to that of the array. Giving Case a constructor would
        // end that and leave the reference dangling.
        const NavGeometry& geometry;
        NavBakeSettings settings;
        const char* error;
    };
    const Case cases[] = {
        {"no triangles", NavGeometry{}, {}, "no triangles"},
        {"an index past the vertices", badIndex, {}, "names vertex 99"},
        {"more areas than triangles", badAreas, {}, "3 areas for 2 triangles"},
        {"an area out of range", badArea, {}, "areas are 0 to 15"},
        {"only steep slopes", steep, {}, "no walkable triangle"},
        {"only blocking triangles", walls, {}, "no walkable triangle"},
        {"a vertex that is not a number", nan, {}, "not a number"},
        {"a grid too fine for one tile", floor, tiny, "too large for one mesh"},
        {"a slope of 90 degrees", floor, upright, "between 0 and 90"},
        {"an area cost below 1", floor, cheap, "at least 1"},
        {"an agent wider than the floor", floor, huge, "nothing is walkable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(NavMeshData::Bake(c.geometry, c.settings, error).has_value());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(NavMeshFile, RoundTripsAndRefusesDamagedFilesWithALoggedError) {
    ASSERT_TRUE(WalledLevel().has_value());
    const NavMeshData& level = *WalledLevel();
    test::PlatformTestFolder folder;
    std::string error;
    ASSERT_TRUE(level.WriteFile(folder / "level.nav", error)) << error;
    const std::optional<NavMeshData> back = NavMeshData::ReadFile(folder / "level.nav", error);
    ASSERT_TRUE(back) << error;
    // The sizes must match before memcmp, which reads as many bytes from the copy as the original
    // has.
    ASSERT_EQ(back->Bytes().size(), level.Bytes().size());
    EXPECT_EQ(std::memcmp(back->Bytes().data(), level.Bytes().data(), level.Bytes().size()), 0);
    EXPECT_EQ(back->PolygonCount(), level.PolygonCount());
    EXPECT_EQ(back->Settings().agentRadius, level.Settings().agentRadius);

    const std::vector<std::byte> good(level.Bytes().begin(), level.Bytes().end());
    // Works on a copy, so each row below carries only its own damage.
    const auto edited = [&good](std::size_t at, std::byte value) {
        std::vector<std::byte> b = good;
        b[at] = value;
        return b;
    };
    const auto cost = [&good](float value) {  // area 0's cost sits after magic, version and 6 settings
        std::vector<std::byte> b = good;
        // The offset is 8 + 4 + 24 = 36 bytes.
        std::memcpy(b.data() + 8 + 4 + 6 * 4, &value, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        const char* error;
    };
    // Rows that edit the header need no new checksum, because the sum covers only the tile data
    // after it. The flipped byte lies 100 bytes before the end, inside the tile, and so trips the
    // checksum. Further down the last row is used again by its index.
    const Case cases[] = {
        {"empty", {}, "not a navigation mesh file"},
        {"another magic", edited(0, std::byte{'X'}), "not a navigation mesh file"},
        {"another version", edited(8, std::byte{9}), "version 9"},
        {"a cost below 1", cost(0.25f), "area cost"},
        {"truncated", std::vector<std::byte>(good.begin(), good.end() - 10), "truncated"},
        {"a flipped byte in the tile", edited(good.size() - 100, good[good.size() - 100] ^ std::byte{0x40}), "checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(NavMeshData::Read(c.bytes, error).has_value());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }

    Client client;
    {
        // The inner block closes the stream, so the bytes are on disk before LoadFile opens the
        // file.
        std::ofstream out(folder / "damaged.nav", std::ios::binary);
        // Index 5 is the row with the flipped byte; adding or moving rows above it would change
        // which damage is written.
        const std::vector<std::byte>& bytes = cases[5].bytes;
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    base::LogCapture log;
    EXPECT_FALSE(NavMesh::LoadFile(folder / "damaged.nav"));
    // After a failed load the queries must answer with no result, and the same client must still
    // accept a good file afterwards.
    EXPECT_FALSE(NavMesh::IsLoaded());
    EXPECT_TRUE(log.Contains("damaged.nav: navigation mesh file is damaged", base::LogLevel::Error));
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, 100.0f).has_value());
    EXPECT_EQ(NavMesh::CalculatePath({-10, 0, -10}, {10, 0, -10}).status, NavPathStatus::None);
    EXPECT_TRUE(NavMesh::LoadFile(folder / "level.nav"));
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 15}, 1.0f).has_value());
}

// A tile edited behind the checksum's back (a bad bake, a hand edit): the checksum is made
// right again, so only the tile's own checks stand between it and the query layer.
TEST(NavMeshFile, RefusesATileThatIsWrongInsideEvenWithARightChecksum) {
    ASSERT_TRUE(WalledLevel().has_value());
    const std::vector<std::byte> good(WalledLevel()->Bytes().begin(), WalledLevel()->Bytes().end());
    // Magic, version, six settings and the area costs, then two more 4-byte fields, the last being
    // the checksum. With 16 areas the tile starts at byte 108.
    constexpr std::size_t kTile = 8 + 4 + (6 + kNavAreaCount) * 4 + 4 + 4;  // the file's own header
    constexpr std::size_t kChecksum = kTile - 4;
    dtMeshHeader h;
    std::memcpy(&h, good.data() + kTile, sizeof h);
    // Detour pads each section of a tile to a multiple of 4 bytes: 13 becomes 16, and 16 stays 16.
    const auto align = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    // The offsets follow Detour's order within a tile: header, vertices of three floats, polygons,
    // links, detail meshes, detail vertices, detail triangles. The counts come from the tile's own
    // header, so they fit whatever the bake produced.
    const std::size_t polys = kTile + align(sizeof h) + align(12u * static_cast<std::size_t>(h.vertCount));
    const std::size_t details = polys + align(sizeof(dtPoly) * static_cast<std::size_t>(h.polyCount)) +
                                align(sizeof(dtLink) * static_cast<std::size_t>(h.maxLinkCount));
    const std::size_t tris = details + align(sizeof(dtPolyDetail) * static_cast<std::size_t>(h.detailMeshCount)) +
                             align(12u * static_cast<std::size_t>(h.detailVertCount));
    const auto resealed = [&](std::vector<std::byte> b) {
        // 32-bit FNV-1a over everything from the tile's start to the end, stored low byte first.
        // It has to run after the edit, or the checksum would refuse the tile before its contents
        // are looked at.
        std::uint32_t fnv = 2166136261u;
        for (std::size_t i = kTile; i < b.size(); ++i) fnv = (fnv ^ static_cast<std::uint32_t>(b[i])) * 16777619u;
        for (int i = 0; i < 4; ++i) b[kChecksum + static_cast<std::size_t>(i)] = static_cast<std::byte>((fnv >> (8 * i)) & 0xff);
        return b;
    };
    const auto put = [&](std::size_t at, const void* value, std::size_t size) {
        std::vector<std::byte> b = good;
        std::memcpy(b.data() + at, value, size);
        return resealed(std::move(b));
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const unsigned short farVertex = 0x7fff;
    std::vector<std::byte> noOutline = good;
    // A detail triangle takes four bytes, three corner indices and then the edge flags. Clearing
    // the fourth in each leaves no edge marked as lying on the polygon's outline.
    for (int t = 0; t < h.detailTriCount; ++t) noOutline[tris + 4u * static_cast<std::size_t>(t) + 3] = std::byte{0};
    dtPoly first;
    std::memcpy(&first, good.data() + polys, sizeof first);
    dtPoly turned;  // the second polygon, its corners in the opposite order
    std::memcpy(&turned, good.data() + polys + sizeof turned, sizeof turned);
    // Only the first vertCount entries are in use. Corners 3, 7, 9 become 9, 7, 3, which reverses
    // the winding.
    std::reverse(turned.verts, turned.verts + turned.vertCount);
    dtPoly stranger = first;  // claims a neighbour that does not share the edge
    for (int i = 0; i < stranger.vertCount; ++i) {
        // In Detour 0 means no neighbour and DT_EXT_LINK marks an edge to another tile; any other
        // value is a polygon's index plus one. Only such an inner edge can be given a false
        // neighbour.
        if (stranger.neis[i] != 0 && !(stranger.neis[i] & DT_EXT_LINK)) {
            // Moves on to the next polygon while staying within 1 to polyCount: with 10 polygons 3
            // becomes 4 and 10 wraps to 1. The value is in range, so only comparing the shared
            // edge can expose it.
            stranger.neis[i] = static_cast<unsigned short>(stranger.neis[i] % h.polyCount + 1);
            break;
        }
    }
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        const char* error;
    };
    // The unchanged row guards the test itself: were the tile offset or the checksum worked out
    // wrongly, it would be refused too.
    const Case cases[] = {
        {"unchanged", resealed(good), nullptr},
        {"a polygon turned inside out", put(polys + sizeof turned, &turned, sizeof turned), "not convex"},
        {"a neighbour across no shared edge", put(polys, &stranger, sizeof stranger), "disagree about the edge"},
        {"bounds that are not numbers", put(kTile + offsetof(dtMeshHeader, bmin), &nan, 4), "not numbers"},
        {"a polygon naming a vertex past the end", put(polys + offsetof(dtPoly, verts), &farVertex, 2), "names a vertex"},
        {"detail meshes without their outline", resealed(noOutline), "no outline"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const std::optional<NavMeshData> read = NavMeshData::Read(c.bytes, error);
        EXPECT_EQ(read.has_value(), c.error == nullptr) << error;
        // A null error marks the row that must be accepted; passing null to find would be
        // undefined.
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace engine
