/*
 * Runs the throwing component inside a small simulated level and checks aiming, launch timing,
 * explosion damage and the repair of bad settings. Each test builds a Level first, because that
 * registers the character types, sets the content root and supplies the floor; Character then adds
 * bodies to it. Time moves only when a test asks for frames, so key and mouse changes take effect
 * on the frames that follow them. The first two tests collect events and clock times through
 * listeners and compare them with the configured delays, allowing for whole-frame steps.
 */
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/Explosive.h>
#include <character/ThrowManager.h>

#include "KitTestSupport.h"

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/core/Clock.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/LineRenderer.h>
#include <engine/render/Mesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using engine::Key;
using engine::Ref;
using engine::SceneObject;

namespace {

// No state lists a transition, so the animator leaves the looping first state only when code tells
// it to. The state names must match those the tests compare with.
constexpr std::string_view kThrower = R"({
  "name": "Thrower",
  "parameters": [{"name": "ActionState", "type": "Int"}],
  "layers": [{"name": "Base", "states": [{"name": "Free Locomotion", "loop": true}, {"name": "HoldingThrow", "loop": true},
             {"name": "ReadyToThrow", "loop": true}, {"name": "ThrowObject"}, {"name": "CancelThrow"}]}]
})";

// Builds the object while it is inactive, so the animator already has its controller and the body
// is attached before anything is activated.
Ref<kit::CharacterController> Character(const std::string& name, glm::vec3 at) {
    Ref<SceneObject> o = SceneObject::Create(name);
    o->SetActive(false);
    o->GetTransform().SetPosition(at);
    Ref<engine::Animator> animator = o->AddComponent<engine::Animator>();
    std::string error;
    auto controller = engine::AnimatorController::FromJson(kThrower, &error);
    EXPECT_TRUE(controller.has_value()) << error;
    animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
    Ref<kit::CharacterController> body = o->AddComponent<kit::CharacterController>();
    o->SetActive(true);
    // The tests read damage as 100 minus currentHealth, so each character has to start from full
    // health.
    body->ResetHealth();
    return body;
}

// Members are initialised in declaration order, before the constructor body: the client exists
// before the floor object is created, and it is destroyed after the floor reference is released.
struct Level {
    Level() {
        kit::RegisterCharacterTypes();
        // The content root has to be set before the built-in mesh is loaded from it on the next
        // line.
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        floor->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    }
    engine::Client client;
    Ref<SceneObject> floor = SceneObject::Create("Level");
    engine::InputState& input = engine::Input::Current();

    void Frames(int n) { kittest::Frames(client, n); }
    // Engine time in seconds, which advances with the frames rather than with the wall clock, so
    // measured delays do not depend on the speed of the machine.
    [[nodiscard]] static double Now() { return engine::Clock::Current().Time(); }
};

// The shortest distance from `p` to the polyline.
float DistanceToLine(glm::vec3 p, const std::vector<glm::vec3>& line) {
    // With fewer than two points there is no segment, the result stays infinite, and any upper
    // bound on it fails.
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < line.size(); ++i) {
        const glm::vec3 a = line[i - 1];
        const glm::vec3 ab = line[i] - a;
        // Projects p onto the segment and clamps to its ends. For a = (0,0,0), ab = (2,0,0) and p
        // = (3,1,0), the ratio 6/4 = 1.5 becomes 1, so the distance is taken to (2,0,0). Two equal
        // points give t = 0 instead of a division by zero.
        const float t = glm::dot(ab, ab) > 0 ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

}  // namespace

