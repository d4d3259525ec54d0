// The JSON reader of the Socket.IO codec: every packet's payload passes through it.
#pragma once

#include <base/Json.h>

#include <optional>
#include <string_view>

namespace net::sio::detail {

/// Reads one JSON text (RFC 8259, an optional UTF-8 byte-order mark first) into the value the
/// general parser would build from it: the same types (negative integers signed, others
/// unsigned, integers out of range and anything with a fraction or exponent as doubles),
/// strings checked to be UTF-8, a repeated key keeping its first place and its last value.
/// Refuses invalid text, doubles out of range and arrays or objects nested deeper than
/// `maxDepth`. One pass over the text, the strings copied in runs; never throws
/// for bad input.
[[nodiscard]] std::optional<base::Json> ReadJson(std::string_view text, int maxDepth);

}  // namespace net::sio::detail
