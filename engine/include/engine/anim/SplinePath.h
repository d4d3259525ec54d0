#pragma once

#include <glm/vec3.hpp>

#include <cstddef>
#include <span>
#include <vector>

namespace engine {

/// A smooth path of centripetal Catmull-Rom segments (no loops or cusps between close
/// points), measured by length: a fraction of the path is that fraction of its length, so
/// equal steps of progress are equal steps of distance. Consecutive equal points count once.
/// A path of one point stands still there; an empty path stands at the origin.
class SplinePath final {
public:
    SplinePath() = default;

    /// The first and the last point only steer the ends: the path runs from `points[1]`
    /// through each point to `points[n - 2]`. An end control equal to its neighbour is taken
    /// as the straight continuation, so [a, a, b, b] is the straight segment from a to b.
    /// With fewer than four points every point is on the path.
    [[nodiscard]] static SplinePath WithControlEnds(std::span<const glm::vec3> points);
    /// Through every waypoint in order; a looped path comes back to the first one.
    [[nodiscard]] static SplinePath Through(std::span<const glm::vec3> waypoints, bool looped);

    [[nodiscard]] float Length() const noexcept { return lengths_.empty() ? 0.0f : lengths_.back(); }
    [[nodiscard]] bool Looped() const noexcept { return looped_; }
    /// The points the path passes through, in order.
    [[nodiscard]] std::span<const glm::vec3> Waypoints() const noexcept { return waypoints_; }

    /// The point `distance` along the path: clamped to its ends, wrapped round a loop.
    [[nodiscard]] glm::vec3 PointAtDistance(float distance) const noexcept;
    /// The point at a fraction 0..1 of the length (clamped; wrapped round a loop).
    [[nodiscard]] glm::vec3 PointAt(float fraction) const noexcept { return PointAtDistance(fraction * Length()); }
    /// The unit direction of travel at a fraction of the length; +z on a path without length.
    [[nodiscard]] glm::vec3 TangentAt(float fraction) const noexcept;

private:
    static constexpr int kSamples = 16;  // length samples per segment

    void Build();
    [[nodiscard]] float Wrap(float distance) const noexcept;
    // `u` counts segments: segment i runs from u = i to u = i + 1.
    [[nodiscard]] glm::vec3 Evaluate(float u) const noexcept;
    [[nodiscard]] float ParameterAt(float distance) const noexcept;

    std::vector<glm::vec3> waypoints_;
    std::vector<glm::vec3> controls_;  // segment i runs from controls_[i + 1] to controls_[i + 2]
    std::vector<float> lengths_;       // length from the start to each sample
    bool looped_ = false;
};

}  // namespace engine
