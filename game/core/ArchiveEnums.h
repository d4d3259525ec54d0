#pragma once

#include <game/core/EnumNames.h>

#include <engine/content/Archive.h>

#include <array>
#include <cstdint>
#include <span>

// Content names the game's enumerations by the same member names as JSON and crash keys do.
template <class E>
    requires game::NamedEnum<E>
struct engine::EnumNames<E> {
    static std::span<const EnumEntry> Entries() {
        static const auto entries = [] {
            constexpr auto& members = game::EnumTable<E>::members;
            std::array<EnumEntry, members.size()> made{};
            for (std::size_t i = 0; i < members.size(); ++i) {
                made[i] = EnumEntry{static_cast<std::int64_t>(members[i].value), members[i].name};
            }
            return made;
        }();
        return entries;
    }
};
