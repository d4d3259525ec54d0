/*
 * Checks the third-person camera against real content: its distance and wall clipping, its
 * turning, zooming and named states, and the input components that steer it. Scene builds the
 * level mesh, a target and a clone of the camera template; a test then moves the target or calls
 * the camera, runs frames at 60 per second and reads the result. The camera is driven by direct
 * calls first, then through ThirdPersonInput, and last through ShooterMeleeInput, which finds the
 * camera and picks its states itself.
 */
#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/Explosive.h>
#include <character/ParachuteController.h>
#include <character/ThirdPersonCamera.h>
#include <character/ShooterMeleeInput.h>
#include <character/ThirdPersonInput.h>

#include "KitTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/physics/Collider.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using engine::Ref;
using engine::SceneObject;

namespace {

struct Scene {
    Scene() {
        // The types and the content root are set before the first Load, which needs the root to
        // find the file and the types to read the kit components in it.
        kit::RegisterCharacterTypes();
        engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        // The inner wall that the clipping test backs into comes from this mesh; Scene builds no
        // separate wall.
        floor->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
        const Ref<SceneObject> original = engine::Builtin::Load<SceneObject>("Templates/Camera/ThirdPersonCamera");
        EXPECT_TRUE(original);
        camera = engine::Clone(original)->Get<kit::ThirdPersonCamera>();
        player->GetTransform().SetPosition({-15, 0, -15});
        camera->SetMainTarget(player);
        kittest::Frames(client, 2);
    }
    // Declared first so that it exists before the member initialisers below create the floor and
    // player, and is destroyed after the references to them.
    engine::Client client;
    Ref<SceneObject> floor = SceneObject::Create("Level");
    Ref<SceneObject> player = SceneObject::Create("Player");
    Ref<kit::ThirdPersonCamera> camera;

    void Run(double seconds) { kittest::Frames(client, static_cast<int>(std::lround(seconds * 60))); }
    // Measured from the shoulder, not the pivot, because a sideways offset would lengthen the
    // result: 3 m back and 0.4 m aside is about 3.03 m from the pivot.
    [[nodiscard]] float Gap() const { return glm::length(camera->GetTransform().Position() - Shoulder()); }
    // The sideways direction follows yaw alone, so pitch never tilts it: yaw 0 gives +x, yaw 90
    // gives -z.
    [[nodiscard]] glm::vec3 Shoulder() const {
        const kit::CameraState& s = camera->Current();
        const glm::vec3 right = glm::normalize(glm::vec3(std::cos(glm::radians(camera->Yaw())), 0,
                                                         -std::sin(glm::radians(camera->Yaw()))));
        return camera->Pivot() + right * s.right;
    }
};

}  // namespace

// In the open the camera sits its state's distance behind and above the target; before a wall
// it pulls in on the target's side of it, and goes back out once the wall is behind.
TEST(ThirdPersonCamera, KeepsItsDistanceInTheOpenAndPullsInBeforeAWall) {
    Scene scene;
    EXPECT_EQ(scene.camera->CurrentStateName(), "Default");
    EXPECT_TRUE(scene.camera->Owner()->CompareTag("MainCamera"));
    EXPECT_EQ(engine::Camera::Main(), scene.camera->Get<engine::Camera>());
    scene.Run(0.5);
    const float wanted = scene.camera->Current().defaultDistance;
    EXPECT_FLOAT_EQ(wanted, 3.0f);
    EXPECT_NEAR(scene.camera->CurrentDistance(), wanted, 1e-3f);
    EXPECT_NEAR(scene.Gap(), wanted, 1e-3f);
    const glm::vec3 at = scene.camera->GetTransform().Position();
    EXPECT_NEAR(at.y, 1.6f, 1e-3f);   // level with the pivot
    EXPECT_NEAR(at.z, -18.0f, 1e-3f);  // behind the target, which faces +z
    EXPECT_GT(glm::dot(scene.camera->GetTransform().Forward(), glm::vec3(0, 0, 1)), 0.99f);

    // Follows the target as it moves.
    scene.player->GetTransform().SetPosition({-15, 0, -10});
    scene.Run(0.1);
    EXPECT_NEAR(scene.camera->GetTransform().Position().z, -13.0f, 1e-3f);

    // The inner wall (z -0.25..0.25, 3 m high) stands 1.5 m behind the target.
    scene.player->GetTransform().SetPosition({0, 0, 1.5f});
    scene.Run(0.1);
    // The full 3 m would put the camera at z -1.5, beyond the wall. The wall's near face is 1.25 m
    // behind the target, so the distance must drop below that by about clipRadius, while the lower
    // bound keeps the camera from collapsing onto the target.
    EXPECT_LT(scene.camera->CurrentDistance(), 1.5f);
    EXPECT_GT(scene.camera->CurrentDistance(), 0.5f);
    EXPECT_GT(scene.camera->GetTransform().Position().z, 0.25f + scene.camera->clipRadius - 0.01f);
    // The pull-in shortens the current distance and leaves the desired one at 3 m, which is what
    // the camera returns to once there is room.
    EXPECT_NEAR(scene.camera->DesiredDistance(), wanted, 1e-3f);

    // Room again: back out, not at once but surely.
    scene.player->GetTransform().SetPosition({0, 0, 8});
    scene.Run(1.0 / 60);
    // One frame after the wall is cleared the distance must still be under 2.5 m, so a camera that
    // snaps straight back fails here.
    EXPECT_LT(scene.camera->CurrentDistance(), wanted - 0.5f);
    scene.Run(1.0);
    EXPECT_NEAR(scene.camera->CurrentDistance(), wanted, 1e-3f);
}