// A grenade thrown by the real aim / ready / release presses toward the level's inner wall
// flies along the drawn trajectory, goes off after its delay, and hurts those in reach by
// their distance, but not one behind the wall, one out of reach, or the thrower.
TEST(ThrowManager, ThrownGrenadeFollowsItsTrajectoryExplodesAfterItsDelayAndTheWallShields) {
    Level level;
    const Ref<kit::CharacterController> thrower = Character("Thrower", {0, 0.05f, -14});
    const Ref<kit::ThrowManager> throws = thrower->Owner()->AddComponent<kit::ThrowManager>();
    const Ref<engine::LineRenderer> line = thrower->Owner()->AddComponent<engine::LineRenderer>();
    throws->lineRenderer = line;
    throws->endMarker = SceneObject::Create("EndMarker");
    throws->objectToThrow = engine::Builtin::Load<engine::RigidBody>("Templates/Weapons/Grenade");
    ASSERT_TRUE(throws->objectToThrow);
    throws->maxThrowForce = 12.0f;
    // A single throw, so this test also covers running out: no second aim may follow.
    throws->currentThrowCount = throws->maxThrowCount = 1;

    // In front of the wall near where it lands, further off, behind the wall, far away.
    const Ref<kit::CharacterController> near = Character("Near", {1.5f, 0.05f, -2.0f});
    const Ref<kit::CharacterController> far = Character("Far", {-3.0f, 0.05f, -3.5f});
    const Ref<kit::CharacterController> shielded = Character("Shielded", {0.5f, 0.05f, 1.2f});
    const Ref<kit::CharacterController> away = Character("Away", {12.0f, 0.05f, -12.0f});
    // The characters start slightly above the floor; these frames let them settle, and the thrower
    // must be grounded before aiming begins.
    level.Frames(30);
    ASSERT_TRUE(thrower->grounded);

    std::vector<std::string> events;
    Ref<SceneObject> grenade;
    double thrownAt = -1;
    throws->aimEnabled.AddListener([&events] { events.push_back("aim"); });
    throws->objectThrown.AddListener([&](Ref<SceneObject> o) {
        events.push_back("thrown");
        grenade = o;
        thrownAt = Level::Now();
    });
    throws->throwFinished.AddListener([&events] { events.push_back("finished"); });

    level.input.PressKey(Key::G);
    level.Frames(2);
    ASSERT_TRUE(throws->isAiming);
    EXPECT_TRUE(thrower->strafing);  // the aim posture
    // While a blend runs, CurrentState still names the state being left, so extra frames let the
    // holding state become current.
    level.Frames(20);
    EXPECT_EQ(thrower->animator->CurrentState(0).name, "HoldingThrow");
    // A copy taken while aiming, so the flight is later compared with the line as the player saw
    // it before the release.
    const std::vector<glm::vec3> trajectory = throws->Trajectory();
    ASSERT_GT(trajectory.size(), 5U);
    EXPECT_EQ(line->Positions(), trajectory);
    EXPECT_TRUE(line->IsEnabled());
    EXPECT_EQ(throws->endMarker->GetTransform().Position(), trajectory.back());
    EXPECT_NEAR(trajectory.back().y, 0.0f, 0.05f);  // lands on the floor, short of the wall
    // The thrower stands at z = -14 and throws toward positive z, so these two bounds mean a
    // landing between 10 and 13.75 units ahead.
    EXPECT_LT(trajectory.back().z, -0.25f);
    EXPECT_GT(trajectory.back().z, -4.0f);

    level.input.SetMouseButton(0, true);
    level.Frames(2);
    EXPECT_TRUE(throws->readyToThrow);
    level.input.SetMouseButton(0, false);
    // The release launches at the next fixed step.
    for (int i = 0; i < 5 && !throws->inThrow; ++i) level.Frames(1);
    // Read after the loop above has seen inThrow, so the delay is measured from the launch
    // sequence starting, not from the mouse button going up.
    const double releasedAt = Level::Now();
    EXPECT_TRUE(throws->inThrow);
    EXPECT_FALSE(throws->isAiming);
    EXPECT_EQ(throws->currentThrowCount, 0);

    // In flight: every fixed step lies on the drawn line until it first touches something.
    std::vector<glm::vec3> flight;
    // Waits for the grenade to exist, then samples it once per frame until it is 0.12 or less
    // above the floor. Later bounces and rolling would leave the drawn line. The empty check must
    // come before back().
    for (int i = 0; i < 240 && (!grenade || flight.empty() || flight.back().y > 0.12f); ++i) {
        level.Frames(1);
        if (grenade) flight.push_back(grenade->GetTransform().Position());
    }
    ASSERT_TRUE(grenade);
    EXPECT_GE(thrownAt - releasedAt, throws->throwDelayTime - 2.0 / 60);
    EXPECT_LT(thrownAt - releasedAt, throws->throwDelayTime + 2.0 / 60 + 1e-6);
    ASSERT_GT(flight.size(), 20U);
    // The drawn line is made of straight pieces while the flight is curved, so some distance
    // between them is expected.
    for (const glm::vec3& p : flight) EXPECT_LT(DistanceToLine(p, trajectory), 0.3f) << p.x << " " << p.y << " " << p.z;
    EXPECT_LT(glm::length(flight.back() - trajectory.back()), 0.6f);
    EXPECT_EQ(grenade->GetTransform().LocalScale(), glm::vec3(1.0f));

    // It goes off after its delay, where it came to lie.
    const Ref<kit::Explosive> explosive = grenade->Get<kit::Explosive>();
    ASSERT_TRUE(explosive);
    EXPECT_EQ(explosive->DamageSender(), thrower->Owner());
    glm::vec3 centre{0.0f};
    double explodedAt = -1;
    int hits = -1;
    // Position and time are copied inside the event because the grenade no longer exists a few
    // frames later.
    explosive->exploded.AddListener([&](int n) {
        hits = n;
        explodedAt = Level::Now();
        centre = explosive->GetTransform().Position();
    });
    std::vector<kit::Damage> received;
    // Listening on all five characters lets the later count of two messages also show that the
    // shielded, distant and throwing ones received none.
    for (const auto& body : {near, far, shielded, away, thrower}) {
        body->damageReceived.AddListener([&received](const kit::Damage& d) { received.push_back(d); });
    }
    for (int i = 0; i < 300 && explodedAt < 0; ++i) {
        level.Frames(1);
        // The reference turns false once the object is destroyed, which can happen within the
        // frame just run.
        if (grenade) {
            EXPECT_GT(grenade->GetTransform().Position().y, -0.1f);  // never through the floor
        }
    }
    ASSERT_GT(explodedAt, 0);
    // The delay counts from the moment the grenade leaves the hand, not from its landing.
    EXPECT_NEAR(explodedAt - thrownAt, explosive->timeToExplode, 0.05);
    EXPECT_LT(centre.z, -0.25f);  // in front of the wall
    EXPECT_NEAR(centre.y, 0.06f, 0.03f);  // lying on the floor

    const float reach = explosive->explosionRadius;
    auto distance = [&centre](const Ref<kit::CharacterController>& c) {
        // Measured to the nearest point of the capsule, not to the character's origin, so the
        // body's width and height count.
        return glm::length(c->capsuleCollider->ClosestPoint(centre) - centre);
    };
    // These check the setup itself: unless the shielded character is within reach, its full health
    // would say nothing about the wall.
    ASSERT_LT(distance(near), reach);
    ASSERT_LT(distance(far), reach);
    ASSERT_LT(distance(shielded), reach);  // in reach, but the wall is in the way
    ASSERT_GT(distance(away), reach);
    auto expected = [&](const Ref<kit::CharacterController>& c) {
        const float t = std::clamp(distance(c) / reach, 0.0f, 1.0f);
        // Damage falls linearly from 100 at the centre to 10 at the edge of the radius, rounded to
        // a whole number. At a quarter of the reach, 100 - 22.5 = 77.5 gives 78; at half, 55.
        return static_cast<float>(std::lround(100.0f - 90.0f * t));
    };
    EXPECT_NEAR(100.0f - near->currentHealth, expected(near), 1.0f);
    EXPECT_NEAR(100.0f - far->currentHealth, expected(far), 1.0f);
    EXPECT_GT(100.0f - near->currentHealth, 100.0f - far->currentHealth);  // falloff with distance
    EXPECT_EQ(shielded->currentHealth, 100.0f);
    EXPECT_EQ(away->currentHealth, 100.0f);
    EXPECT_EQ(thrower->currentHealth, 100.0f);
    EXPECT_EQ(hits, 2);
    ASSERT_EQ(received.size(), 2U);
    for (const kit::Damage& d : received) {
        EXPECT_EQ(d.damageType, "Explosion");
        EXPECT_TRUE(d.IsType("explosion"));  // walls accept either spelling
        EXPECT_EQ(d.sender, thrower->Owner());
    }
    level.Frames(2);
    EXPECT_FALSE(grenade);  // gone once it went off
    EXPECT_EQ(events, (std::vector<std::string>{"aim", "thrown", "finished"}));
    EXPECT_FALSE(throws->isAiming);  // nothing left to throw
}

