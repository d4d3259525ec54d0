#pragma once

#include <cmath>
#include <cstdint>

namespace engine::detail {

/// Smooth one-dimensional gradient noise in about -1..1: the same value for the same `x` and
/// `seed`, changing smoothly with `x` (one swing per unit or so). For camera shake and rig noise.
[[nodiscard]] inline float SmoothNoise(float x, std::uint32_t seed) noexcept {
    const auto gradient = [seed](std::int64_t cell) {
        std::uint64_t h = static_cast<std::uint64_t>(cell) * 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) << 32 | seed);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        return static_cast<float>(h >> 40) / static_cast<float>(1ull << 23) - 1.0f;  // -1..1
    };
    if (!std::isfinite(x)) return 0.0f;
    const float floor = std::floor(x);
    const auto cell = static_cast<std::int64_t>(floor);
    const float f = x - floor;
    const float fade = f * f * f * (f * (f * 6.0f - 15.0f) + 10.0f);
    const float a = gradient(cell) * f;
    const float b = gradient(cell + 1) * (f - 1.0f);
    return 2.0f * (a + (b - a) * fade);
}

}  // namespace engine::detail
