/*
 * Drives a character through a simulated level and checks where it ends up and which states,
 * animator parameters and events result. The helpers build a floor with two obstacles and a
 * character on it; the tests then set axes or press keys in the shared input state, run whole
 * frames at 60 per second, and compare positions and flags with distances worked out from speed
 * and time. Axes and held keys keep their value until changed, so within a test each step starts
 * from the position and input the previous one left. The later tests put item piles and a gate
 * trigger in the walking path and check what contact with them causes.
 */
#include <character/CharacterController.h>
#include <character/DamageReceiver.h>
#include <character/GenericAction.h>
#include <character/ItemManager.h>
#include <character/SimpleTrigger.h>
#include <character/ThirdPersonInput.h>

#include "KitTestSupport.h"

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/render/Mesh.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/platform/InputSystem.h>
#include <engine/core/TagsAndLayers.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using engine::Key;
using engine::Ref;
using engine::SceneObject;

namespace {

// The smallest controller the tests can use: the parameters they read back, and two states with no
// transitions, so checks look at parameter values rather than at which state plays.
constexpr std::string_view kLocomotion = R"({
  "name": "Locomotion",
  "parameters": [
    {"name": "InputHorizontal", "type": "Float"}, {"name": "InputVertical", "type": "Float"},
    {"name": "InputMagnitude", "type": "Float"}, {"name": "IsGrounded", "type": "Bool"},
    {"name": "IsCrouching", "type": "Bool"}, {"name": "IsStrafing", "type": "Bool"},
    {"name": "IsSprinting", "type": "Bool"}, {"name": "ActionState", "type": "Int"},
    {"name": "GroundDistance", "type": "Float"}, {"name": "isDead", "type": "Bool"}
  ],
  "layers": [{"name": "Base", "states": [{"name": "Free Locomotion", "loop": true}, {"name": "Death"}]}]
})";

// `size` is the full extent and `centre` the middle, so a box stands on the floor when its centre
// is at half its height: 0.5 m high needs y = 0.25.
Ref<SceneObject> StaticBox(const std::string& name, glm::vec3 centre, glm::vec3 size) {
    Ref<SceneObject> o = SceneObject::Create(name);
    o->GetTransform().SetPosition(centre);
    o->AddComponent<engine::BoxCollider>()->SetSize(size);
    return o;
}

// Builds the character while inactive, so it goes live with its position, animator controller and
// optional input already in place. Without input nothing steers the body, which suits the pure
// falling test.
Ref<kit::CharacterController> Character(const std::string& name, glm::vec3 at, bool withInput) {
    Ref<SceneObject> o = SceneObject::Create(name);
    o->SetActive(false);
    o->GetTransform().SetPosition(at);
    Ref<engine::Animator> animator = o->AddComponent<engine::Animator>();
    std::string error;
    auto controller = engine::AnimatorController::FromJson(kLocomotion, &error);
    EXPECT_TRUE(controller.has_value()) << error;
    animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
    Ref<kit::CharacterController> body = o->AddComponent<kit::CharacterController>();
    if (withInput) o->AddComponent<kit::ThirdPersonInput>();
    o->SetActive(true);
    body->ResetHealth();
    return body;
}

Ref<SceneObject> LevelMesh() {
    // The content root has to be set before the load below, which names the mesh relative to it.
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    Ref<SceneObject> level = SceneObject::Create("Level");
    const Ref<engine::MeshAsset> mesh = engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor");
    EXPECT_TRUE(mesh);
    level->AddComponent<engine::MeshCollider>()->SetMesh(mesh);
    return level;
}

// The level floor (40 m square, top at y = 0, an inner wall across x -10..10 at z = 0, a ramp up
// along +x at z 10..14 to a platform 2 m high), with a box 0.5 m high on the west lane and a
// low roof on the east lane.
struct Level {
    // Members are built in this order and destroyed in reverse, so the client exists before the
    // first scene object and outlives them all. Keep it first.
    engine::Client client;
    Ref<SceneObject> floor = LevelMesh();
    // Covers x -17..-13 and z 3..9 with its top at y = 0.5; the positions checked around the box
    // come from these edges.
    Ref<SceneObject> box = StaticBox("Box", {-15, 0.25f, 6}, {4, 0.5f, 6});
    // Covers x 13..17 and z -12..-8, with its underside at y = 1.4: too low to stand under, high
    // enough to crouch.
    Ref<SceneObject> roof = StaticBox("Roof", {15, 1.5f, -10}, {4, 0.2f, 4});
    engine::InputState& input = engine::Input::Current();

