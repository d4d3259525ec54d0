/*
 * Moves a character by code, with its own gravity, ground probing, wall sliding, stamina, rolling,
 * crouching and fall damage, and feeds the results to an animator. OnCreate prepares the capsule,
 * a kinematic body and the world used for queries. The fixed step then checks the ground, settles
 * speed, heading and velocity, and moves first horizontally and then vertically. Input fields and
 * calls such as Jump and Roll only change state that the next step consumes. The animator is
 * updated per frame from values the last step left behind.
 */
#include <character/CharacterController.h>

#include <character/DamageReceiver.h>

#include "CapsuleContacts.h"
#include "PhysicsCharacterWorld.h"

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kSkin = 0.03f;  // kept between the capsule and walls so casts never start inside
constexpr float kProbeShrink = 0.9f;  // ground probes stay clear of walls the capsule touches
constexpr float kStaminaTick = 0.02f;  // the game time `staminaRecovery` is regained in

// Heading in degrees about the up axis, within -180 to 180: facing +Z gives 0 and facing +X gives
// 90. Pitch and roll are ignored.
float Yaw(glm::quat rotation) {
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    return glm::degrees(std::atan2(f.x, f.z));
}

glm::quat YawRotation(float degrees) { return glm::angleAxis(glm::radians(degrees), kUp); }

// Shortest signed turn: from 350 to 10 the raw difference is -340, which becomes +20; from 10 to
// 350 it becomes -20.
float DeltaAngle(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

}  // namespace

glm::vec3 CharacterController::Position() const { return GetTransform().Position(); }

void CharacterController::OnCreate() {
    if (!hasBody) return;
    if (!animator) animator = FindInChildren<engine::Animator>(true);
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return;
    // A clone arrives holding its original's body and world; it needs its own.
    if (capsuleCollider && !(capsuleCollider->Owner() && capsuleCollider->Owner()->GetTransform().IsChildOf(owner)))
        capsuleCollider = {};
    // A world of another type, set from outside, is kept; only a missing one or the physics-backed
    // one is replaced.
    if (!world || dynamic_cast<detail::PhysicsCharacterWorld*>(world.Get()) != nullptr)
        world = engine::MakeRef<detail::PhysicsCharacterWorld>(owner);
    if (!capsuleCollider) {
        const engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("CharacterCapsule", owner);
        holder->SetLayer(capsuleLayer);
        capsuleCollider = holder->AddComponent<engine::CapsuleCollider>();
    }
    // The body sits with the capsule, so that it is on the capsule's layer too; its hooks are
    // handed on to this object's components.
    const engine::Ref<engine::SceneObject> holder = capsuleCollider->Owner();
    // Takes the capsule's layer out of the mask, or the probes would hit the character's own
    // capsule. Everything else on that layer stops counting as ground or wall too. The & 31 keeps
    // the shift within the 32 bits.
    if (holder != owner) groundMask.bits &= ~(1u << (holder->Layer() & 31));
    if (!physicsBody || physicsBody->Owner() != holder) physicsBody = holder->GetOrAdd<engine::RigidBody>();
    if (holder != owner) (void)holder->GetOrAdd<detail::CapsuleContacts>();
    // Positions are set by the movement code, so the physics simulation must not push the body as
    // well.
    physicsBody->SetKinematic(true);
    SyncCapsule();
    // Without this, the first landing would measure its fall from a height unrelated to the spawn
    // point.
    fallTop_ = Position().y;
}

void CharacterController::SyncCapsule() {
    if (!capsuleCollider) return;
    const float height = std::max(crouching ? capsule.crouchHeight : capsule.height, 2.0f * capsule.radius);
    if (capsuleCollider->Radius() != capsule.radius) capsuleCollider->SetRadius(capsule.radius);
    if (capsuleCollider->Height() != height) {
        capsuleCollider->SetHeight(height);
        capsuleCollider->SetCenter({0.0f, height * 0.5f, 0.0f});
    }
    if (capsuleCollider->IsTrigger() != capsule.isTrigger) capsuleCollider->SetTrigger(capsule.isTrigger);
}

