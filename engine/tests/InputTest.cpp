/*
 * Feeds key, button, axis, touch, mouse and gyroscope events into an InputState and checks what
 * game code reads back. The usual rhythm is to inject events, call BeginFrame and then read,
 * because BeginFrame turns what was injected into the down, held and up states of that frame.
 * Virtual axes and the enable switches are read back without a BeginFrame in between, as they act
 * on reads at once. Each test builds its own InputState, so nothing carries over from one to the
 * next.
 */
#include <engine/platform/Input.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// Six frames with at most one event before each. The press reads as down and held in its own
// frame, then as held alone for two frames; the release gives one frame of up with held already
// false. Events go in as kBackKey and are read as Key::Escape.
TEST(Input, BackKeyHasDownHeldAndUpEdges) {
    InputState input;
    struct Frame {
        const char* action;  // what is injected before the frame
        bool down, held, up;
    };
    const Frame frames[] = {
        {"", false, false, false},     {"press", true, true, false}, {"", false, true, false},
        {"", false, true, false},      {"release", false, false, true}, {"", false, false, false},
    };
    for (const Frame& f : frames) {
        const std::string action = f.action;
        if (action == "press") input.PressKey(kBackKey);
        if (action == "release") input.ReleaseKey(kBackKey);
        input.BeginFrame();
        SCOPED_TRACE(action);
        EXPECT_EQ(input.GetKeyDown(Key::Escape), f.down);
        EXPECT_EQ(input.GetKey(Key::Escape), f.held);
        EXPECT_EQ(input.GetKeyUp(Key::Escape), f.up);
    }
}

// Both events arrive before the first BeginFrame, so the release has to wait: frame one shows the
// down edge, frame two the up edge, and by frame three the key is idle. Folding the pair into its
// final state would hide the tap from game code.
TEST(Input, ATapBetweenTwoFramesIsNotLost) {
    InputState input;
    input.PressKey(Key::Space);
    input.ReleaseKey(Key::Space);
    input.BeginFrame();
    EXPECT_TRUE(input.GetKeyDown(Key::Space));
    input.BeginFrame();
    EXPECT_TRUE(input.GetKeyUp(Key::Space));
    input.BeginFrame();
    EXPECT_FALSE(input.GetKey(Key::Space));
    EXPECT_FALSE(input.GetKey(Key::Count));  // out of range reads as up
}

TEST(Input, NamedButtonsAxesAndTheirVirtualControls) {
    InputState input;
    input.SetButton("Fire1", true);
    input.SetAxis("Horizontal", 0.5f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.0f);  // applies at the next frame
    input.BeginFrame();
    EXPECT_TRUE(input.GetButtonDown("Fire1"));
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    EXPECT_FLOAT_EQ(input.GetAxis("Unknown"), 0.0f);

    input.RegisterVirtualAxis("Horizontal");
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);  // a resting stick lets the real axis through
    // Unlike SetAxis above, a virtual value is read back without a BeginFrame, and a non-zero one
    // replaces the injected 0.5.
    input.SetVirtualAxis("Horizontal", -1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -1.0f);
    input.RegisterVirtualButton("Fire1");
    input.BeginFrame();
    EXPECT_FALSE(input.GetButton("Fire1"));  // the on-screen button owns the name now
    input.SetVirtualButton("Fire1", true);
    input.BeginFrame();
    EXPECT_TRUE(input.GetButtonDown("Fire1"));
    input.UnregisterVirtualButton("Fire1");
    EXPECT_TRUE(input.GetButton("Fire1"));  // the injected one is still held

    input.SetEnabled(InputSource::Buttons, false);
    input.SetEnabled(InputSource::Axes, false);
    EXPECT_FALSE(input.GetButton("Fire1"));
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.0f);
}

