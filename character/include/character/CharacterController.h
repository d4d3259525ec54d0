#pragma once

#include <engine/content/Archive.h>

#include <character/CharacterWorld.h>
#include <character/HealthController.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <string_view>

namespace kit {

enum class MoveSpeed { Idle = 0, Walking = 1, Running = 2, Sprinting = 3 };

/// What a character does when it dies: play the "Death" state, or fall as a ragdoll.
enum class DeathBehaviour { Animation = 0, Ragdoll = 1 };

/// Speeds in metres per second and behaviour of one locomotion mode.
struct LocomotionSettings {
    float walkSpeed = 2.0f;
    float runningSpeed = 4.0f;
    float sprintSpeed = 6.0f;
    bool walkByDefault = false;
    /// Face where the camera looks instead of where the character moves.
    bool rotateWithCamera = false;

    void Serialize(engine::Archive& a);
};

/// The character's body and locomotion, and its health. A capsule (feet at the object's
/// position) moved in the fixed step against the level's `CharacterWorld`: ground probing,
/// gravity, steps and slopes, free and strafe locomotion, crouch, jump, roll and custom actions.
/// Every state flag is public and writable, so a copy driven by a stream shows what its owner
/// shows; a subclass skips the decisions on copies by overriding `UpdateLocomotion`.
class CharacterController : public HealthController {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    // ---- body ------------------------------------------------------------------------------
    /// Off: a health component only (no capsule, locomotion, animator or death behaviour), for
    /// a subclass that also serves objects that are not characters.
    bool hasBody = true;
    /// The level the capsule moves in: the client's physics world unless set before the
    /// controller starts (a subclass or a test may give its own).
    engine::Ref<CharacterWorld> world;
    /// What counts as ground and walls; keep the character's own body-part layers out of it.
    engine::LayerMask groundMask{~(1u << 2)};
    /// The physics shape and body, made when missing: the capsule on a last child
    /// "CharacterCapsule" on layer `capsuleLayer`, with the kinematic body the controller moves
    /// (triggers then see the character; their hooks reach this object's components). The
    /// capsule's layer is kept out of `groundMask`: the body's own casts start inside it, and
    /// other characters do not block.
    engine::Ref<engine::CapsuleCollider> capsuleCollider;
    int capsuleLayer = 2;
    engine::Ref<engine::RigidBody> physicsBody;
    struct Capsule {
        float radius = 0.3f;
        float height = 1.8f;
        float crouchHeight = 1.2f;
        /// A trigger capsule is not blocked by the level (riding a vehicle).
        bool isTrigger = false;

        void Serialize(engine::Archive& a);
    } capsule;
    struct Body {
        glm::vec3 velocity{0.0f};
        /// Kinematic: the controller does not move the body; something else places it.
        bool isKinematic = false;
        /// Slows horizontal air movement by this fraction per second.
        float drag = 0.0f;
    } rigidbody;
    bool useGravity = true;
    float gravity = 9.81f;
    /// Highest ledge walked onto without a jump; steepest ground that still counts as ground.
    float stepOffset = 0.3f;
    float slopeLimit = 45.0f;
    /// Off: no ground probing; `grounded` keeps what was written.
    bool groundCheckEnabled = true;
    float groundDistanceTolerance = 0.05f;

    // ---- locomotion settings ---------------------------------------------------------------
    LocomotionSettings freeMove{2.0f, 4.0f, 6.0f, false, false};
    LocomotionSettings strafeMove{1.5f, 3.0f, 4.5f, false, true};
    /// Degrees per second.
    float freeTurnSpeed = 720.0f;
    float strafeTurnSpeed = 720.0f;
    float crouchSpeed = 1.5f;
    float jumpHeight = 1.0f;
    /// Horizontal speed and responsiveness in the air.
    float airSpeed = 3.5f;
    float airSmooth = 6.0f;
    float rollSpeed = 5.0f;
    float rollDuration = 0.8f;
    DeathBehaviour deathBehaviour = DeathBehaviour::Animation;

    // ---- stamina, fall and the tuning a saved player carries across a level travel -------
    /// Stamina: maximum, now, and regained every 1/50 s of game time (1.2 refills 60 a second)
    /// while not sprinting. A sprint spends `sprintStamina` a second and stops when it runs out,
    /// until the sprint input is let go; a jump costs `jumpStamina`, a roll `rollStamina`; each
    /// needs some stamina left (it never goes below 0).
    float maxStamina = 200.0f;
    float currentStamina = 200.0f;
    float staminaRecovery = 1.2f;
    float sprintStamina = 30.0f;
    float jumpStamina = 30.0f;
    float rollStamina = 25.0f;
    /// Roll: turn speed, gravity after `rollUseGravityTime` seconds (carried, not read: a roll
    /// keeps its direction and falls as any body does); the pause after a roll before the next.
    float rollRotationSpeed = 10.0f;
    bool rollUseGravity = true;
    float rollUseGravityTime = 10.0f;
    float timeToRollAgain = 0.75f;
    /// Jump and fall: rise time (carried, not read: the rise follows `jumpHeight`); gravity
    /// added while falling (pulls down only); the fastest fall (negative); a fall faster than
    /// `ragdollVelocity` throws a character with a `Ragdoll` into it.
    float jumpTimer = 0.3f;
    float extraGravity = -10.0f;
    float limitFallVelocity = -15.0f;
    float ragdollVelocity = -15.0f;
    /// Fall damage: a landing after a fall of at least `fallDamageMinHeight` metres at a speed
    /// of at least -`fallDamageMinVerticalVelocity` costs `fallDamage` (a hit of type "fall").
    float fallDamageMinHeight = 6.0f;
    float fallDamageMinVerticalVelocity = -10.0f;
    float fallDamage = 10.0f;
    /// Ground probing, sliding and ledges as a saved player carries them; the body probes and
    /// steps by `stepOffset`, `slopeLimit` and `groundDistanceTolerance` above, so these are
    /// kept with the character but not read.
    float groundMinDistance = 0.25f;
    float groundMaxDistance = 0.5f;
    float slideDownVelocity = 7.0f;
    float slideSidewaysVelocity = 5.0f;
    float slideEnterTime = 0.1f;
    float stepOffsetMaxHeight = 0.5f;
    float stepOffsetMinHeight = 0.0f;
    float stepOffsetDistance = 0.1f;

