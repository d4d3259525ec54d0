/*
 * Checks SplinePath on its own and the tweens that move objects along one or ease a value by a
 * curve. Each tween test makes a Client first, starts the tween and then steps time by hand, since
 * the tween progresses within Advance. Path parameters run from 0 to 1 and measure distance along
 * the path, so equal times cover equal lengths.
 */
#include <engine/anim/SplinePath.h>
#include <engine/anim/Tweens.h>

#include <engine/core/Client.h>
#include <engine/core/Transform.h>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

TEST(PathTween, ASplineTweenPassesThroughItsPointsInOrderAndEndsOnTheLast) {
    Client client;
    auto plane = SceneObject::Create("Plane");
    // The first and last points only steer the ends.
    const std::vector<glm::vec3> points{{-6, 0, 0}, {0, 0, 0}, {4, 2, 0}, {8, 0, 3}, {12, -1, 0}, {18, 0, 0}};
    bool arrived = false;
    Tweens::Start(Tweens::MoveAlong(plane, SplinePath::WithControlEnds(points), 2.0f).OnComplete([&] { arrived = true; }));
    // One entry for each of the four inner points: the smallest distance seen so far and the frame
    // in which it was seen.
    std::vector<float> closest(4, 1e9f);
    std::vector<int> when(4, -1);
    // 2 s at 1/128 s per frame is 256 frames; the limit of 400 stops the loop if the tween does
    // not complete.
    for (int frame = 0; frame < 400 && !arrived; ++frame) {
        client.Advance(1.0 / 128.0);
        const glm::vec3 at = plane->GetTransform().Position();
        for (std::size_t i = 0; i < 4; ++i) {
            // The offset of one skips the leading control point, so index 0 stands for points[1]
            // and index 3 for points[4], where the path ends.
            const float d = glm::distance(at, points[i + 1]);
            if (d < closest[i]) {
                closest[i] = d;
                when[i] = frame;
            }
        }
    }
    ASSERT_TRUE(arrived);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(closest[i], 0.1f) << "point " << i + 1;
    // Rising frame numbers prove the order; being close to the points would not be enough.
    for (std::size_t i = 0; i + 1 < 4; ++i) EXPECT_LT(when[i], when[i + 1]) << "points " << i + 1 << " and " << i + 2;
    // Compared exactly: the last frame lands on the end point itself, not on a sampled position
    // near it.
    EXPECT_EQ(plane->GetTransform().Position(), points[4]);
}

TEST(PathTween, RepeatedEndsMakeAStraightFlightThatCanFaceItsWay) {
    Client client;
    auto plane = SceneObject::Create("Plane");
    const glm::vec3 a{0, 10, 0};
    const glm::vec3 b{0, 10, 40};
    // Repeating the ends as control points leaves one segment from a to b without a bend, so its
    // length is the plain distance of 40.
    const std::vector<glm::vec3> points{a, a, b, b};
    const SplinePath path = SplinePath::WithControlEnds(points);
    EXPECT_NEAR(path.Length(), 40.0f, 1e-3f);
    plane->GetTransform().SetEulerAngles({0, 90, 0});
    Tweens::Start(Tweens::MoveAlong(plane, path, 1.0f));
    client.Advance(0.25);
    EXPECT_NEAR(plane->GetTransform().Position().z, 10.0f, 0.05f) << "by length: a quarter of the time, a quarter of the way";
    EXPECT_NEAR(plane->GetTransform().Position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(plane->GetTransform().EulerAngles().y, 90.0f, 1e-3f) << "kept its heading";

    auto drone = SceneObject::Create("Drone");
    Tweens::Start(Tweens::MoveAlong(drone, path, 1.0f, PathOrientation::ToPath));
    client.Advance(0.25);
    EXPECT_NEAR(glm::dot(drone->GetTransform().Forward(), glm::vec3{0, 0, 1}), 1.0f, 1e-4f) << "faces along the path";
}

TEST(SplinePath, MeasuresByLengthAndHandlesDegenerateInput) {
    const std::vector<glm::vec3> even{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    const SplinePath track = SplinePath::Through(even, false);
    EXPECT_NEAR(track.Length(), 20.0f, 1e-3f);
    EXPECT_EQ(track.PointAt(0.5f), even[1]) << "a waypoint is met exactly";
    EXPECT_EQ(track.PointAt(-1.0f), even[0]) << "clamped at the start";
    EXPECT_EQ(track.PointAt(2.0f), even[2]) << "clamped at the end";

    const std::vector<glm::vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    const SplinePath loop = SplinePath::Through(square, true);
    // The corners are 10 apart, so the closed loop is about 40 or longer; without the closing side
    // it would be nearer 30.
    EXPECT_GT(loop.Length(), 38.0f);
    EXPECT_NEAR(glm::distance(loop.PointAt(1.25f), loop.PointAt(0.25f)), 0.0f, 1e-3f) << "a loop wraps";
    EXPECT_NEAR(glm::distance(loop.PointAt(0.0f), loop.PointAt(1.0f)), 0.0f, 1e-3f);

    // Two equal points leave a path of zero length, where measuring by length has nothing to
    // divide by; it must give the point back.
    const std::vector<glm::vec3> one{{3, 4, 5}, {3, 4, 5}};
    EXPECT_EQ(SplinePath::Through(one, false).PointAt(0.7f), glm::vec3(3, 4, 5)) << "one distinct point stands still";
    EXPECT_EQ(SplinePath::Through(one, false).Length(), 0.0f);
    EXPECT_EQ(SplinePath().PointAt(0.5f), glm::vec3(0.0f));
}

TEST(Tweens, ACurveEaseFollowsTheCurvesValues) {
    Client client;
    // Rises to the end value at half time, then falls back to a quarter of the way.
    const AnimationCurve curve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0.25f, 0, 0}});
    float value = -1.0f;
    bool done = false;
    Tweens::Start(TweenSpec::Value(0.0f, 100.0f, 1.0f, [&](float v) { value = v; }).WithCurve(curve).OnComplete([&] {
        done = true;
    }));
    float t = 0.0f;
    // The steps are sums of powers of two, so t reaches 0.125, 0.25, 0.5, 0.75 and 1 without
    // rounding.
    for (const float step : {0.125f, 0.125f, 0.25f, 0.25f, 0.25f}) {
        client.Advance(step);
        t += step;
        EXPECT_NEAR(value, 100.0f * curve.Evaluate(t), 1e-3f) << "at " << t;
    }
    EXPECT_TRUE(done);
    // The tween ends on the curve's last value, 0.25 of 100, and not on the end value of 100.
    EXPECT_NEAR(value, 25.0f, 1e-4f);
}

}  // namespace
}  // namespace engine