    // Converts seconds to frames at 60 per second, so 1.25 s is 75 frames. Rounding keeps a
    // product that lands just under a whole number from losing a frame.
    void Run(double seconds) { kittest::Frames(client, static_cast<int>(std::lround(seconds * 60))); }
    // Holds the key for one frame and leaves it up for another, so two taps in a row count as two
    // presses. The two frames also move the character if an axis is pushed.
    void Tap(Key key) {
        input.PressKey(key);
        kittest::Frames(client, 1);
        input.ReleaseKey(key);
        kittest::Frames(client, 1);
    }
};

}  // namespace

// One character goes through every move in sequence. Forward stays fully pushed from the last pace
// until the roll, so the crouch, the blocked walk, the jump and the fall all happen while running
// on. Moving or removing a step changes where the next begins.
TEST(CharacterController, WalksSprintsCrouchesJumpsOntoABoxRollsFallsAndLands) {
    Level level;
    // Starts 0.2 m up so that it has to drop, which is what makes the first landing event.
    const Ref<kit::CharacterController> body = Character("Player", {-15, 0.2f, -18}, true);
    int landings = 0;
    body->landed.AddListener([&landings] { ++landings; });
    level.Run(0.5);
    ASSERT_TRUE(body->grounded);
    EXPECT_NEAR(body->Position().y, 0.0f, 0.02f);
    EXPECT_EQ(landings, 1);

    // Walk (a light push), then run, then sprint, forward along +z.
    struct Pace {
        float stick;
        bool sprint;
        kit::MoveSpeed expected;
        float speed;
    };
    // The stick alone selects walking or running: 0.3 gives 2 m/s and 1.0 gives 4 m/s. Sprinting
    // at 6 m/s needs the key as well.
    const Pace paces[] = {{0.3f, false, kit::MoveSpeed::Walking, 2.0f},
                          {1.0f, false, kit::MoveSpeed::Running, 4.0f},
                          {1.0f, true, kit::MoveSpeed::Sprinting, 6.0f}};
    for (const Pace& p : paces) {
        SCOPED_TRACE(static_cast<int>(p.expected));
        // Back to the start for each pace: even the sprint covers about 7 m in 1.2 s, ending near
        // z = -11, well short of the box at z = 3.
        body->GetTransform().SetPosition({-15, 0, -18});
        level.input.SetAxis("Vertical", p.stick);
        if (p.sprint) level.input.PressKey(Key::LeftShift);
        // Gets the character up to its pace before the measured second begins.
        level.Run(0.2);
        const float z0 = body->Position().z;
        level.Run(1.0);
        EXPECT_EQ(body->speedState, p.expected);
        EXPECT_NEAR(body->Position().z - z0, p.speed, 0.3f);
        EXPECT_TRUE(body->grounded);
        level.input.ReleaseKey(Key::LeftShift);
    }

    // Crouch: slower; press again to stand.
    level.Tap(Key::C);
    EXPECT_TRUE(body->crouching);
    level.Run(0.2);
    // The stick is still at 1.0, which gave Running when upright, so Walking here is the effect of
    // the crouch.
    EXPECT_EQ(body->speedState, kit::MoveSpeed::Walking);
    EXPECT_NEAR(body->capsuleCollider->Height(), body->capsule.crouchHeight, 1e-4f);
    level.Tap(Key::C);
    EXPECT_FALSE(body->crouching);

    // Into the box without jumping: blocked at its side (it is higher than a step).
    body->GetTransform().SetPosition({-15, 0, -1});
    // Unblocked, 2 s at 4 m/s would lead from z = -1 to z = 7. The near side of the box is at z =
    // 3, so the centre has to stop one capsule radius before it.
    level.Run(2.0);
    EXPECT_LT(body->Position().z, 3.0f - body->capsule.radius + 0.05f);
    // Shows that the character did walk up to the box and was not held back earlier.
    EXPECT_GT(body->Position().z, 2.0f);
    EXPECT_NEAR(body->Position().y, 0.0f, 0.02f);

    // Jump onto it.
    level.Tap(Key::Space);
    EXPECT_TRUE(body->jumping);
    level.Run(0.9);
    EXPECT_TRUE(body->grounded);
    EXPECT_FALSE(body->jumping);
    EXPECT_NEAR(body->Position().y, 0.5f, 0.02f);
    EXPECT_GT(body->Position().z, 3.0f);

    // Off the far edge: falls and lands on the floor.
    landings = 0;
    // At 4 m/s this is 6 m of travel, enough to pass the far edge at z = 9 from anywhere on the
    // box.
    level.Run(1.5);
    EXPECT_GT(body->Position().z, 9.0f);
    EXPECT_TRUE(body->grounded);
    EXPECT_NEAR(body->Position().y, 0.0f, 0.02f);
    EXPECT_EQ(landings, 1);
    EXPECT_GT(body->reachedHeight, 0.45f);

    // Roll: fast along the way it faces, then done.
    level.input.SetAxis("Vertical", 0.0f);
    // Lets the run die out first, so the distance measured next belongs to the roll.
    level.Run(0.2);
    // Taken before the tap because the tap's two frames are already part of the roll.
    const float before = body->Position().z;
    level.Tap(Key::Q);
    EXPECT_TRUE(body->rolling);
    level.Run(1.0);
    EXPECT_FALSE(body->rolling);
    EXPECT_NEAR(body->Position().z - before, body->rollSpeed * body->rollDuration, 0.4f);

    // Under the low roof the character crouches by itself, and stands once out.
    body->GetTransform().SetPosition({15, 0, -14});
    level.input.SetAxis("Vertical", 1.0f);
    // From z = -14 the roof edge at z = -12 is about half a second away. The rest of the time goes
    // at crouching pace, which leaves the character still below the roof.
    level.Run(1.1);
    EXPECT_TRUE(body->crouching);
    EXPECT_TRUE(body->crouchedUnderObstacle);
    // Stops the character so that it stays under the roof while the key is tried.
    level.input.SetAxis("Vertical", 0.0f);
    level.Tap(Key::C);  // no room to stand
    EXPECT_TRUE(body->crouching);
    level.input.SetAxis("Vertical", 1.0f);
    level.Run(3.0);
    // The far edge of the roof is at z = -8, so past this point the whole capsule is clear. It
    // then stands up with no further key press.
    EXPECT_GT(body->Position().z, -8.0f + body->capsule.radius);
    EXPECT_FALSE(body->crouching);

    // Up the ramp onto the platform, off its far edge, and into the wall beyond it.
    level.input.SetAxis("Vertical", 0.0f);
    // In the middle of the ramp's width (z 10..14) and short of its slope. At 4 m/s the two runs
    // below add 6 m and then 5 m, giving x = 10 and x = 15.
    body->GetTransform().SetPosition({4, 0, 12});
    level.input.SetAxis("Horizontal", 1.0f);
    level.Run(1.5);  // x about 10: on the slope
    EXPECT_TRUE(body->grounded);
    EXPECT_GT(body->Position().y, 0.4f);
    EXPECT_LT(body->Position().y, 1.0f);
    level.Run(1.25);  // x about 15: on the platform
    EXPECT_TRUE(body->grounded);
    EXPECT_NEAR(body->Position().y, 2.0f, 0.02f);
    // Another 8 m would reach x = 23, beyond the floor's edge at x = 20, so the character must be
    // stopped by the wall after dropping off the platform.
    level.Run(2.0);
    EXPECT_TRUE(body->grounded);
    EXPECT_NEAR(body->Position().y, 0.0f, 0.02f);
    EXPECT_GT(body->Position().x, 18.0f);
    EXPECT_LT(body->Position().x, 20.0f - body->capsule.radius + 0.05f);  // stopped by the east wall
}