// Turning, zooming, locking, states by name and the input that drives it.
TEST(ThirdPersonCamera, RotatesZoomsLocksAndChangesStatesByName) {
    Scene scene;
    kittest::LogCapture log;
    // Copied by value, so the limits and sensitivity of Default stay available after the state
    // changes below.
    const kit::CameraState start = scene.camera->Current();
    scene.camera->RotateCamera(10, 0);
    EXPECT_NEAR(scene.camera->Yaw(), 10 * start.xMouseSensitivity, 1e-4f);
    // Vertical input counts against pitch, so a negative value raises it; the size of -100 is
    // there to overshoot the limit and show the clamp. Zoom(100) does the same for maxDistance.
    scene.camera->RotateCamera(0, -100);
    EXPECT_FLOAT_EQ(scene.camera->Pitch(), start.yMaxLimit);  // looking down, kept in range
    scene.camera->Zoom(100);
    EXPECT_FLOAT_EQ(scene.camera->DesiredDistance(), start.maxDistance);
    scene.camera->lockCamera = true;
    scene.camera->RotateCamera(10, 10);
    scene.camera->Zoom(-1);
    EXPECT_NEAR(scene.camera->Yaw(), 10 * start.xMouseSensitivity, 1e-4f);
    EXPECT_FLOAT_EQ(scene.camera->DesiredDistance(), start.maxDistance);
    scene.camera->lockCamera = false;
    scene.camera->ResetAngle();
    EXPECT_FLOAT_EQ(scene.camera->Yaw(), 0.0f);
    EXPECT_FLOAT_EQ(scene.camera->Pitch(), 0.0f);

    // A smooth change blends; an unknown name changes nothing.
    scene.camera->ChangeState("Aiming", true);
    EXPECT_EQ(scene.camera->CurrentStateName(), "Aiming");
    scene.Run(1.0 / 60);
    // After a single frame the blend must lie strictly between the zoomed-out distance and the 1.6
    // m of Aiming; a jump to either end fails.
    const float between = scene.camera->DesiredDistance();
    EXPECT_LT(between, start.maxDistance);
    EXPECT_GT(between, 1.6f);
    scene.Run(2.0);
    EXPECT_NEAR(scene.camera->DesiredDistance(), 1.6f, 1e-3f);
    EXPECT_NEAR(scene.camera->Get<engine::Camera>()->model.fieldOfView, 50.0f, 1e-3f);
    scene.camera->ChangeState("NoSuchState", false);
    EXPECT_EQ(scene.camera->CurrentStateName(), "Aiming");
    EXPECT_TRUE(log.Contains("NoSuchState"));
    // No frame runs before the distance is read, so an unsmoothed change has to take effect inside
    // the call itself.
    scene.camera->ChangeState("DeathCamera", false);
    EXPECT_NEAR(scene.camera->DesiredDistance(), 3.5f, 1e-3f);  // at once
    scene.camera->ResetState();
    EXPECT_EQ(scene.camera->CurrentStateName(), "Default");

    // Looking at a point.
    scene.camera->ChangeState("KillerCamera", glm::vec3(-15, 1.6f, 0), false);
    scene.Run(0.1);
    EXPECT_GT(glm::dot(scene.camera->GetTransform().Forward(), glm::vec3(0, 0, 1)), 0.99f);

    // The character's camera input turns it, and the character moves relative to it.
    scene.camera->ResetState();
    const Ref<kit::CharacterController> body = scene.player->AddComponent<kit::CharacterController>();
    const Ref<kit::ThirdPersonInput> input = scene.player->AddComponent<kit::ThirdPersonInput>();
    input->tpCamera = scene.camera;
    scene.Run(0.1);
    // A set axis keeps its value from frame to frame, so it is zeroed after exactly one frame; the
    // yaw then equals one step of 1 times the sensitivity.
    engine::Input::Current().SetAxis("Mouse X", 1.0f);
    scene.Run(1.0 / 60);
    engine::Input::Current().SetAxis("Mouse X", 0.0f);
    EXPECT_NEAR(scene.camera->Yaw(), start.xMouseSensitivity, 1e-3f);
    EXPECT_FLOAT_EQ(input->cameraYaw, scene.camera->Yaw());
    EXPECT_FLOAT_EQ(body->cameraYaw, scene.camera->Yaw());
    input->lockCameraInput = true;
    engine::Input::Current().SetAxis("Mouse X", 1.0f);
    scene.Run(1.0 / 60);
    engine::Input::Current().SetAxis("Mouse X", 0.0f);
    EXPECT_NEAR(scene.camera->Yaw(), start.xMouseSensitivity, 1e-3f);
}

