#include <engine/core/Random.h>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

using engine::Random;

// The expected numbers below come from the published definitions of xoshiro256** and
// splitmix64 and from a separate implementation of our range mappings; they must never
// change, since players' machines agree through them.

TEST(Random, CoreGeneratorMatchesTheReferenceSequence) {
    Random random = Random::FromState({1, 2, 3, 4});
    const std::array<std::uint64_t, 4> expected = {11520u, 0u, 1509978240u, 1215971899390074240u};
    for (const std::uint64_t value : expected) EXPECT_EQ(random.NextUInt64(), value);
}

TEST(Random, SeedFixesTheSequence) {
    Random random(42);
    const std::array<std::uint64_t, 4> expected = {0x15780b2e0c2ec716u, 0x6104d9866d113a7eu, 0xae17533239e499a1u,
                                                   0xecb8ad4703b360a1u};
    for (const std::uint64_t value : expected) EXPECT_EQ(random.NextUInt64(), value);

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
    const float expected[] = {0x1.5780b2p-4f, 0x1.841366p-2f, 0x1.5c2ea8p-1f, 0x1.d9715cp-1f, 0x1.fbcdbap-1f};
    for (const float value : expected) EXPECT_EQ(random.Value(), value);
}

TEST(Random, RangesStayInsideTheirBounds) {
    Random random(99);
    for (int i = 0; i < 10000; ++i) {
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
        ASSERT_LE(disc.x * disc.x + disc.y * disc.y, 1.0f + 1e-6f);
        const glm::vec3 ball = random.InsideUnitSphere();
        ASSERT_LE(ball.x * ball.x + ball.y * ball.y + ball.z * ball.z, 1.0f + 1e-6f);
    }
}

TEST(Random, EmptyRangesAnswerTheirLowerEnd) {
    Random random(5);
    EXPECT_EQ(random.Range(3, 3), 3);
    EXPECT_EQ(random.Range(7, 2), 7);
    EXPECT_EQ(random.Range(1.5f, 1.5f), 1.5f);
}

TEST(Random, EveryIntegerOfASmallRangeComesUp) {
    Random random(11);
    std::array<int, 6> counts{};
    for (int i = 0; i < 6000; ++i) ++counts[static_cast<std::size_t>(random.Range(0, 6))];
    for (const int count : counts) {
        EXPECT_GT(count, 850);   // 1000 expected; a loose bound that only catches a broken mapping
        EXPECT_LT(count, 1150);
    }
}

TEST(Random, SharedGeneratorIsPerThread) {
    Random::Shared().Seed(1234);
    const std::uint64_t first = Random::Shared().NextUInt64();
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