    // ---- locks -----------------------------------------------------------------------------
    /// Every input is ignored.
    bool lockInput = false;
    /// No locomotion (gravity still acts).
    bool movementLocked = false;
    bool rotationLocked = false;
    /// The controller writes no locomotion animator parameters.
    bool animationsOff = false;
    /// `moveSpeed` is kept as written instead of following the speed state.
    bool speedLocked = false;

    // ---- state (written by the owner's decisions, or from a stream on copies) -------------
    /// Stick input, x right, y forward, each -1..1.
    glm::vec2 moveInput{0.0f};
    bool sprintInput = false;
    /// Where the camera looks (degrees about up); free movement is relative to it.
    float cameraYaw = 0.0f;
    MoveSpeed speedState = MoveSpeed::Idle;
    float moveSpeed = 0.0f;
    bool grounded = false;
    bool jumping = false;
    float verticalSpeed = 0.0f;
    /// Highest feet height of the current jump or fall.
    float reachedHeight = 0.0f;
    float groundDistance = 0.0f;
    bool crouching = false;
    bool crouchedUnderObstacle = false;
    bool strafing = false;
    bool sprinting = false;
    bool rolling = false;
    bool inCustomAction = false;
    bool turning = false;
    bool ragdolled = false;
    float inputHorizontal = 0.0f;
    float inputVertical = 0.0f;
    float inputMagnitude = 0.0f;
    /// Animator "ActionState": 0 = no action.
    int actionState = 0;
    /// Found on the same object or its children when empty.
    engine::Ref<engine::Animator> animator;

    engine::Event<> jumped;
    engine::Event<> landed;

    [[nodiscard]] bool CanJump() const;
    /// Jumps when `CanJump`; a crouching character stands up instead when it can.
    void Jump();
    /// Crouches, or stands up when there is room above.
    void CrouchToggle();
    /// Rolls along `direction` (flattened; forward when zero) for `rollDuration`, when on the
    /// ground with stamina left and `timeToRollAgain` passed since the last roll.
    void Roll(glm::vec3 direction);
    void Roll();
    /// Plays an animator state as an action that keeps locomotion and input out until `EndCustomAction`.
    void PlayCustomAction(std::string_view state, int actionStateValue = 0);
    void EndCustomAction();
    /// Writes the animator parameters and updates the animator by zero seconds.
    void UpdateAnimatorOnce();
    /// Brings a dead copy back as alive (after a team death), without health events.
    void MarkAlive();
    /// The feet's world position.
    [[nodiscard]] glm::vec3 Position() const;

    CharacterController() = default;
    CharacterController(const CharacterController&) = default;

protected:

    void OnCreate() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroyed() override;
    void OnDeath() override;
    void OnDamageApplied(const Damage& damage) override;

    /// The fixed-step decisions and movement; copies override it to do nothing.
    virtual void UpdateLocomotion(float delta);
    /// Writes the locomotion parameters to the animator (per frame, unless `animationsOff`).
    virtual void UpdateAnimator();
    /// Crouches automatically under an obstacle, and stands when it is gone.
    virtual void AutoCrouch();
    /// Plays a hit reaction by id ("ReactionID", "TriggerReaction").
    virtual void TriggerHitReaction(int reactionId);

private:
    void SyncCapsule();
    void CheckGround(float delta);
    /// Gravity, the fall's extra pull and its limit, the fall-speed ragdoll, and the rise or
    /// fall of this step.
    void MoveVertically(float delta);
    void UpdateStamina(float delta);
    void SpendStamina(float amount);
    /// A landing after a fall from `height` metres at `speed` (negative).
    void TakeFallDamage(float height, float speed);
    void MoveHorizontally(glm::vec3 velocity, float delta);
    [[nodiscard]] glm::vec3 DesiredVelocity(float delta);
    void Turn(float targetYaw, float degreesPerSecond, float delta);
    [[nodiscard]] bool RoomToStand() const;
    void SetAnimatorFloat(std::string_view name, float value);
    void SetAnimatorInt(std::string_view name, int value);
    void SetAnimatorBool(std::string_view name, bool value);

    glm::vec3 rollDirection_{0.0f, 0.0f, 1.0f};
    float rollTime_ = 0.0f;
    /// Left of the pause after a roll before the next may start.
    float rollPause_ = 0.0f;
    /// The highest feet height since the character last stood on the ground.
    float fallTop_ = 0.0f;
    /// The stamina ran out during a sprint: no sprint until the sprint input is let go.
    bool sprintSpent_ = false;
    bool autoCrouched_ = false;
};

}  // namespace kit
