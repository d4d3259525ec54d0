/*
 * Runs tweens through a TweenScheduler with no scene or clock behind it. A TweenSpec is built by
 * chained calls and handed to Start; Advance then takes the scaled and the unscaled time step, in
 * that order, and calls the step and completion callbacks. Owner numbers group tweens for
 * IsTweening and CancelAll. The callbacks write to the tests' local variables by reference, so
 * those must live as long as the scheduler may call them.
 */
#include <engine/anim/Tween.h>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

TEST(Tween, ValueTweenStepsAndCompletesOnTarget) {
    TweenScheduler tweens;
    std::vector<float> steps;
    int completions = 0;
    tweens.Start(TweenSpec::Value(0.0f, 10.0f, 1.0f, [&](float v) { steps.push_back(v); })
                     .OnComplete([&] { ++completions; }));
    // Four quarters make up the 1 s length: the first gives 10 * 0.25 = 2.5 and the last lands on
    // 10. Start itself calls no step, so there are exactly four.
    for (int i = 0; i < 4; ++i) tweens.Advance(0.25f, 0.25f);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FLOAT_EQ(steps[0], 2.5f);
    EXPECT_FLOAT_EQ(steps[3], 10.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(tweens.Count(), 0u);
    // The finished tween has left the scheduler, so a further step reaches nothing.
    tweens.Advance(0.25f, 0.25f);
    EXPECT_EQ(steps.size(), 4u);
}

TEST(Tween, OutBackScaleOnUnscaledTimeEndsOnTargetWhileTheClockIsPaused) {
    TweenScheduler tweens;
    glm::vec3 scale{0.0f};
    bool done = false;
    float peak = 0.0f;
    tweens.Start(TweenSpec::Between<glm::vec3>(glm::vec3{0.0f}, glm::vec3{1.0f}, 0.3f,
                                               [&](const glm::vec3& s) {
                                                   scale = s;
                                                   peak = std::max(peak, s.x);
                                               })
                     .WithEase(Ease::OutBack)
                     .Unscaled()
                     .Owner(7)
                     .OnComplete([&] { done = true; }));
    int frames = 0;
    // The frame limit makes a tween that never finishes fail the check below instead of hanging
    // the test.
    while (!done && frames < 60) {
        tweens.Advance(0.0f, kFrame);  // clock scale 0: no scaled time passes
        ++frames;
    }
    EXPECT_TRUE(done);
    EXPECT_GE(frames, 18);  // 0.3 s at 60 frames a second, give or take float rounding
    EXPECT_LE(frames, 19);
    // Exact equality holds because the last step delivers the target itself, whatever the ease did
    // before it.
    EXPECT_EQ(scale, glm::vec3{1.0f});
    EXPECT_GT(peak, 1.0f);  // the back ease overshoots on the way
    EXPECT_FALSE(tweens.IsTweening(7));
}

TEST(Tween, ScaledTweenDoesNotMoveWhileTheClockIsPaused) {
    TweenScheduler tweens;
    // Starting from -1 shows that the step callback does run while paused and delivers the start
    // value 0. The tween is held, not skipped.
    float value = -1.0f;
    tweens.Start(TweenSpec::Value(0.0f, 1.0f, 0.3f, [&](float v) { value = v; }));
    for (int i = 0; i < 60; ++i) tweens.Advance(0.0f, kFrame);
    EXPECT_FLOAT_EQ(value, 0.0f);
    EXPECT_EQ(tweens.Count(), 1u);
}

TEST(Tween, CancelledTweensNeverComplete) {
    TweenScheduler tweens;
    int completions = 0;
    tweens.Start(TweenSpec::Timer(0.3f).Owner(1).OnComplete([&] { ++completions; }));
    // This one is still in its 1 s delay when CancelAll runs, so the returned 2 shows that waiting
    // tweens are cancelled and counted as well.
    tweens.Start(TweenSpec::Timer(0.5f).Owner(1).Delay(1.0f).OnComplete([&] { ++completions; }));
    const TweenId other = tweens.Start(TweenSpec::Timer(0.3f).Owner(2).OnComplete([&] { ++completions; }));
    tweens.Advance(0.1f, 0.1f);
    EXPECT_TRUE(tweens.IsTweening(1));
    EXPECT_EQ(tweens.CancelAll(1), 2u);
    EXPECT_FALSE(tweens.IsTweening(1));
    EXPECT_TRUE(tweens.IsTweening(2));
    EXPECT_TRUE(tweens.Cancel(other));
    // An id is spent once its tween is cancelled, so a second Cancel reports false.
    EXPECT_FALSE(tweens.Cancel(other));
    // Three seconds, well past the 1.5 s that the delayed tween would have needed.
    for (int i = 0; i < 30; ++i) tweens.Advance(0.1f, 0.1f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(tweens.Count(), 0u);
}

TEST(Tween, ATweenOfSomethingGoneEndsSilently) {
    TweenScheduler tweens;
    bool alive = true;
    int steps = 0;
    bool done = false;
    tweens.Start(TweenSpec::Value(0, 1, 1.0f, [&](float) { ++steps; })
                     .Owner(4)
                     .AliveWhile([&] { return alive; })
                     .OnComplete([&] { done = true; }));
    tweens.Advance(0.5f, 0.5f);
    alive = false;
    // This step would carry the tween past its end. The alive check comes before the step
    // callback, so neither the step nor the completion runs.
    tweens.Advance(1.0f, 1.0f);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(done);
    EXPECT_FALSE(tweens.IsTweening(4));
}

TEST(Tween, CancelFromAStepCallbackStopsOtherTweensOfTheOwnerAtOnce) {
    TweenScheduler tweens;
    std::vector<std::string> calls;
    tweens.Start(TweenSpec::Value(0, 1, 1.0f, [&](float) {
                     calls.push_back("first");
                     // Cancels from inside Advance, including the tween whose callback is running.
                     // The second tween is due in the same pass and must not be called, so
                     // cancellation has to take effect while the scheduler is still going through
                     // its tweens.
                     tweens.CancelAll(5);
                 }).Owner(5));
    tweens.Start(TweenSpec::Value(0, 1, 1.0f, [&](float) { calls.push_back("second"); }).Owner(5));
    tweens.Advance(0.1f, 0.1f);
    tweens.Advance(0.1f, 0.1f);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(tweens.Count(), 0u);
}

TEST(Tween, CompletionMayStartTheNextTween) {
    TweenScheduler tweens;
    std::vector<std::string> calls;
    tweens.Start(TweenSpec::Timer(0.2f).Owner(3).OnComplete([&] {
        calls.push_back("first done");
        EXPECT_FALSE(tweens.IsTweening(3));  // the ended tween no longer counts
        // Start is called from inside Advance here, so the scheduler must accept new tweens in the
        // middle of a pass. The new one is still pending when that Advance returns and needs the
        // next 0.2 s to finish.
        tweens.Start(TweenSpec::Timer(0.2f).Owner(3).OnComplete([&] { calls.push_back("second done"); }));
    }));
    tweens.Advance(0.2f, 0.2f);
    EXPECT_TRUE(tweens.IsTweening(3));
    tweens.Advance(0.2f, 0.2f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first done", "second done"}));
}

TEST(Tween, DelayWaitsAndFromValueIsReadWhenTheTweenBegins) {
    TweenScheduler tweens;
    float position = 0.0f;
    // The start value comes from a getter. It is read when the delay is over, so the tween runs
    // from 4, not from the 0 that held when Start was called.
    tweens.Start(TweenSpec::To<float>([&] { return position; }, 10.0f, 1.0f, [&](const float& v) { position = v; })
                     .Delay(0.5f));
    tweens.Advance(0.25f, 0.25f);
    EXPECT_FLOAT_EQ(position, 0.0f);
    position = 4.0f;  // moved by something else during the delay
    tweens.Advance(0.5f, 0.5f);  // 0.25 s past the delay
    // 0.25 + 0.5 - 0.5 leaves 0.25 s of tweening: 4 + 6 * 0.25 = 5.5. The time beyond the delay is
    // used in the same step.
    EXPECT_FLOAT_EQ(position, 4.0f + 6.0f * 0.25f);
    tweens.Advance(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(position, 10.0f);
}

TEST(Tween, PingPongAndRestartLoops) {
    struct Case {
        TweenLoop loop;
        std::vector<float> expected;  // value after each 0.5 s step of a 1 s tween 0 → 1
    };
    const Case cases[] = {
        {TweenLoop::Restart, {0.5f, 1.0f, 0.5f, 1.0f, 0.5f}},
        {TweenLoop::PingPong, {0.5f, 0.0f, 0.5f, 1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        // Adds the loop mode's number to failure messages, as both modes share the checks in this
        // loop.
        SCOPED_TRACE(static_cast<int>(c.loop));
        TweenScheduler tweens;
        std::vector<float> values;
        float last = 0;
        tweens.Start(TweenSpec::Value(0, 1, 1.0f, [&](float v) { last = v; }).Loops(c.loop));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Half a cycle per step, so every second step lands on a cycle boundary.
            tweens.Advance(0.5f, 0.5f);
            values.push_back(last);
        }
        // At a cycle boundary the next cycle has begun at 0, so Restart shows its start value.
        if (c.loop == TweenLoop::Restart) {
            EXPECT_FLOAT_EQ(values[1], 0.0f);
            EXPECT_FLOAT_EQ(values[3], 0.0f);
            EXPECT_FLOAT_EQ(values[0], 0.5f);
        } else {
            EXPECT_FLOAT_EQ(values[1], 1.0f);  // turned round at the end value
            EXPECT_FLOAT_EQ(values[2], 0.5f);
            EXPECT_FLOAT_EQ(values[3], 0.0f);  // back at the start value
        }
        EXPECT_EQ(tweens.Count(), 1u);  // infinite loops never end
    }
}

TEST(Tween, CountedLoopsCompleteOnTheirLastCycle) {
    TweenScheduler tweens;
    int completions = 0;
    float last = -1;
    tweens.Start(TweenSpec::Value(0, 1, 1.0f, [&](float v) { last = v; })
                     .Loops(TweenLoop::PingPong, 2)
                     .OnComplete([&] { ++completions; }));
    tweens.Advance(1.0f, 1.0f);
    EXPECT_EQ(completions, 0);
    // The total is now 2.5 s, half a second too long; the extra time neither starts a third cycle
    // nor completes twice.
    tweens.Advance(1.5f, 1.5f);
    EXPECT_EQ(completions, 1);
    EXPECT_FLOAT_EQ(last, 0.0f);  // a ping-pong ends where it started
}

TEST(Tween, ZeroLengthTweenEndsAtTheFirstAdvance) {
    TweenScheduler tweens;
    float value = 0;
    bool done = false;
    tweens.Start(TweenSpec::Value(0, 3, 0.0f, [&](float v) { value = v; }).OnComplete([&] { done = true; }));
    // A cycle here takes no time, so using up a step cycle by cycle would never finish. The tween
    // stays in the scheduler and is the one counted below.
    tweens.Start(TweenSpec::Timer(0.0f).Loops(TweenLoop::Restart));  // must not spin
    // A step of zero is enough to end a tween of zero length on its target.
    tweens.Advance(0.0f, 0.0f);
    EXPECT_TRUE(done);
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_EQ(tweens.Count(), 1u);
}

TEST(Tween, EightHundredAtOnce) {
    TweenScheduler tweens;
    std::vector<float> values(800, 0.0f);
    int completions = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The index is captured by value because the callback runs long after the loop variable
        // has changed.
        tweens.Start(TweenSpec::Value(0, 1, 0.5f, [&values, i](float v) { values[i] = v; })
                         .Owner(i % 40 + 1)
                         .WithEase(Ease::InOutQuad)
                         .OnComplete([&] { ++completions; }));
    }
    EXPECT_EQ(tweens.Count(), 800u);
    tweens.Advance(0.25f, 0.25f);
    EXPECT_EQ(tweens.CancelAll(1), 20u);
    tweens.Advance(0.25f, 0.25f);
    EXPECT_EQ(completions, 780);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    // InOutQuad passes through 0.5 at half time, so the halfway value is the same as without an
    // ease.
    EXPECT_FLOAT_EQ(values[0], 0.5f);  // owner 1, cancelled at the half
}

}  // namespace
}  // namespace engine