// Writes `currentStamina` and `staminaRecovery` directly to reach the edge cases quickly. Recovery
// is switched off for the jump and roll checks and stays off until the last step, so each cost
// shows up alone.
TEST(CharacterController, StaminaPaysForSprintsJumpsAndRollsAndComesBackAtRest) {
    Level level;
    const Ref<kit::CharacterController> body = Character("Player", {-15, 0.2f, -18}, true);
    level.Run(0.5);
    ASSERT_TRUE(body->grounded);
    ASSERT_FLOAT_EQ(body->currentStamina, 200.0f);

    // A second of sprint costs `sprintStamina`; a spent sprint stays off while the key is held.
    level.input.SetAxis("Vertical", 1.0f);
    level.input.PressKey(Key::LeftShift);
    level.Run(1.0);
    EXPECT_EQ(body->speedState, kit::MoveSpeed::Sprinting);
    EXPECT_NEAR(body->currentStamina, 200.0f - body->sprintStamina, 2.0f);
    body->GetTransform().SetPosition({-15, 0, -18});
    // Little enough to run out within the next half second of sprinting.
    body->currentStamina = 3.0f;
    level.Run(0.5);
    EXPECT_EQ(body->speedState, kit::MoveSpeed::Running) << "out of stamina";
    EXPECT_GT(body->currentStamina, 0.0f) << "regained while not sprinting";
    // Stamina is above zero again by now, so it is the key still being held that keeps the sprint
    // off, not an empty reserve.
    EXPECT_FALSE(body->sprinting) << "not again until the key is let go";
    level.input.ReleaseKey(Key::LeftShift);
    // Gives the release some frames to be noticed before the key goes down again.
    level.Run(0.1);
    body->GetTransform().SetPosition({-15, 0, -18});
    level.input.PressKey(Key::LeftShift);
    level.Run(0.2);
    EXPECT_TRUE(body->sprinting);
    level.input.ReleaseKey(Key::LeftShift);
    level.input.SetAxis("Vertical", 0.0f);
    level.Run(0.3);

    // A jump needs some stamina and costs `jumpStamina`.
    body->currentStamina = 0.0f;
    // At 1.2 each 1/50 s, the two frames of a tap would give back about 2 points and spoil the
    // exact cost comparisons below.
    body->staminaRecovery = 0.0f;
    level.Tap(Key::Space);
    EXPECT_FALSE(body->jumping);
    body->currentStamina = 100.0f;
    level.Tap(Key::Space);
    EXPECT_TRUE(body->jumping);
    EXPECT_FLOAT_EQ(body->currentStamina, 100.0f - body->jumpStamina);
    level.Run(1.0);
    ASSERT_TRUE(body->grounded);

    // A roll costs `rollStamina`, and the next waits `timeToRollAgain` after it.
    const float before = body->currentStamina;
    level.Tap(Key::Q);
    EXPECT_TRUE(body->rolling);
    EXPECT_FLOAT_EQ(body->currentStamina, before - body->rollStamina);
    // Ends just after the roll does, so the next tap falls inside the pause.
    level.Run(body->rollDuration + 0.05);
    ASSERT_FALSE(body->rolling);
    level.Tap(Key::Q);
    EXPECT_FALSE(body->rolling) << "within the pause";
    // Waits the full pause again although part of it has passed, so the next tap is surely outside
    // it.
    level.Run(body->timeToRollAgain);
    level.Tap(Key::Q);
    EXPECT_TRUE(body->rolling);
    level.Run(1.0);
    body->currentStamina = 0.0f;
    level.Run(1.0);
    level.Tap(Key::Q);
    EXPECT_FALSE(body->rolling) << "no stamina left";

    // At rest the stamina comes back: 1.2 each 1/50 s, up to the maximum.
    body->staminaRecovery = 1.2f;
    level.Run(1.0);
    EXPECT_NEAR(body->currentStamina, 60.0f, 3.0f);
    // Four more seconds would add 240 to the 60 already regained, making 300; the exact match
    // shows that the value stops at the maximum.
    level.Run(4.0);
    EXPECT_FLOAT_EQ(body->currentStamina, body->maxStamina);
}