void CharacterController::OnDestroyed() {
    // Only the physics-backed world is released; one supplied from outside is merely let go.
    if (auto* own = dynamic_cast<detail::PhysicsCharacterWorld*>(world.Get())) own->Release();
    world = {};
    capsuleCollider = {};
    physicsBody = {};
    animator = {};
    jumped.RemoveAllListeners();
    landed.RemoveAllListeners();
    HealthController::OnDestroyed();
}

void CharacterController::OnFrame() {
    HealthController::OnFrame();
    if (hasBody && !animationsOff) UpdateAnimator();
}

// Movement runs on the fixed step so that its results do not depend on frame rate; a zero delta
// changes nothing.
void CharacterController::OnFixedStep() {
    if (!hasBody) return;
    const float delta = static_cast<float>(engine::Clock::Current().Delta());
    if (delta <= 0.0f) return;
    UpdateLocomotion(delta);
}

// Any stamina above zero is enough: a jump may cost more than is left, as SpendStamina stops at
// zero.
bool CharacterController::CanJump() const {
    return grounded && !jumping && !IsDead() && !lockInput && !movementLocked && !rolling && !inCustomAction &&
           !ragdolled && currentStamina > 0.0f;
}

void CharacterController::SpendStamina(float amount) {
    currentStamina = std::max(0.0f, currentStamina - std::max(amount, 0.0f));
}

void CharacterController::UpdateStamina(float delta) {
    if (sprinting) {
        SpendStamina(sprintStamina * delta);
        // Blocks sprinting until the input is released. Otherwise each bit of recovered stamina
        // would start another one-step sprint while the button is held.
        if (currentStamina <= 0.0f) sprintSpent_ = true;
    } else if (currentStamina < maxStamina && staminaRecovery > 0.0f) {
        currentStamina = std::min(maxStamina, currentStamina + staminaRecovery * delta / kStaminaTick);
    }
    if (!sprintInput) sprintSpent_ = false;
}

// While crouching, this stands the character up, if there is room, instead of jumping.
void CharacterController::Jump() {
    if (crouching) {
        if (RoomToStand() && !IsDead() && !lockInput) {
            crouching = false;
            crouchedUnderObstacle = false;
        }
        return;
    }
    if (!CanJump()) return;
    jumping = true;
    // Cleared at once so that UpdateLocomotion does not zero the new vertical speed as it does for
    // a grounded body.
    grounded = false;
    // Launch speed that reaches jumpHeight under plain gravity, v = sqrt(2gh): gravity 10 and
    // height 1.25 give 5. Negative settings count as zero, which keeps the root real.
    verticalSpeed = std::sqrt(2.0f * std::max(gravity, 0.0f) * std::max(jumpHeight, 0.0f));
    reachedHeight = Position().y;
    SpendStamina(jumpStamina);
    jumped.Raise();
}

void CharacterController::CrouchToggle() {
    if (IsDead() || lockInput) return;
    if (!crouching) {
        crouching = true;
        return;
    }
    if (RoomToStand()) {
        crouching = false;
        crouchedUnderObstacle = false;
        autoCrouched_ = false;
    } else {
        crouchedUnderObstacle = true;
    }
}

bool CharacterController::RoomToStand() const {
    if (!world) return true;
    const glm::vec3 feet = Position();
    const float r = capsule.radius * 0.95f;
    const glm::vec3 bottom = feet + kUp * std::max(capsule.crouchHeight - capsule.radius, capsule.radius);
    const glm::vec3 top = feet + kUp * std::max(capsule.height - capsule.radius, capsule.radius);
    return !world->CheckCapsule(bottom, top, r, groundMask);
}

void CharacterController::AutoCrouch() {
    // Standing characters meet low openings in `MoveHorizontally`; only a crouching one needs
    // to look up.
    if (!grounded || !world || !crouching) return;
    const bool room = RoomToStand();
    if (!room && !crouching) {
        crouching = true;
        autoCrouched_ = true;
    }
    crouchedUnderObstacle = crouching && !room;
    // Only a crouch flagged as automatic ends by itself; one without the flag lasts until another
    // call ends it.
    if (room && autoCrouched_) {
        crouching = false;
        autoCrouched_ = false;
    }
}

