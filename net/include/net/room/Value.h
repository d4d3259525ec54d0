#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace net::room {

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    friend bool operator==(const Quaternion&, const Quaternion&) = default;
};

/// The kinds a value travels as. The number is the tag on the wire: never renumber.
enum class ValueType : std::uint8_t {
    Null = 0,
    Bool = 1,
    Byte = 2,
    Int16 = 3,
    Int32 = 4,
    Int64 = 5,
    Float = 6,
    Double = 7,
    Text = 8,
    Vector3 = 9,
    Quaternion = 10,
    ByteArray = 11,
    IntArray = 12,
    FloatArray = 13,
    TextArray = 14,
    ObjectArray = 15,
    Dictionary = 16,
};

[[nodiscard]] std::string_view ValueTypeName(ValueType type) noexcept;

class Value;
using ByteArray = std::vector<std::uint8_t>;
using IntArray = std::vector<std::int32_t>;
using FloatArray = std::vector<float>;
using TextArray = std::vector<std::string>;
using ObjectArray = std::vector<Value>;
/// Text keys to values, in the order they were written; keys are unique.
using Dictionary = std::vector<std::pair<std::string, Value>>;

/// One value of a call argument, event payload, stream entry or property. It arrives as the
/// type it was sent as (a byte stays a byte, an int16 an int16), so receivers can pick an
/// overload by argument types.
class Value final {
public:
    using Storage = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t, std::int64_t,
                                 float, double, std::string, Vector3, Quaternion, ByteArray, IntArray, FloatArray,
                                 TextArray, ObjectArray, Dictionary>;

    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool v) : storage_(v) {}
    Value(std::uint8_t v) : storage_(v) {}
    Value(std::int16_t v) : storage_(v) {}
    Value(std::int32_t v) : storage_(v) {}
    Value(std::int64_t v) : storage_(v) {}
    Value(float v) : storage_(v) {}
    Value(double v) : storage_(v) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(std::string_view v) : storage_(std::string(v)) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(Vector3 v) : storage_(v) {}
    Value(Quaternion v) : storage_(v) {}
    Value(ByteArray v) : storage_(std::move(v)) {}
    Value(IntArray v) : storage_(std::move(v)) {}
    Value(FloatArray v) : storage_(std::move(v)) {}
    Value(TextArray v) : storage_(std::move(v)) {}
    Value(ObjectArray v) : storage_(std::move(v)) {}
    Value(Dictionary v) : storage_(std::move(v)) {}

    [[nodiscard]] ValueType Type() const noexcept { return static_cast<ValueType>(storage_.index()); }
    [[nodiscard]] bool IsNull() const noexcept { return storage_.index() == 0; }
    template <class T>
    [[nodiscard]] bool Is() const noexcept {
        return std::holds_alternative<T>(storage_);
    }
    /// The value when it holds a T, else nullptr.
    template <class T>
    [[nodiscard]] const T* As() const noexcept {
        return std::get_if<T>(&storage_);
    }
    template <class T>
    [[nodiscard]] T* As() noexcept {
        return std::get_if<T>(&storage_);
    }
    /// The value when it holds a T, else `fallback`.
    template <class T>
    [[nodiscard]] T Or(T fallback) const {
        const T* v = As<T>();
        return v != nullptr ? *v : fallback;
    }
    [[nodiscard]] const Storage& Raw() const noexcept { return storage_; }

    friend bool operator==(const Value& a, const Value& b) { return a.storage_ == b.storage_; }

private:
    Storage storage_;
};

/// Room and player properties by key. A null value in a change set deletes the key.
using Properties = std::map<std::string, Value, std::less<>>;

/// Properties as a dictionary value (sorted by key) and back. `FromDictionary` keeps the last
/// of duplicate keys; the decoder already refuses duplicates.
[[nodiscard]] Value ToDictionary(const Properties& properties);
[[nodiscard]] Properties FromDictionary(const Dictionary& dictionary);

/// A short readable form for logs and test messages ("int16 1", "object[2]").
[[nodiscard]] std::string Describe(const Value& value);

}  // namespace net::room
