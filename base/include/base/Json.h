#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace base {

/// The one JSON object model: objects keep their keys in insertion order.
using Json = nlohmann::ordered_json;

/// Whether JSON text keeps non-ASCII characters as UTF-8 or writes them as \u escapes.
enum class JsonAscii { Keep, Escape };

namespace json {

/// Deepest nesting a parse accepts; deeper text is refused rather than risking the stack.
inline constexpr int kMaxDepth = 512;

/// Parses JSON text. Empty or blank text answers null silently; invalid text (bad syntax,
/// invalid UTF-8, trailing data, nesting beyond kMaxDepth) answers null and logs a warning
/// that gives the size but not the content. Never throws.
[[nodiscard]] Json Parse(std::string_view text);
/// The same without logging, telling a failure (nullopt) from the text "null".
[[nodiscard]] std::optional<Json> TryParse(std::string_view text);

/// Compact JSON text. Invalid UTF-8 inside strings is written as U+FFFD instead of throwing.
[[nodiscard]] std::string Dump(const Json& value, JsonAscii ascii = JsonAscii::Keep);

/// Field lookup that never asserts: nullptr when `object` is not an object or lacks `key`.
[[nodiscard]] const Json* Find(const Json& object, std::string_view key) noexcept;
[[nodiscard]] inline bool Has(const Json& object, std::string_view key) noexcept {
    return Find(object, key) != nullptr;
}

/// Typed field reads: the fallback when the key is missing or the value does not fit.
/// Text: JSON strings only (ValueText reads any kind as text).
[[nodiscard]] std::string GetText(const Json& object, std::string_view key,
                                  std::string_view fallback = {});
/// Integers: integer numbers in range, floating numbers with an integral value in range, and
/// strings that hold exactly a decimal integer in range ("42", "-7"; not "4.0" or " 42").
[[nodiscard]] std::int32_t GetInt(const Json& object, std::string_view key,
                                  std::int32_t fallback = 0);
[[nodiscard]] std::int64_t GetInt64(const Json& object, std::string_view key,
                                    std::int64_t fallback = 0);
/// Doubles: any number, or a string that holds exactly a finite decimal number.
[[nodiscard]] double GetDouble(const Json& object, std::string_view key, double fallback = 0.0);
/// Booleans: JSON booleans, or the strings "true"/"false" in any letter case.
[[nodiscard]] bool GetBool(const Json& object, std::string_view key, bool fallback = false);
/// The object or array under `key`, or a shared empty one.
[[nodiscard]] const Json& GetObject(const Json& object, std::string_view key);
[[nodiscard]] const Json& GetArray(const Json& object, std::string_view key);

/// The conversions the typed reads use, on a value itself.
[[nodiscard]] std::optional<std::int64_t> AsInt64(const Json& value) noexcept;
[[nodiscard]] std::optional<double> AsDouble(const Json& value) noexcept;

/// The text of a value, as ids, names and versions are read: a string gives its text with
/// carriage returns removed; a number its exact decimal text (NumberText); a boolean "True"
/// or "False"; null, objects and arrays their compact JSON text.
[[nodiscard]] std::string ValueText(const Json& value);
/// ValueText of the value under `key`, or `fallback` when the key is missing.
[[nodiscard]] std::string GetValueText(const Json& object, std::string_view key,
                                       std::string_view fallback = {});
/// A number's text: an integral value up to 2^53 in magnitude as an integer ("1", not "1.0"),
/// any other as the shortest text that reads back to the same double ("0.1", "1e+300").
[[nodiscard]] std::string NumberText(double value);

/// Base64 of the UTF-8 bytes of a value's compact JSON text.
[[nodiscard]] std::string ToBase64(const Json& value);
/// The value parsed from Base64 of JSON text (white space in the Base64 is ignored). Text that
/// is not Base64 answers null and logs an error; decoded text is read as Parse reads it.
[[nodiscard]] Json FromBase64(std::string_view base64);

}  // namespace json
}  // namespace base
