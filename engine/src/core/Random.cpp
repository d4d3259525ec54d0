#include <engine/core/Random.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace engine {
namespace {

constexpr std::uint64_t RotateLeft(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

// splitmix64: spreads one seed over the generator's four words.
constexpr std::uint64_t SplitMix64(std::uint64_t& x) noexcept {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// 24 random bits as a signed integer in [-2^23, 2^23 - 1]; the unit-ball tests below are made
// in integers so that no rounding mode or fused multiply-add can change which draw is kept.
std::int64_t SignedBits24(Random& random) noexcept {
    return static_cast<std::int64_t>(random.NextUInt32() >> 8) - (std::int64_t{1} << 23);
}

constexpr float kUnit24 = 1.0f / static_cast<float>(1 << 23);  // exact: a power of two

}  // namespace

Random::Random(std::uint64_t seed) noexcept { Seed(seed); }

Random Random::FromState(const std::array<std::uint64_t, 4>& state) noexcept {
    if (state == std::array<std::uint64_t, 4>{}) return Random(0);
    Random random;
    random.state_ = state;
    return random;
}

void Random::Seed(std::uint64_t seed) noexcept {
    for (std::uint64_t& word : state_) word = SplitMix64(seed);
}

std::uint64_t Random::NextUInt64() noexcept {
    std::uint64_t* s = state_.data();
    const std::uint64_t result = RotateLeft(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 45);
    return result;
}

std::uint32_t Random::NextUInt32() noexcept { return static_cast<std::uint32_t>(NextUInt64() >> 32); }

int Random::Range(int minInclusive, int maxExclusive) noexcept {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Multiply-and-reject: the high word of x * span is uniform once the low word is outside
    // the short first stretch that would over-represent some results.
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    std::uint64_t product = std::uint64_t{NextUInt32()} * span;
    auto low = static_cast<std::uint32_t>(product);
    if (low < span) {
        const std::uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = std::uint64_t{NextUInt32()} * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(product >> 32));
}

float Random::Value() noexcept {
    const std::uint32_t bits = NextUInt32() >> 8;  // 0 .. 2^24 - 1
    // One correctly rounded division, then one rounding to float: the same on every IEEE machine.
    return static_cast<float>(static_cast<double>(bits) / 16777215.0);
}

float Random::Range(float minInclusive, float maxInclusive) noexcept {
    const double low = minInclusive;
    const double high = maxInclusive;
    const double t = Value();
    // std::fma rounds once by definition, so contraction choices of the compiler do not matter.
    const double value = std::fma(high - low, t, low);
    const auto result = static_cast<float>(value);
    const float lo = std::fmin(minInclusive, maxInclusive);
    const float hi = std::fmax(minInclusive, maxInclusive);
    return std::fmin(std::fmax(result, lo), hi);
}

glm::vec2 Random::InsideUnitCircle() noexcept {
    constexpr std::int64_t radiusSquared = std::int64_t{1} << 46;
    for (;;) {
        const std::int64_t x = SignedBits24(*this);
        const std::int64_t y = SignedBits24(*this);
        if (x * x + y * y <= radiusSquared) {
            return {static_cast<float>(x) * kUnit24, static_cast<float>(y) * kUnit24};
        }
    }
}

glm::vec3 Random::InsideUnitSphere() noexcept {
    constexpr std::int64_t radiusSquared = std::int64_t{1} << 46;
    for (;;) {
        const std::int64_t x = SignedBits24(*this);
        const std::int64_t y = SignedBits24(*this);
        const std::int64_t z = SignedBits24(*this);
        if (x * x + y * y + z * z <= radiusSquared) {
            return {static_cast<float>(x) * kUnit24, static_cast<float>(y) * kUnit24,
                    static_cast<float>(z) * kUnit24};
        }
    }
}

int Random::WeightedIndex(std::span<const float> weights) noexcept {
    const auto usable = [](float w) { return std::isfinite(w) && w > 0.0f ? static_cast<double>(w) : 0.0; };
    double total = 0.0;
    int last = -1;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        if (usable(weights[i]) > 0.0) last = static_cast<int>(i);
        total += usable(weights[i]);
    }
    if (last < 0 || !std::isfinite(total)) return last;
    const double r = static_cast<double>(NextUInt64() >> 11) * 0x1.0p-53 * total;  // [0, total)
    double reached = 0.0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        reached += usable(weights[i]);
        if (usable(weights[i]) > 0.0 && r < reached) return static_cast<int>(i);
    }
    return last;  // rounding left r at the very end
}

Random& Random::Shared() {
    thread_local Random shared = [] {
        std::uint64_t seed = 0;
        try {
            std::random_device entropy;
            seed = (std::uint64_t{entropy()} << 32) ^ entropy();
        } catch (...) {
            // No entropy source: the clock still makes runs differ, which is all this one needs.
            seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id());
        return Random(seed);
    }();
    return shared;
}

}  // namespace engine
