#pragma once

#include <cstdint>

namespace engine {

/// A colour with components in [0, 1] (values outside are kept; HDR and overshooting tweens
/// need them). Arithmetic is per component, so colours tween like vectors.
struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    [[nodiscard]] static constexpr Color White() noexcept { return {1, 1, 1, 1}; }
    [[nodiscard]] static constexpr Color Black() noexcept { return {0, 0, 0, 1}; }
    [[nodiscard]] static constexpr Color Clear() noexcept { return {0, 0, 0, 0}; }

    [[nodiscard]] constexpr Color WithAlpha(float alpha) const noexcept { return {r, g, b, alpha}; }

    friend constexpr Color operator+(Color x, Color y) noexcept { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    friend constexpr Color operator-(Color x, Color y) noexcept { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
    friend constexpr Color operator*(Color x, float k) noexcept { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
    friend constexpr Color operator*(Color x, Color y) noexcept { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    friend constexpr bool operator==(Color, Color) noexcept = default;
};

/// `a + (b - a) * t` with `t` clamped to [0, 1].
[[nodiscard]] constexpr Color Lerp(Color a, Color b, float t) noexcept {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + (b - a) * t;
}

/// A colour of 8-bit components, as pixels are stored.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    friend constexpr bool operator==(Color32, Color32) noexcept = default;
};

/// Rounds each component of `c` (clamped to [0, 1]) to 0..255.
[[nodiscard]] Color32 ToColor32(Color c) noexcept;
[[nodiscard]] Color ToColor(Color32 c) noexcept;

}  // namespace engine
