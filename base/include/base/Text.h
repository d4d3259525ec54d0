#pragma once

#include <string_view>

namespace base {

/// The ASCII blanks: space, tab, line feed, carriage return, form feed and vertical tab.
inline constexpr std::string_view kBlanks = " \t\n\r\f\v";

/// `text` without the leading and trailing characters of `blanks`; a view into `text`.
[[nodiscard]] std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks) noexcept;

}  // namespace base
