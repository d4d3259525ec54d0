#pragma once

#include <engine/content/Archive.h>

#include <cstdint>

namespace game {

/// How a placed AI character moves: only static ones stand at static spawn points.
enum class AiMovementType : std::uint8_t { Static = 0, Patrolling = 1 };

}  // namespace game

template <>
struct engine::EnumNames<game::AiMovementType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry entries[] = {{0, "Static"}, {1, "Patrolling"}};
        return entries;
    }
};
