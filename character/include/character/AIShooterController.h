#pragma once

#include <character/AICombatController.h>
#include <character/ShooterWeapon.h>

#include <engine/content/Archive.h>

namespace kit {

class AIShooterManager;

/// The AI of a character that fights with guns: an `AICombatController` that, with its target
/// in sight, faces it and fires bursts through its `AIShooterManager` (each burst and each
/// wait between bursts a random length within the shooting time bounds). When its own aim
/// step starts aiming, the current gun raises `aimEnabled`; when it stops (no target in sight,
/// death, another gun taken, the controller switched off), the gun it aimed raises
/// `aimDisabled`. Writes of `isAiming` from outside (a copy's stream) raise nothing. Main loop
/// only.
class AIShooterController : public AICombatController {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The guns it fires; the one on the same object when empty.
    engine::Ref<AIShooterManager> shooterManager;
    /// Seconds of one burst, and of the wait between bursts (each drawn per burst).
    float minTimeShooting = 1.0f;
    float maxTimeShooting = 1.0f;
    float minTimeWaiting = 1.0f;
    float maxTimeWaiting = 1.0f;
    /// How far off its aim point the body may face and still fire, degrees.
    float shootAngle = 15.0f;

    /// Aiming at a target in sight (streamed on copies).
    bool isAiming = false;
    glm::vec3 aimPosition{0.0f};

    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();
    /// Faces the target and fires while a burst lasts; nothing without a target in sight.
    void AttackTarget() override;

    AIShooterController() = default;
    AIShooterController(const AIShooterController&) = default;

protected:
    void OnCreate() override;
    void OnDeactivate() override;
    void UpdateAI() override;
    void UpdateAimBehaviour() override;
    /// Points the aiming arm and hand; the headless kit keeps only the weights.
    virtual void RotateAimArm(bool isUsingLeftHand);
    virtual void RotateAimHand(bool isUsingLeftHand);

private:
    /// Raises the aim events for a change of the gun aimed with (none: not aiming).
    void AimWith(const engine::Ref<ShooterWeapon>& gun);

    detail::FreshOnCopy<engine::Ref<ShooterWeapon>> aimedGun_;
    detail::FreshOnCopy<bool> inBurst_;
    detail::FreshOnCopy<double> burstChangeTime_;
};

}  // namespace kit
