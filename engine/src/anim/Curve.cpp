/*
 * Looks up values over time: floats from cubic curves, colours from gradients, with conversions
 * between float and 8-bit colours. The constructors sort keys by time and AddKey inserts in place,
 * and both Evaluate methods depend on that order to find the two keys around a time. Outside the
 * keys the nearest end value holds, NaN gives the first key, and an empty list gives a fixed
 * default.
 */
#include <engine/anim/Curve.h>

#include <algorithm>
#include <cmath>

namespace engine {

Color32 ToColor32(Color c) noexcept {
    const auto byte = [](float v) {
        // Clamping first keeps the result within a byte. Rounding is to nearest: 0.5 becomes 127.5
        // and then 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Color ToColor(Color32 c) noexcept {
    // Converting the result back with ToColor32 gives the same bytes.
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
    // Stable, so keys with equal times keep the order they were given in.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero, so the slope is then 0. Linear(0, 0, 2, 10) gives slope 5
    // on the two facing tangents, which makes the cubic a straight line: time 1 gives 5.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, 0.0f, slope}, {t1, v1, slope, 0.0f}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat tangents at both ends: a quarter of the way in, only about 0.156 of the change is done.
    return AnimationCurve({{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}});
}

std::size_t AnimationCurve::AddKey(Keyframe key) {
    // Finds the first later key, so a new key goes after existing ones with the same time.
    const auto at = std::upper_bound(keys_.begin(), keys_.end(), key.time,
                                     [](float t, const Keyframe& k) { return t < k.time; });
    const auto index = at - keys_.begin();  // before the insert, which may reallocate
    keys_.insert(at, key);
    return static_cast<std::size_t>(index);
}

float AnimationCurve::Evaluate(float time) const noexcept {
    if (keys_.empty()) return 0.0f;
    // NaN must stop here: it fails every comparison, so the search below would return the end
    // iterator.
    if (std::isnan(time) || time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The early returns leave time strictly between the first and last keys, so next is neither
    // begin nor end and next - 1 is valid.
    const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                       [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& k1 = *next;
    const Keyframe& k0 = *(next - 1);
    const float span = k1.time - k0.time;
    if (span <= 0.0f) return k1.value;
    // An infinite tangent makes a step: k0's value holds until k1's time. It would also turn the
    // sum below into NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
    const float s = (time - k0.time) / span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // Tangents are value per unit of time; span rescales them to the 0 to 1 range of s.
    return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

Gradient::Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys, GradientMode mode)
    : colorKeys_(std::move(colorKeys)), alphaKeys_(std::move(alphaKeys)), mode_(mode) {
    std::stable_sort(colorKeys_.begin(), colorKeys_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys_.begin(), alphaKeys_.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
}

namespace {

// Blends the keys' values at `time`; `value` reads what a key holds.
template <typename Key, typename Value, typename Read>
Value Sample(std::span<const Key> keys, float time, GradientMode mode, Value none, Read read) {
    if (keys.empty()) return none;
    if (std::isnan(time) || time <= keys.front().time) return read(keys.front());
    if (time >= keys.back().time) return read(keys.back());
    // Ends at the first key at or after time, which exists because time is before the last key.
    std::size_t i = 1;
    while (i < keys.size() && keys[i].time < time) ++i;
    const Key& k0 = keys[i - 1];
    const Key& k1 = keys[i];
    // Fixed takes the later key: with keys at 0 and 1, time 0.25 gives the key at 1.
    if (mode == GradientMode::Fixed) return read(k1);
    const float span = k1.time - k0.time;
    const float t = span > 0.0f ? (time - k0.time) / span : 1.0f;
    // Keys at 0.2 and 0.6 with time 0.3 give t = 0.25, a quarter of the way to k1.
    return read(k0) + (read(k1) - read(k0)) * t;
}

}  // namespace

Color Gradient::Evaluate(float time) const noexcept {
    // Alpha stored in colour keys is ignored; the alpha keys alone decide it, or 1 if there are
    // none.
    Color rgb = Sample<GradientColorKey, Color>(colorKeys_, time, mode_, Color::White(),
                                                [](const GradientColorKey& k) { return k.color.WithAlpha(1.0f); });
    const float alpha = Sample<GradientAlphaKey, float>(alphaKeys_, time, mode_, 1.0f,
                                                        [](const GradientAlphaKey& k) { return k.alpha; });
    return rgb.WithAlpha(alpha);
}

}  // namespace engine