TEST(Input, TouchesGoThroughTheirPhasesByFinger) {
    InputState input;
    input.TouchDown(3, {10, 10});
    input.BeginFrame();
    ASSERT_EQ(input.TouchCount(), 1u);
    EXPECT_EQ(input.Touches()[0].phase, TouchPhase::Began);
    EXPECT_EQ(input.Touches()[0].fingerId, 3);

    input.TouchDown(5, {50, 50});
    // From (10, 10) to (14, 10), hence the delta of (4, 0) checked below.
    input.TouchMove(3, {14, 10});
    input.BeginFrame();
    ASSERT_EQ(input.TouchCount(), 2u);
    EXPECT_EQ(input.Touches()[0].phase, TouchPhase::Moved);
    EXPECT_EQ(input.Touches()[0].deltaPosition, glm::vec2(4, 0));
    EXPECT_EQ(input.Touches()[1].phase, TouchPhase::Began);

    input.TouchUp(3);
    input.TouchCancel(5);
    input.BeginFrame();
    ASSERT_EQ(input.TouchCount(), 2u);
    EXPECT_EQ(input.Touches()[0].phase, TouchPhase::Ended);
    EXPECT_EQ(input.Touches()[1].phase, TouchPhase::Canceled);
    // Ended and canceled touches stay listed for one frame so that their last phase can be read;
    // the next BeginFrame drops them.
    input.BeginFrame();
    EXPECT_EQ(input.TouchCount(), 0u);
    EXPECT_FALSE(input.GetTouch(0).has_value());
}

TEST(Input, AQuickTapBeginsThenEnds) {
    InputState input;
    input.TouchDown(0, {1, 1});
    // The lift comes before a frame has shown the touch, so Ended is held back to the second frame
    // and Began is not skipped.
    input.TouchUp(0);
    input.TouchMove(9, {1, 1});  // unknown finger: ignored
    input.BeginFrame();
    ASSERT_EQ(input.TouchCount(), 1u);
    EXPECT_EQ(input.Touches()[0].phase, TouchPhase::Began);
    input.BeginFrame();
    ASSERT_EQ(input.TouchCount(), 1u);
    EXPECT_EQ(input.Touches()[0].phase, TouchPhase::Ended);
    input.BeginFrame();
    EXPECT_EQ(input.TouchCount(), 0u);
}

TEST(Input, MouseAndGyroscope) {
    InputState input;
    input.SetMousePosition({100, 200});
    input.SetMouseButton(0, true);
    input.AddMouseScroll({0, 1});
    input.SetMouseButton(7, true);  // no such button: ignored
    const glm::quat tilt = glm::angleAxis(0.5f, glm::vec3{1, 0, 0});
    input.SetGyro(tilt, {0.1f, 0.2f, 0.3f});
    input.BeginFrame();
    EXPECT_EQ(input.MousePosition(), glm::vec2(100, 200));
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_EQ(input.MouseScrollDelta(), glm::vec2(0, 1));
    EXPECT_EQ(input.GyroAttitude(), glm::quat(1, 0, 0, 0));  // off until enabled
    input.SetGyroEnabled(true);
    // The attitude was stored while the gyroscope was off, so enabling it shows that value without
    // another BeginFrame.
    EXPECT_EQ(input.GyroAttitude(), tilt);
    EXPECT_EQ(input.GyroRotationRate(), glm::vec3(0.1f, 0.2f, 0.3f));
    input.BeginFrame();
    EXPECT_EQ(input.MouseScrollDelta(), glm::vec2(0, 0));  // scroll is per frame
    EXPECT_TRUE(input.GetMouseButton(0));
    input.SetEnabled(InputSource::Mouse, false);
    EXPECT_FALSE(input.GetMouseButton(0));
    input.SetEnabled(InputSource::Gyroscope, false);
    EXPECT_EQ(input.GyroRotationRate(), glm::vec3(0));
}

TEST(Input, DisabledKeyboardReadsIdleAndResetForgetsHeldState) {
    InputState input;
    input.PressKey(Key::A);
    input.BeginFrame();
    input.SetEnabled(InputSource::Keyboard, false);
    EXPECT_FALSE(input.GetKey(Key::A));
    EXPECT_FALSE(input.AnyKey());
    // Disabling hid the held key from reads without forgetting it, so it counts again here. Reset
    // does forget it, and the frame after shows no up edge.
    input.SetEnabled(InputSource::Keyboard, true);
    EXPECT_TRUE(input.AnyKey());
    input.Reset();
    input.BeginFrame();
    EXPECT_FALSE(input.GetKey(Key::A));
    EXPECT_FALSE(input.GetKeyUp(Key::A));
}

}  // namespace
}  // namespace engine
