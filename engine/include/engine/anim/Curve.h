#pragma once

#include <engine/render/Color.h>

#include <span>
#include <vector>

namespace engine {

/// One key of an animation curve. An infinite tangent holds the value until the next key.
struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

/// A curve of keyframes joined by cubic Hermite segments. Before the first key and after the
/// last the curve holds the end values. An empty curve evaluates to 0.
class AnimationCurve final {
public:
    AnimationCurve() = default;
    /// Keys in any order; they are sorted by time.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    /// A straight line from (t0, v0) to (t1, v1).
    [[nodiscard]] static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    /// A smooth step from (t0, v0) to (t1, v1), flat at both ends.
    [[nodiscard]] static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);

    [[nodiscard]] float Evaluate(float time) const noexcept;
    /// Inserts a key, keeping the order by time; returns its index.
    std::size_t AddKey(Keyframe key);
    [[nodiscard]] std::span<const Keyframe> Keys() const noexcept { return keys_; }

private:
    std::vector<Keyframe> keys_;
};

/// A colour key of a gradient: its colour (alpha ignored) at a time in [0, 1].
struct GradientColorKey {
    Color color;
    float time = 0.0f;
};

/// An alpha key of a gradient.
struct GradientAlphaKey {
    float alpha = 1.0f;
    float time = 0.0f;
};

enum class GradientMode {
    Blend,  ///< linear between keys
    Fixed,  ///< the value of the next key at or after the time, without blending
};

/// A colour gradient: colour and alpha keys evaluated separately. Without colour keys the
/// colour is white; without alpha keys the alpha is 1.
class Gradient final {
public:
    Gradient() = default;
    Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys,
             GradientMode mode = GradientMode::Blend);

    /// The colour at `time`, clamped to the first and last keys.
    [[nodiscard]] Color Evaluate(float time) const noexcept;

    [[nodiscard]] std::span<const GradientColorKey> ColorKeys() const noexcept { return colorKeys_; }
    [[nodiscard]] std::span<const GradientAlphaKey> AlphaKeys() const noexcept { return alphaKeys_; }
    [[nodiscard]] GradientMode Mode() const noexcept { return mode_; }

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
    GradientMode mode_ = GradientMode::Blend;
};

}  // namespace engine
