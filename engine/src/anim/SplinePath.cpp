/*
 * Builds a smooth curve through a list of waypoints and finds points on it by distance travelled.
 * Both factories clean the waypoints, add control points beyond the ends and call Build, which
 * samples the curve into a table of running lengths. Distance queries go through Wrap and
 * ParameterAt, which turn a distance into a curve parameter, and then through Evaluate. With fewer
 * than two distinct waypoints there are no controls and the table stays empty, so the queries test
 * for that first.
 */
#include <engine/anim/SplinePath.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

bool Same(glm::vec3 a, glm::vec3 b) noexcept {
    const glm::vec3 d = a - b;
    return glm::dot(d, d) < 1e-12f;
}

// Only neighbours are compared, so a path may come back to an earlier point, but equal points in a
// row, which would make a segment of no length, are merged.
void AppendDistinct(std::vector<glm::vec3>& out, std::span<const glm::vec3> points) {
    for (const glm::vec3& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (out.empty() || !Same(out.back(), p)) out.push_back(p);
    }
}

// The knot step of centripetal parameterisation, kept off zero so equal points cannot divide
// by it.
float Knot(glm::vec3 a, glm::vec3 b) noexcept { return std::max(std::sqrt(glm::length(b - a)), 1e-4f); }

}  // namespace

// The first and last points only shape the curve and are not passed through: five distinct points
// give three waypoints and two segments. With fewer than four points, all of them become waypoints
// of an open path.
SplinePath SplinePath::WithControlEnds(std::span<const glm::vec3> points) {
    if (points.size() < 4) return Through(points, false);
    SplinePath path;
    AppendDistinct(path.waypoints_, points.subspan(1, points.size() - 2));
    if (path.waypoints_.size() >= 2) {
        const glm::vec3 first = points.front();
        const glm::vec3 last = points.back();
        const std::vector<glm::vec3>& w = path.waypoints_;
        // A handle lying on its waypoint gives no direction, so the neighbour mirrored through
        // that waypoint replaces it: waypoints at x = 0 and 2 give a handle at -2.
        path.controls_.push_back(Same(first, w[0]) ? 2.0f * w[0] - w[1] : first);
        path.controls_.insert(path.controls_.end(), w.begin(), w.end());
        path.controls_.push_back(Same(last, w.back()) ? 2.0f * w.back() - w[w.size() - 2] : last);
    }
    path.Build();
    return path;
}

SplinePath SplinePath::Through(std::span<const glm::vec3> waypoints, bool looped) {
    SplinePath path;
    AppendDistinct(path.waypoints_, waypoints);
    std::vector<glm::vec3>& w = path.waypoints_;
    if (looped && w.size() > 1 && Same(w.front(), w.back())) w.pop_back();  // the loop closes itself
    path.looped_ = looped && w.size() > 1;
    if (w.size() >= 2) {
        std::vector<glm::vec3>& c = path.controls_;
        // Carries the neighbours round the join: waypoints A, B, C become C, A, B, C, A, B, whose
        // three segments run A to B, B to C and C back to A.
        if (path.looped_) {
            c.push_back(w.back());
            c.insert(c.end(), w.begin(), w.end());
            c.push_back(w[0]);
            c.push_back(w[1]);
        } else {
            c.push_back(2.0f * w[0] - w[1]);
            c.insert(c.end(), w.begin(), w.end());
            c.push_back(2.0f * w.back() - w[w.size() - 2]);
        }
    }
    path.Build();
    return path;
}

void SplinePath::Build() {
    lengths_.clear();
    if (controls_.size() < 4) return;
    const std::size_t segments = controls_.size() - 3;
    lengths_.reserve(segments * kSamples + 1);
    // Entry k is the summed chord length up to parameter k / kSamples. The entries never fall,
    // which the binary search in ParameterAt depends on.
    lengths_.push_back(0.0f);
    glm::vec3 previous = Evaluate(0.0f);
    for (std::size_t i = 0; i < segments * kSamples; ++i) {
        const glm::vec3 next = Evaluate(static_cast<float>(i + 1) / kSamples);
        lengths_.push_back(lengths_.back() + glm::length(next - previous));
        previous = next;
    }
}