// Each case drops an unsteered body in a fresh level. Downward speeds are negative, so the fastest
// fall is the smallest value seen and the limit is a lower bound.
TEST(CharacterController, FallsFasterUpToItsLimitAndOnlyAHighFastLandingHurts) {
    struct Case {
        const char* name;
        float height;
        bool ragdoll;  // with a ragdoll that a fall faster than -8 m/s throws it into
        float damage;
    };
    const Case cases[] = {
        {"a 3 m drop", 3.0f, false, 0.0f},
        {"a 10 m drop", 10.0f, false, 10.0f},
        {"a 10 m drop into the ragdoll", 10.0f, true, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        const Ref<kit::CharacterController> body = Character("Faller", {-15, c.height, -18}, false);
        if (c.ragdoll) {
            (void)body->Owner()->AddComponent<kit::Ragdoll>();
            body->ragdollVelocity = -8.0f;
        }
        float fastest = 0.0f;
        // Steps one frame at a time so the peak speed just before landing is seen. The 300 frames
        // (5 s) end the loop if the body never lands; gravity alone covers 10 m in about 1.4 s.
        for (int frame = 0; frame < 300 && !body->grounded; ++frame) {
            level.Run(1.0 / 60.0);
            fastest = std::min(fastest, body->verticalSpeed);
        }
        ASSERT_TRUE(body->grounded);
        EXPECT_NEAR(body->Position().y, 0.0f, 0.02f);
        EXPECT_GE(fastest, body->limitFallVelocity - 1e-3f);
        // A 3 m drop may land before it reaches the limit, so for it the check above, that the
        // limit is not exceeded, is enough.
        if (c.height > 6.0f) {
            // Gravity alone gives 14 m/s after 10 m; the extra pull reaches the limit.
            EXPECT_NEAR(fastest, body->limitFallVelocity, 0.01f);
        }
        EXPECT_EQ(body->ragdolled, c.ragdoll);
        // The ragdoll case expects the same 10 points as the plain 10 m drop: going limp in
        // mid-air neither cancels the fall damage nor doubles it.
        EXPECT_FLOAT_EQ(body->currentHealth, 100.0f - c.damage);
        if (c.damage > 0) {
            ASSERT_FALSE(body->DamageHistory().empty());
            EXPECT_EQ(body->DamageHistory().back().damageType, "fall");
        }
    }
}

// Each case sets one lock on a settled character, then pushes right and taps jump, and compares
// what happened with the table. The first row, with no lock, proves that the same input does move,
// jump and turn a free body.
TEST(CharacterController, EachLockStopsWhatItNames) {
    struct Case {
        const char* name;
        void (*lock)(kit::CharacterController&);
        bool moves;
        bool jumps;
        bool turns;
        bool writesAnimator;
    };
    // The input and movement locks stop walking, jumping and turning together, while the rotation
    // lock leaves the first two. Turning animations off changes nothing but the animator's values.
    const Case cases[] = {
        {"no lock", [](kit::CharacterController&) {}, true, true, true, true},
        {"input", [](kit::CharacterController& c) { c.lockInput = true; }, false, false, false, true},
        {"movement", [](kit::CharacterController& c) { c.movementLocked = true; }, false, false, false, true},
        {"rotation", [](kit::CharacterController& c) { c.rotationLocked = true; }, true, true, false, true},
        {"animations", [](kit::CharacterController& c) { c.animationsOff = true; }, true, true, true, false},
        {"speed", [](kit::CharacterController& c) { c.speedLocked = true; c.moveSpeed = 1.0f; }, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        const Ref<kit::CharacterController> body = Character("Player", {-15, 0, -10}, true);
        // Lets the character settle on the floor before the lock goes on, as the jump check
        // depends on it.
        level.Run(0.3);
        const Ref<engine::Animator> animator = body->animator;
        c.lock(*body);
        const glm::vec3 start = body->Position();
        level.input.SetAxis("Horizontal", 1.0f);  // to the right: a free-moving body turns to face it
        level.Run(1.0);
        const float moved = glm::length(body->Position() - start);
        // A free run covers about 4 m in this second and a locked one nothing, so 0.5 m separates
        // the two clearly. The speed case, at 1 m/s, also counts as moving.
        EXPECT_EQ(moved > 0.5f, c.moves) << moved;
        if (std::string(c.name) == "speed") {
            EXPECT_NEAR(moved, 1.0f, 0.2f);  // the written speed holds
        }
        // Facing right is a yaw of 90 degrees, so 45 separates a turned body from one still facing
        // +z.
        EXPECT_EQ(std::abs(body->GetTransform().EulerAngles().y) > 45.0f, c.turns);
        // Read while the stick is still pushed. A character that may not move has to show zero,
        // even where the animator is still being written.
        EXPECT_EQ(animator->GetFloat("InputMagnitude") > 0.0f, c.writesAnimator && c.moves);
        level.input.SetAxis("Horizontal", 0.0f);
        level.Tap(Key::Space);
        EXPECT_EQ(body->jumping, c.jumps);
    }
}

// Runs an owner and a copy side by side and checks that writing the same flags gives the same
// animator parameters, though the copy decides nothing itself.
TEST(CharacterController, ACopyDrivenByWrittenFlagsShowsTheOwnersAnimatorParameters) {
    // A copy's subclass makes no decisions; it only takes the owner's streamed state.
    class Copy final : public kit::CharacterController {
    protected:
        void UpdateLocomotion(float) override {}
    };
    Level level;
    const Ref<kit::CharacterController> owner = Character("Owner", {-15, 0, -18}, true);
    Ref<SceneObject> copyObject = SceneObject::Create("Copy");
    // Set up like `Character`, but without an input component, so the keys pressed for the owner
    // do not steer the copy.
    copyObject->SetActive(false);
    Ref<engine::Animator> copyAnimator = copyObject->AddComponent<engine::Animator>();
    copyAnimator->SetController(std::make_shared<const engine::AnimatorController>(
        *engine::AnimatorController::FromJson(kLocomotion)));
    const Ref<Copy> copy = copyObject->AddComponent<Copy>();
    copyObject->SetActive(true);

    // Every name listed here has its source field among those `stream` copies. GroundDistance and
    // isDead do not, so they are left out.
    const char* floats[] = {"InputHorizontal", "InputVertical", "InputMagnitude"};
    const char* bools[] = {"IsGrounded", "IsCrouching", "IsStrafing", "IsSprinting"};
    auto stream = [&] {
        copy->inputHorizontal = owner->inputHorizontal;
        copy->inputVertical = owner->inputVertical;
        copy->inputMagnitude = owner->inputMagnitude;
        copy->grounded = owner->grounded;
        copy->crouching = owner->crouching;
        copy->strafing = owner->strafing;
        copy->sprinting = owner->sprinting;
        copy->actionState = owner->actionState;
    };
    struct Phase {
        const char* name;
        float vertical;
        float horizontal;
        Key tap;
    };
    // The phases build on each other: the second C undoes the first, while Tab is pressed once, so
    // the owner is still strafing in the last two.
    const Phase phases[] = {{"idle", 0, 0, Key::None},     {"run", 1, 0, Key::None},   {"strafe", 0.5f, 1, Key::Tab},
                            {"crouch", 1, 0, Key::C},      {"stand", 0, 0, Key::C}};
    for (const Phase& p : phases) {
        SCOPED_TRACE(p.name);
        level.input.SetAxis("Vertical", p.vertical);
        level.input.SetAxis("Horizontal", p.horizontal);
        if (p.tap != Key::None) level.Tap(p.tap);
        for (int i = 0; i < 20; ++i) {
            // Copied before the frame, so the copy shows what the owner had one frame earlier.
            // Twenty frames of steady input let the values settle until the two agree.
            stream();
            kittest::Frames(level.client, 1);
        }
        // Written by hand because no phase starts an action. It is 2 in both C phases and 0
        // otherwise, so the comparison covers the change in both directions.
        owner->actionState = p.tap == Key::C ? 2 : 0;
        stream();
        kittest::Frames(level.client, 1);
        const Ref<engine::Animator> a = owner->animator;
        for (const char* f : floats) EXPECT_FLOAT_EQ(a->GetFloat(f), copyAnimator->GetFloat(f)) << f;
        for (const char* b : bools) EXPECT_EQ(a->GetBool(b), copyAnimator->GetBool(b)) << b;
        EXPECT_EQ(a->GetInt("ActionState"), copyAnimator->GetInt("ActionState"));
    }
    EXPECT_EQ(copy->Position(), glm::vec3(0.0f));  // the copy never moved itself, not even falling
    // Rules out a match made of two animators that were both left at their default false.
    EXPECT_TRUE(owner->animator->GetBool("IsGrounded"));
}

// Runs the same death and revival for both behaviours. They differ in the ragdoll flag alone:
// health, the isDead parameter and the stop to walking must come out alike.
TEST(CharacterController, DiesByAnimationOrRagdollAndIsMarkedAlive) {
    for (const auto behaviour : {kit::DeathBehaviour::Animation, kit::DeathBehaviour::Ragdoll}) {
        SCOPED_TRACE(static_cast<int>(behaviour));
        Level level;
        const Ref<kit::CharacterController> body = Character("Player", {-15, 0, -10}, true);
        body->deathBehaviour = behaviour;
        level.Run(0.3);
        // Far more than the 100 points of health a fresh character has.
        kit::Damage fatal(500);
        body->TakeDamage(fatal);
        level.Run(0.1);
        EXPECT_TRUE(body->IsDead());
        EXPECT_EQ(body->ragdolled, behaviour == kit::DeathBehaviour::Ragdoll);
        EXPECT_EQ(body->animator->GetBool("isDead"), true);
        // Stays pushed to the end: it must do nothing while the character is dead, and move it
        // again after the revival without new input.
        level.input.SetAxis("Vertical", 1.0f);
        const glm::vec3 at = body->Position();
        level.Run(0.5);
        EXPECT_EQ(body->Position(), at);  // the dead do not walk
        // Both flags are checked right after this call with no frame run in between, so it has to
        // clear them itself.
        body->MarkAlive();
        EXPECT_FALSE(body->IsDead());
        EXPECT_FALSE(body->ragdolled);
        level.Run(0.5);
        EXPECT_GT(glm::length(body->Position() - at), 0.5f);
    }
}

// The player walks along one lane through two piles, the first needing an explicit action and the
// second collecting on contact.
TEST(ItemCollection, WalkingIntoAPilesTriggerMakesItNearbyAndAnAutoPileCollectsItself) {
    Level level;
    const Ref<kit::CharacterController> body = Character("Player", {-15, 0, -10}, true);
    const Ref<SceneObject> player = body->Owner();
    const Ref<kit::ItemManager> items = player->AddComponent<kit::ItemManager>();
    const Ref<kit::GenericAction> action = player->AddComponent<kit::GenericAction>();
    items->itemList = kit::ItemList::FromJson(R"({"items": [{"id": 102, "name": "Rifle Ammo", "type": 3},
                                                           {"id": 16, "name": "Medkit", "type": 0}]})");
    // Configured while inactive, so the trigger cannot meet the player before its `autoAction` and
    // items are set. The box centre is raised by 0.5 m to make the 1 m cube stand on the floor.
    auto pile = [](const std::string& name, glm::vec3 at, int id, bool autoAction) {
        Ref<SceneObject> o = SceneObject::Create(name);
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        Ref<engine::BoxCollider> box = o->AddComponent<engine::BoxCollider>();
        box->SetSize({1, 1, 1});
        box->SetCenter({0, 0.5f, 0});
        box->SetTrigger(true);
        o->AddComponent<kit::TriggerGenericAction>()->autoAction = autoAction;
        o->AddComponent<kit::ItemCollection>()->items = {kit::ItemReference{id, "", 30, {}, 0, false, false}};
        o->SetActive(true);
        return o;
    };
    // The trigger boxes cover z -7.5..-6.5 and -2.5..-1.5, so from z = -10 the player starts
    // outside both and can stand in the first without touching the second.
    const Ref<SceneObject> manual = pile("AmmoPile", {-15, 0, -7}, 102, false);
    const Ref<SceneObject> automatic = pile("MedkitPile", {-15, 0, -2}, 16, true);
    level.Run(0.3);
    EXPECT_TRUE(action->NearbyTriggers().empty());

    level.input.SetAxis("Vertical", 0.3f);  // walking: 2 m/s
    // 2 m/s for 1.3 s is 2.6 m, from z = -10 to about -7.4, which is inside the first pile.
    level.Run(1.3);
    level.input.SetAxis("Vertical", 0.0f);
    level.Run(0.1);
    ASSERT_EQ(action->NearbyTriggers().size(), 1U);
    EXPECT_EQ(action->NearbyTriggers()[0]->Owner(), manual);
    EXPECT_TRUE(items->Items().empty());  // a plain pile waits for the press
    // Takes the place of the key press. The item has to be there when the call returns, as no
    // frame runs before the next check.
    ASSERT_TRUE(action->StartAction(action->NearbyTriggers()[0]));
    ASSERT_TRUE(items->GetItem(102));
    EXPECT_EQ(items->GetItem(102)->amount, 30);

    level.input.SetAxis("Vertical", 0.3f);
    // Another 6 m, to about z = -1.4, leads through the second pile without any action being
    // started.
    level.Run(3.0);
    EXPECT_TRUE(items->GetItem(16));  // collected on entering
    EXPECT_EQ(items->Items().size(), 2U);
    // The pile has given up its contents, so it holds nothing to collect a second time.
    EXPECT_TRUE(automatic->Get<kit::ItemCollection>()->items.empty());
}