// Starts a roll along a flattened direction, falling back to the facing and then to +Z when too
// little is left to normalise. The direction is fixed for the whole roll, and UpdateLocomotion
// counts down the time.
void CharacterController::Roll(glm::vec3 direction) {
    if (rolling || !grounded || IsDead() || lockInput || movementLocked || inCustomAction || ragdolled) return;
    if (rollPause_ > 0.0f || currentStamina <= 0.0f) return;
    direction.y = 0.0f;
    if (glm::length(direction) < 1e-4f) direction = GetTransform().Forward();
    direction.y = 0.0f;
    if (glm::length(direction) < 1e-4f) direction = {0.0f, 0.0f, 1.0f};
    rollDirection_ = glm::normalize(direction);
    rollTime_ = rollDuration;
    rolling = true;
    SpendStamina(rollStamina);
    crouching = false;
    if (!rotationLocked) GetTransform().SetRotation(YawRotation(glm::degrees(std::atan2(rollDirection_.x, rollDirection_.z))));
}

void CharacterController::Roll() {
    const glm::vec3 input{moveInput.x, 0.0f, moveInput.y};
    if (glm::length(input) > 0.1f) {
        // Strafing input is relative to the character, free movement to the camera, matching how
        // UpdateLocomotion reads the stick.
        Roll(strafing ? GetTransform().TransformDirection(input) : YawRotation(cameraYaw) * input);
    } else {
        Roll(GetTransform().Forward());
    }
}

// Locks movement, jumping and rolling until EndCustomAction is called; the end of the animation
// does not lift the lock here. An empty state name locks without playing anything.
void CharacterController::PlayCustomAction(std::string_view state, int actionStateValue) {
    inCustomAction = true;
    actionState = actionStateValue;
    if (animator && !state.empty()) animator->CrossFadeInFixedTime(state, 0.1f);
}

void CharacterController::EndCustomAction() {
    inCustomAction = false;
    actionState = 0;
}

// Health is restored first, so that IsDead is already false when the ragdoll and animator are
// reset.
void CharacterController::MarkAlive() {
    ReviveSilently();
    ragdolled = false;
    if (const auto ragdoll = Get<Ragdoll>()) ragdoll->DeactivateRagdoll();
    if (animator && !animationsOff) {
        SetAnimatorBool("isDead", false);
        if (animator->Runtime().Controller() != nullptr) animator->Play("Free Locomotion", 0);
    }
}

void CharacterController::OnDeath() {
    if (!hasBody) return;
    moveInput = {0.0f, 0.0f};
    sprinting = false;
    rolling = false;
    // Only horizontal motion is stopped; a character that dies in the air keeps falling.
    rigidbody.velocity.x = 0.0f;
    rigidbody.velocity.z = 0.0f;
    if (deathBehaviour == DeathBehaviour::Ragdoll) {
        if (const auto ragdoll = Get<Ragdoll>()) {
            ragdoll->ActivateRagdoll();
        } else {
            // Without a ragdoll component the flag alone puts UpdateLocomotion on its limp path,
            // where the body only falls.
            ragdolled = true;
        }
    } else if (animator) {
        SetAnimatorBool("isDead", true);
        if (animator->Runtime().Controller() != nullptr) animator->CrossFadeInFixedTime("Death", 0.2f, 0);
    }
}

void CharacterController::OnDamageApplied(const Damage& damage) {
    if (!hasBody) return;
    // Skipped for a fatal hit, so a reaction does not compete with the death animation; the
    // ragdoll request below is still honoured.
    if (damage.hitReaction && !IsDead()) TriggerHitReaction(damage.reactionId);
    if (damage.activeRagdoll) {
        if (const auto ragdoll = Get<Ragdoll>()) ragdoll->ActivateOnDamage(damage);
    }
}

void CharacterController::TriggerHitReaction(int reactionId) {
    if (!animator || animationsOff) return;
    // Set before the trigger, so that the transition it fires already sees the right id.
    SetAnimatorInt("ReactionID", reactionId);
    if (animator->Runtime().HasParameter("TriggerReaction")) animator->SetTrigger("TriggerReaction");
}

// ---- locomotion -----------------------------------------------------------------------------

