/*
 * Lets a character aim and throw copies of an object. Frame updates turn input into flags, fixed
 * steps turn a pending isThrowInput into a throw, and late frames draw the predicted arc. A throw
 * passes through isAiming, readyToThrow, isThrowInput and inThrow in that order, and a routine
 * then launches the copy after a delay. StartPoint and StartVelocity feed both the drawn line and
 * the throw, so the two agree. PrepareControllerToThrow lends the controller its aiming settings
 * and later gives back the remembered ones.
 */
#include <character/ThrowManager.h>

#include <character/Explosive.h>

#include "AnimatorStates.h"

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>
#include <engine/render/RenderComponents.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void ThrowManager::Serialize(engine::Archive& a) {
    a.Field("objectToThrow", objectToThrow);
    a.Field("throwStartPoint", throwStartPoint);
    a.Field("controller", controller);
    a.Field("maxThrowForce", maxThrowForce);
    a.Field("throwUpAngle", throwUpAngle);
    a.Field("currentThrowCount", currentThrowCount);
    a.Field("maxThrowCount", maxThrowCount);
    a.Field("throwDelayTime", throwDelayTime);
    a.Field("lineStepTime", lineStepTime);
    a.Field("exitThrowModeDelay", exitThrowModeDelay);
    a.Field("maxLinePoints", maxLinePoints);
    a.Field("trajectoryMask", trajectoryMask.bits);
    a.Field("holdingAnimation", holdingAnimation);
    a.Field("cancelAnimation", cancelAnimation);
    a.Field("throwAnimation", throwAnimation);
    a.Field("readyToThrowAnimation", readyToThrowAnimation);
    a.Field("holdToAim", holdToAim);
    a.Field("lineRenderer", lineRenderer);
    a.Field("endMarker", endMarker);
    a.Field("lineStartColor", lineStartColor);
    a.Field("lineEndColor", lineEndColor);
    a.Field("cameraStyle", cameraStyle);
    a.Field("cameraRightOffset", cameraRightOffset);
    a.Field("rotateWhileAiming", rotateWhileAiming);
    a.Field("strafeWhileAiming", strafeWhileAiming);
    a.Field("ignoreOwnCollisions", ignoreOwnCollisions);
    a.Field("canThrow", canThrow);
    a.Method("UpdateLineColors", &ThrowManager::UpdateLineColors);
}

// References set in the content win; the searches only fill empty ones.
void ThrowManager::OnCreate() {
    if (!controller) controller = FindInParents<CharacterController>(true);
    if (!lineRenderer) lineRenderer = Get<engine::LineRenderer>();
}

void ThrowManager::OnStart() {
    if (lineRenderer) lineRenderer->useWorldSpace = true;
    // The step is more than a drawing detail: LaunchSequence also waits two steps before it clears
    // inThrow.
    if (!std::isfinite(lineStepTime) || lineStepTime < 0.005f) {
        base::Log::Warning("kit.throw", std::string(Name()) + ": lineStepTime below 5 ms; 0.05 s used");
        lineStepTime = 0.05f;
    }
    // Replaces a bad value by the fallback instead of clamping it: a throwDelayTime of 75 becomes
    // 0.25, not 60. The test is written for the good range, so NaN counts as bad too.
    auto seconds = [this](float& value, float fallback, const char* name) {
        if (std::isfinite(value) && value >= 0.0f && value <= 60.0f) return;
        base::Log::Warning("kit.throw", std::string(Name()) + ": " + name + " out of 0..60 s; " +
                                            std::to_string(fallback) + " s used");
        value = fallback;
    };
    seconds(throwDelayTime, 0.25f, "throwDelayTime");
    seconds(exitThrowModeDelay, 0.5f, "exitThrowModeDelay");
    if (!std::isfinite(maxThrowForce) || maxThrowForce < 0.0f) {
        base::Log::Warning("kit.throw", std::string(Name()) + ": maxThrowForce must be 0 or more; 12 used");
        maxThrowForce = 12.0f;
    }
    maxLinePoints = std::clamp(maxLinePoints, 2, 2000);
    // The maximum is fixed before the count because std::clamp needs its lower bound not to exceed
    // the upper. A maximum of -3 with a count of 5 ends as 0 and 0.
    maxThrowCount = std::max(maxThrowCount, 0);
    currentThrowCount = std::clamp(currentThrowCount, 0, maxThrowCount);
    if (cameraStyle != ThrowCameraStyle::ThirdPerson) {
        // Seen from above or from the side, an offset camera and a fixed facing make no sense.
        cameraRightOffset = false;
        rotateWhileAiming = true;
        strafeWhileAiming = true;
    }
    UpdateLineColors();
    HideTrajectory();
}