TEST(CharacterController, StrafingFacesTheCameraAndCustomActionsHoldLocomotion) {
    Level level;
    const Ref<kit::CharacterController> body = Character("Player", {-15, 0, -10}, true);
    const Ref<kit::ThirdPersonInput> input = body->Owner()->Get<kit::ThirdPersonInput>();
    level.Run(0.3);
    level.Tap(Key::Tab);
    ASSERT_TRUE(body->strafing);
    level.input.SetAxis("Mouse X", 10.0f);  // 30 degrees a frame
    kittest::Frames(level.client, 3);
    // The axis would otherwise go on turning the camera every frame; three frames at 30 degrees
    // make the 90 expected below.
    level.input.SetAxis("Mouse X", 0.0f);
    // The body follows the camera over time, so it gets half a second and a looser tolerance than
    // the camera's own angle.
    level.Run(0.5);
    EXPECT_NEAR(input->cameraYaw, 90.0f, 1e-3f);
    EXPECT_NEAR(body->GetTransform().EulerAngles().y, 90.0f, 1.0f);  // turned with the camera

    // Strafing right relative to the character (now facing +x) moves along -z.
    level.input.SetAxis("Horizontal", 1.0f);
    const glm::vec3 start = body->Position();
    level.Run(0.5);
    EXPECT_LT(body->Position().z, start.z - 0.5f);
    EXPECT_NEAR(body->Position().x, start.x, 0.05f);
    EXPECT_GT(body->inputHorizontal, 0.5f);

    // A custom action keeps locomotion out until it ends, and shows its action state.
    body->PlayCustomAction("", 5);
    // Any remaining movement dies out before the position is recorded, since the check after it is
    // for exact equality.
    level.Run(0.3);
    const glm::vec3 held = body->Position();
    level.Run(0.3);
    EXPECT_EQ(body->Position(), held);
    EXPECT_EQ(body->animator->GetInt("ActionState"), 5);
    body->EndCustomAction();
    level.Run(0.3);
    EXPECT_NE(body->Position(), held);
    EXPECT_EQ(body->animator->GetInt("ActionState"), 0);
}

