#pragma once

#include <net/room/Value.h>

#include <base/Bytes.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace net::room {

/// Bounds a decoder enforces on outside input; a frame over any of them is refused whole.
struct DecodeLimits {
    std::size_t maxFrameBytes = 512 * 1024;
    /// Nesting of arrays and dictionaries inside one value.
    std::size_t maxDepth = 16;
    /// Elements of one array, dictionary or byte string.
    std::size_t maxElements = 16 * 1024;
    /// Bytes of one text.
    std::size_t maxTextBytes = 64 * 1024;
};

/// One message between a client and the relay: an operation code and its fields in order.
/// Both sides use this codec, so what one writes the other reads with the same types.
struct Frame {
    std::uint16_t op = 0;
    ObjectArray fields;
    friend bool operator==(const Frame&, const Frame&) = default;
};

/// The MessagePack form: an array [op, field...]; each field is nil or [type tag, payload].
[[nodiscard]] base::Bytes EncodeFrame(const Frame& frame);
/// Validates sizes, depth, tags, ranges and UTF-8; on failure returns nothing and sets `error`.
/// Never throws and never reads past `bytes`.
[[nodiscard]] std::optional<Frame> DecodeFrame(base::ByteView bytes, const DecodeLimits& limits = {},
                                               std::string* error = nullptr);

/// A single value in the same tagged form, for values stored or compared as bytes.
[[nodiscard]] base::Bytes EncodeValue(const Value& value);
[[nodiscard]] std::optional<Value> DecodeValue(base::ByteView bytes, const DecodeLimits& limits = {},
                                               std::string* error = nullptr);

}  // namespace net::room
