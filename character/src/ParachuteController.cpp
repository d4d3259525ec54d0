/*
 * Runs a parachute flight for a character: opening, steering, sinking, landing and closing. A
 * press reaches ParachuteFrameStep, which opens through OpenConditions and a routine that first
 * waits for the animator, then saves the body's settings and takes over its movement.
 * usingParachute is true from the start of the opening, canMove only once the body is taken over,
 * and flying, collisions and the restoring of settings hang on that second flag. Fly then moves
 * the transform in physics steps until ground is near, and every exit ends in CloseParachute.
 * Footstep separately reports trigger contacts through an event.
 */
#include <character/ParachuteController.h>

#include <character/ThirdPersonInput.h>

#include "AnimatorStates.h"

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {
namespace {

// Lifts the start of the ground ray above the feet, so a floor level with them still lies ahead of
// the ray.
constexpr float kProbeLift = 0.05f;

double Now() { return engine::Clock::Current().Time(); }

}  // namespace

void ParachuteController::Serialize(engine::Archive& a) {
    a.Field("controller", controller);
    a.Field("parachutePivot", parachutePivot);
    a.Field("tiltObject", tiltObject);
    a.Field("minHeightToOpen", minHeightToOpen);
    a.Field("minTimeToReopen", minTimeToReopen);
    a.Field("descentSpeed", descentSpeed);
    a.Field("backwardPitchSpeed", backwardPitchSpeed);
    a.Field("yawRotationSpeed", yawRotationSpeed);
    a.Field("forwardBackTilt", forwardBackTilt);
    a.Field("sideTilt", sideTilt);
    a.Field("landingDistance", landingDistance);
    a.Field("openStateTimeout", openStateTimeout);
    a.Field("parachuteStateName", parachuteStateName);
    a.Field("openStateName", openStateName);
    a.Field("exitStateName", exitStateName);
    a.Method("OpenParachute", &ParachuteController::OpenParachute);
    a.Method("ForceOpenParachute", &ParachuteController::ForceOpenParachute);
    a.Method("ExitParachute", &ParachuteController::ExitParachute);
    a.Method("ExitParachuteImmedite", &ParachuteController::ExitParachuteImmedite);
    a.Method("SetCanUseParachute", &ParachuteController::SetCanUseParachute);
}

void Footstep::Serialize(engine::Archive& a) { a.Field("reactToTriggerContacts", reactToTriggerContacts); }

void ParachuteController::OnCreate() {
    // A copy of a live character hooks its own input and runs no opening of the original's.
    hooked_ = false;
    opening_ = {};
    if (!controller) controller = FindInParents<CharacterController>(true);
}

void ParachuteController::OnStart() {
    // Fly lowers the body by this speed alone, so zero would leave it hovering and a negative
    // value would make it climb.
    if (!std::isfinite(descentSpeed) || descentSpeed <= 0.0f) {
        base::Log::Warning("kit.parachute", std::string(Name()) + ": descentSpeed must be above 0; 4 m/s used");
        descentSpeed = 4.0f;
    }
    if (!std::isfinite(minTimeToReopen) || minTimeToReopen < 0.0f) minTimeToReopen = 0.0f;
    // Zero is kept and means no wait for the animator, while a negative or non-finite value
    // becomes one second.
    if (!std::isfinite(openStateTimeout) || openStateTimeout < 0.0f) openStateTimeout = 1.0f;
    input_ = controller ? controller->Get<ThirdPersonInput>() : engine::Ref<ThirdPersonInput>();
    if (input_) {
        // The character's input runs the steps, so they follow its locks and ordering.
        const engine::Ref<ParachuteController> self(this);
        input_->onFrame.AddListener(self, &ParachuteController::ParachuteFrameStep);
        input_->onPhysicsStep.AddListener(self, &ParachuteController::ParachutePhysicsStep);
        hooked_ = true;
    }
    if (parachutePivot) {
        // The rest pose is taken before any flight, and CloseParachute puts it back.
        pivotLocalPosition_ = parachutePivot->GetTransform().LocalPosition();
        pivotLocalRotation_ = parachutePivot->GetTransform().LocalRotation();
        parachutePivot->SetActive(false);
    }
    if (tiltObject) {
        tiltObject->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        tiltObject->SetActive(false);
    }
    if (canUseParachute_) {
        canUseEnabled.Raise();
    } else {
        canUseDisabled.Raise();
    }
}

void ParachuteController::OnDestroyed() {
    if (input_) {
        const engine::Ref<ParachuteController> self(this);
        input_->onFrame.RemoveListener(self, &ParachuteController::ParachuteFrameStep);
        input_->onPhysicsStep.RemoveListener(self, &ParachuteController::ParachutePhysicsStep);
    }
    input_ = {};
    controller = {};
}

void ParachuteController::OnFrame() {
    // Without an input component nothing else drives the steps; with one, this guard keeps them
    // from running twice in a frame.
    if (!hooked_) ParachuteFrameStep();
}

void ParachuteController::OnFixedStep() {
    if (!hooked_) ParachutePhysicsStep();
}

// Gates later openings only; a canopy that is already open stays open when permission is
// withdrawn.
void ParachuteController::SetCanUseParachute(bool allowed) {
    canUseParachute_ = allowed;
    if (allowed) {
        canUseEnabled.Raise();
    } else {
        canUseDisabled.Raise();
    }
}

// Subtracts the lift of the ray start again: a hit at 3.05 gives 3.0, and one at 0.02, with the
// feet slightly sunk, gives 0. No hit means infinity, which passes any finite minimum height for
// opening and keeps Fly from landing.
float ParachuteController::HeightAboveGround() const {
    if (!controller) return std::numeric_limits<float>::infinity();
    const glm::vec3 feet = controller->Position();
    const auto hit = engine::Physics::Raycast(feet + glm::vec3(0, kProbeLift, 0), glm::vec3(0, -1, 0),
                                              engine::Physics::Infinity, controller->groundMask,
                                              engine::QueryTriggers::Ignore);
    return hit ? std::max(hit->distance - kProbeLift, 0.0f) : std::numeric_limits<float>::infinity();
}

bool ParachuteController::OpenConditions() const {
    // These refusals hold for a forced opening too, so one flight cannot start on top of another.
    if (!controller || controller->IsDead() || usingParachute || opening_.IsRunning()) return false;
    if (forcing_) return true;
    return canUseParachute_ && !controller->grounded && !controller->ragdolled && Now() >= timeToReopen &&
           HeightAboveGround() >= minHeightToOpen;
}

void ParachuteController::OpenParachute() {
    if (!OpenConditions()) return;
    // The handle lets OpenConditions refuse a second opening and CloseParachute stop this one
    // halfway.
    opening_ = StartRoutine(OpenParachuteRoutine());
}

void ParachuteController::ForceOpenParachute() {
    // The forced drop goes through the same (overridable) open, with the airborne checks waived.
    forcing_ = true;
    OpenParachute();
    // OpenConditions reads the flag during the call above; clearing it here makes the next
    // ordinary opening pass the full checks again.
    forcing_ = false;
}

engine::Routine ParachuteController::OpenParachuteRoutine() {
    const engine::Ref<CharacterController> body = controller;
    if (!body) co_return;
    openStarted.Raise();
    // Set before the wait below, so a second press during the opening closes the parachute instead
    // of being ignored.
    usingParachute = true;
    if (tiltObject) {
        tiltObject->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        tiltObject->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
    }
    body->actionState = 1;
    const engine::Ref<engine::Animator> animator = body->animator;
    if (animator && animator->Runtime().HasParameter("ActionState")) animator->SetInt("ActionState", 1);
    if (animator && detail::HasAnimatorState(*animator, openStateName)) animator->CrossFadeInFixedTime(openStateName, 0.25f);
    if (animator && detail::HasAnimatorState(*animator, parachuteStateName)) {
        // The deadline bounds the wait when the state is never reached: begun at 10 s with a
        // timeout of 1 s, the flight starts by the first frame at or after 11 s.
        const double deadline = Now() + openStateTimeout;
        while (animator && !animator->CurrentState(0).IsName(parachuteStateName) && Now() < deadline) {
            UpdateAnimatorLayers();
            co_await engine::NextFrame{};
        }
    }
    if (!body || !usingParachute) co_return;  // closed or gone while opening
    opened.Raise();
    horizontalForce = currentDrag = horizontalSpeed = 0.0f;

    // Saved after the wait and just before they are overwritten, so changes made to the body
    // during the opening are kept and come back on closing.
    rememberedKinematic_ = body->rigidbody.isKinematic;
    rememberedGravity_ = body->useGravity;
    rememberedTurnSpeed_ = body->freeTurnSpeed;
    rememberedFreeRotate_ = body->freeMove.rotateWithCamera;
    rememberedStrafeRotate_ = body->strafeMove.rotateWithCamera;
    // The canopy moves the body from here on; the controller only keeps the capsule in place.
    body->rigidbody.isKinematic = true;
    body->animationsOff = true;
    body->speedLocked = true;
    body->moveSpeed = backwardPitchSpeed;
    body->freeTurnSpeed = yawRotationSpeed;
    body->useGravity = false;
    body->capsule.isTrigger = false;
    body->groundCheckEnabled = false;
    body->grounded = false;
    body->jumping = false;
    body->verticalSpeed = 0.0f;
    body->freeMove.rotateWithCamera = body->strafeMove.rotateWithCamera = false;
    if (parachutePivot) parachutePivot->SetActive(true);
    if (tiltObject) tiltObject->SetActive(true);
    // Set last: from here on physics steps fly the body, and CloseParachute may trust the
    // remembered settings.
    canMove = true;
}

void ParachuteController::ExitParachuteImmedite() {
    if (!usingParachute) return;
    // Must be set before closing, because CloseParachute reads it to choose between a landing and
    // a drop that goes on in the air.
    exitState = kExitImmediate;
    CloseParachute();
}

void ParachuteController::ExitParachute() {
    if (!usingParachute) return;
    exitState = kExitOnGround;
    CloseParachute();
}

// Shared end of every exit, valid both during the opening and in flight. It clears the flags,
// starts the reopening delay, hides the canopy and hands the body back to the controller.
void ParachuteController::CloseParachute() {
    // The waiting loop does not look at usingParachute, so a routine left alone would run on until
    // its state or deadline came.
    if (opening_.IsRunning()) StopRoutine(opening_);
    // Read before the flag is cleared. When the opening is cut short, the remembered settings
    // belong to an earlier flight or were never filled, so they must not be written back.
    const bool wasFlying = canMove;
    usingParachute = false;
    canMove = false;
    timeToReopen = Now() + minTimeToReopen;
    if (parachutePivot) {
        parachutePivot->SetActive(false);
        parachutePivot->GetTransform().SetLocalPosition(pivotLocalPosition_);
        parachutePivot->GetTransform().SetLocalRotation(pivotLocalRotation_);
    }
    if (tiltObject) {
        tiltObject->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        tiltObject->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        tiltObject->SetActive(false);
    }
    if (CharacterController* body = controller.Get()) {
        // Upright again, facing where it flew.
        const glm::vec3 forward = body->GetTransform().Forward();
        // A body facing straight up or down has no heading to keep, so its rotation is left alone.
        // Otherwise only yaw survives: forward (1, 0, 0) gives atan2(1, 0), or 90 degrees.
        if (std::abs(forward.x) + std::abs(forward.z) > 1e-4f) {
            body->GetTransform().SetRotation(
                glm::angleAxis(std::atan2(forward.x, forward.z), glm::vec3(0, 1, 0)));
        }
        if (wasFlying) {
            body->rigidbody.isKinematic = rememberedKinematic_;
            body->useGravity = rememberedGravity_;
            body->freeTurnSpeed = rememberedTurnSpeed_;
            body->freeMove.rotateWithCamera = rememberedFreeRotate_;
            body->strafeMove.rotateWithCamera = rememberedStrafeRotate_;
        }
        body->animationsOff = false;
        body->speedLocked = false;
        body->movementLocked = false;
        body->groundCheckEnabled = true;
        body->actionState = 0;
        body->rigidbody.drag = 0.0f;
        body->verticalSpeed = 0.0f;
        const engine::Ref<engine::Animator>& animator = body->animator;
        if (animator) {
            if (exitState == kExitOnGround && detail::HasAnimatorState(*animator, exitStateName))
                animator->CrossFadeInFixedTime(exitStateName, 0.1f);
            if (animator->Runtime().HasParameter("ActionState")) animator->SetInt("ActionState", 0);
        }
        // An exit in the air must not leave the character marked as standing; after a landing the
        // flag is left for Fly or the ground check.
        if (exitState != kExitOnGround) {
            body->grounded = false;
            if (animator && animator->Runtime().HasParameter("IsGrounded")) animator->SetBool("IsGrounded", false);
        }
    }
    // Raised after the flags are cleared and the body is handed back, so listeners see a closed
    // parachute.
    closed.Raise();
}

void ParachuteController::ParachuteFrameStep() {
    if (!controller || !openCloseInput.enabled || controller->lockInput) return;
    if (!openCloseInput.Down()) return;
    if (usingParachute) {
        ExitParachuteImmedite();
    } else {
        OpenParachute();
    }
}

void ParachuteController::ParachutePhysicsStep() {
    // While the opening still waits for the animator, canMove is false and the body is not flown.
    if (!usingParachute || !canMove || !controller) return;
    if (controller->IsDead()) {
        ExitParachuteImmedite();
        return;
    }
    Fly(static_cast<float>(engine::Clock::Current().Delta()));
}

// Turns first, then glides along the new heading, then sinks. Locked input zeroes the stick but
// not the sinking, so the character still comes down.
void ParachuteController::Fly(float delta) {
    CharacterController& body = *controller;
    engine::Transform& transform = body.GetTransform();
    const glm::vec2 stick = body.lockInput || body.movementLocked ? glm::vec2(0.0f) : body.moveInput;
    const float turn = std::clamp(std::isfinite(stick.x) ? stick.x : 0.0f, -1.0f, 1.0f);
    // Pulling back counts as zero, so the canopy never flies backwards; a stick at 0.5 gives half
    // of backwardPitchSpeed.
    const float pitch = std::clamp(std::isfinite(stick.y) ? stick.y : 0.0f, 0.0f, 1.0f);

    // At 60 degrees per second, a half turn of the stick and a step of 0.02 s add 0.6 degrees.
    // Rebuilding the rotation from yaw alone keeps the body upright, while the tilt object does
    // the leaning.
    const float yaw = transform.EulerAngles().y + turn * yawRotationSpeed * delta;
    transform.SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0)));
    if (tiltObject) {
        tiltObject->GetTransform().SetLocalEulerAngles({forwardBackTilt * pitch, 0.0f, -sideTilt * turn});
    }

    // Glide forward unless a wall is in the way.
    horizontalSpeed = backwardPitchSpeed * pitch;
    const glm::vec3 forward = transform.Forward();
    glm::vec3 position = body.Position();
    const float step = horizontalSpeed * delta;
    if (step > 1e-5f) {
        const float radius = body.capsule.radius;
        const glm::vec3 centre = position + glm::vec3(0, body.capsule.height * 0.5f, 0);
        // The sphere is slightly narrower than the capsule, so a wall brushing its side does not
        // count as one ahead. The glide ends 0.01 short: with a wall 0.05 away and a step of 0.08,
        // the body moves 0.04.
        const auto wall = engine::Physics::SphereCast(centre, radius * 0.95f, forward, step, body.groundMask,
                                                      engine::QueryTriggers::Ignore);
        position += forward * (wall ? std::max(wall->distance - 0.01f, 0.0f) : step);
    }
    const float sink = descentSpeed * delta;
    // The glide is applied before the height is measured, so the ray tests the ground under the
    // new spot.
    transform.SetPosition(position);
    const float height = HeightAboveGround();
    // Tests the height after this step's sinking: at 4 m/s and 0.02 s the sink is 0.08, so a
    // height of 0.5 with a landing distance of 0.45 lands now. The body is then set on the ground
    // instead of stopping above it.
    if (height - sink <= landingDistance) {
        transform.SetPosition(position - glm::vec3(0, std::isfinite(height) ? height : 0.0f, 0));
        ExitParachute();
        // Comes after the exit, because opening cleared this flag and closing on the ground does
        // not set it.
        controller->grounded = true;
        return;
    }
    transform.SetPosition(position - glm::vec3(0, sink, 0));
}

void ParachuteController::OnCollisionEnter(const engine::Collision& collision) { CheckCollision(collision); }

// Contacts during the opening are ignored, so one that began then is caught here once flight has
// started.
void ParachuteController::OnCollisionStay(const engine::Collision& collision) { CheckCollision(collision); }

void ParachuteController::CheckCollision(const engine::Collision& collision) {
    if (!usingParachute || !canMove) return;
    // Ground is what pushes up; a wall at the side does not end the flight.
    for (const engine::ContactPoint& contact : collision.contacts) {
        // For a unit normal this accepts slopes up to about 45 degrees: a 30 degree slope has y
        // near 0.87 and ends the flight, a 60 degree one has 0.5 and does not.
        if (contact.normal.y > 0.7f) {
            ExitParachute();
            return;
        }
    }
}

void Footstep::OnTriggerEnter(engine::Collider& other) {
    if (!reactToTriggerContacts) return;
    stepped.Raise(other.Owner());
}

}  // namespace kit
