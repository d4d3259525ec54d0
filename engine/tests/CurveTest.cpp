/*
 * Checks curve and gradient evaluation and colour conversion against values worked out by hand.
 * The cases also fix what happens at the edges: times outside the keys, empty curves and
 * gradients, unsorted keys, infinite tangents and a NaN time.
 */
#include <engine/anim/Curve.h>

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(AnimationCurve, LinearCurveIsAStraightLineAndClampsOutside) {
    // The line runs from (0, 0) to (2, 4), a slope of 2, so 0.5 gives 1 and 1.5 gives 3. Times
    // before 0 or after 2 take the nearest end value.
    const AnimationCurve curve = AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 3.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(9.0f), 4.0f);
}

TEST(AnimationCurve, HermiteSegmentsFollowTheirTangents) {
    const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    // With t = 0.25 this is 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);  // smoothstep 3t² - 2t³
    // A bump: 0 → 1 → 0 with flat tangents peaks exactly at the middle key.
    const AnimationCurve bump({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}});
    EXPECT_FLOAT_EQ(bump.Evaluate(1.0f), 1.0f);
    EXPECT_NEAR(bump.Evaluate(1.5f), 0.5f, 1e-6f);
}

TEST(AnimationCurve, InfiniteTangentHoldsAndEdgeCasesAreSafe) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The infinite tangents on both sides of the segment turn it into a step: 1 holds right up to
    // the second key, and 5 applies from exactly t = 1.
    const AnimationCurve steps({{0, 1, 0, inf}, {1, 5, inf, 0}});
    EXPECT_FLOAT_EQ(steps.Evaluate(0.99f), 1.0f);
    EXPECT_FLOAT_EQ(steps.Evaluate(1.0f), 5.0f);
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    // The keys are given out of order, and the curve must sort them by time. The new key at 1 then
    // falls between 0 and 2, hence index 1.
    AnimationCurve unordered({{2, 2, 0, 0}, {0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(unordered.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(unordered.AddKey({1, 7, 0, 0}), 1u);
    EXPECT_FLOAT_EQ(unordered.Evaluate(1.0f), 7.0f);
    EXPECT_FLOAT_EQ(unordered.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Gradient, BlendsColourAndAlphaKeysSeparately) {
    // Colour runs from red to blue over 0 to 1, while alpha falls from 1 to 0 by 0.5 already. At
    // 0.25 alpha is therefore 0.5, and at 2.0 both hold their last key.
    const Gradient g({{{1, 0, 0, 1}, 0.0f}, {{0, 0, 1, 1}, 1.0f}}, {{1.0f, 0.0f}, {0.0f, 0.5f}});
    EXPECT_EQ(g.Evaluate(0.0f), (Color{1, 0, 0, 1}));
    const Color mid = g.Evaluate(0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.b, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 0.0f);
    EXPECT_FLOAT_EQ(g.Evaluate(0.25f).a, 0.5f);
    EXPECT_EQ(g.Evaluate(2.0f), (Color{0, 0, 1, 0}));
}

TEST(Gradient, FixedModeAndEmptyGradient) {
    const Gradient fixed({{{1, 0, 0, 1}, 0.0f}, {{0, 1, 0, 1}, 0.5f}, {{0, 0, 1, 1}, 1.0f}}, {},
                         GradientMode::Fixed);
    // Fixed mode takes the next key after the time without blending: 0.3 gives the green key at
    // 0.5, and 0.7 the blue one at 1.0. Without alpha keys, alpha is 1.
    EXPECT_EQ(fixed.Evaluate(0.3f), (Color{0, 1, 0, 1}));
    EXPECT_EQ(fixed.Evaluate(0.7f), (Color{0, 0, 1, 1}));
    EXPECT_EQ(Gradient().Evaluate(0.5f), Color::White());
}

TEST(Color, ConvertsToAndFromBytes) {
    // 0.5 * 255 is 127.5 and rounds up to 128, while the alpha of 2.0 is clamped to 255.
    EXPECT_EQ(ToColor32({1.0f, 0.5f, 0.0f, 2.0f}), (Color32{255, 128, 0, 255}));
    EXPECT_FLOAT_EQ(ToColor(Color32{255, 0, 51, 0}).b, 0.2f);
    // The factor 2 is clamped to 1, so the result stops at the end colour.
    EXPECT_EQ(Lerp(Color::Black(), Color::White(), 2.0f), Color::White());
}

}  // namespace
}  // namespace engine
