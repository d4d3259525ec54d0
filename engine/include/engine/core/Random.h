#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace engine {

/// A pseudo-random generator whose sequence is fixed by its definition, so one seed gives the
/// same numbers on every machine and build: xoshiro256** seeded through splitmix64, with range
/// mappings of our own (no standard distributions, whose results differ between libraries).
/// Not for secrets. Cheap to create: make a new one per seeded pick.
class Random final {
public:
    /// The generator state that `seed` defines (splitmix64 fills the four words).
    explicit Random(std::uint64_t seed) noexcept;
    /// A generator with an explicit xoshiro256** state; an all-zero state is replaced by the
    /// state of seed 0, since it would only ever give zeros.
    [[nodiscard]] static Random FromState(const std::array<std::uint64_t, 4>& state) noexcept;

    /// Starts the sequence of `seed` again, as a new generator would.
    void Seed(std::uint64_t seed) noexcept;

    [[nodiscard]] std::uint64_t NextUInt64() noexcept;
    /// The upper 32 bits of the next 64-bit output.
    [[nodiscard]] std::uint32_t NextUInt32() noexcept;

    /// A uniform integer in [minInclusive, maxExclusive); `minInclusive` when the range is
    /// empty (max <= min). Unbiased (rejection), so the number of outputs drawn may vary.
    [[nodiscard]] int Range(int minInclusive, int maxExclusive) noexcept;
    /// A float in [minInclusive, maxInclusive], both ends reachable; the ends may be given in
    /// either order. Resolution 2^-24 of the span.
    [[nodiscard]] float Range(float minInclusive, float maxInclusive) noexcept;
    /// A float in [0, 1], both ends included, in steps of 1/(2^24 - 1).
    [[nodiscard]] float Value() noexcept;
    /// A uniform point of the unit disc (edge included).
    [[nodiscard]] glm::vec2 InsideUnitCircle() noexcept;
    /// A uniform point of the unit ball (surface included).
    [[nodiscard]] glm::vec3 InsideUnitSphere() noexcept;

    /// A uniform element of `items`; nullptr when there is none. One draw of `Range`.
    template <class T>
    [[nodiscard]] T* Element(std::span<T> items) noexcept {
        if (items.empty()) return nullptr;
        return &items[static_cast<std::size_t>(Range(0, static_cast<int>(items.size())))];
    }
    template <class T>
    [[nodiscard]] const T* Element(const std::vector<T>& items) noexcept {
        return Element(std::span<const T>(items));
    }
    /// Puts `items` in a uniform random order: from the last place down, each place swaps with
    /// one drawn from it and the places before it, so a seed gives one order everywhere.
    template <class T>
    void Shuffle(std::span<T> items) noexcept {
        for (std::size_t i = items.size(); i > 1; --i) {
            const auto j = static_cast<std::size_t>(Range(0, static_cast<int>(i)));
            std::swap(items[i - 1], items[j]);
        }
    }
    template <class T>
    void Shuffle(std::vector<T>& items) noexcept {
        Shuffle(std::span<T>(items));
    }
    /// An index drawn in proportion to `weights`; weights that are negative or not finite count as
    /// 0. -1 when no weight is positive. One 53-bit draw.
    [[nodiscard]] int WeightedIndex(std::span<const float> weights) noexcept;

    /// This thread's shared generator, seeded from the system's entropy at its first use on
    /// the thread; each client thread has its own. Tests may `Seed` it for repeatable runs.
    [[nodiscard]] static Random& Shared();

private:
    Random() noexcept = default;
    std::array<std::uint64_t, 4> state_{};
};

}  // namespace engine