void ThrowManager::OnDestroyed() {
    controller = {};
    objectToThrow = {};
}

// The count is left out on purpose of this test: after the last object is thrown the count is 0,
// yet the running throw must still be able to finish.
bool ThrowManager::CanUseThrow() const {
    return objectToThrow && throwInput.enabled && canThrow && controller && !controller->IsDead();
}

void ThrowManager::OnFrame() { UpdateThrowInput(); }

void ThrowManager::OnFixedStep() { UpdateThrowBehaviour(); }

void ThrowManager::OnLateFrame() { DrawTrajectory(); }

void ThrowManager::UpdateThrowInput() {
    if (!CanUseThrow()) {
        if (isAiming) PrepareControllerToThrow(false);
        isAiming = inThrow = isThrowInput = readyToThrow = false;
        return;
    }
    // A new aim needs an idle controller and at least one object left. The return keeps the same
    // press from reaching the toggle branch below, which would cancel the aim at once.
    if (aimInput.Down() && !isAiming && !inThrow && currentThrowCount > 0 && !controller->inCustomAction &&
        controller->actionState == 0) {
        EnterAim();
        return;
    }
    // In hold mode, letting go of aim cancels even while the throw button is down. Once the throw
    // button has been released, isThrowInput is set and the throw goes ahead.
    if (holdToAim && aimInput.Up() && isAiming && !inThrow && !isThrowInput) {
        CancelAim();
        return;
    }
    // The throw happens on release, not on press: the press only readies it and plays the
    // animation. Release clears isAiming, which ends the drawn line, and leaves isThrowInput for
    // the next fixed step to pick up.
    if (throwInput.Down() && !readyToThrow && isAiming && !inThrow) {
        readyToThrow = true;
        CrossFade(readyToThrowAnimation);
    } else if (throwInput.Up() && readyToThrow && isAiming && !inThrow) {
        readyToThrow = false;
        isAiming = false;
        isThrowInput = true;
    } else if (!holdToAim && aimInput.Down() && !isThrowInput && isAiming) {
        CancelAim();
    }
}

void ThrowManager::UpdateThrowBehaviour() {
    // Runs first so that a throw started in this step has already set inThrow when the facing is
    // decided below.
    UpdateThrow();
    if (CanUseThrow()) {
        if (isAiming || inThrow) MoveAndRotateWhileAiming();
    } else {
        isAiming = inThrow = isThrowInput = false;
    }
}

void ThrowManager::UpdateThrow() {
    if (!CanUseThrow()) {
        isAiming = inThrow = isThrowInput = false;
        HideTrajectory();
        return;
    }
    // isThrowInput carries the release from the frame update to the fixed step, since the two need
    // not run equally often. ThrowObject clears it, so one release gives one throw.
    if (!isThrowInput) return;
    if (currentThrowCount <= 0) {
        isThrowInput = false;
        PrepareControllerToThrow(false);
        return;
    }
    // Start and velocity are taken now, before the launch delay, so turning the camera during the
    // delay does not bend the throw away from the aimed line.
    ThrowObject(StartPoint(), StartVelocity());
}

void ThrowManager::MoveAndRotateWhileAiming() {
    if (!controller || !rotateWhileAiming) return;
    // Face where the throw goes, as a strafing character faces the camera.
    const glm::vec3 v = StartVelocity();
    // A throw that is almost vertical or has no force gives no heading, so the character keeps its
    // present rotation.
    if (std::abs(v.x) + std::abs(v.z) < 1e-4f) return;
    // Taking x before z measures yaw from +Z: a velocity along +Z gives 0 degrees and one along +X
    // gives 90.
    const float yaw = glm::degrees(std::atan2(v.x, v.z));
    controller->GetTransform().SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
}

void ThrowManager::EnterAim() {
    PrepareControllerToThrow(true);
    aimEnabled.Raise();
    CrossFade(holdingAnimation);
}

void ThrowManager::CancelAim() {
    PrepareControllerToThrow(false);
    CrossFade(cancelAnimation);
    aimCancelled.Raise();
    // A cancelled aim also reports throwFinished, so a listener that waits for the end of aiming
    // gets it with or without a throw.
    throwFinished.Raise();
}

