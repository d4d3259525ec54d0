// The touch look area, the move joystick with its sprint lock and the area extender, driven as a
// finger would: touches injected into the client's input, routed to the widgets by the UI
// pointer, on real frames.
#include <game/core/GameManager.h>
#include <game/player/JoystickWithSprintLock/JoysticAreaExtender.h>
#include <game/player/JoystickWithSprintLock/JoystickWithSprintLock.h>
#include <game/player/QXMoveCamera.h>
#include <game/player/QXMoveCameraTrigger.h>

#include <base/Log.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Display.h>
#include <engine/platform/InputSystem.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/HitTest.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr double kFrame = 0.02;

engine::InputState& In() { return engine::Input::Current(); }
float Axis(const char* name) { return In().GetAxis(name); }

/// A full-screen canvas that takes presses.
Ref<SceneObject> Screen() {
    const Ref<SceneObject> root = SceneObject::Create("Canvas");
    root->AddComponent<ui::Rect>()->SetSizeDelta({1920, 1080});
    root->AddComponent<ui::Canvas>();
    root->AddComponent<ui::HitTester>();
    return root;
}

/// A pressable rectangle of `size` at `at` (from the screen's centre).
Ref<SceneObject> Area(const Ref<SceneObject>& parent, const std::string& name, glm::vec2 at, glm::vec2 size) {
    const Ref<SceneObject> o = SceneObject::Create(name, parent);
    const Ref<ui::Rect> rect = o->AddComponent<ui::Rect>();
    rect->SetAnchoredPosition(at);
    rect->SetSizeDelta(size);
    o->AddComponent<ui::Image>()->SetColor({1, 1, 1, 0});
    return o;
}

struct LookScreen {
    engine::Client client;
    Ref<SceneObject> root = Screen();
    // The right half looks; a strip at the bottom left forwards to it.
    Ref<QXMoveCamera> look = Area(root, "Look", {480, 0}, {960, 1080})->AddComponent<QXMoveCamera>();
    Ref<QXMoveCameraTrigger> trigger = Area(root, "Trigger", {-480, -440}, {960, 200})->AddComponent<QXMoveCameraTrigger>();

    LookScreen() {
        trigger->moveCamera = look;
        GameManager::CameraSpeedAcceleration().Value(0.001f);  // slow drags stay at scale 1
        client.Advance(kFrame);
    }
    void Frame() { client.Advance(kFrame); }
};

TEST(QXMoveCamera, SensitivityFollowsTheScreenDensity) {
    for (const auto& [dpi, expected] : std::vector<std::pair<float, float>>{{0.0f, 0.1f}, {160.0f, 0.1f}, {320.0f, 0.2f}}) {
        SCOPED_TRACE(dpi);
        engine::Client client;
        engine::Display::SetDpi(dpi);
        base::LogCapture tap;
        const Ref<SceneObject> root = Screen();
        const Ref<QXMoveCamera> look = Area(root, "Look", {0, 0}, {400, 400})->AddComponent<QXMoveCamera>();
        client.Advance(kFrame);
        EXPECT_FLOAT_EQ(look->_sensitivityX, expected);
        EXPECT_FLOAT_EQ(look->_sensitivityY, expected);
        EXPECT_TRUE(tap.Contains("DPI: " + std::string(dpi == 0.0f ? "160" : dpi == 160.0f ? "160" : "320") +
                                 ", Adjusted Sensitivity: X = "));
        engine::Display::SetDpi(0.0f);
    }
}

