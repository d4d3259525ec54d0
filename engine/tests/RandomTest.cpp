/*
 * Tests Random in two ways: exact outputs for fixed states and seeds, and loose statistics over
 * thousands of draws. Each draw advances the generator, so an expected number depends on the calls
 * made before it, and adding or reordering calls breaks the exact tests. The statistical tests use
 * fixed seeds too, so they give the same result on each run.
 */
#include <engine/core/Random.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

using engine::Random;

// The expected numbers below come from the published definitions of xoshiro256** and
// splitmix64 and from a separate implementation of our range mappings; they must never
// change, since players' machines agree through them.

TEST(Random, CoreGeneratorMatchesTheReferenceSequence) {
    // Sets the four state words directly, which keeps seed expansion out of this test.
    Random random = Random::FromState({1, 2, 3, 4});
    // The first value follows from the second word, 2: times 5 is 10, rotated left by 7 is 1280,
    // times 9 is 11520. The step then makes that word 2 ^ (3 ^ 1) = 0, so the second value is 0.
    const std::array<std::uint64_t, 4> expected = {11520u, 0u, 1509978240u, 1215971899390074240u};
    for (const std::uint64_t value : expected) EXPECT_EQ(random.NextUInt64(), value);
}

TEST(Random, SeedFixesTheSequence) {
    Random random(42);
    const std::array<std::uint64_t, 4> expected = {0x15780b2e0c2ec716u, 0x6104d9866d113a7eu, 0xae17533239e499a1u,
                                                   0xecb8ad4703b360a1u};
    for (const std::uint64_t value : expected) EXPECT_EQ(random.NextUInt64(), value);

    // Starts from another seed and draws once, so Seed has to replace a state already in use.
    Random again(1);
    (void)again.NextUInt64();
    again.Seed(42);
    EXPECT_EQ(again.NextUInt64(), expected[0]);  // reseeding starts the seed's sequence over
}

TEST(Random, IntegerRangesFollowTheGoldenSequence) {
    struct Case {
        std::uint64_t seed;
        int min;
        int max;
        std::vector<int> expected;
    };
    // The numbers fit scaling a draw's share of 2^64 by the span: for seed 42 the first two draws
    // are about 0.084 and 0.379, and times 10 they give 0 and 3. In the last row max - min is
    // 4294967295, which overflows an int and needs wider arithmetic.
    const Case cases[] = {
        {42, 0, 10, {0, 3, 6, 9, 9, 7, 7, 8, 7, 5, 6, 2}},
        {7, -5, 5, {2, -3, 3, 4, 4, 3, -5, -4}},
        {123, 1111, 9999, {2859, 9728, 5265, 2239, 4113}},
        {2024, INT_MIN, INT_MAX, {-1907855015, 1211626477, -1838010038}},  // the widest span
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Random random(c.seed);
        for (const int value : c.expected) EXPECT_EQ(random.Range(c.min, c.max), value);
    }
}

TEST(Random, ValuesFollowTheGoldenSequence) {
    Random random(42);
    // Hex literals fix the exact bits. They fit the top 24 bits of a draw divided by 2^24 - 1: the
    // third draw starts with 0xae1753 and gives 0x1.5c2ea8p-1. All bits set would give exactly 1.
    const float expected[] = {0x1.5780b2p-4f, 0x1.841366p-2f, 0x1.5c2ea8p-1f, 0x1.d9715cp-1f, 0x1.fbcdbap-1f};
    for (const float value : expected) EXPECT_EQ(random.Value(), value);
}

TEST(Random, RangesStayInsideTheirBounds) {
    Random random(99);
    for (int i = 0; i < 10000; ++i) {
        // The int upper end is exclusive, while the float range below may return either end.
        const int n = random.Range(-3, 4);
        ASSERT_GE(n, -3);
        ASSERT_LT(n, 4);
        const float f = random.Range(2.5f, -1.5f);  // ends in either order
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        const float v = random.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        const glm::vec2 disc = random.InsideUnitCircle();
        // The small excess allows for rounding when the squares are added.
        ASSERT_LE(disc.x * disc.x + disc.y * disc.y, 1.0f + 1e-6f);
        const glm::vec3 ball = random.InsideUnitSphere();
        ASSERT_LE(ball.x * ball.x + ball.y * ball.y + ball.z * ball.z, 1.0f + 1e-6f);
    }
}

