#pragma once

#include <cstdint>

namespace game {

/// Room event codes of the lobby and session flow, raised with an array payload. The match's
/// own events (50 to 54, 101, 102) belong to the match modes.
struct RoomEventCodes final {
    static constexpr std::uint8_t WK_EVENT_READYUP = 1;
    static constexpr std::uint8_t WK_EVENT_TEAMCHANGE = 2;
    static constexpr std::uint8_t WK_EVENT_STARTSESSION = 3;
    static constexpr std::uint8_t WK_EVENT_AUTOSPAWN = 4;
    static constexpr std::uint8_t WK_EVENT_PLAYERLEFT = 5;
    static constexpr std::uint8_t WK_EVENT_KICKPLAYER = 6;
    static constexpr std::uint8_t WK_EVENT_MAPCHANGE = 7;
    static constexpr std::uint8_t WK_EVENT_RANDOMSCENELIST = 8;
    static constexpr std::uint8_t WK_EVENT_SCENEVOTE = 9;
    static constexpr std::uint8_t WK_EVENT_STARTCOUNTDOWN = 10;
    static constexpr std::uint8_t WK_EVENT_PLAYERJOINED = 11;
    static constexpr std::uint8_t WK_EVENT_ROUNDTIME = 12;
    static constexpr std::uint8_t WK_EVENT_VOICEVIEW = 13;
};

}  // namespace game
