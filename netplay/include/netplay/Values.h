#pragma once

#include <net/room/Protocol.h>
#include <net/room/Value.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace netplay {

using net::room::ActorNumber;
using net::room::ObjectArray;
using net::room::Value;
using net::room::ValueType;
using net::room::ViewId;

namespace detail {

template <class T, class Variant>
struct AlternativeIndex;
template <class T, class... Ts>
struct AlternativeIndex<T, std::variant<Ts...>> {
    static constexpr std::size_t Find() {
        constexpr bool matches[] = {std::is_same_v<T, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
            if (matches[i]) return i;
        }
        return sizeof...(Ts);
    }
    static constexpr std::size_t value = Find();
    static constexpr bool found = value < sizeof...(Ts);
};

}  // namespace detail

/// How a C++ type travels as a `Value`: the type tag it is sent with and received as. A
/// parameter of type `Value` takes any tag. glm vectors and quaternions travel as the wire's
/// Vector3 and Quaternion.
template <class T>
struct ValueTraits {
    using Index = detail::AlternativeIndex<T, Value::Storage>;
    static constexpr bool kSupported = Index::found && !std::is_same_v<T, std::monostate>;
    static constexpr bool kAny = false;
    static constexpr ValueType kType = static_cast<ValueType>(Index::value);
    static bool Matches(const Value& v) { return v.Is<T>(); }
    static T Get(const Value& v) { return *v.As<T>(); }
    static Value Make(T v) { return Value(std::move(v)); }
};

template <>
struct ValueTraits<Value> {
    static constexpr bool kSupported = true;
    static constexpr bool kAny = true;
    static constexpr ValueType kType = ValueType::Null;
    static bool Matches(const Value&) { return true; }
    static Value Get(const Value& v) { return v; }
    static Value Make(Value v) { return v; }
};

template <>
struct ValueTraits<glm::vec3> {
    static constexpr bool kSupported = true;
    static constexpr bool kAny = false;
    static constexpr ValueType kType = ValueType::Vector3;
    static bool Matches(const Value& v) { return v.Is<net::room::Vector3>(); }
    static glm::vec3 Get(const Value& v) {
        const auto& p = *v.As<net::room::Vector3>();
        return {p.x, p.y, p.z};
    }
    static Value Make(glm::vec3 v) { return Value(net::room::Vector3{v.x, v.y, v.z}); }
};

template <>
struct ValueTraits<glm::quat> {
    static constexpr bool kSupported = true;
    static constexpr bool kAny = false;
    static constexpr ValueType kType = ValueType::Quaternion;
    static bool Matches(const Value& v) { return v.Is<net::room::Quaternion>(); }
    static glm::quat Get(const Value& v) {
        const auto& q = *v.As<net::room::Quaternion>();
        return glm::quat(q.w, q.x, q.y, q.z);
    }
    static Value Make(glm::quat q) { return Value(net::room::Quaternion{q.x, q.y, q.z, q.w}); }
};

/// A parameter or stream type netplay can carry.
template <class T>
concept Carried = ValueTraits<std::remove_cvref_t<T>>::kSupported;

/// One argument as it travels: text literals become text, glm types the wire's vector types,
/// everything else must be one of the wire's own types (int is int32, long is int64).
template <class T>
[[nodiscard]] Value ToValue(T&& v) {
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>) {
        return Value(std::string(v));
    } else if constexpr (std::is_same_v<Plain, std::string_view>) {
        return Value(std::string(v));
    } else {
        static_assert(Carried<Plain>, "not a type the room service carries");
        return ValueTraits<Plain>::Make(Plain(std::forward<T>(v)));
    }
}

/// Arguments as one object array, in order.
template <class... A>
[[nodiscard]] ObjectArray Arguments(A&&... args) {
    ObjectArray out;
    out.reserve(sizeof...(A));
    (out.push_back(ToValue(std::forward<A>(args))), ...);
    return out;
}

}  // namespace netplay