TEST(Random, EmptyRangesAnswerTheirLowerEnd) {
    Random random(5);
    EXPECT_EQ(random.Range(3, 3), 3);
    // A reversed int range counts as empty and gives its first argument, even though 2 is smaller;
    // the float version accepts its ends in either order.
    EXPECT_EQ(random.Range(7, 2), 7);
    EXPECT_EQ(random.Range(1.5f, 1.5f), 1.5f);
}

TEST(Random, EveryIntegerOfASmallRangeComesUp) {
    Random random(11);
    std::array<int, 6> counts{};
    for (int i = 0; i < 6000; ++i) ++counts[static_cast<std::size_t>(random.Range(0, 6))];
    // The standard deviation is about 29, the root of 6000 * 1/6 * 5/6, so 150 is roughly five of
    // them.
    for (const int count : counts) {
        EXPECT_GT(count, 850);   // 1000 expected; a loose bound that only catches a broken mapping
        EXPECT_LT(count, 1150);
    }
}

TEST(Random, ElementsAndShufflesAreUniformAndFixedBySeed) {
    const std::vector<std::string> maps = {"Forest", "Desert", "Harbour", "Snow"};
    std::map<std::string, int> picked;
    Random r(3);
    for (int i = 0; i < 4000; ++i) ++picked[*r.Element(maps)];
    for (const std::string& m : maps) EXPECT_NEAR(picked[m], 1000, 150) << m;
    // An empty list gives a null pointer, so callers must check before dereferencing.
    EXPECT_EQ(r.Element(std::vector<int>{}), nullptr);

    std::map<std::vector<int>, int> orders;
    for (int i = 0; i < 6000; ++i) {
        std::vector<int> v = {1, 2, 3};
        r.Shuffle(v);
        ++orders[v];
    }
    ASSERT_EQ(orders.size(), 6u);  // every order of three
    for (const auto& [order, count] : orders) EXPECT_NEAR(count, 1000, 150);

    std::vector<int> a(20), b(20);
    for (int i = 0; i < 20; ++i) a[i] = b[i] = i;
    Random x(77), y(77);
    x.Shuffle(a);
    y.Shuffle(b);
    EXPECT_EQ(a, b);
    // Sorting must give back 0 to 19, which shows that the shuffle neither lost nor repeated an
    // element.
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(Random, WeightedPicksFollowTheirWeights) {
    // The weights add up to 100, so 70 means about 7000 of the 10000 draws, and a weight of zero
    // is never picked.
    const std::vector<float> odds = {70.0f, 20.0f, 0.0f, 10.0f};  // a chest's rarities
    std::vector<int> counts(odds.size());
    Random r(11);
    for (int i = 0; i < 10000; ++i) ++counts[static_cast<std::size_t>(r.WeightedIndex(odds))];
    EXPECT_NEAR(counts[0], 7000, 250);
    EXPECT_NEAR(counts[1], 2000, 200);
    EXPECT_EQ(counts[2], 0);
    EXPECT_NEAR(counts[3], 1000, 150);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> weights;
        int only;  // the one index every draw gives
    };
    // Negative, NaN and infinite weights count as zero, and with nothing left the answer is -1.
    // Skipped entries keep their place: {-1, 0, 2, nan} gives 2, the index in the full list.
    for (const Case& c : {Case{{}, -1}, Case{{0, 0}, -1}, Case{{-5, nan, inf}, -1}, Case{{-1, 0, 2, nan}, 2}}) {
        for (int i = 0; i < 20; ++i) EXPECT_EQ(r.WeightedIndex(c.weights), c.only);
    }
}

TEST(Random, SharedGeneratorIsPerThread) {
    Random::Shared().Seed(1234);
    const std::uint64_t first = Random::Shared().NextUInt64();
    // Puts the main thread back at the start before the other thread runs. With one common
    // generator, the two draws over there would make the last check see the third value instead of
    // the first.
    Random::Shared().Seed(1234);

    std::uint64_t otherThreadFirst = 0;
    std::thread other([&] {
        Random::Shared().Seed(1234);
        otherThreadFirst = Random::Shared().NextUInt64();
        (void)Random::Shared().NextUInt64();  // advancing here must not move the main thread's
    });
    other.join();
    EXPECT_EQ(otherThreadFirst, first);
    EXPECT_EQ(Random::Shared().NextUInt64(), first);
}
