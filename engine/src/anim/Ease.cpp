/*
 * Maps a progress from 0 to 1 to an eased value, and converts curve kinds to and from their text
 * names. EaseValue clamps its input once and then picks a formula; the power and bounce families
 * share small helpers that rely on that clamp. The result is not held to 0..1: the back, elastic
 * and spring curves run past their ends, while shake and punch return to 0 instead of finishing at
 * 1. The name functions scan one table and treat Unset apart.
 */
#include <engine/anim/Ease.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;            // the usual 10% overshoot of the back eases
constexpr float kBackInOut = kBack * 1.525f;  // the same overshoot spread over both halves

// Four parabolas of the same steepness, joined where they reach 1. The first rises from 0 and gets
// there at t = 1 / 2.75, about 0.364. The next three dip to 0.75, 0.9375 and 0.984375, and the
// last ends on 1 at t = 1. Each later arc first shifts t so that its lowest point lies at 0, so an
// offset and the constant added after it must change together.
float OutBounce(float t) noexcept {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float InPower(float t, int power) noexcept { return std::pow(t, static_cast<float>(power)); }
float OutPower(float t, int power) noexcept { return 1.0f - std::pow(1.0f - t, static_cast<float>(power)); }
// The halves meet at 0.5: the factor 2^(p-1) scales t^p to exactly 0.5 at the middle, and the
// second half is the first turned about that point. With power 2, t = 0.25 gives 2 * 0.0625 =
// 0.125 and t = 0.75 gives 1 - 0.25 / 2 = 0.875.
float InOutPower(float t, int power) noexcept {
    const float p = static_cast<float>(power);
    return t < 0.5f ? std::pow(2.0f, p - 1.0f) * std::pow(t, p)
                    : 1.0f - std::pow(-2.0f * t + 2.0f, p) / 2.0f;
}

struct NamedEase {
    Ease ease;
    std::string_view name;
};

// Unset has no row, as the two name functions handle it themselves. Each row carries its own enum
// value, so the row order need not follow the enum. A missing row would still compile and leave an
// empty entry at the end.
constexpr std::array<NamedEase, kEaseCount> kNames{{
    {Ease::Linear, "linear"},
    {Ease::InQuad, "easeInQuad"},       {Ease::OutQuad, "easeOutQuad"},       {Ease::InOutQuad, "easeInOutQuad"},
    {Ease::InCubic, "easeInCubic"},     {Ease::OutCubic, "easeOutCubic"},     {Ease::InOutCubic, "easeInOutCubic"},
    {Ease::InQuart, "easeInQuart"},     {Ease::OutQuart, "easeOutQuart"},     {Ease::InOutQuart, "easeInOutQuart"},
    {Ease::InQuint, "easeInQuint"},     {Ease::OutQuint, "easeOutQuint"},     {Ease::InOutQuint, "easeInOutQuint"},
    {Ease::InSine, "easeInSine"},       {Ease::OutSine, "easeOutSine"},       {Ease::InOutSine, "easeInOutSine"},
    {Ease::InExpo, "easeInExpo"},       {Ease::OutExpo, "easeOutExpo"},       {Ease::InOutExpo, "easeInOutExpo"},
    {Ease::InCirc, "easeInCirc"},       {Ease::OutCirc, "easeOutCirc"},       {Ease::InOutCirc, "easeInOutCirc"},
    {Ease::InBounce, "easeInBounce"},   {Ease::OutBounce, "easeOutBounce"},   {Ease::InOutBounce, "easeInOutBounce"},
    {Ease::InBack, "easeInBack"},       {Ease::OutBack, "easeOutBack"},       {Ease::InOutBack, "easeInOutBack"},
    {Ease::InElastic, "easeInElastic"}, {Ease::OutElastic, "easeOutElastic"}, {Ease::InOutElastic, "easeInOutElastic"},
    {Ease::Spring, "spring"},
    {Ease::Shake, "shake"},
    {Ease::Punch, "punch"},
}};

}  // namespace

float EaseValue(Ease ease, float t) noexcept {
    // Keeps negative numbers out of the square roots of the circular curves and the fractional
    // power of the spring, which would turn them into NaN.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Unset:
        case Ease::Linear: return t;
        case Ease::InQuad: return InPower(t, 2);
        case Ease::OutQuad: return OutPower(t, 2);
        case Ease::InOutQuad: return InOutPower(t, 2);
        case Ease::InCubic: return InPower(t, 3);
        case Ease::OutCubic: return OutPower(t, 3);
        case Ease::InOutCubic: return InOutPower(t, 3);
        case Ease::InQuart: return InPower(t, 4);
        case Ease::OutQuart: return OutPower(t, 4);
        case Ease::InOutQuart: return InOutPower(t, 4);
        case Ease::InQuint: return InPower(t, 5);
        case Ease::OutQuint: return OutPower(t, 5);
        case Ease::InOutQuint: return InOutPower(t, 5);
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        // 2^-10 is about 0.001 and not 0, so the exponential curves have their open ends set by
        // hand. The elastic curves do the same for a remainder of about 0.0005.
        case Ease::InExpo: return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                            : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
        // Dips below 0 before it rises: at t = 0.5 this is 2.70158 * 0.125 - 1.70158 * 0.25, about
        // -0.088. OutBack mirrors it and passes above 1.
        case Ease::InBack: return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            const float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack: {
            const float c = kBackInOut;
            if (t < 0.5f) return (4.0f * t * t * ((c + 1.0f) * 2.0f * t - c)) / 2.0f;
            const float u = 2.0f * t - 2.0f;
            return (u * u * ((c + 1.0f) * u + c) + 2.0f) / 2.0f;
        }
        case Ease::InElastic:
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * (2.0f * kPi / 3.0f));
        case Ease::OutElastic:
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * (2.0f * kPi / 3.0f)) + 1.0f;
        case Ease::InOutElastic: {
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            const float s = std::sin((20.0f * t - 11.125f) * (2.0f * kPi / 4.5f));
            return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) * s) / 2.0f
                            : (std::pow(2.0f, -20.0f * t + 10.0f) * s) / 2.0f + 1.0f;
        }
        case Ease::Spring:
            // A damped spring that overshoots and settles on the target.
            return (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1.0f - t, 2.2f) + t) *
                   (1.0f + 1.2f * (1.0f - t));
        case Ease::Shake:
            // Three full swings whose amplitude falls linearly to nothing.
            return std::sin(t * 6.0f * kPi) * (1.0f - t);
        case Ease::Punch:
            // A hit: one fast swing out, then a quickly damped wobble back to the start.
            if (t <= 0.0f || t >= 1.0f) return 0.0f;
            // One swing takes 0.3 of the duration. The decay still leaves a little at t = 1, which
            // the test above cuts to exactly 0.
            return std::pow(2.0f, -10.0f * t) * std::sin(t * 2.0f * kPi / 0.3f);
    }
    return t;
}

std::string_view EaseName(Ease ease) noexcept {
    if (ease == Ease::Unset) return "notUsed";
    for (const NamedEase& n : kNames) {
        if (n.ease == ease) return n.name;
    }
    return "linear";
}

// The match is exact, including case. An unknown name gives nullopt, so a caller can tell it from
// "linear"; EaseName, in contrast, falls back to "linear" for a value without a row.
std::optional<Ease> EaseFromName(std::string_view name) noexcept {
    if (name == "notUsed") return Ease::Unset;
    for (const NamedEase& n : kNames) {
        if (n.name == name) return n.ease;
    }
    return std::nullopt;
}

}  // namespace engine
