#pragma once

#include <string>
#include <string_view>

namespace base {

/// Decodes a form field or a URL part: "+" is a space and "%XX" the byte XX; a "%" without
/// two hex digits after it is kept as written. The result is bytes, not checked as UTF-8.
[[nodiscard]] std::string FormDecode(std::string_view text);

}  // namespace base
