/*
 * Exercises head look, the aim overlay, the hit marker and the aim pointer on a running engine
 * client, checking results through bone rotations, scales, colours and active flags. Each test
 * builds its own Level first, because the types it registers and the content root it sets must be
 * in place before the humanoid template is loaded. A test then adds its component, sets inputs and
 * lets Run advance frames. The head tests store the head's rotation before adding the look
 * component and measure later turns against it.
 */
#include <character/AimCanvas.h>
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/HeadTrack.h>
#include <character/HitMarker.h>
#include <character/MousePositionTracker.h>

#include "KitTestSupport.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/platform/Display.h>
#include <engine/platform/InputSystem.h>
#include <engine/physics/Collider.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

struct Level {
    // Members are initialized in declaration order before this body runs, so the client exists by
    // the time the floor object is created, and it outlives the floor reference on destruction.
    Level() {
        kit::RegisterCharacterTypes();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        floor->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    }
    engine::Client client;
    Ref<SceneObject> floor = SceneObject::Create("Level");
    // Rounds to whole frames at 60 per second, so 0.2 s gives 12 frames and 1.0 / 30 gives 2; a
    // plain cast could lose a frame when the product falls just under a whole number.
    void Run(double seconds) { kittest::Frames(client, static_cast<int>(std::lround(seconds * 60))); }

    // Static, yet it needs a constructed Level for the content root. The identity rotation (w
    // comes first in glm::quat) leaves the character facing +z, the direction TurnOf measures
    // from.
    static Ref<SceneObject> Humanoid(glm::vec3 at) {
        const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>("Templates/Character/HumanoidCharacter");
        EXPECT_TRUE(original);
        return engine::Clone(original, at, glm::quat(1, 0, 0, 0));
    }
};

Ref<SceneObject> Head(const Ref<SceneObject>& character) {
    return character->Get<engine::Animator>()->GetBone(engine::HumanBone::Head);
}

// The head's turn from its pose without head look, as yaw (right) and pitch (up) in degrees.
struct Turn {
    float yaw;
    float pitch;
};
// Multiplying by the inverse of the rest rotation leaves only the turn made since then, in world
// axes, so the bone's own axis layout drops out. Applied to +z, it gives f: (0, 0.5, 0.866) reads
// as pitch 30. Using atan2 on x and z keeps the quadrant, so a turn past 90 degrees isn't folded
// back.
Turn TurnOf(const Ref<SceneObject>& head, glm::quat rest) {
    const glm::vec3 f = head->GetTransform().Rotation() * glm::inverse(rest) * glm::vec3(0, 0, 1);
    return {glm::degrees(std::atan2(f.x, f.z)), glm::degrees(std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)))};
}

}  // namespace

// The head turns toward the look point through the rig's bones, stays within its limits, and
// holds still over frames (no turn added on top of the last one).
TEST(HeadTrack, TurnsTheHeadTowardTheLookPointWithinItsLimits) {
    Level level;
    const Ref<SceneObject> player = Level::Humanoid({-15, 0.05f, -15});
    level.Run(0.5);
    const Ref<SceneObject> head = Head(player);
    ASSERT_TRUE(head);
    // Must be read before HeadTrack is added, or the reference pose would already contain some of
    // the look turn.
    const glm::quat rest = head->GetTransform().Rotation();
    const glm::vec3 eyes = head->GetTransform().Position();
    const Ref<kit::HeadTrack> look = player->AddComponent<kit::HeadTrack>();
    // With no smoothing, the 12 frames before the first reading are enough to reach the full turn.
    look->smooth = 0.0f;

    struct Case {
        std::string what;
        glm::vec3 direction;
        float yaw;
        float pitch;
    };
    const float s45 = std::sqrt(0.5f);
    // The last two directions lie beyond the limits: (0.5, 0, -0.866) is a yaw of 150 degrees,
    // expected at 60, and (0, -0.9, 0.436) is a pitch of about -64, expected at -40.
    const std::vector<Case> cases = {
        {"right front", {s45, 0, s45}, 45.0f, 0.0f},
        {"left front", {-0.5f, 0, 0.866f}, -30.0f, 0.0f},
        {"above", {0, 0.5f, 0.866f}, 0.0f, 30.0f},
        {"behind on the right", {0.5f, 0, -0.866f}, 60.0f, 0.0f},  // kept at the yaw limit
        {"far below", {0, -0.9f, 0.436f}, 0.0f, -40.0f},            // kept at the pitch limit
    };
    // The same character runs through the cases without a reset, so each look starts from the pose
    // the previous one left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        look->SetLookPoint(eyes + c.direction * 5.0f);
        level.Run(0.2);
        const Turn first = TurnOf(head, rest);
        EXPECT_NEAR(first.yaw, c.yaw, 3.0f);
        EXPECT_NEAR(first.pitch, c.pitch, 3.0f);
        // Thirty more frames with the same look point: a turn stacked on the last frame's result
        // would keep growing and break the 0.1 degree tolerance.
        level.Run(0.5);
        const Turn later = TurnOf(head, rest);
        EXPECT_NEAR(later.yaw, first.yaw, 0.1f);
        EXPECT_NEAR(later.pitch, first.pitch, 0.1f);
    }
    look->ClearLookPoint();
    level.Run(0.2);
    EXPECT_NEAR(TurnOf(head, rest).yaw, 0.0f, 0.5f);
    EXPECT_NEAR(TurnOf(head, rest).pitch, 0.0f, 0.5f);
}