TEST(QXMoveCamera, ADragWritesTheLookAxesScaledBySpeedWithinOneAndTen) {
    LookScreen s;
    In().TouchDown(1, {1400, 500});
    s.Frame();
    ASSERT_TRUE(s.look->isPressed);
    EXPECT_EQ(s.look->currentPointerID, 1);
    EXPECT_FLOAT_EQ(Axis("Mouse X"), 0.0f) << "the press itself is no drag";

    // Slow: 5 px in a frame is 250 px/s, times 0.001 is below 1: the scale stays 1.
    In().TouchMove(1, {1405, 498});
    s.Frame();
    EXPECT_FLOAT_EQ(s.look->speedScale, 1.0f);
    EXPECT_NEAR(Axis("Mouse X"), 5 * 0.1f, 1e-5f);
    EXPECT_NEAR(Axis("Mouse Y"), -2 * 0.1f, 1e-5f);
    EXPECT_EQ(s.look->touchDirection, glm::vec2(5, -2));

    // Fast: the multiplier from the setting saturates the scale at 10.
    GameManager::CameraSpeedAcceleration().Value(1.0f);
    EXPECT_FLOAT_EQ(s.look->speedAccelerationMultiplier, 1.0f);
    In().TouchMove(1, {1425, 498});
    s.Frame();
    EXPECT_FLOAT_EQ(s.look->speedScale, 10.0f);
    EXPECT_NEAR(Axis("Mouse X"), 10 * 20 * 0.1f, 1e-4f);

    // Lifting the finger resets the look.
    In().TouchUp(1);
    s.Frame();
    EXPECT_FALSE(s.look->isPressed);
    EXPECT_FLOAT_EQ(Axis("Mouse X"), 0.0f);
    EXPECT_TRUE(s.look->touchPointerIds.empty());
}

TEST(QXMoveCamera, LiftingTheDrivingFingerHandsTheLookOnWithoutAJump) {
    LookScreen s;
    In().TouchDown(1, {1200, 500});
    s.Frame();
    In().TouchDown(2, {1600, 300});
    s.Frame();
    EXPECT_EQ(s.look->touchPointerIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.look->currentPointerID, 2) << "a press on the area itself takes the look";
    In().TouchDown(3, {1500, 700});
    s.Frame();
    ASSERT_EQ(s.look->currentPointerID, 3);

    // Finger 2 leaves the screen, but the area still counts it (as when its release went
    // elsewhere); finger 3 lifts: the look goes to the most recent remaining finger that is
    // still down, finger 1, from where it is now.
    In().TouchUp(2);
    s.Frame();
    s.look->touchPointerIds = {1, 2, 3};
    In().TouchMove(1, {1250, 520});
    s.Frame();
    In().TouchUp(3);
    s.Frame();
    EXPECT_EQ(s.look->currentPointerID, 1);
    EXPECT_EQ(s.look->previousTouchPosition, glm::vec2(1250, 520));
    EXPECT_EQ(s.look->touchPointerIds, (std::vector<int>{1}));
    In().TouchMove(1, {1252, 520});
    s.Frame();
    EXPECT_EQ(s.look->touchDirection, glm::vec2(2, 0)) << "no jump from the old finger's position";
    In().TouchUp(1);
    s.Frame();
    EXPECT_FALSE(s.look->isPressed);
}

TEST(QXMoveCamera, AFingerForwardedWhileLookingNeverTakesOver) {
    LookScreen s;
    In().TouchDown(1, {1400, 500});
    s.Frame();
    In().TouchDown(2, {300, 100});  // on the trigger strip
    s.Frame();
    EXPECT_EQ(s.look->touchPointerIds, (std::vector<int>{2, 1}));
    EXPECT_EQ(s.look->currentPointerID, 1);
    In().TouchMove(2, {340, 100});
    In().TouchMove(1, {1403, 500});
    s.Frame();
    EXPECT_EQ(s.look->touchDirection, glm::vec2(3, 0));
    // The driving finger lifts: the forwarded one drives from where it is.
    In().TouchUp(1);
    s.Frame();
    EXPECT_EQ(s.look->currentPointerID, 2);
    EXPECT_TRUE(s.look->isPressed);
    // With the look idle, a forwarded press starts it; disabling the trigger resets it.
    In().TouchUp(2);
    s.Frame();
    EXPECT_FALSE(s.look->isPressed);
    In().TouchDown(4, {300, 100});
    s.Frame();
    EXPECT_TRUE(s.look->isPressed);
    EXPECT_EQ(s.look->currentPointerID, 4);
    s.trigger->Owner()->SetActive(false);
    EXPECT_FALSE(s.look->isPressed);
}

