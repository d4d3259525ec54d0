/*
 * Checks that the manual clock moves by exactly the positive, finite steps it is given, and that
 * the steady clock never runs backwards.
 */
#include <base/MonotonicClock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;

TEST(ManualMonotonicClock, MovesOnlyForwardAndOnlyWhenTold) {
    base::ManualMonotonicClock clock(1s);
    EXPECT_EQ(clock.Now(), 1s);
    clock.Advance(250ms);
    clock.Advance(-5s);
    clock.Advance(0ns);
    EXPECT_EQ(clock.Now(), 1250ms);
    // NaN and infinity have no meaning as a tick count, so they are ignored like zero and negative
    // steps.
    const double ignored[] = {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()};
    for (double seconds : ignored) clock.AdvanceSeconds(seconds);
    EXPECT_EQ(clock.Now(), 1250ms);
    clock.AdvanceSeconds(0.5);
    EXPECT_EQ(clock.Now(), 1750ms);
}

TEST(SteadyMonotonicClock, NeverGoesBack) {
    const base::SteadyMonotonicClock clock;
    auto last = clock.Now();
    EXPECT_GE(last.count(), 0);
    for (int i = 0; i < 1000; ++i) {
        const auto now = clock.Now();
        // Two readings may be equal when the clock has not ticked between them.
        EXPECT_GE(now, last);
        last = now;
    }
}

}  // namespace