// An AI looks at its main look target's head, easing its weights in, and back ahead once the
// target is removed.
TEST(AIHeadTrack, LooksAtItsMainTargetWithEasedWeights) {
    Level level;
    const Ref<SceneObject> ai = Level::Humanoid({-10, 0.05f, -15});
    // The offset from the AI is 2 m right and 3.5 m ahead, a yaw of about 29.7 degrees.
    const Ref<SceneObject> target = Level::Humanoid({-8, 0.05f, -11.5f});
    level.Run(0.5);
    const Ref<SceneObject> head = Head(ai);
    const glm::quat rest = head->GetTransform().Rotation();
    const Ref<kit::AIHeadTrack> look = ai->AddComponent<kit::AIHeadTrack>();
    look->SetMainLookTarget(target);
    // Six frames in, the weight must have left zero without having arrived, which a weight set in
    // one step would fail.
    level.Run(0.1);
    EXPECT_TRUE(look->updateIK);
    EXPECT_GT(look->currentHeadWeight, 0.0f);
    EXPECT_LT(look->currentHeadWeight, 0.9f);
    level.Run(3.0);
    EXPECT_NEAR(look->currentHeadWeight, look->headWeight, 0.01f);
    EXPECT_NEAR(look->currentBodyWeight, look->bodyWeight, 0.01f);
    // Measured from head to head in world axes; it compares directly with TurnOf because the AI's
    // body faces +z.
    const glm::vec3 toTarget = Head(target)->GetTransform().Position() - head->GetTransform().Position();
    EXPECT_NEAR(TurnOf(head, rest).yaw, glm::degrees(std::atan2(toTarget.x, toTarget.z)), 3.0f);
    look->RemoveMainLookTarget();
    level.Run(3.0);
    EXPECT_NEAR(look->currentHeadWeight, 0.0f, 0.01f);
    EXPECT_NEAR(TurnOf(head, rest).yaw, 0.0f, 1.0f);
}

