#pragma once

#include <character/CharacterController.h>
#include <character/InputBinding.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace kit {

class ThirdPersonInput;

/// A character's parachute (on the character or an object under it). It opens when asked
/// (`OpenParachute`, or the open-close input) and its conditions hold: allowed, alive, not in
/// use, airborne at least `minHeightToOpen` above the ground, and the reopen time passed.
/// `ForceOpenParachute` opens it whatever the airborne and reopen conditions say (a rider
/// dropped from a vehicle is held "grounded" and kinematic). Opening plays the open state, then
/// the canopy flies (`canMove`): the character sinks at `descentSpeed`, glides forward with the
/// stick and turns at `yawRotationSpeed`; touching the ground exits on ground. Main loop only.
/// The steps run from the character input's frame and physics-step hooks when there is one.
class ParachuteController : public engine::Component {
public:
    /// Exit modes.
    static constexpr int kExitImmediate = 0;
    static constexpr int kExitOnGround = 1;

    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// Found in the parents when empty.
    engine::Ref<CharacterController> controller;
    /// The canopy, shown while in use; its start placement under the character is remembered.
    engine::Ref<engine::SceneObject> parachutePivot;
    /// Tilted with the steering while flying.
    engine::Ref<engine::SceneObject> tiltObject;
    InputBinding openCloseInput{"Space", "A", "Parachute"};
    float minHeightToOpen = 3.0f;
    float minTimeToReopen = 1.0f;
    /// Sink rate under the canopy, m/s.
    float descentSpeed = 4.0f;
    /// Glide speed at full forward stick (and the move speed set while flying), m/s.
    float backwardPitchSpeed = 6.0f;
    /// Degrees per second at full sideways stick.
    float yawRotationSpeed = 90.0f;
    float forwardBackTilt = 20.0f;
    float sideTilt = 25.0f;
    /// Height above the ground at which the flight ends on ground.
    float landingDistance = 0.1f;
    /// Longest wait for the animator to reach `parachuteStateName` while opening, seconds.
    float openStateTimeout = 1.0f;
    std::string parachuteStateName = "Parachute";
    std::string openStateName = "OpenParachute";
    std::string exitStateName = "ExitParachute";

    // ---- state -----------------------------------------------------------------------------
    /// Flying under the canopy.
    bool canMove = false;
    bool usingParachute = false;
    int exitState = kExitOnGround;
    /// Clock time from which it may open again.
    double timeToReopen = 0.0;
    float horizontalSpeed = 0.0f;
    float horizontalForce = 0.0f;
    float currentDrag = 0.0f;

    engine::Event<> openStarted;
    engine::Event<> opened;
    engine::Event<> closed;
    engine::Event<> canUseEnabled;
    engine::Event<> canUseDisabled;

    [[nodiscard]] bool CanUseParachute() const noexcept { return canUseParachute_; }
    /// Allows or forbids opening; raises `canUseEnabled` or `canUseDisabled`.
    void SetCanUseParachute(bool allowed);
    /// The open conditions (see the class comment); all but alive and not in use are waived
    /// while a forced open is in progress.
    [[nodiscard]] virtual bool OpenConditions() const;
    /// Opens when the conditions hold; nothing otherwise.
    virtual void OpenParachute();
    /// Opens regardless of being held grounded, the height and the reopen time.
    void ForceOpenParachute();
    /// Leaves the canopy in the air (mode 0); nothing when not in use.
    virtual void ExitParachuteImmedite();
    /// Leaves the canopy on the ground (mode 1); nothing when not in use.
    virtual void ExitParachute();
    /// Closes by `exitState`: the character is back under its own locomotion.
    virtual void CloseParachute();
    /// The per-frame step: the open-close input.
    virtual void ParachuteFrameStep();
    /// The fixed-step flight and the ground check.
    virtual void ParachutePhysicsStep();
    /// Height of the feet above the ground below (infinity over nothing).
    [[nodiscard]] float HeightAboveGround() const;

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroyed() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionStay(const engine::Collision& collision) override;

    /// The opening: open state, wait for the parachute state, then fly.
    virtual engine::Routine OpenParachuteRoutine();
    /// Decides from a contact whether the flight ends on ground.
    virtual void CheckCollision(const engine::Collision& collision);
    /// Keeps the animator's action layers in step while opening.
    virtual void UpdateAnimatorLayers() {}

private:
    void Fly(float delta);

    engine::Ref<ThirdPersonInput> input_;
    bool canUseParachute_ = true;
    bool forcing_ = false;
    bool hooked_ = false;
    glm::vec3 pivotLocalPosition_{0.0f};
    glm::quat pivotLocalRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    // Controller settings held while flying, restored on close.
    float rememberedTurnSpeed_ = 0.0f;
    bool rememberedFreeRotate_ = false;
    bool rememberedStrafeRotate_ = false;
    bool rememberedGravity_ = true;
    bool rememberedKinematic_ = false;
    engine::RoutineHandle opening_;
};

/// Feet that report steps: raises `stepped` when one of this object's trigger colliders
/// touches something, while `reactToTriggerContacts` is on (off while riding a vehicle).
class Footstep : public engine::Component {
public:
    void Serialize(engine::Archive& a);
    bool reactToTriggerContacts = true;
    /// With the object touched.
    engine::Event<engine::Ref<engine::SceneObject>> stepped;

protected:
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace kit
