/*
 * Checks the easing curves against a table of sampled values, and the conversion between eases and
 * their names. The same table drives the value test and the name round trip, so one new row covers
 * an ease in both. The other tests pin what the samples don't state outright: results that leave
 * the range 0 to 1, the clamping of the input, and the result for an unset ease.
 */
#include <engine/anim/Ease.h>

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

// Expected values computed from the textbook formulas in double precision.
struct EaseCase {
    Ease ease;
    const char* name;
    // Parallel to ts in the value test: at[i] is the expected result for ts[i], so both arrays
    // have to change together.
    float at[5];  // t = 0, 0.25, 0.5, 0.75, 1
};

// InQuad at 0.25 is 0.25 * 0.25 = 0.0625, and OutQuad mirrors it as 1 - 0.75 * 0.75 = 0.4375.
// Shake and Punch come back to 0 at t = 1 where the other rows end at 1, so an end value of 1 is
// no general rule.
constexpr EaseCase kCases[] = {
        {Ease::Linear, "Linear", {0.0f, 0.2500000f, 0.5000000f, 0.7500000f, 1.0000000f}},
        {Ease::InQuad, "InQuad", {0.0f, 0.0625000f, 0.2500000f, 0.5625000f, 1.0000000f}},
        {Ease::OutQuad, "OutQuad", {0.0f, 0.4375000f, 0.7500000f, 0.9375000f, 1.0000000f}},
        {Ease::InOutQuad, "InOutQuad", {0.0f, 0.1250000f, 0.5000000f, 0.8750000f, 1.0000000f}},
        {Ease::InCubic, "InCubic", {0.0f, 0.0156250f, 0.1250000f, 0.4218750f, 1.0000000f}},
        {Ease::OutCubic, "OutCubic", {0.0f, 0.5781250f, 0.8750000f, 0.9843750f, 1.0000000f}},
        {Ease::InOutCubic, "InOutCubic", {0.0f, 0.0625000f, 0.5000000f, 0.9375000f, 1.0000000f}},
        {Ease::InQuart, "InQuart", {0.0f, 0.0039062f, 0.0625000f, 0.3164062f, 1.0000000f}},
        {Ease::OutQuart, "OutQuart", {0.0f, 0.6835938f, 0.9375000f, 0.9960938f, 1.0000000f}},
        {Ease::InOutQuart, "InOutQuart", {0.0f, 0.0312500f, 0.5000000f, 0.9687500f, 1.0000000f}},
        {Ease::InQuint, "InQuint", {0.0f, 0.0009766f, 0.0312500f, 0.2373047f, 1.0000000f}},
        {Ease::OutQuint, "OutQuint", {0.0f, 0.7626953f, 0.9687500f, 0.9990234f, 1.0000000f}},
        {Ease::InOutQuint, "InOutQuint", {0.0f, 0.0156250f, 0.5000000f, 0.9843750f, 1.0000000f}},
        {Ease::InSine, "InSine", {0.0f, 0.0761205f, 0.2928932f, 0.6173166f, 1.0000000f}},
        {Ease::OutSine, "OutSine", {0.0f, 0.3826834f, 0.7071068f, 0.9238795f, 1.0000000f}},
        {Ease::InOutSine, "InOutSine", {0.0f, 0.1464466f, 0.5000000f, 0.8535534f, 1.0000000f}},
        {Ease::InExpo, "InExpo", {0.0f, 0.0055243f, 0.0312500f, 0.1767767f, 1.0000000f}},
        {Ease::OutExpo, "OutExpo", {0.0f, 0.8232233f, 0.9687500f, 0.9944757f, 1.0000000f}},
        {Ease::InOutExpo, "InOutExpo", {0.0f, 0.0156250f, 0.5000000f, 0.9843750f, 1.0000000f}},
        {Ease::InCirc, "InCirc", {0.0f, 0.0317542f, 0.1339746f, 0.3385622f, 1.0000000f}},
        {Ease::OutCirc, "OutCirc", {0.0f, 0.6614378f, 0.8660254f, 0.9682458f, 1.0000000f}},
        {Ease::InOutCirc, "InOutCirc", {0.0f, 0.0669873f, 0.5000000f, 0.9330127f, 1.0000000f}},
        {Ease::InBounce, "InBounce", {0.0f, 0.0273438f, 0.2343750f, 0.5273438f, 1.0000000f}},
        {Ease::OutBounce, "OutBounce", {0.0f, 0.4726562f, 0.7656250f, 0.9726562f, 1.0000000f}},
        {Ease::InOutBounce, "InOutBounce", {0.0f, 0.1171875f, 0.5000000f, 0.8828125f, 1.0000000f}},
        {Ease::InBack, "InBack", {0.0f, -0.0641366f, -0.0876975f, 0.1825903f, 1.0000000f}},
        {Ease::OutBack, "OutBack", {0.0f, 0.8174097f, 1.0876975f, 1.0641366f, 1.0000000f}},
        {Ease::InOutBack, "InOutBack", {0.0f, -0.0996818f, 0.5000000f, 1.0996818f, 1.0000000f}},
        {Ease::InElastic, "InElastic", {0.0f, -0.0055243f, -0.0156250f, 0.0883883f, 1.0000000f}},
        {Ease::OutElastic, "OutElastic", {0.0f, 0.9116117f, 1.0156250f, 1.0055243f, 1.0000000f}},
        {Ease::InOutElastic, "InOutElastic", {0.0f, 0.0119694f, 0.5000000f, 0.9880306f, 1.0000000f}},
        {Ease::Spring, "Spring", {0.0f, 0.6633367f, 1.0510158f, 0.9863451f, 1.0000000f}},
        {Ease::Shake, "Shake", {0.0f, -0.7500000f, 0.0f, 0.2500000f, 0.0f}},
        {Ease::Punch, "Punch", {0.0f, -0.1530931f, -0.0270633f, 0.0f, 0.0f}},
};

