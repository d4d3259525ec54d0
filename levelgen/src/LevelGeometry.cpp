// The level's solids and their glTF file: one mesh of positions and indices (nothing is drawn,
// so no normals), the buffer embedded so the file stands alone.
#include "LevelModel.h"

#include <base/Bytes.h>
#include <base/Base64.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace levelgen::detail {

// Corners go in counter-clockwise as seen from the visible side, and the quad splits along a-c
// into triangles a-b-c and a-c-d. Each call adds four vertices of its own, so neighbouring faces
// share none.
void Solids::Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    const auto start = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {a, b, c, d});
    indices.insert(indices.end(), {start, start + 1, start + 2, start, start + 2, start + 3});
}

// The axis is the box's local x direction on the ground, as (x, z), and should have unit length,
// because it scales the half extents directly. Local z is that axis turned a quarter; for axis (1,
// 0) the box lines up with the world. The lambda takes -1 or 1 per direction to pick a corner.
void Solids::AddBox(glm::vec3 center, glm::vec3 size, glm::vec2 axis) {
    const glm::vec3 ex = glm::vec3(axis.x, 0.0f, axis.y) * (size.x / 2.0f);
    const glm::vec3 ey(0.0f, size.y / 2.0f, 0.0f);
    const glm::vec3 ez = glm::vec3(-axis.y, 0.0f, axis.x) * (size.z / 2.0f);
    const auto p = [&](float x, float y, float z) { return center + ex * x + ey * y + ez * z; };
    // each face counter-clockwise seen from outside
    Quad(p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1));
    Quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));
    Quad(p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1));
    Quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));
    Quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));
    Quad(p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1));
}

// The floor is centred on (x, z), with its upper face at height top and its body reaching depth
// below it.
void Solids::AddFloor(glm::vec2 center, glm::vec2 size, float top, float depth, float tile) {
    const float hx = size.x / 2.0f, hz = size.y / 2.0f, bottom = top - depth;
    const glm::vec3 c(center.x, 0.0f, center.y);
    const auto p = [&](float x, float y, float z) { return c + glm::vec3(x, y, z); };
    // sides and bottom
    Quad(p(hx, bottom, hz), p(hx, bottom, -hz), p(hx, top, -hz), p(hx, top, hz));
    Quad(p(-hx, bottom, -hz), p(-hx, bottom, hz), p(-hx, top, hz), p(-hx, top, -hz));
    Quad(p(-hx, bottom, -hz), p(hx, bottom, -hz), p(hx, bottom, hz), p(-hx, bottom, hz));
    Quad(p(-hx, bottom, hz), p(hx, bottom, hz), p(hx, top, hz), p(-hx, top, hz));
    Quad(p(hx, bottom, -hz), p(-hx, bottom, -hz), p(-hx, top, -hz), p(hx, top, -hz));
    // the top as a grid sharing its corners
    const int nx = std::max(1, static_cast<int>(std::lround(size.x / tile)));
    const int nz = std::max(1, static_cast<int>(std::lround(size.y / tile)));
    const auto start = static_cast<std::uint32_t>(positions.size());
    // Both loops include their end value, since n cells need n + 1 corners: 3 by 2 cells make 4 by
    // 3, or 12, vertices.
    for (int j = 0; j <= nz; ++j) {
        for (int i = 0; i <= nx; ++i) {
            positions.push_back(p(-hx + size.x * static_cast<float>(i) / static_cast<float>(nx), top,
                                  -hz + size.y * static_cast<float>(j) / static_cast<float>(nz)));
        }
    }
    // Vertices lie row by row along x, so adding row to an index moves one step along z. With nx =
    // 3, cell (1, 1) has its first corner at start + 5 and the opposite one at start + 10.
    const auto row = static_cast<std::uint32_t>(nx + 1);
    for (int j = 0; j < nz; ++j) {
        for (int i = 0; i < nx; ++i) {
            const std::uint32_t a = start + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
            const std::uint32_t b = a + 1, cc = a + row + 1, d = a + row;
            indices.insert(indices.end(), {a, d, cc, a, cc, b});  // counter-clockwise seen from above
        }
    }
}

