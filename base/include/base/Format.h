#pragma once

#include <base/Culture.h>
#include <base/DateTime.h>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace base {

// Numbers as text, by format string, in a culture.
//
// Standard formats: a letter and an optional precision. "D" (integers: at least n digits), "F"
// (fixed point, n decimals, default 2), "N" (as "F" with digit grouping), "G" (general: the
// shortest text, or n significant digits, switching to "E+XX" notation for large and small values)
// and "R" (the shortest text that reads back to the same value). Lower-case letters are the same
// ("f0" is "F0"); "g" writes "e" in the exponent.
//
// Custom formats: "0" (a digit, zero when absent), "#" (a digit when present), "." (the decimal
// separator), "," between digits (grouping) or before the point or the end (divides by 1000),
// "%" (times 100), "E0", "E+0", "e-0" (exponent), '...' and "..." quoted text, \x one escaped
// character, ";" separating the sections for positive, negative and zero values; every other
// character is copied ("00ms" writes 7 as "07ms").
//
// Rounding is half away from zero, applied to the value's shortest decimal text in its own
// precision (a float as a float): 0.125 with "0.00" gives "0.13", 2.5 with "F0" gives "3", -2.5
// gives "-3". A value that rounds to zero is written without a minus sign ("-0.001" with "0.00"
// gives "0.00"). NaN and the infinities write the culture's symbols whatever the format.
// An empty format is "G". Every function here is pure and safe on any thread. A malformed format
// is logged (a warning, once per thread) and the value written in its default text.

[[nodiscard]] std::string FormatNumber(std::int64_t value, std::string_view format,
                                       const Culture& culture = Culture::Current());
[[nodiscard]] std::string FormatNumber(std::uint64_t value, std::string_view format,
                                       const Culture& culture = Culture::Current());
[[nodiscard]] std::string FormatNumber(double value, std::string_view format,
                                       const Culture& culture = Culture::Current());
[[nodiscard]] std::string FormatNumber(float value, std::string_view format,
                                       const Culture& culture = Culture::Current());

/// Every other integer type (int, long long, std::size_t...) goes through the 64-bit forms.
template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t> && !std::same_as<T, std::uint64_t>)
[[nodiscard]] std::string FormatNumber(T value, std::string_view format, const Culture& culture = Culture::Current()) {
    if constexpr (std::is_signed_v<T>) {
        return FormatNumber(static_cast<std::int64_t>(value), format, culture);
    } else {
        return FormatNumber(static_cast<std::uint64_t>(value), format, culture);
    }
}

/// The default text of a number: integers in plain decimal; a double or float as the shortest
/// text that reads back to the same value of its own type, in plain notation while the decimal
/// exponent lies between -5 and 15 (7 for a float), otherwise as "1E+15" or "1E-05". So 0.1f is
/// "0.1" (not "0.100000001"), 1e7f is "1E+07", 1e15 is "1E+15" and 123456789012345.0 stays plain.
[[nodiscard]] std::string ToText(double value, const Culture& culture = Culture::Current());
[[nodiscard]] std::string ToText(float value, const Culture& culture = Culture::Current());
template <std::integral T>
    requires(!std::same_as<T, bool>)
[[nodiscard]] std::string ToText(T value, const Culture& culture = Culture::Current()) {
    return FormatNumber(value, "G", culture);
}

/// One argument of a composite format. It refers to the caller's text, so it lives for one call.
class FormatArg final {
public:
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    FormatArg(T value) noexcept {  // NOLINT(google-explicit-constructor): arguments convert implicitly
        if constexpr (std::is_signed_v<T>) {
            value_ = static_cast<std::int64_t>(value);
        } else {
            value_ = static_cast<std::uint64_t>(value);
        }
    }
    FormatArg(char value) = delete;  // a character would print as its code; pass a text instead
    FormatArg(bool value) noexcept : value_(value) {}                  // NOLINT
    FormatArg(double value) noexcept : value_(value) {}                // NOLINT
    FormatArg(float value) noexcept : value_(value) {}                 // NOLINT
    FormatArg(std::string_view value) noexcept : value_(value) {}      // NOLINT
    FormatArg(const std::string& value) noexcept : value_(std::string_view(value)) {}  // NOLINT
    FormatArg(const char* value) noexcept : value_(std::string_view(value)) {}         // NOLINT
    FormatArg(LocalTime value) noexcept : value_(value) {}             // NOLINT
    FormatArg(UtcTime value) noexcept : value_(value) {}               // NOLINT

    /// The argument's text under a format item's format (numbers and times; ignored for texts and
    /// booleans, which write "True" and "False").
    [[nodiscard]] std::string Format(std::string_view format, const Culture& culture) const;

private:
    std::variant<std::int64_t, std::uint64_t, double, float, bool, std::string_view, LocalTime, UtcTime> value_;
};

/// Fills a composite format: "{0}", "{1:00}", "{0:hh_mm_ss_fff tt}", "{0,5}" (right-aligned in 5),
/// "{0,-5}" (left-aligned), "{{" and "}}" for braces. An item naming a missing argument, or a
/// malformed one, is logged once per thread and written as it stands.
[[nodiscard]] std::string FormatComposite(std::string_view format, std::initializer_list<FormatArg> args,
                                          const Culture& culture = Culture::Current());

/// FormatComposite in this thread's culture: FormatText("{0:00}:{1:00}", minutes, seconds).
template <class... Args>
[[nodiscard]] std::string FormatText(std::string_view format, const Args&... args) {
    return FormatComposite(format, {FormatArg(args)...});
}

}  // namespace base