TEST(QXMoveCamera, WithTheGyroscopeOnTheFingerTurnsItsAxisAndTheGyroscopeTheIdleOne) {
    LookScreen s;
    const Ref<SceneObject> body = SceneObject::Create("Player");
    const Ref<kit::ThirdPersonInput> input = body->AddComponent<kit::ThirdPersonInput>();
    input->EnableGyroCameraRotation(true);
    input->gyroCameraRotationSensitivity = 20.0f;
    ASSERT_TRUE(input->enableGyroCameraRotation);
    In().SetGyro(glm::quat(1, 0, 0, 0), {0.05f, 0.3f, 0.0f});
    In().TouchDown(1, {1400, 500});
    s.Frame();
    // Each frame the finger's +0.4 turns right (3 degrees a unit): the gyroscope's y rate, which
    // alone would turn left, is overridden on that axis, while its x rate pitches (-1 a frame).
    for (int i = 1; i <= 3; ++i) {
        const float yaw = input->cameraYaw;
        const float pitch = input->cameraPitch;
        In().TouchMove(1, {1400.0f + 4.0f * static_cast<float>(i), 500});
        s.Frame();
        EXPECT_NEAR(input->cameraYaw - yaw, 0.4f * 3.0f, 1e-4f);
        EXPECT_NEAR(input->cameraPitch - pitch, -0.05f * 20.0f * 3.0f, 1e-4f);
    }
    In().TouchUp(1);
    s.Frame();
    input->EnableGyroCameraRotation(false);
}

struct StickScreen {
    // Declared first, so they outlive the client, whose objects raise events as they go.
    std::vector<bool> shown, armed, sprint;
    engine::Client client;
    Ref<SceneObject> root = Screen();
    Ref<SceneObject> stickObject = Area(root, "Joystick", {-600, -200}, {300, 300});
    Ref<SceneObject> knobObject = SceneObject::Create("Knob", stickObject);
    Ref<SceneObject> sprintButton = SceneObject::Create("SprintButton");
    Ref<JoystickWithSprintLock> stick;
    Ref<JoysticAreaExtender> extender =
        Area(root, "Extender", {-600, 200}, {600, 400})->AddComponent<JoysticAreaExtender>();
    glm::vec2 centre{360, 340};  // the joystick's centre on the screen

    StickScreen() {
        knobObject->AddComponent<ui::Rect>()->SetSizeDelta({80, 80});
        sprintButton->AddComponent<ui::Rect>();
        stick = stickObject->AddComponent<JoystickWithSprintLock>();
        stick->analogUI = knobObject->Get<ui::Rect>();
        stick->sprintButtonUI = sprintButton;
        stick->useSprintInput = true;
        stick->onButtonUIShowChange.AddListener([this](bool v) { shown.push_back(v); });
        stick->onButtonUIActiveChange.AddListener([this](bool v) { armed.push_back(v); });
        stick->onIsSprintChange.AddListener([this](bool v) { sprint.push_back(v); });
        extender->joystick = stick;
        client.Advance(kFrame);
        client.Advance(kFrame);
    }
    void Frame() { client.Advance(kFrame); }
    glm::vec3 Knob() const { return stick->KnobPosition(); }
    /// A finger presses the joystick's centre and drags by `by` in a few moves.
    void DragFromCentre(int finger, glm::vec2 by) {
        In().TouchDown(finger, centre);
        Frame();
        for (int i = 1; i <= 4; ++i) {
            In().TouchMove(finger, centre + by * (static_cast<float>(i) / 4.0f));
            Frame();
        }
    }
};

