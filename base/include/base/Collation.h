#pragma once

#include <base/Culture.h>

#include <cstdint>
#include <string_view>

namespace base {

/// Compares two UTF-8 texts in a culture's linguistic order, for lists a person reads sorted:
/// letters by alphabet before case ("apple" < "Banana" < "banana2"), accents after the base
/// letter ("e" < "é" < "f"), lower case before upper at equal letters, hyphens and apostrophes
/// ignored until everything else is equal, punctuation before digits before letters. Texts that
/// differ in any byte never compare equal (the last level is byte order), so every device sorts
/// the same texts into the same order. Negative, zero or positive, as `strcmp`. Malformed UTF-8
/// bytes sort as U+FFFD.
[[nodiscard]] int CompareText(std::string_view a, std::string_view b, const Culture& culture);
/// In the current culture's order.
[[nodiscard]] int CompareText(std::string_view a, std::string_view b);

/// A less-than for sorting by `CompareText` in the current culture.
struct TextLess {
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

/// The sum of the UTF-16 code units of a UTF-8 text (a character above U+FFFF counts as its two
/// surrogates; a malformed byte as U+FFFD), as text hashes of other platforms compute it.
[[nodiscard]] std::uint64_t Utf16UnitSum(std::string_view utf8) noexcept;

}  // namespace base