void CharacterController::UpdateLocomotion(float delta) {
    // First, because the crouch state may have changed between steps and the collider has to match
    // it.
    SyncCapsule();
    if (rigidbody.isKinematic) return;
    if (ragdolled) {
        // A limp body still falls to the ground, and a fall still hurts.
        CheckGround(delta);
        rigidbody.velocity = {0.0f, verticalSpeed, 0.0f};
        MoveVertically(delta);
        return;
    }
    // Comes before the rest because sprinting, steering and gravity all depend on `grounded`, and
    // a landing can also change health.
    CheckGround(delta);
    if (grounded) AutoCrouch();
    rollPause_ = std::max(0.0f, rollPause_ - delta);

    const LocomotionSettings& mode = strafing ? strafeMove : freeMove;
    const bool canMove = !IsDead() && !lockInput && !movementLocked && !inCustomAction;
    // Blocked input counts as a centred stick, so the code below brings the character to rest
    // without a special case.
    const glm::vec2 input = canMove ? moveInput : glm::vec2(0.0f);
    const float magnitude = std::min(glm::length(input), 1.0f);

    // Speed state.
    sprinting = canMove && sprintInput && magnitude > 0.1f && grounded && !crouching && (!strafing || input.y > 0.1f) &&
                currentStamina > 0.0f && !sprintSpent_;
    UpdateStamina(delta);
    if (magnitude < 0.1f) {
        speedState = MoveSpeed::Idle;
    } else if (sprinting) {
        speedState = MoveSpeed::Sprinting;
    } else if (mode.walkByDefault || crouching || magnitude < 0.5f) {
        speedState = MoveSpeed::Walking;
    } else {
        speedState = MoveSpeed::Running;
    }
    // While locked, moveSpeed keeps the value it was given, though speedState still follows the
    // input for the animator.
    if (!speedLocked) {
        switch (speedState) {
            case MoveSpeed::Idle: moveSpeed = 0.0f; break;
            case MoveSpeed::Walking: moveSpeed = crouching ? crouchSpeed : mode.walkSpeed; break;
            case MoveSpeed::Running: moveSpeed = mode.runningSpeed; break;
            case MoveSpeed::Sprinting: moveSpeed = mode.sprintSpeed; break;
        }
    }

    // Direction and rotation.
    const float yaw = Yaw(GetTransform().Rotation());
    glm::vec3 wishDirection{0.0f};
    if (magnitude >= 0.1f) {
        const glm::vec3 local{input.x, 0.0f, input.y};
        // The speed state sets the pace; the stick only picks it and the direction.
        wishDirection = (strafing ? YawRotation(yaw) : YawRotation(cameraYaw)) * glm::normalize(local);
    }
    turning = false;
    if (!rotationLocked && !rolling && !IsDead()) {
        // Camera-facing applies to a strafing character even when it stands still, but to a free
        // one only while it moves. Strafing without this setting leaves the heading alone.
        if (mode.rotateWithCamera && (strafing || magnitude >= 0.1f)) {
            Turn(cameraYaw, strafing ? strafeTurnSpeed : freeTurnSpeed, delta);
        } else if (!strafing && magnitude >= 0.1f) {
            Turn(glm::degrees(std::atan2(wishDirection.x, wishDirection.z)), freeTurnSpeed, delta);
        }
    }

    // Horizontal velocity.
    glm::vec3 horizontal{rigidbody.velocity.x, 0.0f, rigidbody.velocity.z};
    if (rolling) {
        horizontal = rollDirection_ * rollSpeed;
        // Counted down after the velocity is set, so the last step still moves at full roll speed:
        // 0.05 seconds at 0.02 per step gives three moving steps.
        rollTime_ -= delta;
        if (rollTime_ <= 0.0f) {
            rolling = false;
            rollPause_ = std::max(timeToRollAgain, 0.0f);
        }
    } else if (grounded) {
        horizontal = wishDirection * moveSpeed;
    } else {
        const glm::vec3 target = wishDirection * std::max(airSpeed, 0.0f);
        // Share of the gap to the wanted air velocity closed in this step: airSmooth 6 at 0.02
        // seconds closes 12%. The clamp prevents overshoot on long steps. Without input only drag
        // slows the character.
        const float t = std::clamp(airSmooth * delta, 0.0f, 1.0f);
        if (magnitude >= 0.1f) horizontal += (target - horizontal) * t;
        horizontal *= std::max(0.0f, 1.0f - rigidbody.drag * delta);
    }

    // Animator values in the character's own frame.
    const glm::vec3 localVelocity = GetTransform().InverseTransformDirection(wishDirection);
    const float scale = speedState == MoveSpeed::Sprinting ? 1.5f : speedState == MoveSpeed::Running ? 1.0f
                        : speedState == MoveSpeed::Walking ? 0.5f : 0.0f;
    if (strafing) {
        inputHorizontal = localVelocity.x * scale;
        inputVertical = localVelocity.z * scale;
    } else {
        inputHorizontal = 0.0f;
        inputVertical = magnitude >= 0.1f ? scale : 0.0f;
    }
    inputMagnitude = scale;

    if (grounded && !jumping) verticalSpeed = 0.0f;
    rigidbody.velocity = {horizontal.x, verticalSpeed, horizontal.z};
    MoveHorizontally(horizontal, delta);
    MoveVertically(delta);
}

