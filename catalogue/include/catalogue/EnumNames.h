#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace catalogue {

/// One member of an enumeration as the game names it in JSON, content and crash keys.
template <typename E>
struct EnumMember {
    std::string_view name;
    E value;
};

/// The members of an enumeration, declared once beside it by specialising `EnumTable<E>` with
/// a `static constexpr std::array<EnumMember<E>, N> members`.
template <typename E>
struct EnumTable;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumTable<E>::members; };

/// The member's name; "" for a value that names no member.
template <NamedEnum E>
[[nodiscard]] constexpr std::string_view NameOf(E value) noexcept {
    for (const auto& member : EnumTable<E>::members) {
        if (member.value == value) return member.name;
    }
    return {};
}

/// The member with this name (exact) or number; none for anything else.
template <NamedEnum E>
[[nodiscard]] constexpr std::optional<E> FromName(std::string_view name) noexcept {
    for (const auto& member : EnumTable<E>::members) {
        if (member.name == name) return member.value;
    }
    return std::nullopt;
}
template <NamedEnum E>
[[nodiscard]] constexpr std::optional<E> FromNumber(std::int64_t number) noexcept {
    for (const auto& member : EnumTable<E>::members) {
        if (static_cast<std::int64_t>(member.value) == number) return member.value;
    }
    return std::nullopt;
}

}  // namespace catalogue
