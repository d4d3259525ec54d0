/*
 * Flies a character under a parachute in simulated frames and checks when it may open, how it
 * sinks, lands and reopens, and also when a foot reports trigger contacts. Level comes first in
 * each test: it registers the character types and sets the content root before a Jumper loads its
 * parachute template. A Jumper then records the parachute's events in order. Tests alternate
 * between a call or an input change, a few frames through Level::Run, and a look at the resulting
 * state. The input state is shared by the characters in a level, so a held key or axis has to be
 * undone by hand.
 */
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/ParachuteController.h>
#include <character/ThirdPersonInput.h>

#include "KitTestSupport.h"

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/core/Clock.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/Mesh.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using engine::Key;
using engine::Ref;
using engine::SceneObject;

namespace {

constexpr std::string_view kFlyer = R"({
  "name": "Flyer",
  "parameters": [{"name": "ActionState", "type": "Int"}, {"name": "IsGrounded", "type": "Bool"}],
  "layers": [{"name": "Base", "states": [
    {"name": "Free Locomotion", "loop": true},
    {"name": "OpenParachute", "length": 0.5, "transitions": [{"to": "Parachute", "hasExitTime": true, "exitTime": 1.0, "duration": 0.1}]},
    {"name": "Parachute", "loop": true},
    {"name": "ExitParachute", "length": 0.3}, {"name": "Death"}]}]
})";

struct Level {
    Level() {
        kit::RegisterCharacterTypes();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        floor->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    }
    // Members initialise in declaration order and ahead of the constructor body, so the client
    // exists before the floor is created and the input is bound. Keep it first.
    engine::Client client;
    Ref<SceneObject> floor = SceneObject::Create("Level");
    engine::InputState& input = engine::Input::Current();
    // Rounds to whole frames at 60 per second: 0.1 s is 6 frames and 1.0 / 30 is 2. Rounding
    // instead of truncating keeps a product just under a whole number, as 1.0 / 60 * 60 might be,
    // from losing its frame.
    void Run(double seconds) { kittest::Frames(client, static_cast<int>(std::lround(seconds * 60))); }
};

// A character with input and the content's parachute placed under it.
struct Jumper {
    Ref<kit::CharacterController> body;
    Ref<kit::ParachuteController> parachute;
    std::vector<std::string> events;

    explicit Jumper(glm::vec3 at) {
        const Ref<SceneObject> o = SceneObject::Create("Jumper");
        // Stays inactive until animator, body, input and parachute are all attached, so the
        // character starts up complete.
        o->SetActive(false);
        o->GetTransform().SetPosition(at);
        Ref<engine::Animator> animator = o->AddComponent<engine::Animator>();
        std::string error;
        auto controller = engine::AnimatorController::FromJson(kFlyer, &error);
        EXPECT_TRUE(controller.has_value()) << error;
        animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
        body = o->AddComponent<kit::CharacterController>();
        o->AddComponent<kit::ThirdPersonInput>();
        const Ref<SceneObject> chute = engine::Builtin::Load<SceneObject>("Templates/Character/Parachute");
        EXPECT_TRUE(chute);
        // Takes the controller from the clone, not from the loaded template, so a setting changed
        // by one case does not reach the next.
        parachute = engine::Clone(chute, o)->Get<kit::ParachuteController>();
        o->SetActive(true);
        body->ResetHealth();
        // The listeners capture this, so a Jumper must keep its address and outlive the frames in
        // which its parachute can raise an event.
        parachute->openStarted.AddListener([this] { events.push_back("openStarted"); });
        parachute->opened.AddListener([this] { events.push_back("opened"); });
        parachute->closed.AddListener([this] { events.push_back("closed"); });
    }
    [[nodiscard]] float Height() const { return body->Position().y; }
};

}  // namespace

