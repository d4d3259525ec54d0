/*
 * Turns a visible target into aiming and bursts of fire. The aim step faces the target and tells
 * AimWith which weapon is aimed, while the attack step runs a timed cycle of shooting and waiting
 * and hands the shots to the AIShooterManager. The weapon's aim events are raised in AimWith,
 * which pairs each switch to a new weapon with the end of the old one's aim.
 */
#include <character/AIShooterController.h>

#include <character/AIShooterManager.h>

#include "AIFieldRanges.h"

#include <engine/core/Clock.h>
#include <engine/core/Random.h>

#include <algorithm>

namespace kit {

void AIShooterController::OnFieldsRead() {
    AICombatController::OnFieldsRead();
    const std::string owner = Name().empty() ? std::string("AIShooterController") : std::string(Name());
    detail::FixAIRange(owner, "minTimeShooting", minTimeShooting, 0.0f, 600.0f);
    // The minimum has to be fixed first because it is the lower bound here: a minimum of 5 with a
    // maximum of 2 gives a maximum of 5.
    detail::FixAIRange(owner, "maxTimeShooting", maxTimeShooting, minTimeShooting, 600.0f);
    detail::FixAIRange(owner, "minTimeWaiting", minTimeWaiting, 0.0f, 600.0f);
    detail::FixAIRange(owner, "maxTimeWaiting", maxTimeWaiting, minTimeWaiting, 600.0f);
    detail::FixAIRange(owner, "shootAngle", shootAngle, 0.0f, 180.0f);
}

void AIShooterController::OnCreate() {
    AICombatController::OnCreate();
    // A manager that belongs to a different object is not kept.
    if (!shooterManager || shooterManager->Owner() != Owner()) shooterManager = Get<AIShooterManager>();
}

void AIShooterController::OnDeactivate() {
    AICombatController::OnDeactivate();
    AimWith({});  // a switched-off AI aims no more; `isAiming` is left to whoever writes it now
}

void AIShooterController::UpdateAI() {
    AICombatController::UpdateAI();
    // The aim step does not run for the dead: their aim ends here.
    if (controller && controller->IsDead()) {
        isAiming = false;
        AimWith({});
    }
}

void AIShooterController::UpdateAimBehaviour() {
    isAiming = false;
    if (HasTarget() && target_.value.inLineOfSight) {
        isAiming = true;
        aimPosition = AimPointOf(target_.value.object);
        FaceTowards(aimPosition);
        RotateAimArm(false);
        RotateAimHand(false);
    } else {
        AICombatController::UpdateAimBehaviour();
    }
    AimWith(isAiming && shooterManager ? shooterManager->CurrentWeapon() : engine::Ref<ShooterWeapon>());
}

void AIShooterController::AimWith(const engine::Ref<ShooterWeapon>& gun) {
    if (aimedGun_.value == gun) return;
    const engine::Ref<ShooterWeapon> previous = aimedGun_.value;
    // Stored before the events go out, so a handler that calls back into AimWith compares against
    // the new weapon.
    aimedGun_.value = gun;
    if (previous) previous->aimDisabled.Raise();
    if (gun) gun->aimEnabled.Raise();
}

void AIShooterController::RotateAimArm(bool /*isUsingLeftHand*/) {}
void AIShooterController::RotateAimHand(bool /*isUsingLeftHand*/) {}

void AIShooterController::AttackTarget() {
    if (!HasTarget() || !CanSeeTarget() || !controller || controller->IsDead()) {
        // Zero marks the next sighting as new, so the AI then opens fire instead of resuming an
        // old wait.
        inBurst_.value = false;
        burstChangeTime_.value = 0.0;
        return;
    }
    aimPosition = AimPointOf(target_.value.object);
    FaceTowards(aimPosition);
    const double now = engine::Clock::Current().Time();
    engine::Random& random = engine::Random::Shared();
    if (burstChangeTime_.value <= 0.0) {
        // a target just came into sight: open fire at once
        inBurst_.value = true;
        burstChangeTime_.value = now + random.Range(std::max(minTimeShooting, 0.0f), std::max(maxTimeShooting, 0.0f));
    } else if (now >= burstChangeTime_.value) {
        inBurst_.value = !inBurst_.value;
        // The next phase is timed from now, not from the missed deadline, so a late call flips the
        // phase just once.
        burstChangeTime_.value = now + (inBurst_.value
                                            ? random.Range(std::max(minTimeShooting, 0.0f), std::max(maxTimeShooting, 0.0f))
                                            : random.Range(std::max(minTimeWaiting, 0.0f), std::max(maxTimeWaiting, 0.0f)));
    }
    if (!inBurst_.value || !shooterManager) return;
    // The burst clock keeps running while the AI is still turning; only the shot is withheld.
    if (!IsFacing(aimPosition, shootAngle)) return;
    shooterManager->Shoot(aimPosition);
}

}  // namespace kit
