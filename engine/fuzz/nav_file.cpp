// Navigation files: a damaged tile that still carries a right checksum (a bad bake, a file
// rewritten by hand) must be refused or be safe to load and query. The input is a list of
// byte edits applied to a small baked level's tile, then truncation; the file around it is
// rebuilt with a matching checksum so the tile checks, not the checksum, do the work.
#include <engine/core/Client.h>
#include <engine/navigation/NavMesh.h>

#include "navigation/NavMeshFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::byte>& BakedTile() {
    static const std::vector<std::byte> tile = [] {
        engine::NavGeometry g;
        g.AddQuad({-8, 0, -8}, {8, 0, 8});
        g.AddBox({0, 1, 0}, {1, 2, 10}, engine::kNavNotWalkable);
        g.AddBox({5, 0.5f, 5}, {2, 1, 2});
        std::string error;
        const std::optional<engine::NavMeshData> data = engine::NavMeshData::Bake(g, {}, error);
        if (!data) std::abort();
        const auto t = engine::detail::NavFileTile(data->Bytes());
        return std::vector<std::byte>(t.begin(), t.end());
    }();
    return tile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::Client* client = new engine::Client(engine::Client::Options{nullptr, "fuzz"});
    (void)client;
    std::vector<std::byte> tile = BakedTile();
    std::size_t i = 0;
    // each edit: two bytes of offset, one byte to xor in
    for (; i + 3 <= size && i < 3 * 16; i += 3) {
        const std::size_t at = (static_cast<std::size_t>(data[i]) | (static_cast<std::size_t>(data[i + 1]) << 8)) % tile.size();
        tile[at] ^= static_cast<std::byte>(data[i + 2]);
    }
    if (i < size && (data[i] & 0x80) != 0) tile.resize(tile.size() * (data[i] & 0x7f) / 128);
    const std::vector<std::byte> file = engine::detail::EncodeNavFile(engine::NavBakeSettings{}, tile);
    std::string error;
    const std::optional<engine::NavMeshData> mesh = engine::NavMeshData::Read(file, error);
    if (!mesh) return 0;
    if (!engine::NavMesh::Load(*mesh)) return 0;
    (void)engine::NavMesh::SamplePosition({1, 0, 1}, 5.0f);
    (void)engine::NavMesh::CalculatePath({-6, 0, -6}, {6, 0, 6});
    (void)engine::NavMesh::Raycast({-6, 0, 6}, {6, 0, -6});
    engine::NavMesh::Clear();
    return 0;
}
