#pragma once

#include <cstdio>
#include <string>

namespace game {

/// What the ammunition counters print for a gun that never runs out.
inline constexpr const char* kInfiniteAmmoText = "\xE2\x88\x9E";

/// A round count as the counters print it: at least two digits ("07").
inline std::string TwoDigitCount(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace game