// The whole part of u picks the segment and the rest is the place within it. Needs at least four
// controls, or the unsigned subtraction wraps. With three segments and u = 3, i is held at 2 and s
// becomes 1, which gives the last waypoint.
glm::vec3 SplinePath::Evaluate(float u) const noexcept {
    const std::size_t segments = controls_.size() - 3;
    const float clamped = std::clamp(u, 0.0f, static_cast<float>(segments));
    const std::size_t i = std::min(static_cast<std::size_t>(clamped), segments - 1);
    const float s = clamped - static_cast<float>(i);
    const glm::vec3& p0 = controls_[i];
    const glm::vec3& p1 = controls_[i + 1];
    const glm::vec3& p2 = controls_[i + 2];
    const glm::vec3& p3 = controls_[i + 3];
    if (s <= 0.0f) return p1;  // exactly on the waypoints at segment ends
    if (s >= 1.0f) return p2;
    // Barry and Goldman's pyramid over the centripetal knots.
    const float t0 = 0.0f;
    const float t1 = t0 + Knot(p0, p1);
    const float t2 = t1 + Knot(p1, p2);
    const float t3 = t2 + Knot(p2, p3);
    const float t = t1 + s * (t2 - t1);
    const glm::vec3 a1 = ((t1 - t) * p0 + (t - t0) * p1) / (t1 - t0);
    const glm::vec3 a2 = ((t2 - t) * p1 + (t - t1) * p2) / (t2 - t1);
    const glm::vec3 a3 = ((t3 - t) * p2 + (t - t2) * p3) / (t3 - t2);
    const glm::vec3 b1 = ((t2 - t) * a1 + (t - t0) * a2) / (t2 - t0);
    const glm::vec3 b2 = ((t3 - t) * a2 + (t - t1) * a3) / (t3 - t1);
    return ((t2 - t) * b1 + (t - t1) * b2) / (t2 - t1);
}

float SplinePath::Wrap(float distance) const noexcept {
    const float length = Length();
    if (!std::isfinite(distance)) return 0.0f;
    if (!looped_ || length <= 0.0f) return std::clamp(distance, 0.0f, length);
    // fmod keeps the sign of its input: on a loop of length 10, -3 stays -3 and the next line
    // makes it 7.
    const float wrapped = std::fmod(distance, length);
    return wrapped < 0.0f ? wrapped + length : wrapped;
}

float SplinePath::ParameterAt(float distance) const noexcept {
    const float d = Wrap(distance);
    // The sample interval holding d, then linear within it: close enough at 16 samples a
    // segment, and exact at every waypoint.
    const auto upper = std::upper_bound(lengths_.begin(), lengths_.end(), d);
    if (upper == lengths_.end()) return static_cast<float>(lengths_.size() - 1) / kSamples;
    const std::size_t k = static_cast<std::size_t>(upper - lengths_.begin()) - 1;
    const float span = lengths_[k + 1] - lengths_[k];
    if (span <= 0.0f) return static_cast<float>(k) / kSamples;
    // The table's lengths are chords between samples; solve for the chord from sample k that
    // is `d` minus its length, by false position (the chord grows with u inside one sample).
    const float want = d - lengths_[k];
    const glm::vec3 start = Evaluate(static_cast<float>(k) / kSamples);
    // The answer stays between lo and hi, whose gaps lie below and above zero. With a span of 2
    // and want = 0.5 the first try is 0.5 / 2 = 0.25, the linear guess, and later tries narrow the
    // bracket.
    float lo = 0.0f;
    float hi = 1.0f;
    float loGap = -want;
    float hiGap = span - want;
    float within = want / span;
    for (int i = 0; i < 8 && hiGap - loGap > 0.0f; ++i) {
        within = lo + (hi - lo) * (-loGap) / (hiGap - loGap);
        const float gap = glm::length(Evaluate((static_cast<float>(k) + within) / kSamples) - start) - want;
        if (std::abs(gap) < 1e-6f) break;
        if (gap < 0.0f) {
            lo = within;
            loGap = gap;
        } else {
            hi = within;
            hiGap = gap;
        }
    }
    return (static_cast<float>(k) + within) / kSamples;
}

glm::vec3 SplinePath::PointAtDistance(float distance) const noexcept {
    if (lengths_.empty()) return waypoints_.empty() ? glm::vec3{0.0f} : waypoints_.front();
    return Evaluate(ParameterAt(distance));
}

glm::vec3 SplinePath::TangentAt(float fraction) const noexcept {
    if (lengths_.empty() || Length() <= 0.0f) return {0.0f, 0.0f, 1.0f};
    const float segments = static_cast<float>(controls_.size() - 3);
    const float u = ParameterAt(fraction * Length());
    const float step = 1e-3f;
    // Evaluate clamps u, so on an open path the pair of samples is shifted to stay in range; at
    // the very end it runs from segments - step to segments.
    const float a = looped_ ? u : std::clamp(u - step, 0.0f, segments - step);
    glm::vec3 d = Evaluate(a + step) - Evaluate(a);
    if (looped_ && u + step > segments) d = Evaluate(step) - Evaluate(0.0f);  // round the join
    const float len = glm::length(d);
    return len > 0.0f ? d / len : glm::vec3{0.0f, 0.0f, 1.0f};
}

}  // namespace engine
