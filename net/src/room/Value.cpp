/*
 * Names, converts and prints the dynamically typed values that rooms exchange. Properties and
 * Dictionary hold the same key and value pairs in two shapes, and a pair of functions copies
 * between them. Describe builds a short text for one value from its type name and content.
 */
#include <net/room/Value.h>

#include <cstdio>

namespace net::room {

// The views point at string literals, so they stay valid for the whole run. With no default case,
// a compiler can warn when a new type is left out; a number outside the enum gives "unknown".
std::string_view ValueTypeName(ValueType type) noexcept {
    switch (type) {
        case ValueType::Null: return "null";
        case ValueType::Bool: return "bool";
        case ValueType::Byte: return "byte";
        case ValueType::Int16: return "int16";
        case ValueType::Int32: return "int32";
        case ValueType::Int64: return "int64";
        case ValueType::Float: return "float";
        case ValueType::Double: return "double";
        case ValueType::Text: return "text";
        case ValueType::Vector3: return "Vector3";
        case ValueType::Quaternion: return "Quaternion";
        case ValueType::ByteArray: return "byte[]";
        case ValueType::IntArray: return "int[]";
        case ValueType::FloatArray: return "float[]";
        case ValueType::TextArray: return "text[]";
        case ValueType::ObjectArray: return "object[]";
        case ValueType::Dictionary: return "dictionary";
    }
    return "unknown";
}

Value ToDictionary(const Properties& properties) {
    Dictionary entries;
    entries.reserve(properties.size());
    for (const auto& [key, value] : properties) entries.emplace_back(key, value);
    return Value(std::move(entries));
}

Properties FromDictionary(const Dictionary& dictionary) {
    Properties properties;
    // A key that occurs twice keeps its last value: hp=1 followed by hp=2 ends as hp=2.
    for (const auto& [key, value] : dictionary) properties[key] = value;
    return properties;
}

std::string Describe(const Value& value) {
    std::string out(ValueTypeName(value.Type()));
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // bool must come before the integral branch, since it is an integral type too and
            // would print as 1 or 0.
            if constexpr (std::is_same_v<T, bool>) {
                out += v ? " true" : " false";
            } else if constexpr (std::is_integral_v<T>) {
                // Widened so that a byte prints as a number and not as a character; an Int32 of -5
                // reads "int32 -5".
                out += ' ' + std::to_string(static_cast<long long>(v));
            } else if constexpr (std::is_floating_point_v<T>) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, " %g", static_cast<double>(v));
                out += buffer;
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += " \"" + v + "\"";
            } else if constexpr (std::is_same_v<T, Vector3>) {
                char buffer[96];
                std::snprintf(buffer, sizeof buffer, " (%g, %g, %g)", v.x, v.y, v.z);
                out += buffer;
            } else if constexpr (std::is_same_v<T, Quaternion>) {
                char buffer[128];
                std::snprintf(buffer, sizeof buffer, " (%g, %g, %g, %g)", v.x, v.y, v.z, v.w);
                out += buffer;
            } else if constexpr (!std::is_same_v<T, std::monostate>) {
                // Arrays and dictionaries show only their length, so three ints read "int[](3)".
                // Null matches no branch and stays "null".
                out += '(' + std::to_string(v.size()) + ')';
            }
        },
        value.Raw());
    return out;
}

}  // namespace net::room
