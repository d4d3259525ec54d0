#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

/// Owned bytes, and a read-only view of bytes.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// The bytes of a text as they are (for UTF-8 text, its UTF-8 bytes); valid while `text` lives.
[[nodiscard]] inline ByteView AsBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The bytes as a text, unchanged; no check that they are valid UTF-8.
[[nodiscard]] inline std::string ToText(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

enum class HexCase { Lower, Upper };

/// Two hexadecimal digits per byte, in order.
[[nodiscard]] std::string ToHex(ByteView bytes, HexCase letters = HexCase::Lower);

}  // namespace base