// The open conditions, one refused case at a time, then the case that opens.
TEST(ParachuteController, OpensOnlyWhenItsConditionsHold) {
    Level level;
    struct Case {
        std::string what;
        glm::vec3 at;
        std::function<void(Jumper&)> setUp;
        bool opens;
    };
    // The last case and the refused ones before it share the same x and z. The first two differ
    // from it only in height, the other three only in setUp, so a refusal has a single possible
    // cause.
    const std::vector<Case> cases = {
        {"standing on the floor", {-15, 0.05f, -15}, [](Jumper&) {}, false},
        {"too low above the floor", {-15, 2.0f, -15}, [](Jumper&) {}, false},
        {"not allowed", {-15, 20, -15}, [](Jumper& j) { j.parachute->SetCanUseParachute(false); }, false},
        {"dead", {-15, 20, -15}, [](Jumper& j) { j.body->ChangeHealth(0); }, false},
        {"ragdolled", {-15, 20, -15}, [](Jumper& j) { j.body->ragdolled = true; }, false},
        {"high in the air", {-15, 20, -15}, [](Jumper&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Jumper jumper(c.at);
        level.Run(0.1);
        // Runs after the settling frames and right before the call, so OpenParachute meets exactly
        // the state set here.
        c.setUp(jumper);
        jumper.parachute->OpenParachute();
        level.Run(0.1);
        EXPECT_EQ(jumper.parachute->usingParachute, c.opens);
        // A refused call must not even raise openStarted, while an accepted one has raised
        // something within 0.1 s.
        EXPECT_EQ(jumper.events.empty(), !c.opens);
        // Clears the start position for the next case and ends the events before the Jumper they
        // point into goes out of scope.
        engine::DestroyNow(jumper.body->Owner());
    }
}

// Open, fly (slow sink, glide with the stick), land on the floor; and an exit in the air may
// not be followed by a new opening before the reopen time.
TEST(ParachuteController, OpensFliesLandsAndWaitsItsReopenTime) {
    Level level;
    Jumper jumper({-15, 30, -15});
    level.Run(0.2);
    ASSERT_FALSE(jumper.body->grounded);
    jumper.parachute->OpenParachute();
    EXPECT_TRUE(jumper.parachute->usingParachute);
    EXPECT_FALSE(jumper.parachute->canMove);  // the open state plays first
    // Steps single frames to stop at the first one that allows steering. The cap of 120 frames, 2
    // s, turns a flight that never gets there into a failed assert instead of a hang.
    for (int i = 0; i < 120 && !jumper.parachute->canMove; ++i) level.Run(1.0 / 60);
    ASSERT_TRUE(jumper.parachute->canMove);
    EXPECT_EQ(jumper.body->animator->CurrentState(0).name, "Parachute");
    EXPECT_EQ(jumper.events, (std::vector<std::string>{"openStarted", "opened"}));
    ASSERT_TRUE(jumper.parachute->parachutePivot);
    EXPECT_TRUE(jumper.parachute->parachutePivot->IsActiveSelf());
    EXPECT_FALSE(jumper.body->useGravity);

    // Under the canopy it sinks at its descent speed and glides forward with the stick.
    const float y0 = jumper.Height();
    const float z0 = jumper.body->Position().z;
    level.input.SetAxis("Vertical", 1.0f);
    level.Run(1.0);
    level.input.SetAxis("Vertical", 0.0f);
    // The run lasted one second, so metres sunk compare directly with a speed in metres per
    // second.
    EXPECT_NEAR(y0 - jumper.Height(), jumper.parachute->descentSpeed, 0.3f);
    EXPECT_NEAR(jumper.body->Position().z - z0, jumper.parachute->backwardPitchSpeed, 0.6f);

    // Down to the floor: the flight ends on ground and the body walks again.
    for (int i = 0; i < 60 * 20 && jumper.parachute->usingParachute; ++i) level.Run(1.0 / 60);
    EXPECT_FALSE(jumper.parachute->usingParachute);
    EXPECT_FALSE(jumper.parachute->canMove);
    EXPECT_EQ(jumper.parachute->exitState, kit::ParachuteController::kExitOnGround);
    EXPECT_EQ(jumper.events.back(), "closed");
    EXPECT_NEAR(jumper.Height(), 0.0f, 0.15f);
    // The landing is checked loosely first, within 0.15; after half a second of normal ground
    // handling the body must rest within 0.05 with gravity back on.
    level.Run(0.5);
    EXPECT_TRUE(jumper.body->grounded);
    EXPECT_TRUE(jumper.body->useGravity);
    EXPECT_FALSE(jumper.body->rigidbody.isKinematic);
    EXPECT_FALSE(jumper.parachute->parachutePivot->IsActiveSelf());
    EXPECT_NEAR(jumper.Height(), 0.0f, 0.05f);

    // An exit in the air: it falls, and may open again only after the reopen time.
    Jumper second({5, 40, -15});
    level.Run(0.1);
    second.parachute->OpenParachute();
    for (int i = 0; i < 120 && !second.parachute->canMove; ++i) level.Run(1.0 / 60);
    ASSERT_TRUE(second.parachute->canMove);
    second.parachute->ExitParachuteImmedite();
    EXPECT_EQ(second.parachute->exitState, kit::ParachuteController::kExitImmediate);
    EXPECT_FALSE(second.body->grounded);
    second.parachute->OpenParachute();
    EXPECT_FALSE(second.parachute->usingParachute);  // too soon
    level.Run(0.5);
    EXPECT_LT(second.body->verticalSpeed, -3.0f);  // falling freely again
    level.Run(0.6);
    // 0.5 + 0.6 = 1.1 s after the exit, so the reopen time must have passed by now; the attempt
    // right after the exit was refused.
    second.parachute->OpenParachute();
    EXPECT_TRUE(second.parachute->usingParachute);
}

// A rider held grounded and kinematic in a vehicle cannot open by the normal conditions, but
// the forced drop opens, flies and lands; the open-close input opens and closes it otherwise.
TEST(ParachuteController, ForcedDropOpensForAHeldRiderAndTheInputTogglesIt) {
    Level level;
    Jumper rider({0, 25, -15});
    level.Run(0.1);
    // Held in the vehicle as a ride does it.
    rider.body->grounded = true;
    // With the check off, grounded stays true although the rider hangs at 25 m; that flag is what
    // the normal opening should refuse.
    rider.body->groundCheckEnabled = false;
    rider.body->rigidbody.isKinematic = true;
    rider.body->useGravity = false;
    rider.body->capsule.isTrigger = true;
    level.Run(0.2);
    rider.parachute->OpenParachute();
    EXPECT_FALSE(rider.parachute->usingParachute);
    rider.parachute->ForceOpenParachute();
    EXPECT_TRUE(rider.parachute->usingParachute);
    for (int i = 0; i < 120 && !rider.parachute->canMove; ++i) level.Run(1.0 / 60);
    ASSERT_TRUE(rider.parachute->canMove);
    EXPECT_FALSE(rider.body->capsule.isTrigger);  // solid under the canopy
    EXPECT_FALSE(rider.body->grounded);
    const float y0 = rider.Height();
    level.Run(1.0);
    // A rider still held kinematic would not sink at all, so a drop of over 3 m in a second shows
    // the canopy has taken over its movement.
    EXPECT_LT(rider.Height(), y0 - 3.0f);
    for (int i = 0; i < 60 * 20 && rider.parachute->usingParachute; ++i) level.Run(1.0 / 60);
    EXPECT_FALSE(rider.parachute->usingParachute);
    EXPECT_NEAR(rider.Height(), 0.0f, 0.15f);

    // The input: the open-close press opens in the air and closes again; switched off, nothing.
    Jumper jumper({-5, 30, -15});
    level.Run(0.2);
    jumper.parachute->openCloseInput.enabled = false;
    level.input.PressKey(Key::Space);
    level.Run(1.0 / 30);
    level.input.ReleaseKey(Key::Space);
    // Frames with the key up make the next press count as a new one and not as a hold.
    level.Run(1.0 / 30);
    EXPECT_FALSE(jumper.parachute->usingParachute);
    jumper.parachute->openCloseInput.enabled = true;
    level.input.PressKey(Key::Space);
    level.Run(1.0 / 30);
    level.input.ReleaseKey(Key::Space);
    EXPECT_TRUE(jumper.parachute->usingParachute);
    for (int i = 0; i < 120 && !jumper.parachute->canMove; ++i) level.Run(1.0 / 60);
    level.input.PressKey(Key::Space);
    level.Run(1.0 / 30);
    level.input.ReleaseKey(Key::Space);
    EXPECT_FALSE(jumper.parachute->usingParachute);
    EXPECT_EQ(jumper.parachute->exitState, kit::ParachuteController::kExitImmediate);
}

// Feet report steps on trigger contacts only while told to.
TEST(Footstep, ReportsTriggerContactsOnlyWhileSwitchedOn) {
    Level level;
    const Ref<SceneObject> foot = SceneObject::Create("Foot");
    foot->GetTransform().SetPosition({-15, 5, -15});
    foot->AddComponent<engine::RigidBody>()->SetKinematic(true);
    foot->AddComponent<engine::SphereCollider>()->SetTrigger(true);
    const Ref<kit::Footstep> steps = foot->AddComponent<kit::Footstep>();
    int count = 0;
    steps->stepped.AddListener([&count](Ref<SceneObject>) { ++count; });
    // The third pass shows that reporting comes back after having been switched off.
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        steps->reactToTriggerContacts = on;
        const int before = count;
        foot->GetTransform().SetPosition({-15, 0.2f, -15});
        level.Run(0.1);
        // Lifting the foot ends the contact, so the next pass begins with a fresh one. Without
        // this the foot would already be touching and nothing new could be reported.
        foot->GetTransform().SetPosition({-15, 5, -15});
        level.Run(0.1);
        // Compares the increase and not the total. Exactly one over 6 frames of touching means the
        // start of a contact counts, not its duration.
        EXPECT_EQ(count - before, on ? 1 : 0);
    }
}