// Applies gravity, then moves by the updated speed. Upward moves are checked against ceilings;
// downward ones are not, because CheckGround in the next step finds the floor and puts the feet on
// it.
void CharacterController::MoveVertically(float delta) {
    if (!grounded && useGravity) {
        verticalSpeed -= gravity * delta;
        // extraGravity counts only when negative and only on the way down, so it quickens falls
        // without lowering jumps.
        if (verticalSpeed < 0.0f) verticalSpeed += std::min(extraGravity, 0.0f) * delta;
        // A negative limit caps the fall: with -15, a speed of -18 becomes -15. Zero or above
        // means no cap.
        if (limitFallVelocity < 0.0f) verticalSpeed = std::max(verticalSpeed, limitFallVelocity);
        rigidbody.velocity.y = verticalSpeed;
    }
    if (!ragdolled && ragdollVelocity < 0.0f && verticalSpeed < ragdollVelocity) {
        if (const auto ragdoll = Get<Ragdoll>()) ragdoll->ActivateRagdoll();
    }
    if (verticalSpeed != 0.0f) {
        glm::vec3 p = Position();
        float dy = verticalSpeed * delta;
        if (dy > 0.0f && world && !capsule.isTrigger) {
            // Head against a ceiling: stop rising.
            const float height = crouching ? capsule.crouchHeight : capsule.height;
            const glm::vec3 head = p + kUp * std::max(height - capsule.radius, capsule.radius);
            if (const auto hit = world->SphereCast(head, capsule.radius, kUp, dy + kSkin, groundMask)) {
                // Stops short of the ceiling by the skin: a hit at 0.08 allows a rise of 0.05.
                dy = std::max(0.0f, hit->distance - kSkin);
                verticalSpeed = 0.0f;
            }
        }
        p.y += dy;
        GetTransform().SetPosition(p);
    }
    const float y = Position().y;
    if (jumping || !grounded) {
        reachedHeight = std::max(reachedHeight, y);
        fallTop_ = std::max(fallTop_, y);
    } else {
        fallTop_ = y;  // a later fall is measured from where it begins
    }
}

// Speed is negative when falling, so with a threshold of -12 a landing at -10 is harmless and one
// at -15 can hurt. Height and speed must both qualify. The damage is a fixed amount, not scaled by
// the fall, and a setting below 1 turns it off.
void CharacterController::TakeFallDamage(float height, float speed) {
    if (fallDamage < 1.0f || height < fallDamageMinHeight || speed > fallDamageMinVerticalVelocity) return;
    Damage damage;
    damage.damageValue = static_cast<int>(std::lround(fallDamage));
    damage.damageType = "fall";
    damage.hitReaction = false;
    damage.receiver = Owner();
    damage.hitPosition = Position();
    TakeDamage(damage);
}

// Turns at a limited rate the short way round. From 170 towards -170 the difference is +20; at 360
// degrees per second and 0.02 seconds the step is 7.2, giving 177.2. Within one step it lands
// exactly on the target, which prevents swinging past it.
void CharacterController::Turn(float targetYaw, float degreesPerSecond, float delta) {
    const float current = Yaw(GetTransform().Rotation());
    const float difference = DeltaAngle(current, targetYaw);
    const float step = std::max(degreesPerSecond, 0.0f) * delta;
    turning = std::abs(difference) > 5.0f;
    const float next = std::abs(difference) <= step ? targetYaw : current + std::copysign(step, difference);
    GetTransform().SetRotation(YawRotation(next));
}