// The grenade, the parachute, the camera and its states pass the content check with the
// kit's types registered (their fields are checked strictly then).
TEST(KitContent, ThrowParachuteAndCameraContentPassTheCheck) {
    kit::RegisterCharacterTypes();
    const engine::ContentCheckReport report = engine::CheckContent(std::string(SF_SOURCE_DIR) + "/content");
    // An empty report would have no errors either, so a wrong path must not pass for good content.
    EXPECT_GT(report.files, 0U);
    for (const engine::ContentError& problem : report.errors) {
        // Matched as a substring of the path, so the last name covers the ThirdPersonCameraStates
        // file as well. Errors in other files do not fail this test.
        for (const char* file : {"Grenade", "Parachute", "ThirdPersonCamera"}) {
            EXPECT_EQ(problem.file.find(file), std::string::npos) << problem.Text();
        }
    }
    // And they load as what the kit expects.
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    engine::Client client;
    const Ref<kit::ThirdPersonCameraStates> states = engine::Builtin::Load<kit::ThirdPersonCameraStates>("Camera/ThirdPersonCameraStates");
    ASSERT_TRUE(states);
    for (const char* name : {"Default", "Strafing", "Crouch", "Aiming", "CrouchingAiming", "OnDead", "KillerCamera", "DeathCamera"}) {
        EXPECT_NE(states->Find(name), nullptr) << name;
    }
    const Ref<kit::Explosive> grenade = engine::Builtin::Load<kit::Explosive>("Templates/Weapons/Grenade");
    ASSERT_TRUE(grenade);
    EXPECT_EQ(grenade->damageType, "Explosion");
    const Ref<kit::ParachuteController> parachute = engine::Builtin::Load<kit::ParachuteController>("Templates/Character/Parachute");
    ASSERT_TRUE(parachute);
    EXPECT_TRUE(parachute->parachutePivot);
    EXPECT_TRUE(parachute->tiltObject);
}

// The shooter input finds the scene's camera, makes its character the target, and hands it
// the state its precedence chooses.
TEST(ThirdPersonCamera, FollowsTheStatesTheShooterInputChooses) {
    Scene scene;
    const Ref<SceneObject> player = SceneObject::Create("Shooter");
    // Kept inactive while the components are added, so that both are present when the object first
    // becomes active.
    player->SetActive(false);
    player->GetTransform().SetPosition({-5, 0.05f, -15});
    const Ref<kit::CharacterController> body = player->AddComponent<kit::CharacterController>();
    const Ref<kit::ShooterMeleeInput> input = player->AddComponent<kit::ShooterMeleeInput>();
    player->SetActive(true);
    body->ResetHealth();
    scene.Run(0.2);
    ASSERT_EQ(input->tpCamera, scene.camera);
    // Scene had made its own player the target, so this shows that the input replaced it.
    EXPECT_EQ(scene.camera->target, player);
    EXPECT_EQ(scene.camera->CurrentStateName(), "Default");
    body->CrouchToggle();
    scene.Run(0.1);
    EXPECT_TRUE(body->crouching);
    EXPECT_EQ(scene.camera->CurrentStateName(), "Crouch");
    // The body is still crouching, so the input's own choice would be Crouch; the requested state
    // has to hold against it over the following frames.
    input->ChangeCameraState("KillerCamera", glm::vec3(-5, 1.6f, 0), true);
    scene.Run(0.1);
    EXPECT_EQ(scene.camera->CurrentStateName(), "KillerCamera");
    // Dropping the request returns the choice to the input, which gives Crouch and not Default
    // because the body never stood up.
    input->ResetCameraState();
    scene.Run(0.1);
    EXPECT_EQ(scene.camera->CurrentStateName(), "Crouch");
}
