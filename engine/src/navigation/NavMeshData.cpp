/*
 * Builds triangle input for baking and turns a navigation mesh file into a NavMeshData and back.
 * The NavGeometry methods append triangles and keep the area list in step with them. Read takes a
 * file through header, settings, size, checksum and finally CheckTile, and creates the data object
 * after the last of these has passed. EncodeNavFile writes the layout Read expects, so the two
 * must change together. CheckTile works through the tile block by block, with later steps relying
 * on counts and indices proved by earlier ones.
 */
#include <engine/navigation/NavMesh.h>

#include "navigation/NavMeshFile.h"

#include <base/Files.h>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <system_error>

namespace engine {

// ---- geometry ---------------------------------------------------------------------------

void NavGeometry::AddTriangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, std::uint8_t area) {
    // Taken before the insert so the new indices point at the new corners: with 4 vertices
    // present, the triangle gets 4, 5 and 6.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    indices.insert(indices.end(), {base, base + 1, base + 2});
    // Geometry filled in directly may have triangles without areas. They are padded with area 0
    // first, so the new area lands on this triangle: three bare triangles plus one of area 2 give
    // 0, 0, 0, 2.
    if (areas.size() < TriangleCount() - 1) areas.resize(TriangleCount() - 1, 0);
    areas.push_back(area);
}

void NavGeometry::AddQuad(glm::vec3 min, glm::vec3 max, std::uint8_t area) {
    // The quad is flat at min.y; max.y plays no part.
    const float y = min.y;
    const glm::vec3 p00{min.x, y, min.z}, p10{max.x, y, min.z}, p11{max.x, y, max.z}, p01{min.x, y, max.z};
    // counter-clockwise seen from above (+y): x right, z towards the viewer
    AddTriangle(p00, p01, p11, area);
    AddTriangle(p00, p11, p10, area);
}

void NavGeometry::AddBox(glm::vec3 center, glm::vec3 size, std::uint8_t area) {
    const glm::vec3 h = size * 0.5f;
    // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner n +
    // 4 sits directly above corner n. The face table depends on this numbering.
    const glm::vec3 c[8] = {
        center + glm::vec3{-h.x, -h.y, -h.z}, center + glm::vec3{h.x, -h.y, -h.z},
        center + glm::vec3{h.x, -h.y, h.z},   center + glm::vec3{-h.x, -h.y, h.z},
        center + glm::vec3{-h.x, h.y, -h.z},  center + glm::vec3{h.x, h.y, -h.z},
        center + glm::vec3{h.x, h.y, h.z},    center + glm::vec3{-h.x, h.y, h.z},
    };
    // each face's corners counter-clockwise seen from outside
    constexpr int faces[6][4] = {{4, 7, 6, 5}, {0, 1, 2, 3}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
    // A face is split along its first and third corners, which keeps the winding: the top face 4,
    // 7, 6, 5 becomes 4, 7, 6 and 4, 6, 5.
    for (const auto& f : faces) {
        AddTriangle(c[f[0]], c[f[1]], c[f[2]], area);
        AddTriangle(c[f[0]], c[f[2]], c[f[3]], area);
    }
}

void NavGeometry::Append(const NavGeometry& other) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    const std::size_t before = TriangleCount();
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
    // The area list is brought to the old triangle count before the other's areas follow, or they
    // would slide onto earlier triangles. Two bare triangles followed by one of area 3 give 0, 0,
    // 3.
    areas.resize(before, 0);
    if (other.areas.empty()) {
        areas.resize(TriangleCount(), 0);
    } else {
        areas.insert(areas.end(), other.areas.begin(), other.areas.end());
        // The other geometry may have fewer areas than triangles; the rest become area 0.
        areas.resize(TriangleCount(), 0);
    }
}