// The flags are set before the early return, so aiming again straight after a throw works although
// the controller is still prepared. The return itself protects the remembered settings: if
// strafing was false and a second call with true saved again, it would remember the aiming value
// true, and the character would go on strafing afterwards.
void ThrowManager::PrepareControllerToThrow(bool on) {
    isAiming = on;
    readyToThrow = false;
    if (!on) {
        isThrowInput = false;
        HideTrajectory();
    }
    if (!controller || on == prepared_) return;
    prepared_ = on;
    if (on) {
        rememberedStrafing_ = controller->strafing;
        rememberedFreeRotate_ = controller->freeMove.rotateWithCamera;
        rememberedStrafeRotate_ = controller->strafeMove.rotateWithCamera;
        if (strafeWhileAiming) controller->strafing = true;
        if (rotateWhileAiming) controller->freeMove.rotateWithCamera = controller->strafeMove.rotateWithCamera = true;
    } else {
        // All three settings are put back, whichever were changed, so a change made to them
        // elsewhere during the aim is overwritten.
        controller->strafing = rememberedStrafing_;
        controller->freeMove.rotateWithCamera = rememberedFreeRotate_;
        controller->strafeMove.rotateWithCamera = rememberedStrafeRotate_;
    }
}

void ThrowManager::CrossFade(const std::string& state) {
    if (state.empty() || !controller || !controller->animator) return;
    const engine::Ref<engine::Animator>& animator = controller->animator;
    // A state the animator lacks is skipped, so content may leave out animations.
    if (detail::HasAnimatorState(*animator, state)) animator->CrossFadeInFixedTime(state, 0.2f);
}

glm::vec3 ThrowManager::StartPoint() const {
    if (throwStartPoint) return throwStartPoint->GetTransform().Position();
    return GetTransform().Position() + glm::vec3(0.0f, 1.5f, 0.0f);
}

// Puts the aim point at the throw force's distance from the start, so that StartVelocity gets a
// speed equal to that force. With a main camera its view direction alone counts, and throwUpAngle
// is used only without one. For a body facing +Z, an angle of 30 degrees and a force of 12, the
// point lies 6 up and about 10.4 ahead.
glm::vec3 ThrowManager::ThirdPersonAimPoint() const {
    glm::vec3 direction;
    const engine::Ref<engine::Camera> camera = engine::Camera::Main();
    if (camera) {
        direction = camera->GetTransform().Forward();
    } else {
        const engine::Transform& body = controller ? controller->GetTransform() : GetTransform();
        const glm::vec3 forward = body.Forward();
        // A body facing straight up or down has no flat direction to normalize, so +Z stands in
        // for it.
        const glm::vec3 flat = glm::length(glm::vec3(forward.x, 0, forward.z)) > 1e-4f
                                   ? glm::normalize(glm::vec3(forward.x, 0, forward.z))
                                   : glm::vec3(0, 0, 1);
        const float up = glm::radians(std::isfinite(throwUpAngle) ? throwUpAngle : 0.0f);
        direction = flat * std::cos(up) + glm::vec3(0, std::sin(up), 0);
    }
    const float force = std::isfinite(maxThrowForce) ? std::max(maxThrowForce, 0.0f) : 0.0f;
    return StartPoint() + direction * force;
}

glm::vec3 ThrowManager::StartVelocity() const {
    const glm::vec3 v = ThirdPersonAimPoint() - StartPoint();
    return Finite(v) ? v : glm::vec3(0.0f);
}

std::vector<glm::vec3> ThrowManager::ComputeTrajectory(glm::vec3 start, glm::vec3 velocity) const {
    std::vector<glm::vec3> points;
    if (!Finite(start) || !Finite(velocity)) return points;
    const glm::vec3 gravity = engine::Physics::Gravity();
    const float step = std::max(lineStepTime, 0.005f);
    const engine::Ref<engine::SceneObject> thrower = controller ? controller->Owner() : Owner();
    points.push_back(start);
    glm::vec3 previous = start;
    // The start point counts towards the limit, so a limit of 2 gives a single segment.
    for (int i = 1; i < std::max(maxLinePoints, 2); ++i) {
        const float t = step * static_cast<float>(i);
        const glm::vec3 next = start + velocity * t + 0.5f * gravity * t * t;
        const glm::vec3 segment = next - previous;
        const float length = glm::length(segment);
        // A segment with almost no length has no usable direction, and dividing by it would spoil
        // the ray.
        if (length > 1e-6f) {
            // All hits are asked for because the first may be the thrower's own body. The first
            // hit left ends the line, which relies on the hits being listed nearest first.
            for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(previous, segment / length, length, trajectoryMask,
                                                                              engine::QueryTriggers::Ignore)) {
                // The thrower's own body parts do not stop the throw.
                const engine::Ref<engine::SceneObject> object = hit.Object();
                if (thrower && object && (object == thrower || object->GetTransform().IsChildOf(thrower))) continue;
                points.push_back(hit.point);
                return points;
            }
        }
        points.push_back(next);
        previous = next;
    }
    return points;
}