// Decides `grounded`, sets the feet on the ground and handles landing. With the check disabled,
// the previous state stands; without a world the character counts as airborne.
void CharacterController::CheckGround(float delta) {
    if (!groundCheckEnabled) return;
    const bool wasGrounded = grounded;
    if (!world) {
        grounded = false;
        groundDistance = 1e6f;
        return;
    }
    const glm::vec3 feet = Position();
    const float r = capsule.radius * kProbeShrink;
    // Raised by stepOffset so that ground up to a step above the feet is still below the probe's
    // start.
    const glm::vec3 origin = feet + kUp * (r + stepOffset);
    // Grounded bodies follow the ground down a step; falling ones look as far as they fall.
    const float below = wasGrounded ? stepOffset : std::max(groundDistanceTolerance, -verticalSpeed * delta);
    // The extra half unit reports a distance for ground that is near but not yet close enough to
    // stand on.
    const float reach = stepOffset + below + 0.5f;
    // Smallest upward part a walkable normal may have: a slopeLimit of 60 degrees gives 0.5.
    const float walkableY = std::cos(glm::radians(slopeLimit));
    float groundFeet = 0.0f;  // feet height standing on what was found
    float normalY = 1.0f;
    // A ray under the centre answers most steps cheaply; the sphere finds ledges under the rim
    // and smooths steep spots the ray lands on.
    if (const auto ray = world->Raycast(origin, -kUp, reach + r, groundMask); ray && ray->normal.y >= walkableY) {
        groundFeet = ray->point.y;
        normalY = ray->normal.y;
    } else if (const auto hit = world->SphereCast(origin, r, -kUp, reach, groundMask)) {
        // From the sphere's centre, go down by the travel and the radius. With feet at 0, r 0.45
        // and stepOffset 0.3 the origin is 0.75, and a travel of 0.3 gives ground at 0.
        groundFeet = origin.y - hit->distance - r;
        normalY = hit->normal.y;
    } else {
        groundDistance = reach;
        grounded = false;
        return;
    }
    groundDistance = feet.y - groundFeet;
    const bool walkable = normalY >= walkableY;
    // Keeps a jump from being pulled back down in its first steps, while the feet are still within
    // reach of the ground.
    const bool rising = jumping && verticalSpeed > 0.0f;
    // Feet already below the surface give a negative distance, which passes too and lifts them
    // back onto it.
    const bool close = groundDistance <= (wasGrounded ? stepOffset : std::max(groundDistanceTolerance, -verticalSpeed * delta));
    if (walkable && !rising && close) {
        GetTransform().SetPosition({feet.x, groundFeet, feet.z});
        groundDistance = 0.0f;
        grounded = true;
        if (!wasGrounded) {
            // Both values are taken before the reset below and before listeners run, since a
            // `landed` listener may jump again and change them.
            const float fell = fallTop_ - groundFeet;
            const float impact = verticalSpeed;
            jumping = false;
            verticalSpeed = 0.0f;
            landed.Raise();
            TakeFallDamage(fell, impact);
        }
    } else {
        grounded = false;
    }
}

