#pragma once

#include <optional>
#include <string_view>

namespace engine {

/// The named eases of the tween facility. `Unset` behaves as `Linear`.
enum class Ease {
    Unset,
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBounce, OutBounce, InOutBounce,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    Spring,
    Shake,
    Punch,
};

/// Number of named eases (every enumerator but `Unset`).
inline constexpr int kEaseCount = 34;

/// Eased progress for `t` in [0, 1]; `t` is clamped first. Every ease maps 0 to 0; all but
/// `Shake` and `Punch` map 1 to 1. Those two are offsets: they swing around the start value and
/// come back to it (0 at both ends). Back and elastic overshoot outside [0, 1].
[[nodiscard]] float EaseValue(Ease ease, float t) noexcept;

/// The name of an ease as content writes it ("linear", "easeOutBack", "spring"...).
[[nodiscard]] std::string_view EaseName(Ease ease) noexcept;

/// The ease of a name written by `EaseName`; none for an unknown name.
[[nodiscard]] std::optional<Ease> EaseFromName(std::string_view name) noexcept;

}  // namespace engine