float NavMeshPath::Length() const noexcept {
    float length = 0.0f;
    // Starting at 1 makes an empty path or a single corner come out as length 0.
    for (std::size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    return length;
}

// ---- the file -------------------------------------------------------------------------------

namespace {

constexpr char kMagic[8] = {'S', 'F', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr std::uint32_t kVersion = 1;
// Six agent and voxel values, then one cost per area. With 16 areas that is 22 floats, and the
// header is 8 + 4 + 88 + 4 + 4 = 108 bytes.
constexpr std::size_t kSettingsFloats = 6 + kNavAreaCount;
constexpr std::size_t kHeaderSize = sizeof kMagic + 4 + kSettingsFloats * 4 + 4 + 4;

// The product is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
std::uint32_t Fnv1a(std::span<const std::byte> bytes) {
    std::uint32_t h = 2166136261u;
    for (std::byte b : bytes) {
        h ^= static_cast<std::uint32_t>(b);
        h *= 16777619u;
    }
    return h;
}

// Shifting the value out, low byte first, gives the same file on any machine: 0x01020304 is stored
// as 04 03 02 01.
void PutU32(std::vector<std::byte>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xff));
}
// The float travels as its bit pattern, so it comes back exactly as written.
void PutF32(std::vector<std::byte>& out, float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}
// Reads four bytes without a bounds check; the caller must know they are there.
std::uint32_t GetU32(const std::byte* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}
float GetF32(const std::byte* p) {
    const std::uint32_t v = GetU32(p);
    float f = 0;
    std::memcpy(&f, &v, 4);
    return f;
}

// memcpy wants real pointers even for zero bytes
template <class T>
void CopyOut(std::vector<T>& into, const std::byte* from) {
    // The caller sizes the vector first, and its size decides how much is read. Copying also
    // avoids using the file's bytes as structs at an address that may not be aligned for them.
    if (!into.empty()) std::memcpy(into.data(), from, into.size() * sizeof(T));
}

bool Positive(float f) { return std::isfinite(f) && f > 0.0f; }

// Detour trusts its tile blob completely, so every count and index is checked against the
// layout it expects before the blob gets near it.
bool CheckTile(std::span<const std::byte> tile, std::string& error) {
    if (tile.size() < sizeof(dtMeshHeader)) {
        error = "the mesh tile is shorter than its header";
        return false;
    }
    dtMeshHeader h;
    std::memcpy(&h, tile.data(), sizeof h);
    // The tile is in native byte order, so one written on a machine of the other order fails this
    // comparison too.
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) {
        error = "the mesh tile is not of this build's format";
        return false;
    }
    // Detour divides by the tile's extent and quantises query boxes to 16 bits with these
    const float headerFloats[] = {h.bmin[0], h.bmin[1], h.bmin[2], h.bmax[0], h.bmax[1], h.bmax[2],
                                  h.bvQuantFactor, h.walkableHeight, h.walkableRadius, h.walkableClimb};
    for (float f : headerFloats) {
        if (!std::isfinite(f)) {
            error = "the mesh tile has bounds that are not numbers";
            return false;
        }
    }
    // A mesh may be perfectly level, so equal heights pass while x and z need real extent. The
    // longest side times the factor must fit 16 bits: with a factor of 4, a side may be up to
    // 16383.75 units.
    if (!(h.bmax[0] > h.bmin[0]) || !(h.bmax[1] >= h.bmin[1]) || !(h.bmax[2] > h.bmin[2]) || !(h.bvQuantFactor > 0.0f) ||
        h.bvQuantFactor * std::max({h.bmax[0] - h.bmin[0], h.bmax[1] - h.bmin[1], h.bmax[2] - h.bmin[2]}) > 65535.0f) {
        error = "the mesh tile's bounds are impossible";
        return false;
    }
    const int counts[] = {h.vertCount, h.polyCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                          h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
    // The cap keeps the byte sizes computed below within an int. A dtPoly, the largest struct
    // counted in bulk, takes 32 bytes, and 2^24 of them are 2^29 bytes.
    for (int n : counts) {
        if (n < 0 || n > (1 << 24)) {
            error = "the mesh tile has an impossible count";
            return false;
        }
    }
    // One detail mesh per polygon is required because the checks further down pair details[i] with
    // polys[i].
    if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount || h.detailMeshCount != h.polyCount) {
        error = "the mesh tile's layout is not one this engine bakes";
        return false;
    }
    // Size of one block, rounded up to 4 bytes as Detour lays its tiles out.
    const auto sz = [](std::size_t unit, int count) { return static_cast<std::size_t>(dtAlign4(static_cast<int>(unit * static_cast<std::size_t>(count)))); };
    const std::size_t expected = sz(sizeof(dtMeshHeader), 1) + sz(sizeof(float) * 3, h.vertCount) +
                                 sz(sizeof(dtPoly), h.polyCount) + sz(sizeof(dtLink), h.maxLinkCount) +
                                 sz(sizeof(dtPolyDetail), h.detailMeshCount) +
                                 sz(sizeof(float) * 3, h.detailVertCount) + sz(4, h.detailTriCount) +
                                 sz(sizeof(dtBVNode), h.bvNodeCount) + sz(sizeof(dtOffMeshConnection), h.offMeshConCount);
    // An exact match is what allows the pointer below to step from block to block without further
    // bounds checks.
    if (expected != tile.size()) {
        error = "the mesh tile's size does not match its counts";
        return false;
    }
    // From here p moves through vertices, polygons, links, detail meshes, detail vertices, detail
    // triangles and tree nodes. An advance must match its term in the sum above.
    const std::byte* p = tile.data() + sz(sizeof(dtMeshHeader), 1);
    std::vector<float> verts(static_cast<std::size_t>(h.vertCount) * 3);
    CopyOut(verts, p);
    for (float f : verts) {
        if (!std::isfinite(f)) {
            error = "the mesh tile has a vertex that is not a number";
            return false;
        }
    }
    p += sz(sizeof(float) * 3, h.vertCount);
    std::vector<dtPoly> polys(static_cast<std::size_t>(h.polyCount));
    CopyOut(polys, p);
    // Counts inner edges from both sides, so two polygons sharing one edge need two links.
    int links = 0;
    for (const dtPoly& poly : polys) {
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON || poly.getType() != DT_POLYTYPE_GROUND ||
            poly.getArea() >= kNavAreaCount) {
            error = "the mesh tile has a malformed polygon";
            return false;
        }
        for (int i = 0; i < poly.vertCount; ++i) {
            // Must pass for the whole tile before the shape checks below use these numbers to
            // index the vertex array.
            if (poly.verts[i] >= h.vertCount) {
                error = "a polygon of the mesh tile names a vertex it does not have";
                return false;
            }
            const unsigned short nei = poly.neis[i];
            // inner neighbours are 1-based polygon indices; border marks carry DT_EXT_LINK
            if (!(nei & DT_EXT_LINK) && nei > h.polyCount) {
                error = "a polygon of the mesh tile names a neighbour it does not have";
                return false;
            }
            if (nei != 0 && !(nei & DT_EXT_LINK)) ++links;
        }
    }
    // Polygons are walked across by their shared edges: each must be convex, all turn the
    // same way, and a neighbour must name the polygon back across the same edge, or a walk
    // along the mesh could go round in circles.
    const auto vertex = [&verts](unsigned short i) { return glm::vec2(verts[3u * i], verts[3u * i + 2]); };
    // Takes its sign from the first corner that really turns and is then the reference for the
    // whole tile. Straight corners have a turn of 0 and are accepted.
    float winding = 0.0f;
    for (std::size_t a = 0; a < polys.size(); ++a) {
        const dtPoly& poly = polys[a];
        float area = 0.0f;
        // The cross product of two successive edges tells the turn, and the sum gives twice the
        // signed area. For the square (0,0), (1,0), (1,1), (0,1), the turns are 1 and the sum is
        // 2, so signs agree.
        for (int i = 0; i < poly.vertCount; ++i) {
            const glm::vec2 p0 = vertex(poly.verts[i]);
            const glm::vec2 p1 = vertex(poly.verts[(i + 1) % poly.vertCount]);
            const glm::vec2 p2 = vertex(poly.verts[(i + 2) % poly.vertCount]);
            const glm::vec2 e0 = p1 - p0, e1 = p2 - p1;
            const float turn = e0.x * e1.y - e0.y * e1.x;
            area += p0.x * p1.y - p1.x * p0.y;
            if (winding == 0.0f && turn != 0.0f) winding = turn;
            if (turn * winding < 0.0f) {
                error = "the mesh tile has a polygon that is not convex";
                return false;
            }
        }
        // Catches what the corner test lets through: a polygon whose points lie on one line has no
        // turn at all, but its area is 0.
        if (area == 0.0f || area * winding < 0.0f) {
            error = "the mesh tile has a flat or inside-out polygon";
            return false;
        }
        for (int i = 0; i < poly.vertCount; ++i) {
            const unsigned short nei = poly.neis[i];
            if (nei == 0 || (nei & DT_EXT_LINK)) continue;
            // Neighbour numbers start at 1, hence the minus one; the first loop has already
            // limited them to polyCount.
            const dtPoly& other = polys[nei - 1u];
            const unsigned short va = poly.verts[i], vb = poly.verts[(i + 1) % poly.vertCount];
            bool back = false;
            // With a shared winding, the neighbour runs along the common edge the other way. If
            // polygon 1 has the edge 4 to 7 and names polygon 2, then polygon 2 needs the edge 7
            // to 4 naming polygon 1.
            for (int j = 0; j < other.vertCount && !back; ++j) {
                back = other.verts[j] == vb && other.verts[(j + 1) % other.vertCount] == va && other.neis[j] == a + 1;
            }
            if (!back) {
                error = "two polygons of the mesh tile disagree about the edge they share";
                return false;
            }
        }
    }
    if (links > h.maxLinkCount) {
        error = "the mesh tile has room for fewer links than its polygons need";
        return false;
    }
    // The link block is stepped over unread, since Detour fills in the links itself when a tile is
    // added.
    p += sz(sizeof(dtPoly), h.polyCount) + sz(sizeof(dtLink), h.maxLinkCount);
    std::vector<dtPolyDetail> details(static_cast<std::size_t>(h.detailMeshCount));
    CopyOut(details, p);
    for (std::size_t i = 0; i < details.size(); ++i) {
        const dtPolyDetail& d = details[i];
        // Added up in 64 bits, because a base near the top of the 32-bit range would wrap round to
        // a small sum and pass.
        if (static_cast<long long>(d.vertBase) + d.vertCount > h.detailVertCount ||
            static_cast<long long>(d.triBase) + d.triCount > h.detailTriCount) {
            error = "a detail mesh of the mesh tile lies outside its arrays";
            return false;
        }
    }
    p += sz(sizeof(dtPolyDetail), h.detailMeshCount);
    std::vector<float> detailVerts(static_cast<std::size_t>(h.detailVertCount) * 3);
    CopyOut(detailVerts, p);
    for (float f : detailVerts) {
        if (!std::isfinite(f)) {
            error = "the mesh tile has a detail vertex that is not a number";
            return false;
        }
    }
    p += sz(sizeof(float) * 3, h.detailVertCount);
    // detail triangles index the polygon's vertices first, then its detail vertices
    for (std::size_t i = 0; i < details.size(); ++i) {
        const dtPolyDetail& d = details[i];
        // A polygon of 4 corners with 2 detail vertices allows the indices 0 to 5.
        const int limit = polys[i].vertCount + d.vertCount;
        // the nearest point off a polygon is looked for on its outline edges, which it must have
        bool outlined = false;
        for (int t = 0; t < d.triCount; ++t) {
            // Four bytes make a triangle: three vertex indices, then the flags of its edges.
            const std::byte* tri = p + (static_cast<std::size_t>(d.triBase) + static_cast<std::size_t>(t)) * 4;
            for (int k = 0; k < 3; ++k) {
                if (static_cast<int>(tri[k]) >= limit) {
                    error = "a detail triangle of the mesh tile names a vertex it does not have";
                    return false;
                }
                outlined = outlined || dtGetDetailTriEdgeFlags(static_cast<unsigned char>(tri[3]), k) == DT_DETAIL_EDGE_BOUNDARY;
            }
        }
        // A detail mesh without triangles ends up here as well, since nothing has set the flag.
        if (!outlined) {
            error = "a polygon of the mesh tile has no outline in its detail mesh";
            return false;
        }
    }
    p += sz(4, h.detailTriCount);
    std::vector<dtBVNode> nodes(static_cast<std::size_t>(h.bvNodeCount));
    CopyOut(nodes, p);
    // An index of -5 means skip 5 nodes ahead; a skip longer than the node count is refused. The
    // negation is done in 64 bits because the lowest int has no positive counterpart.
    for (const dtBVNode& n : nodes) {
        // a leaf's index is a polygon; an escape index skips forward within the tree
        if (n.i >= 0 ? n.i >= h.polyCount : -static_cast<long long>(n.i) > h.bvNodeCount) {
            error = "the mesh tile's search tree is malformed";
            return false;
        }
    }
    return true;
}

}  // namespace