// The launch sequence's timings: the object leaves `throwDelayTime` after the release, the
// throw ends two line steps later, and `exitThrowModeDelay` after that the character aims
// again while throws are left and the aim is held, else it stops aiming.
TEST(ThrowManager, LaunchWaitsItsDelaysAndAimsAgainOnlyWhileThrowsAreLeft) {
    Level level;
    const Ref<kit::CharacterController> thrower = Character("Thrower", {-15, 0.05f, -15});
    const Ref<kit::ThrowManager> throws = thrower->Owner()->AddComponent<kit::ThrowManager>();
    throws->objectToThrow = engine::Builtin::Load<engine::RigidBody>("Templates/Weapons/Grenade");
    throws->currentThrowCount = throws->maxThrowCount = 2;
    // Three different waits, so one cannot pass for another. For a release at T, the object leaves
    // at T + 0.3, the throw ends two line steps later at T + 0.5, and the finish comes at T + 0.9.
    throws->throwDelayTime = 0.3f;
    throws->lineStepTime = 0.1f;
    throws->exitThrowModeDelay = 0.4f;
    level.Frames(10);

    struct Stamp {
        std::string what;
        double at;
    };
    std::vector<Stamp> stamps;
    throws->objectThrown.AddListener([&stamps](Ref<SceneObject>) { stamps.push_back({"thrown", Level::Now()}); });
    throws->aimEnabled.AddListener([&stamps] { stamps.push_back({"aim", Level::Now()}); });
    throws->throwFinished.AddListener([&stamps] { stamps.push_back({"finished", Level::Now()}); });

    level.input.PressKey(Key::G);  // held through both throws
    level.Frames(2);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(throws->isAiming);
        // Drops the aim event of the first key press, and later the first round's events, so the
        // stamps hold one round only.
        stamps.clear();
        level.input.SetMouseButton(0, true);
        level.Frames(1);
        level.input.SetMouseButton(0, false);
        for (int i = 0; i < 5 && !throws->inThrow; ++i) level.Frames(1);
        const double released = Level::Now();
        ASSERT_TRUE(throws->inThrow);
        double leftThrow = -1;
        for (int i = 0; i < 120 && (stamps.empty() || stamps.back().what != "finished"); ++i) {
            level.Frames(1);
            // Keeps the first frame on which the throw is seen to be over. It is polled after each
            // frame, hence the tolerance of two frames below.
            if (leftThrow < 0 && !throws->inThrow) leftThrow = Level::Now();
        }
        ASSERT_FALSE(stamps.empty());
        EXPECT_EQ(stamps.front().what, "thrown");
        EXPECT_NEAR(stamps.front().at - released, 0.3, 2.0 / 60 + 1e-6);
        EXPECT_NEAR(leftThrow - stamps.front().at, 0.2, 2.0 / 60 + 1e-6);
        EXPECT_EQ(stamps.back().what, "finished");
        EXPECT_NEAR(stamps.back().at - leftThrow, 0.4, 2.0 / 60 + 1e-6);
        if (round == 0) {
            // One throw is left and the key is still down, so aiming resumes, and its event comes
            // before the finished one.
            ASSERT_EQ(stamps.size(), 3U);  // thrown, aim, finished
            EXPECT_EQ(stamps[1].what, "aim");
            EXPECT_TRUE(throws->isAiming);
        } else {
            EXPECT_EQ(stamps.size(), 2U);
            EXPECT_FALSE(throws->isAiming);
            EXPECT_FALSE(thrower->strafing);  // the posture is given back
        }
    }
    EXPECT_EQ(throws->currentThrowCount, 0);
    // A new press needs a release seen on a frame of its own. Without it, the refusal below could
    // come from the missing press rather than from the empty count.
    level.input.ReleaseKey(Key::G);
    level.Frames(1);
    level.input.PressKey(Key::G);
    level.Frames(2);
    EXPECT_FALSE(throws->isAiming);  // none left: aiming is refused
}