TEST(JoystickWithSprintLock, TheSprintButtonShowsArmsAndLocksByHowFarTheKnobIsPushedUp) {
    StickScreen s;
    EXPECT_EQ(s.sprintButton->GetTransform().Parent(), s.stickObject);
    EXPECT_EQ(s.sprintButton->Get<ui::Rect>()->AnchoredPosition(), glm::vec2(0, 150));

    // 130 up: shown, not armed; the release returns the knob and stops.
    s.DragFromCentre(1, {0, 130});
    EXPECT_TRUE(s.stick->isButtonUIShow());
    EXPECT_FALSE(s.stick->isButtonUIActive());
    EXPECT_EQ(s.Knob(), glm::vec3(0, 100, 0)) << "the knob stays in its circle";
    EXPECT_FLOAT_EQ(Axis("Vertical"), 1.0f);
    In().TouchUp(1);
    s.Frame();
    EXPECT_FALSE(s.stick->isSprintOn());
    EXPECT_EQ(s.Knob(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(Axis("Vertical"), 0.0f);
    EXPECT_FALSE(s.stick->isButtonUIShow());

    // 160 up arms it; releasing there locks sprint with the button held.
    s.sprint.clear();
    s.DragFromCentre(2, {0, 160});
    EXPECT_TRUE(s.stick->isButtonUIActive());
    In().TouchUp(2);
    s.Frame();
    s.Frame();  // the held button shows from the next frame
    EXPECT_TRUE(s.stick->isSprintOn());
    EXPECT_EQ(s.sprint.back(), true);
    EXPECT_FLOAT_EQ(Axis("Vertical"), 1.0f);
    EXPECT_FLOAT_EQ(Axis("Horizontal"), 0.0f);
    EXPECT_TRUE(In().GetButton("LeftStickClick"));
    EXPECT_FALSE(s.stick->isButtonUIShow());
    EXPECT_FALSE(s.stick->isButtonUIActive());

    // The next touch unlocks it.
    In().TouchDown(3, s.centre + glm::vec2(30, 0));
    s.Frame();
    s.Frame();
    EXPECT_FALSE(s.stick->isSprintOn());
    EXPECT_FALSE(In().GetButton("LeftStickClick"));
    EXPECT_NEAR(Axis("Horizontal"), 0.3f, 1e-5f);
    In().TouchUp(3);
    s.Frame();

    // 160 up but 100 or more to the side: nothing shows, and the axes lie on the unit circle.
    s.DragFromCentre(4, {100, 160});
    EXPECT_FALSE(s.stick->isButtonUIShow());
    EXPECT_FALSE(s.stick->isButtonUIActive());
    EXPECT_NEAR(glm::length(glm::vec2(Axis("Horizontal"), Axis("Vertical"))), 1.0f, 1e-5f);
    EXPECT_LE(glm::length(s.Knob()), 100.0f + 1e-3f);
    In().TouchUp(4);
    s.Frame();
    EXPECT_FALSE(s.stick->isSprintOn());
}

TEST(JoystickWithSprintLock, EveryPropertySetRaisesItsEventAndDisablingUnlocks) {
    StickScreen s;
    s.shown.clear();
    s.stick->isButtonUIShow(false);
    s.stick->isButtonUIShow(false);
    EXPECT_EQ(s.shown, (std::vector<bool>{false, false})) << "raised also without a change";
    s.stick->isSprintOn(true);
    EXPECT_EQ(s.Knob(), glm::vec3(0, 100, 0));
    s.stickObject->SetActive(false);
    s.Frame();  // a press and release between two frames still shows for one
    s.Frame();
    EXPECT_FALSE(s.stick->isSprintOn());
    EXPECT_EQ(s.Knob(), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(Axis("Vertical"), 0.0f);
    EXPECT_FALSE(In().GetButton("LeftStickClick"));
}

TEST(JoysticAreaExtender, APressOnTheExtenderDrivesTheJoystickFromItsCentre) {
    StickScreen s;
    const glm::vec2 press{500, 700};  // on the extender, far from the joystick
    In().TouchDown(1, press);
    s.Frame();
    EXPECT_EQ(s.extender->basePos, s.centre);
    EXPECT_EQ(s.extender->offset, s.centre - press);
    EXPECT_EQ(s.Knob(), glm::vec3(0.0f)) << "the press lands on the centre";
    In().TouchMove(1, press + glm::vec2(-40, 30));
    s.Frame();
    EXPECT_EQ(s.Knob(), glm::vec3(-40, 30, 0)) << "the knob follows the finger's travel";
    EXPECT_NEAR(Axis("Horizontal"), -0.4f, 1e-5f);
    In().TouchUp(1);
    s.Frame();
    EXPECT_EQ(s.Knob(), glm::vec3(0.0f));

    // With the joystick hidden, the extender does nothing.
    s.stickObject->SetActive(false);
    In().TouchDown(2, press);
    s.Frame();
    In().TouchMove(2, press + glm::vec2(0, 60));
    s.Frame();
    EXPECT_FLOAT_EQ(Axis("Vertical"), 0.0f);
    In().TouchUp(2);
    s.Frame();
}

}  // namespace
}  // namespace game::test