namespace detail {

// Writes the fields in the order Read takes them. Size and checksum cover the tile alone, which is
// why Read tests the settings by value.
std::vector<std::byte> EncodeNavFile(const NavBakeSettings& s, std::span<const std::byte> tile) {
    std::vector<std::byte> out;
    out.reserve(kHeaderSize + tile.size());
    for (char c : kMagic) out.push_back(static_cast<std::byte>(c));
    PutU32(out, kVersion);
    for (float f : {s.agentRadius, s.agentHeight, s.agentMaxClimb, s.agentMaxSlope, s.cellSize, s.cellHeight}) PutF32(out, f);
    for (float f : s.areaCosts) PutF32(out, f);
    PutU32(out, static_cast<std::uint32_t>(tile.size()));
    PutU32(out, Fnv1a(tile));
    out.insert(out.end(), tile.begin(), tile.end());
    return out;
}

// Returns a view into the caller's bytes, so those must outlive it. Apart from the length, nothing
// is checked; a file shorter than the header gives an empty span.
std::span<const std::byte> NavFileTile(std::span<const std::byte> file) {
    return file.size() < kHeaderSize ? std::span<const std::byte>() : file.subspan(kHeaderSize);
}

}  // namespace detail

// On failure the reason is left in error and nothing is returned, so a caller cannot end up with a
// half-filled object.
std::optional<NavMeshData> NavMeshData::Read(std::span<const std::byte> bytes, std::string& error) {
    // The length comes first: the fixed offsets read below, up to the checksum, all lie within
    // kHeaderSize.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a navigation mesh file";
        return std::nullopt;
    }
    const std::byte* p = bytes.data() + sizeof kMagic;
    if (const std::uint32_t version = GetU32(p); version != kVersion) {
        error = "navigation mesh file of version " + std::to_string(version) + ", this build reads version " +
                std::to_string(kVersion);
        return std::nullopt;
    }
    p += 4;
    NavBakeSettings s;
    // Same order as in EncodeNavFile; swapping two entries would mix up settings without an error,
    // as they are all plain floats.
    float* fields[] = {&s.agentRadius, &s.agentHeight, &s.agentMaxClimb, &s.agentMaxSlope, &s.cellSize, &s.cellHeight};
    for (float* f : fields) {
        *f = GetF32(p);
        p += 4;
    }
    for (float& c : s.areaCosts) {
        c = GetF32(p);
        p += 4;
        if (!std::isfinite(c) || c < 1.0f) {
            error = "navigation mesh file with an area cost below 1";
            return std::nullopt;
        }
    }
    // A climb of 0 is valid, for an agent that takes no steps; the other five must be above 0.
    if (!Positive(s.agentRadius) || !Positive(s.agentHeight) || !std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0 ||
        !Positive(s.agentMaxSlope) || !Positive(s.cellSize) || !Positive(s.cellHeight)) {
        error = "navigation mesh file with impossible agent or voxel settings";
        return std::nullopt;
    }
    const std::uint32_t size = GetU32(p);
    const std::uint32_t checksum = GetU32(p + 4);
    const std::span<const std::byte> tile = bytes.subspan(kHeaderSize);
    if (tile.size() != size) {
        error = "navigation mesh file is truncated or has trailing bytes";
        return std::nullopt;
    }
    if (Fnv1a(tile) != checksum) {
        error = "navigation mesh file is damaged (checksum mismatch)";
        return std::nullopt;
    }
    if (!CheckTile(tile, error)) return std::nullopt;
    NavMeshData data;
    // Keeps a copy of the whole file, header included, so the caller's buffer may go away and
    // WriteFile can store the bytes as they are.
    data.bytes_.assign(bytes.begin(), bytes.end());
    data.settings_ = s;
    dtMeshHeader h;
    std::memcpy(&h, tile.data(), sizeof h);
    data.polygons_ = h.polyCount;
    data.boundsMin_ = {h.bmin[0], h.bmin[1], h.bmin[2]};
    data.boundsMax_ = {h.bmax[0], h.bmax[1], h.bmax[2]};
    return data;
}

std::optional<NavMeshData> NavMeshData::ReadFile(const std::filesystem::path& path, std::string& error) {
    const std::optional<std::string> chars = base::ReadWholeFile(path);
    if (!chars) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    const auto* first = reinterpret_cast<const std::byte*>(chars->data());
    std::optional<NavMeshData> data = Read(std::span<const std::byte>(first, chars->size()), error);
    // Read knows nothing of the path, so it is put in front of the reason here.
    if (!data) error = path.string() + ": " + error;
    return data;
}

bool NavMeshData::WriteFile(const std::filesystem::path& path, std::string& error) const {
    // The data goes to a neighbouring file that is then renamed over the target, so a write that
    // fails halfway leaves the previous mesh file as it was.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        // Flushed before the test so that errors held back by buffering, such as a full disk, show
        // up. The stream closes at the end of this block, ahead of the rename.
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The message is built first because the remove below reuses ec.
        error = "cannot replace " + path.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace engine