void ThrowManager::DrawTrajectory() {
    if (!isAiming || !CanUseThrow()) {
        HideTrajectory();
        return;
    }
    trajectory_ = ComputeTrajectory(StartPoint(), StartVelocity());
    if (lineRenderer) {
        lineRenderer->SetPositions(trajectory_);
        lineRenderer->SetEnabled(true);
    }
    if (endMarker && !trajectory_.empty()) {
        // The last point is the impact, or simply the last sample when nothing was met within the
        // limit.
        endMarker->GetTransform().SetPosition(trajectory_.back());
        endMarker->SetActive(true);
    }
}

void ThrowManager::HideTrajectory() {
    trajectory_.clear();
    if (lineRenderer) {
        lineRenderer->SetPositionCount(0);
        lineRenderer->SetEnabled(false);
    }
    if (endMarker) endMarker->SetActive(false);
}

void ThrowManager::UpdateLineColors() {
    if (!lineRenderer) return;
    lineRenderer->startColor = lineStartColor;
    lineRenderer->endColor = lineEndColor;
}

// The object is counted as spent here, before the copy exists. inThrow blocks new aiming until
// LaunchSequence clears it.
void ThrowManager::ThrowObject(glm::vec3 start, glm::vec3 velocity) {
    inThrow = true;
    isThrowInput = false;
    readyToThrow = false;
    HideTrajectory();
    CrossFade(throwAnimation);
    currentThrowCount = std::max(currentThrowCount - 1, 0);
    StartRoutine(LaunchSequence(start, velocity));
}

// Times the rest of the throw. With a delay of 0.25, a line step of 0.05 and an exit delay of 0.5,
// the copy appears after 0.25 s, inThrow ends at 0.35 s and throwFinished comes at 0.85 s.
// objectThrown is raised only if a copy was made, throwFinished either way.
engine::Routine ThrowManager::LaunchSequence(glm::vec3 start, glm::vec3 velocity) {
    co_await engine::Seconds{throwDelayTime};
    const engine::Ref<engine::SceneObject> thrown = Launch(start, velocity);
    if (thrown) objectThrown.Raise(thrown);
    co_await engine::Seconds{2.0 * lineStepTime};
    inThrow = false;
    co_await engine::Seconds{exitThrowModeDelay};
    const bool alive = controller && !controller->IsDead();
    // Aiming resumes by itself while objects remain; in hold mode the aim button must still be
    // down. Otherwise the controller gets its own settings back.
    const bool again = alive && currentThrowCount > 0 && CanUseThrow() && (!holdToAim || aimInput.Held());
    if (again) {
        EnterAim();
    } else {
        PrepareControllerToThrow(false);
    }
    throwFinished.Raise();
}

engine::Ref<engine::SceneObject> ThrowManager::Launch(glm::vec3 start, glm::vec3 velocity) {
    if (!objectToThrow || !objectToThrow->Owner()) {
        base::Log::Warning("kit.throw", std::string(Name()) + ": nothing to throw; launch skipped");
        return {};
    }
    const glm::quat rotation = throwStartPoint ? throwStartPoint->GetTransform().Rotation() : GetTransform().Rotation();
    const engine::Ref<engine::SceneObject> thrown = engine::Clone(objectToThrow->Owner(), start, rotation);
    if (!thrown) return {};
    const engine::Ref<engine::SceneObject> thrower = controller ? controller->Owner() : Owner();
    if (const auto explosive = thrown->Get<Explosive>()) explosive->OverrideDamageSender(thrower);
    // Left empty when own collisions are wanted, which turns the inner loop below into a no-op.
    const std::vector<engine::Ref<engine::Collider>> own =
        ignoreOwnCollisions && thrower ? thrower->FindAllInChildren<engine::Collider>(true)
                                       : std::vector<engine::Ref<engine::Collider>>{};
    for (const engine::Ref<engine::Collider>& collider : thrown->FindAllInChildren<engine::Collider>(true)) {
        collider->SetEnabled(true);
        // Every pair must be set separately: 2 colliders on the copy and 15 on the thrower take 30
        // calls. Without them the copy could strike the hand it starts from.
        for (const engine::Ref<engine::Collider>& mine : own) engine::Physics::IgnoreCollision(*collider, *mine);
    }
    if (const auto body = thrown->Get<engine::RigidBody>()) {
        // A kinematic body does not respond to forces, so this has to come before the push.
        // VelocityChange leaves mass out, so heavy and light objects start at the same speed the
        // line was drawn with.
        body->SetKinematic(false);
        body->AddForce(velocity, engine::ForceMode::VelocityChange);
    }
    return thrown;
}

}  // namespace kit