// Settings out of range are named in the log and replaced by usable ones.
TEST(ThrowManager, SettingsOutOfRangeAreLoggedAndReplaced) {
    Level level;
    // Created before the component is activated, so that messages logged at activation are
    // captured too.
    kittest::LogCapture log;
    const Ref<kit::CharacterController> thrower = Character("Thrower", {-15, 0.05f, -15});
    const Ref<SceneObject> o = thrower->Owner();
    // Deactivated first, so the bad values are in place before the new component becomes active.
    o->SetActive(false);
    const Ref<kit::ThrowManager> throws = o->AddComponent<kit::ThrowManager>();
    throws->throwDelayTime = -1.0f;
    throws->exitThrowModeDelay = std::numeric_limits<float>::infinity();
    throws->lineStepTime = 0.0f;
    // Every ordered comparison with NaN is false, so a plain "below zero" check would let this
    // value through.
    throws->maxThrowForce = std::numeric_limits<float>::quiet_NaN();
    throws->currentThrowCount = 7;
    throws->maxThrowCount = 3;
    o->SetActive(true);
    level.Frames(2);
    EXPECT_FLOAT_EQ(throws->throwDelayTime, 0.25f);
    EXPECT_FLOAT_EQ(throws->exitThrowModeDelay, 0.5f);
    EXPECT_FLOAT_EQ(throws->lineStepTime, 0.05f);
    EXPECT_FLOAT_EQ(throws->maxThrowForce, 12.0f);
    // The count is cut down to the maximum, 7 to 3, rather than replaced by a default.
    EXPECT_EQ(throws->currentThrowCount, 3);
    for (const char* name : {"throwDelayTime", "exitThrowModeDelay", "lineStepTime", "maxThrowForce"}) {
        EXPECT_TRUE(log.Contains(name)) << name;
    }
    // The replaced force must also reach the launch speed, not just the field; a NaN speed would
    // fail this comparison.
    EXPECT_GT(glm::length(throws->StartVelocity()), 11.9f);
}