TEST(Ease, EveryNamedEaseMatchesItsFormulaAtQuarterSteps) {
    // An ease added without a row here stops the build. Only the counts are compared, so each row
    // must name a different ease; Unset has no row and is tested separately.
    static_assert(std::size(kCases) == kEaseCount);
    constexpr float ts[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const EaseCase& c : kCases) {
        for (int i = 0; i < 5; ++i) {
            // Every check shares one source line, so the trace is what tells which ease and which
            // t failed.
            SCOPED_TRACE(std::string(c.name) + " at t=" + std::to_string(ts[i]));
            // The table is rounded to seven decimals, for example 0.0009765625 to 0.0009766, and
            // the tolerance covers that and float rounding inside the curve.
            EXPECT_NEAR(EaseValue(c.ease, ts[i]), c.at[i], 2e-6f);
        }
    }
}

// Only the input is clamped, never the result: clamping the result to 0..1 would flatten these
// curves and fail here.
TEST(Ease, BackAndElasticOvershoot) {
    EXPECT_LT(EaseValue(Ease::InBack, 0.25f), 0.0f);
    EXPECT_GT(EaseValue(Ease::OutBack, 0.5f), 1.08f);
    EXPECT_GT(EaseValue(Ease::OutElastic, 0.5f), 1.0f);
    EXPECT_LT(EaseValue(Ease::InOutBack, 0.25f), 0.0f);
}

TEST(Ease, UnsetIsLinearAndInputIsClamped) {
    EXPECT_FLOAT_EQ(EaseValue(Ease::Unset, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutBack, 2.0f), 1.0f);
    // Without the clamp, squaring -1 would give 1, so this input tells a clamped t from an
    // unclamped one.
    EXPECT_FLOAT_EQ(EaseValue(Ease::InQuad, -1.0f), 0.0f);
}

TEST(Ease, NamesRoundTrip) {
    for (const EaseCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto back = EaseFromName(EaseName(c.ease));
        // Stops the test on an empty optional, since the next line dereferences it.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.ease);
    }
    // The spelling with a leading "ease" is accepted as well as the names EaseName returns.
    EXPECT_EQ(EaseFromName("easeOutBack"), Ease::OutBack);
    // An unknown name gives an empty optional, not some default ease.
    EXPECT_FALSE(EaseFromName("easeSideways").has_value());
}

}  // namespace
}  // namespace engine
