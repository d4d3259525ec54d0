#pragma once

#include <catalogue/EnumNames.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace game {

/// One member of an enumeration as the game names it in JSON and crash keys.
template <typename E>
using EnumMember = catalogue::EnumMember<E>;

/// The members of an enumeration, declared beside it by specialising `EnumTable<E>` with a
/// `static constexpr std::array<EnumMember<E>, N> members`.
template <typename E>
struct EnumTable;

/// The catalogue's enumerations answer with the catalogue's own tables.
template <typename E>
    requires catalogue::NamedEnum<E>
struct EnumTable<E> : catalogue::EnumTable<E> {};

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumTable<E>::members; };

/// The member's name; "" for a value that names no member.
template <NamedEnum E>
[[nodiscard]] constexpr std::string_view EnumName(E value) noexcept {
    for (const auto& member : EnumTable<E>::members) {
        if (member.value == value) return member.name;
    }
    return {};
}

/// The member a text names: a member name (exact), or a member number in decimal.
template <NamedEnum E>
[[nodiscard]] constexpr std::optional<E> EnumFromText(std::string_view text) noexcept {
    for (const auto& member : EnumTable<E>::members) {
        if (member.name == text) return member.value;
    }
    // A number: an optional sign, then digits only.
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        at = 1;
    }
    if (at == text.size() || text.size() - at > 10) return std::nullopt;
    std::int64_t number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return std::nullopt;
        number = number * 10 + (text[at] - '0');
    }
    if (negative) number = -number;
    for (const auto& member : EnumTable<E>::members) {
        if (static_cast<std::int64_t>(member.value) == number) return member.value;
    }
    return std::nullopt;
}

}  // namespace game