// Moves along the ground plane and slides along walls, in at most two passes: the first meets a
// wall, the second a further one met while sliding. A trigger capsule or a missing world skips the
// casts and moves freely.
void CharacterController::MoveHorizontally(glm::vec3 velocity, float delta) {
    glm::vec3 move = velocity * delta;
    move.y = 0.0f;
    if (glm::length(move) < 1e-6f) return;
    if (world && !capsule.isTrigger) {
        const float r = capsule.radius;
        const glm::vec3 feet = Position();
        const float height = crouching ? capsule.crouchHeight : capsule.height;
        // Two probes: one above step height (ledges lower than a step are walked onto) and
        // one at the head.
        const glm::vec3 probes[2] = {feet + kUp * (r + stepOffset), feet + kUp * std::max(height - r, r + stepOffset)};
        for (int pass = 0; pass < 2 && glm::length(move) > 1e-6f; ++pass) {
            const float distance = glm::length(move);
            const glm::vec3 direction = move / distance;
            std::optional<WorldHit> nearest;
            bool lowHit = false;
            for (int i = 0; i < 2; ++i) {
                const auto hit = world->SphereCast(probes[i], r, direction, distance + kSkin, groundMask);
                // Surfaces facing mostly up or down are floors, slopes or ceilings, which the
                // ground and vertical code deal with; only steeper ones block here.
                if (!hit || std::abs(hit->normal.y) >= 0.7f) continue;
                lowHit = lowHit || i == 0;
                if (!nearest || hit->distance < nearest->distance) nearest = hit;
            }
            if (!nearest) break;
            if (!lowHit && !crouching && grounded && pass == 0) {
                // Only the head meets something: a low opening. Crouch into it when a crouched
                // head passes, rather than stop at its edge.
                const glm::vec3 crouchedHead = feet + kUp * std::max(capsule.crouchHeight - r, r + stepOffset);
                if (!world->SphereCast(crouchedHead, r, direction, distance + kSkin, groundMask)) {
                    crouching = true;
                    autoCrouched_ = true;
                    // Shrinks the collider before the move, so the standing capsule does not enter
                    // the opening. The break leaves the full move to be applied at the end.
                    SyncCapsule();
                    break;
                }
            }
            const float allowed = std::max(0.0f, nearest->distance - kSkin);
            glm::vec3 normal{nearest->normal.x, 0.0f, nearest->normal.z};
            // With no usable horizontal normal, the wall is taken to face the movement, which
            // cancels the rest of the move.
            normal = glm::length(normal) > 1e-6f ? glm::normalize(normal) : -direction;
            const glm::vec3 travelled = direction * allowed;
            GetTransform().SetPosition(Position() + travelled);
            glm::vec3 rest = move - travelled;
            // Removes the part pointing into the wall: a rest of (0.1, 0, 0.1) against normal (-1,
            // 0, 0) leaves (0, 0, 0.1).
            rest -= normal * glm::dot(rest, normal);  // slide along the wall
            move = rest;
            // A second wall ends the move, as in a corner; using the remainder would enter space
            // no cast has checked.
            if (pass == 1) move = glm::vec3(0.0f);
        }
    }
    GetTransform().SetPosition(Position() + move);
}

// ---- animator -------------------------------------------------------------------------------

void CharacterController::SetAnimatorFloat(std::string_view name, float value) {
    // Parameters the controller lacks are skipped, so simpler animator controllers work too. These
    // three setters do not check `animator`; callers must.
    if (animator->Runtime().HasParameter(name)) animator->SetFloat(name, value);
}
void CharacterController::SetAnimatorInt(std::string_view name, int value) {
    if (animator->Runtime().HasParameter(name)) animator->SetInt(name, value);
}
void CharacterController::SetAnimatorBool(std::string_view name, bool value) {
    if (animator->Runtime().HasParameter(name)) animator->SetBool(name, value);
}

void CharacterController::UpdateAnimator() {
    if (!animator) return;
    SetAnimatorFloat("InputHorizontal", inputHorizontal);
    SetAnimatorFloat("InputVertical", inputVertical);
    SetAnimatorFloat("InputMagnitude", inputMagnitude);
    SetAnimatorBool("IsGrounded", grounded);
    SetAnimatorBool("IsCrouching", crouching);
    SetAnimatorBool("IsStrafing", strafing);
    SetAnimatorBool("IsSprinting", sprinting);
    SetAnimatorBool("IsRolling", rolling);
    SetAnimatorFloat("GroundDistance", groundDistance);
    SetAnimatorFloat("VerticalVelocity", verticalSpeed);
    SetAnimatorInt("ActionState", actionState);
    SetAnimatorBool("isDead", IsDead());
}

// Pushes the current values and evaluates the animator with no time passing, so the pose is up to
// date without waiting for a frame. With animations off, the values are not pushed but the
// evaluation still runs.
void CharacterController::UpdateAnimatorOnce() {
    if (!animator) return;
    if (!animationsOff) UpdateAnimator();
    animator->Runtime().Update(0.0f);
}

}  // namespace kit
