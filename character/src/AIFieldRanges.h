/*
 * Corrects numeric fields in place after they are read from content and logs each correction with
 * its owner and field name, so that code reading them later can rely on the ranges.
 */
#pragma once

#include <base/Log.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace kit::detail {

/// Brings a content value of the AI into [low, high], with a logged error when it was outside.
inline void FixAIRange(std::string_view owner, std::string_view field, float& value, float low, float high) {
    if (!std::isfinite(value) || value < low || value > high) {
        // Anything non-finite falls to low: in [0, 600], 700 becomes 600 but +infinity becomes 0.
        // std::clamp alone would let NaN through.
        const float fixed = std::isfinite(value) ? std::clamp(value, low, high) : low;
        base::Log::Error("kit.ai", std::string(owner) + ": " + std::string(field) + " " + std::to_string(value) +
                                       " is out of range; using " + std::to_string(fixed));
        value = fixed;
    }
}

inline void FixAIRange(std::string_view owner, std::string_view field, int& value, int low, int high) {
    if (value < low || value > high) {
        const int fixed = std::clamp(value, low, high);
        base::Log::Error("kit.ai", std::string(owner) + ": " + std::string(field) + " " + std::to_string(value) +
                                       " is out of range; using " + std::to_string(fixed));
        value = fixed;
    }
}

}  // namespace kit::detail
