/*
 * Turns JSON text into values, reads single fields out of them with tolerant conversions, and
 * writes them back as JSON, plain text or Base64. Text comes in through TryParse, which reports
 * failure as an empty optional; Parse wraps it to log a warning and give null instead, and
 * FromBase64 decodes first and then goes through Parse. The field getters share Find, so a missing
 * key, a value of the wrong kind and a parent that is not an object all end in the caller's
 * fallback or an empty container. The only shared state is two constant empty containers.
 */
#include <base/Json.h>

#include <base/Base64.h>
#include <base/Log.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace base::json {
namespace {

constexpr std::string_view kContext = "base.json";

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The parser itself is iterative, but printing and copying recurse; refusing deep text up
// front keeps a hostile document from exhausting the stack later.
bool NestsTooDeep(std::string_view text) {
    // Counts brackets without checking that they match. Stray closers can push the depth below
    // zero, but the parser rejects such text anyway.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so in "a\"[" the escaped quote does not
            // end the string and the bracket is not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Exactly kMaxDepth open levels still pass; the next one is refused.
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Only `text` is folded, and only its ASCII letters, so `lowerWord` must already be lower case.
bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

const Json& EmptyObject() {
    // Static, because GetObject returns a reference that has to outlive the call.
    static const Json empty = Json::object();
    return empty;
}

const Json& EmptyArray() {
    static const Json empty = Json::array();
    return empty;
}

}  // namespace

std::optional<Json> TryParse(std::string_view text) {
    if (IsBlank(text) || NestsTooDeep(text)) return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value, which must not leave
    // this function.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

Json Parse(std::string_view text) {
    // Blank text counts as "no value" and gives null without a warning; TryParse alone would make
    // it look like an error.
    if (IsBlank(text)) return nullptr;
    auto value = TryParse(text);
    if (!value) {
        // Only the size is logged, not the text itself.
        Log::Warning(kContext, "invalid JSON text of " + std::to_string(text.size()) +
                                   " bytes; read as null");
        return nullptr;
    }
    return std::move(*value);
}

std::string Dump(const Json& value, JsonAscii ascii) {
    // Indent -1 gives one compact line. The replace handler swaps invalid UTF-8 for the
    // replacement character, where the default handler would throw.
    return value.dump(-1, ' ', ascii == JsonAscii::Escape, Json::error_handler_t::replace);
}

const Json* Find(const Json& object, std::string_view key) noexcept {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    // The pointer refers into `object`, so it is good only while that value lives and is not
    // changed.
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> AsInt64(const Json& value) noexcept {
    switch (value.type()) {
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            // Unsigned values above 2^63 - 1 have no signed counterpart, so they yield nothing
            // rather than wrap to a negative number.
            if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) break;
            return static_cast<std::int64_t>(n);
        }
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            // 2^63 is exact as a double; anything below it and integral converts exactly.
            constexpr double kLimit = 9223372036854775808.0;
            // 12.0 gives 12, while 12.5, NaN and 2^63 give nothing. The range test must come
            // before the cast, which is undefined for values out of range. -2^63 itself fits and
            // is accepted.
            if (!std::isfinite(d) || std::trunc(d) != d || d < -kLimit || d >= kLimit) break;
            return static_cast<std::int64_t>(d);
        }
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            std::int64_t n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            // The whole string has to be the number: "42" gives 42, but "42 ", "+42", "4.2" and
            // digits that overflow 64 bits are refused.
            if (error != std::errc() || end != text.data() + text.size() || text.empty()) break;
            return n;
        }
        default:
            break;
    }
    return std::nullopt;
}

std::optional<double> AsDouble(const Json& value) noexcept {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    double d = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(d)) {
        return std::nullopt;
    }
    return d;
}

std::string GetText(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* value = Find(object, key);
    if (value == nullptr || !value->is_string()) return std::string(fallback);
    return value->get<std::string>();
}

std::int32_t GetInt(const Json& object, std::string_view key, std::int32_t fallback) {
    const Json* value = Find(object, key);
    if (value == nullptr) return fallback;
    const auto n = AsInt64(*value);
    // Out of range means the fallback, not a clamped value: 2147483648 is not cut to 2147483647.
    if (!n || *n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(*n);
}

std::int64_t GetInt64(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = Find(object, key);
    if (value == nullptr) return fallback;
    return AsInt64(*value).value_or(fallback);
}

double GetDouble(const Json& object, std::string_view key, double fallback) {
    const Json* value = Find(object, key);
    if (value == nullptr) return fallback;
    return AsDouble(*value).value_or(fallback);
}

bool GetBool(const Json& object, std::string_view key, bool fallback) {
    const Json* value = Find(object, key);
    if (value == nullptr) return fallback;
    // Accepts a real boolean or the words true and false in any case; numbers such as 1 and 0 get
    // the fallback.
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (EqualsIgnoringCase(text, "true")) return true;
        if (EqualsIgnoringCase(text, "false")) return false;
    }
    return fallback;
}

const Json& GetObject(const Json& object, std::string_view key) {
    const Json* value = Find(object, key);
    // The result may point into `object`, so do not keep it longer than the value passed in.
    return value != nullptr && value->is_object() ? *value : EmptyObject();
}

const Json& GetArray(const Json& object, std::string_view key) {
    const Json* value = Find(object, key);
    return value != nullptr && value->is_array() ? *value : EmptyArray();
}

std::string NumberText(double value) {
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    // Whole numbers up to 2^53 print without exponent or fraction, so 3.0 becomes "3" and -0.0
    // becomes "0". The bound also keeps the cast within range.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kExactIntegers) {
        return std::to_string(static_cast<std::int64_t>(value));
    }
    char buffer[64];
    // Shortest form that reads back as the same double, such as "0.1"; 64 characters are ample for
    // it.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ValueText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: {
            std::string text = value.get<std::string>();
            std::erase(text, '\r');
            return text;
        }
        case Json::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return NumberText(value.get<double>());
        case Json::value_t::discarded:
            return {};
        default:
            // Null becomes the text "null", and objects and arrays become compact JSON.
            return Dump(value);
    }
}

std::string GetValueText(const Json& object, std::string_view key, std::string_view fallback) {
    const Json* value = Find(object, key);
    // The fallback covers only a missing key; a key that holds null gives "null".
    return value == nullptr ? std::string(fallback) : ValueText(*value);
}

std::string ToBase64(const Json& value) {
    return Base64Encode(Dump(value));
}

Json FromBase64(std::string_view base64) {
    const auto text = Base64DecodeText(base64, Base64Spaces::Skip);
    if (!text) {
        Log::Error(kContext, "JSON expected as Base64, but the text of " +
                                 std::to_string(base64.size()) + " characters is not Base64");
        return nullptr;
    }
    // Null can thus mean bad Base64, bad JSON, blank text or a real null; only the first two are
    // logged.
    return Parse(*text);
}

}  // namespace base::json
