#pragma once

#include <engine/navigation/NavMesh.h>

#include <cstddef>
#include <span>
#include <vector>

namespace engine::detail {

/// A navigation file: a little-endian header (magic, version, bake settings, tile size and
/// FNV-1a checksum) followed by the Detour tile, in this machine's byte order.
[[nodiscard]] std::vector<std::byte> EncodeNavFile(const NavBakeSettings& settings, std::span<const std::byte> tile);
/// The tile part of a file `NavMeshData::Read` accepted.
[[nodiscard]] std::span<const std::byte> NavFileTile(std::span<const std::byte> file);

}  // namespace engine::detail
