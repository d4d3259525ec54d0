#pragma once

#include <base/Bytes.h>

#include <optional>
#include <string>
#include <string_view>

namespace base {

/// Standard Base64 (alphabet "A-Za-z0-9+/") with "=" padding, no line breaks.
[[nodiscard]] std::string Base64Encode(ByteView bytes);
[[nodiscard]] inline std::string Base64Encode(std::string_view text) {
    return Base64Encode(AsBytes(text));
}

/// What the decoder does with ASCII white space (blank, tab, line breaks) inside the text.
enum class Base64Spaces { Reject, Skip };

/// Strict decode of standard Base64: only the alphabet, a length that is a multiple of four,
/// and at most two "=" that end the text. Anything else answers nullopt. The unused low bits
/// of the last character are not checked. With `Skip`, white space anywhere is ignored first.
[[nodiscard]] std::optional<Bytes> Base64Decode(std::string_view text,
                                                Base64Spaces spaces = Base64Spaces::Reject);
/// The same, answering the decoded bytes as a text (no UTF-8 check).
[[nodiscard]] std::optional<std::string> Base64DecodeText(
    std::string_view text, Base64Spaces spaces = Base64Spaces::Reject);

}  // namespace base
