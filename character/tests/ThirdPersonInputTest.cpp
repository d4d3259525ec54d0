/*
 * Feeds simulated devices into the engine's input state and checks what the bindings and
 * ThirdPersonInput make of it. The tests build a Client first, then take the current input state,
 * set keys or axes on it and run a frame before reading, as the bindings report what that frame
 * picked up. The later tests follow the same values onward into camera angles, listener calls and
 * the character controller.
 */
#include <character/CharacterController.h>
#include <character/InputBinding.h>
#include <character/ThirdPersonInput.h>

#include "KitTestSupport.h"

#include <engine/platform/InputSystem.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using engine::Key;
using engine::Ref;
using engine::SceneObject;

namespace {

struct Edges {
    bool down, held, up;
};

// Takes all three readings with no frame run in between, so they describe the same moment.
Edges Read(const kit::InputBinding& b) { return {b.Down(), b.Held(), b.Up()}; }

}  // namespace

TEST(InputBinding, ReadsKeyboardJoystickAndTouchNamesWithOneFrameEdges) {
    struct Case {
        const char* name;
        kit::InputBinding binding;
        std::function<void(engine::InputState&, bool)> set;  // press (true) or release (false)
    };
    const Case cases[] = {
        {"keyboard key", {"M", "", ""}, [](engine::InputState& in, bool on) { on ? in.PressKey(Key::M) : in.ReleaseKey(Key::M); }},
        {"digit key", {"Alpha4", "", ""}, [](engine::InputState& in, bool on) { on ? in.PressKey(Key::Alpha4) : in.ReleaseKey(Key::Alpha4); }},
        {"named key", {"LeftShift", "", ""}, [](engine::InputState& in, bool on) { on ? in.PressKey(Key::LeftShift) : in.ReleaseKey(Key::LeftShift); }},
        {"mouse button", {"Mouse0", "", ""}, [](engine::InputState& in, bool on) { in.SetMouseButton(0, on); }},
        {"joystick button", {"", "LB", ""}, [](engine::InputState& in, bool on) { in.SetButton("LB", on); }},
        {"touch button", {"", "", "Shot"}, [](engine::InputState& in, bool on) {
             // Registered before it is set, and again at each press and release, so registering a
             // known name must leave the button working.
             in.RegisterVirtualButton("Shot");
             in.SetVirtualButton("Shot", on);
         }},
        {"joystick axis as a button", [] {
             // The axis flag is not a constructor argument, so a lambda called on the spot builds
             // the binding. A reading of 0.9 must count as pressed and 0 as released.
             kit::InputBinding b("", "LT", "");
             b.useJoystickAxis = true;
             return b;
         }(), [](engine::InputState& in, bool on) { in.SetAxis("LT", on ? 0.9f : 0.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Client client;
        engine::InputState& input = engine::Input::Current();
        const kit::InputBinding& b = c.binding;
        kittest::Frames(client, 1);
        EXPECT_FALSE(b.Held());
        // Each change is followed by one frame: the first after a press shows down and held, the
        // second held alone, and the first after the release shows up.
        c.set(input, true);
        kittest::Frames(client, 1);
        const Edges pressed = Read(b);
        EXPECT_TRUE(pressed.down);
        EXPECT_TRUE(pressed.held);
        EXPECT_FALSE(pressed.up);
        kittest::Frames(client, 1);
        const Edges holding = Read(b);
        EXPECT_FALSE(holding.down);  // an edge holds for one frame only
        EXPECT_TRUE(holding.held);
        c.set(input, false);
        kittest::Frames(client, 1);
        const Edges released = Read(b);
        EXPECT_FALSE(released.held);
        EXPECT_TRUE(released.up);
        // Switched off: idle whatever is pressed.
        kit::InputBinding off = b;
        off.enabled = false;
        c.set(input, true);
        kittest::Frames(client, 1);
        EXPECT_FALSE(off.Down());
        EXPECT_FALSE(off.Held());
        c.set(input, false);
    }
}

TEST(InputBinding, AxisReadsTheFirstNonZeroName) {
    engine::Client client;
    engine::InputState& input = engine::Input::Current();
    kit::InputBinding horizontal("Horizontal", "LeftAnalogHorizontal", "TouchHorizontal");
    input.SetAxis("LeftAnalogHorizontal", -0.5f);
    kittest::Frames(client, 1);
    EXPECT_FLOAT_EQ(horizontal.Axis(), -0.5f);
    // The joystick axis still reads -0.5 here, so a result of 1 shows that the first non-zero name
    // wins and the values are not added, which would give 0.5.
    input.SetAxis("Horizontal", 1.0f);
    kittest::Frames(client, 1);
    EXPECT_FLOAT_EQ(horizontal.Axis(), 1.0f);
    // Both earlier names must read zero before the touch axis gets its turn.
    input.SetAxis("Horizontal", 0.0f);
    input.SetAxis("LeftAnalogHorizontal", 0.0f);
    input.RegisterVirtualAxis("TouchHorizontal");
    input.SetVirtualAxis("TouchHorizontal", 0.25f);
    kittest::Frames(client, 1);
    EXPECT_FLOAT_EQ(horizontal.Axis(), 0.25f);
    horizontal.enabled = false;
    EXPECT_FLOAT_EQ(horizontal.Axis(), 0.0f);
}

TEST(ThirdPersonInput, CameraInputHonoursLocksInversionsAndTheGyroscope) {
    // The expected angles are those of one frame with no camera assigned, at 3 degrees per unit.
    // Vertical input is subtracted, so mouse (1, 1) gives yaw 3 and pitch -3. The gyroscope stands
    // in for the mouse with x = -rate.y and y = rate.x: a rate of (0.5, -1, 0) acts as (1, 0.5)
    // and gives 3 and -1.5.
    struct Case {
        const char* name;
        std::function<void(kit::ThirdPersonInput&)> setup;
        float mouseX, mouseY;
        glm::vec3 gyroRate;
        float expectedYaw, expectedPitch;
    };
    const Case cases[] = {
        {"plain", {}, 1, 1, {}, 3, -3},
        {"locked", [](kit::ThirdPersonInput& i) { i.lockCameraInput = true; }, 1, 1, {}, 0, 0},
        {"ignored", [](kit::ThirdPersonInput& i) { i.ignoreCameraInput = true; }, 1, 1, {}, 0, 0},
        {"inverted x", [](kit::ThirdPersonInput& i) { i.invertCameraX = true; }, 1, 1, {}, -3, -3},
        {"inverted y", [](kit::ThirdPersonInput& i) { i.invertCameraY = true; }, 1, 1, {}, 3, 3},
        // The gyroscope fills only an axis that reads exactly zero.
        {"gyro fills both", [](kit::ThirdPersonInput& i) { i.EnableGyroCameraRotation(true); }, 0, 0, {0.5f, -1, 0}, 3, -1.5f},
        {"gyro fills y only", [](kit::ThirdPersonInput& i) { i.EnableGyroCameraRotation(true); }, 2, 0, {0.5f, -1, 0}, 6, -1.5f},
        {"gyro off", {}, 0, 0, {0.5f, -1, 0}, 0, 0},
        {"gyro sensitivity", [](kit::ThirdPersonInput& i) {
             // The sensitivity scales the rate before the usual factor: 1 * 2 * 3 = 6.
             i.EnableGyroCameraRotation(true);
             i.SetGyroCameraRotationSensitivity(2);
         }, 0, 0, {0, -1, 0}, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Client client;
        engine::InputState& input = engine::Input::Current();
        const Ref<SceneObject> o = SceneObject::Create("Player");
        const Ref<kit::ThirdPersonInput> tp = o->AddComponent<kit::ThirdPersonInput>();
        // An empty std::function throws when called, so cases without a setup are skipped here.
        if (c.setup) c.setup(*tp);
        input.SetAxis("Mouse X", c.mouseX);
        input.SetAxis("Mouse Y", c.mouseY);
        // The rate is fed in whether or not the case enabled the gyroscope, so "gyro off" shows
        // that data alone does not turn the view.
        input.SetGyro(glm::quat(1, 0, 0, 0), c.gyroRate);
        kittest::Frames(client, 1);
        EXPECT_FLOAT_EQ(tp->cameraYaw, c.expectedYaw);
        EXPECT_FLOAT_EQ(tp->cameraPitch, c.expectedPitch);
        input.SetGyroEnabled(false);
    }
}

TEST(ThirdPersonInput, FrameAndPhysicsStepListenersAreNeverDoubled) {
    class Listener final : public engine::Component {
    public:
        int frames = 0;
        int steps = 0;
        void Frame() { ++frames; }
        void Step() { ++steps; }
    };
    engine::Client client;
    const Ref<SceneObject> o = SceneObject::Create("Player");
    const Ref<kit::ThirdPersonInput> tp = o->AddComponent<kit::ThirdPersonInput>();
    const Ref<Listener> l = o->AddComponent<Listener>();
    // A listener is identified by its object and method together, so the second, identical add
    // must not register again; otherwise the frame count below would be 60 and not 30.
    tp->onFrame.AddListener(l, &Listener::Frame);
    tp->onFrame.AddListener(l, &Listener::Frame);  // added twice
    tp->onPhysicsStep.AddListener(l, &Listener::Step);
    tp->onPhysicsStep.RemoveListener(l, &Listener::Step);
    tp->onPhysicsStep.AddListener(l, &Listener::Step);  // removed, then added again
    EXPECT_EQ(tp->onFrame.ListenerCount(), 1U);
    EXPECT_EQ(tp->onPhysicsStep.ListenerCount(), 1U);
    kittest::Frames(client, 30);  // half a second: 25 fixed steps of 0.02 s
    EXPECT_EQ(l->frames, 30);
    EXPECT_EQ(l->steps, 25);
}

TEST(ThirdPersonInput, FeedsTheControllerAndStopsWhenInputIsLocked) {
    engine::Client client;
    engine::InputState& input = engine::Input::Current();
    const Ref<SceneObject> o = SceneObject::Create("Player");
    // Inactive until both components are on it, so the input can find the controller when the
    // object is activated.
    o->SetActive(false);
    const Ref<kit::CharacterController> body = o->AddComponent<kit::CharacterController>();
    const Ref<kit::ThirdPersonInput> tp = o->AddComponent<kit::ThirdPersonInput>();
    o->SetActive(true);
    EXPECT_EQ(tp->controller, body);  // found on the same object
    input.SetAxis("Horizontal", 0.5f);
    input.SetAxis("Vertical", -1.0f);
    input.PressKey(Key::LeftShift);
    input.PressKey(Key::Tab);
    kittest::Frames(client, 1);
    // The two axes arrive as they were set; a vector normalised for being longer than 1 would fail
    // this check.
    EXPECT_EQ(body->moveInput, glm::vec2(0.5f, -1.0f));
    EXPECT_TRUE(body->sprintInput);
    EXPECT_TRUE(body->strafing);
    input.ReleaseKey(Key::Tab);
    body->lockInput = true;
    // Changed while the controller is locked: had the input still been passed on, moveInput would
    // now be (0, -1).
    input.SetAxis("Horizontal", 0.0f);
    kittest::Frames(client, 1);
    EXPECT_EQ(body->moveInput, glm::vec2(0.5f, -1.0f));  // untouched while locked
}