// The aim overlay: reticle shown while aiming and widening with speed; the scope camera with
// its overlay and one event per change.
TEST(AimCanvas, ShowsTheReticleWidensItWithSpeedAndSwitchesTheScope) {
    Level level;
    const Ref<SceneObject> player = Level::Humanoid({-15, 0.05f, -15});
    const Ref<kit::CharacterController> body = player->Get<kit::CharacterController>();
    const Ref<SceneObject> overlay = SceneObject::Create("AimCanvas", player);
    const Ref<kit::AimCanvas> aim = overlay->AddComponent<kit::AimCanvas>();
    aim->aimReticle = SceneObject::Create("Reticle", overlay);
    aim->scopeUI = SceneObject::Create("ScopeUI", overlay);
    aim->scopeCamera = SceneObject::Create("ScopeCamera", overlay)->AddComponent<engine::Camera>();
    // Init comes after the reticle, scope UI and camera are assigned; from then on the reticle is
    // expected hidden until ShowAim.
    aim->Init(body);
    level.Run(0.5);
    EXPECT_FALSE(aim->aimReticle->IsActiveSelf());
    aim->ShowAim(true);
    // No frame runs in between, so ShowAim has to act at once.
    EXPECT_TRUE(aim->aimReticle->IsActiveSelf());
    EXPECT_NEAR(aim->ReticleScale(), aim->minReticleScale, 0.02f);  // standing still
    // The speed is written directly instead of coming from input, and has to stay at sprint speed
    // while the reticle widens.
    body->speedLocked = true;
    body->moveSpeed = body->freeMove.sprintSpeed;
    level.Run(1.0);
    EXPECT_NEAR(aim->ReticleScale(), aim->maxReticleScale, 1e-2f);
    EXPECT_NEAR(aim->aimReticle->GetTransform().LocalScale().x, aim->ReticleScale(), 1e-5f);

    std::vector<bool> changes;
    aim->scopeCameraEnabled.AddListener([&changes](bool on) { changes.push_back(on); });
    EXPECT_FALSE(aim->CurrentCamera());  // no main camera in this scene
    aim->ShowScopeCamera(true, true);
    // The repeated call changes nothing and must raise no event; otherwise the list checked at the
    // end would be true, true, false.
    aim->ShowScopeCamera(true, true);
    EXPECT_EQ(aim->CurrentCamera(), aim->scopeCamera);
    EXPECT_TRUE(aim->scopeUI->IsActiveSelf());
    // The overlay must go away with the camera even though the second argument is still true.
    aim->ShowScopeCamera(false, true);
    EXPECT_FALSE(aim->scopeUI->IsActiveSelf());
    EXPECT_FALSE(aim->scopeCamera->IsEnabled());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// The hit marker grows over its time, holds for the first half and fades over the second, in
// the kill colour for a last hit.
TEST(HitMarker, GrowsAndFadesOverItsAnimationTime) {
    Level level;
    const Ref<SceneObject> object = SceneObject::Create("HitMarker");
    const Ref<ui::Image> image = object->AddComponent<ui::Image>();
    const Ref<kit::HitMarker> marker = object->AddComponent<kit::HitMarker>();
    // At 0.4 s, the runs below reach 0.1 s (a quarter), 0.3 s (three quarters) and 0.5 s (past the
    // end).
    marker->animationTime = 0.4f;
    level.Run(0.1);
    EXPECT_FALSE(marker->IsPlaying());
    EXPECT_FLOAT_EQ(image->GetColor().a, 0.0f);
    struct Case {
        bool lastHit;
        engine::Color color;
    };
    // Both cases use one marker, so the second also checks that a finished marker starts again
    // from its smallest size.
    for (const Case& c : {Case{false, marker->normalColor}, Case{true, marker->lastHitColor}}) {
        SCOPED_TRACE(c.lastHit);
        marker->Play(c.lastHit);
        EXPECT_TRUE(marker->IsPlaying());
        EXPECT_FLOAT_EQ(marker->CurrentSize(), marker->minSize);
        level.Run(0.1);  // a quarter
        EXPECT_GT(marker->CurrentSize(), marker->minSize);
        EXPECT_FLOAT_EQ(image->GetColor().a, 1.0f);
        EXPECT_FLOAT_EQ(image->GetColor().r, c.color.r);
        EXPECT_FLOAT_EQ(image->GetColor().g, c.color.g);
        level.Run(0.2);  // three quarters
        // The fade runs from 1 at the halfway point to 0 at the end, so three quarters gives 0.5.
        // Half the time is 12 frames, about 0.083 of alpha each, so the tolerance covers one frame
        // of drift.
        EXPECT_NEAR(image->GetColor().a, 0.5f, 0.1f);
        level.Run(0.2);
        EXPECT_FALSE(marker->IsPlaying());
        EXPECT_FLOAT_EQ(image->GetColor().a, 0.0f);
        EXPECT_FLOAT_EQ(marker->CurrentSize(), marker->maxSize);
        EXPECT_FLOAT_EQ(object->GetTransform().LocalScale().x, marker->maxSize);
    }
}

// The aim pointer follows the mouse inside the screen, or the position it is given.
TEST(MousePositionTracker, KeepsThePointerOnTheScreenOrTakesTheGivenPosition) {
    Level level;
    const Ref<kit::MousePositionTracker> tracker = SceneObject::Create("Tracker")->AddComponent<kit::MousePositionTracker>();
    const glm::vec2 screen(static_cast<float>(engine::Display::Width()), static_cast<float>(engine::Display::Height()));
    engine::InputState& input = engine::Input::Current();
    struct Case {
        glm::vec2 mouse;
        glm::vec2 expected;
    };
    // Each axis is clamped on its own: (-20, 50) becomes (0, 50). The upper bound is the full
    // width and height, not one pixel less.
    for (const Case& c : {Case{{100, 50}, {100, 50}}, Case{{-20, 50}, {0, 50}}, Case{screen + glm::vec2(5, 9), screen}}) {
        input.SetMousePosition(c.mouse);
        level.Run(1.0 / 30);
        EXPECT_EQ(tracker->MousePosition(), c.expected);
    }
    tracker->SetPosition({30, 40});
    // The mouse moves while a given position is in force; the move must stay hidden until
    // ClearPosition and then show without further input.
    input.SetMousePosition({200, 200});
    level.Run(1.0 / 30);
    EXPECT_EQ(tracker->MousePosition(), glm::vec2(30, 40));
    tracker->ClearPosition();
    level.Run(1.0 / 30);
    EXPECT_EQ(tracker->MousePosition(), glm::vec2(200, 200));
}