// Walks the same character through the same gate with different filters and checks the exact list
// of events. A matching layer or a matching tag is enough on its own, but `admitContact` can still
// turn the contact down.
TEST(SimpleTrigger, ReportsACharacterWalkingThroughOnlyByItsLayersOrTagsAndAsAdmitted) {
    struct Case {
        const char* name;
        // A bit mask with one bit per layer: `1u << 2` selects layer 2, and 0 selects none, which
        // leaves the tags to decide.
        std::uint32_t layers;
        std::vector<std::string> tags;
        bool admit;
        int expected;  // enter and exit events each
    };
    const Case cases[] = {
        {"the capsule's layer", 1u << 2, {}, true, 1},
        {"the character's tag (on the root, above the capsule)", 0, {"Player"}, true, 1},
        {"another layer and tag", 1u << 5, {"Enemy"}, true, 0},
        {"detected but not admitted", 1u << 2, {"Player"}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level;
        engine::Tags::Current().Define("Player");
        engine::Tags::Current().Define("Enemy");
        const Ref<kit::CharacterController> body = Character("Walker", {-15, 0, -10}, true);
        body->Owner()->SetTag("Player");
        const Ref<SceneObject> gate = SceneObject::Create("Gate");
        gate->SetActive(false);
        gate->GetTransform().SetPosition({-15, 0, -6});
        const Ref<engine::BoxCollider> box = gate->AddComponent<engine::BoxCollider>();
        box->SetSize({4, 2, 1});
        // Raised by half its height, the gate covers y 0..2 and z -6.5..-5.5, and at 4 m wide it
        // leaves no way past in this lane.
        box->SetCenter({0, 1, 0});
        box->SetTrigger(true);
        const Ref<kit::SimpleTrigger> trigger = gate->AddComponent<kit::SimpleTrigger>();
        trigger->layersToDetect.bits = c.layers;
        trigger->tagsToDetect = c.tags;
        const bool admit = c.admit;
        trigger->admitContact = [admit](const engine::Collider&) { return admit; };
        gate->SetActive(true);
        std::vector<std::string> seen;
        trigger->onTriggerEnter.AddListener([&seen](Ref<engine::Collider> o) { seen.push_back("enter " + o->Owner()->Name()); });
        trigger->onTriggerExit.AddListener([&seen](Ref<engine::Collider> o) { seen.push_back("exit " + o->Owner()->Name()); });

        level.Run(0.3);
        EXPECT_TRUE(seen.empty());
        level.input.SetAxis("Vertical", 0.3f);  // walking at 2 m/s through the 1 m gate
        // Up to 8 m, from z = -10 to about -2: well beyond the gate, so both the enter and the
        // exit have happened.
        level.Run(4.0);
        level.input.SetAxis("Vertical", 0.0f);
        level.Run(0.1);
        // Without this, an empty event list could also mean that the character never reached the
        // gate.
        EXPECT_GT(body->Position().z, -4.0f) << "walked through";
        std::vector<std::string> expected;
        // The events carry the capsule's collider, so the name seen is the child object's and not
        // "Walker", even when the match came from the tag on the root.
        if (c.expected > 0) expected = {"enter CharacterCapsule", "exit CharacterCapsule"};
        EXPECT_EQ(seen, expected);
    }
}