// Builds a solid wedge whose flat bottom lies at low.y. The two points must differ in x or z,
// because the horizontal run is normalized and a zero run has no direction.
void Solids::AddRamp(glm::vec3 low, glm::vec3 high, float width) {
    const glm::vec2 run(high.x - low.x, high.z - low.z);
    const glm::vec2 axis = glm::normalize(run);
    const glm::vec3 side = glm::vec3(-axis.y, 0.0f, axis.x) * (width / 2.0f);
    // The point straight below the high end, where the vertical back face meets the bottom.
    const glm::vec3 highFoot(high.x, low.y, high.z);
    // top slope, bottom, the high end's face, and the two side triangles
    Quad(low + side, high + side, high - side, low - side);
    Quad(low - side, highFoot - side, highFoot + side, low + side);
    Quad(highFoot + side, highFoot - side, high - side, high + side);
    const auto start = static_cast<std::uint32_t>(positions.size());
    positions.insert(positions.end(), {low + side, highFoot + side, high + side, low - side, highFoot - side, high - side});
    // The second triangle lists its last two corners in swapped order, because it faces the
    // opposite way and must also be counter-clockwise from outside.
    indices.insert(indices.end(), {start, start + 1, start + 2, start + 3, start + 5, start + 4});
}

std::string WriteGltf(const Level& level) {
    const Solids& s = level.solids;
    base::Bytes blob;
    const auto put = [&blob](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        blob.insert(blob.end(), bytes, bytes + size);
    };
    static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian");
    glm::vec3 lo(0.0f), hi(0.0f);
    // Bounds start from a real vertex; starting from zero would wrongly include the origin for a
    // level lying away from it. With no vertices both stay zero.
    if (!s.positions.empty()) lo = hi = s.positions.front();
    for (const glm::vec3& p : s.positions) {
        put(&p, sizeof(float) * 3);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Marks where positions end and indices begin in the shared buffer. One box has 24 vertices at
    // 12 bytes, so its 36 indices start at byte 288 and the buffer is 432 bytes long. Positions
    // must be written first for this offset to hold.
    const std::size_t positionBytes = blob.size();
    put(s.indices.data(), s.indices.size() * sizeof(std::uint32_t));
    const auto triple = [](glm::vec3 v) { return base::Json::array({v.x, v.y, v.z}); };

    base::Json doc = base::Json::object();
    doc["asset"] = {{"version", "2.0"}, {"generator", "squadfall make-level"}};
    doc["scene"] = 0;
    doc["scenes"] = base::Json::array({{{"nodes", base::Json::array({0})}}});
    doc["nodes"] = base::Json::array({{{"name", level.name}, {"mesh", 0}}});
    doc["meshes"] = base::Json::array(
        {{{"name", level.name}, {"primitives", base::Json::array({{{"attributes", {{"POSITION", 0}}}, {"indices", 1}, {"mode", 4}}})}}});
    // The order matters, since the primitive refers to entries by number: 0 for positions, 1 for
    // indices. The same holds for the buffer views below. glTF requires min and max on the
    // position accessor.
    doc["accessors"] = base::Json::array({
        {{"bufferView", 0}, {"componentType", 5126}, {"count", s.positions.size()}, {"type", "VEC3"}, {"min", triple(lo)}, {"max", triple(hi)}},
        {{"bufferView", 1}, {"componentType", 5125}, {"count", s.indices.size()}, {"type", "SCALAR"}},
    });
    doc["bufferViews"] = base::Json::array({
        {{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positionBytes}, {"target", 34962}},
        {{"buffer", 0}, {"byteOffset", positionBytes}, {"byteLength", blob.size() - positionBytes}, {"target", 34963}},
    });
    // The byte length is that of the raw buffer, not of its longer Base64 text.
    doc["buffers"] = base::Json::array(
        {{{"byteLength", blob.size()}, {"uri", "data:application/octet-stream;base64," + base::Base64Encode(blob)}}});
    return doc.dump(1) + "\n";
}

}  // namespace levelgen::detail
