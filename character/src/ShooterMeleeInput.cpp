/*
 * Turns player input into aiming, scope, shooting and reloading for a character with a gun, on top
 * of the melee input it extends. HandleInput casts a ray along the camera angles to fix
 * aimPosition, then AimInput settles aimConditions and isAiming, which ShotInput and
 * ScopeViewInput read after it. OnFrame eases the pose weights, drives the animator, picks a
 * camera state through ChooseCameraState and feeds pending recoil back into the camera turn. The
 * gun is asked of shooterManager through CurrentWeapon each time it is needed, so with no manager
 * or no gun the shooting steps do nothing and melee input takes over.
 */
#include <character/ShooterMeleeInput.h>

#include "WeaponHits.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/physics/Physics.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

namespace kit {

// The tests run from highest priority to lowest, and an empty result tells the caller to leave the
// camera as it is. A custom state therefore beats even "OnDead", and death beats aiming.
std::string ChooseCameraState(const CameraStateQuery& query) {
    if (query.ignored) return {};
    if (!query.customState.empty()) return std::string(query.customState);
    if (query.dead) return "OnDead";
    if (!query.aiming) {
        if (query.crouching) return "Crouch";
        return query.strafing ? "Strafing" : "Default";
    }
    if (!query.hasGun) return "Default";
    // Only one of the gun's two names is considered. With the scope in use and gunScopeState
    // empty, the result is "Aiming" or "CrouchingAiming", even if gunAimState is set.
    const std::string_view gunState = query.scopeInUse ? query.gunScopeState : query.gunAimState;
    if (!gunState.empty()) return std::string(gunState);
    return query.crouching ? "CrouchingAiming" : "Aiming";
}

// Copies the settings but not the running state: isAiming, scopeViewInUse, aimTimer, the weights
// and the found camera are absent from the list, so a copy starts with their initial values. A new
// setting must be added here by hand or copies will lose it.
ShooterMeleeInput::ShooterMeleeInput(const ShooterMeleeInput& other)
    : MeleeCombatInput(other),
      shooterManager(other.shooterManager),
      shotInput(other.shotInput),
      reloadInput(other.reloadInput),
      aimInput(other.aimInput),
      scopeViewInput(other.scopeViewInput),
      alwaysAim(other.alwaysAim),
      lockShooterInput(other.lockShooterInput),
      steersCamera(other.steersCamera),
      aimLayer(other.aimLayer),
      maxAimDistance(other.maxAimDistance),
      aimOriginHeight(other.aimOriginHeight),
      hipAimTime(other.hipAimTime),
      isAutoShootEnabled(other.isAutoShootEnabled),
      enemyLayer(other.enemyLayer),
      cameraStateChanged(other.cameraStateChanged),
      scopeViewChanged(other.scopeViewChanged) {}

void ShooterMeleeInput::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("ShooterMeleeInput") : std::string(Name());
    detail::FixRange(owner, "maxAimDistance", maxAimDistance, 0.1f, 100000.0f);
    detail::FixRange(owner, "aimOriginHeight", aimOriginHeight, -100.0f, 100.0f);
    detail::FixRange(owner, "hipAimTime", hipAimTime, 0.0f, 60.0f);
}

void ShooterMeleeInput::OnCreate() {
    MeleeCombatInput::OnCreate();
    // A manager assigned in content wins; the lookup only fills an empty reference.
    if (!shooterManager) shooterManager = Get<ShooterManager>();
}

void ShooterMeleeInput::OnDestroyed() {
    cameraStateChanged.RemoveAllListeners();
    scopeViewChanged.RemoveAllListeners();
    shooterManager = {};
    currentAimCollider = {};
    MeleeCombatInput::OnDestroyed();
}

engine::Ref<ShooterWeapon> ShooterMeleeInput::CurrentWeapon() const {
    return shooterManager ? shooterManager->CurrentWeapon() : engine::Ref<ShooterWeapon>();
}

// The order matters. The weights are computed before the animator receives them, and
// UpdateShooterAnimations may cancel aiming, which UpdateCameraStates then sees in the same frame.
void ShooterMeleeInput::OnFrame() {
    MeleeCombatInput::OnFrame();
    UpdateAimBehaviour(static_cast<float>(engine::Clock::Current().Delta()));
    UpdateShooterAnimations();
    if (steersCamera) UpdateCameraStates();
    ApplyRecoil();
}

void ShooterMeleeInput::HandleInput() {
    MeleeCombatInput::HandleInput();
    // Runs before the lock test, so the aim point keeps following the camera while shooter input
    // is locked.
    UpdateAimPosition();
    if (lockShooterInput) {
        // Covers a lock set directly on the field, which does not pass through LockShooterInput
        // and its CancelAiming.
        if (isAiming || scopeViewInUse) CancelAiming();
        return;
    }
    AimInput();
    ShotInput();
    ReloadInput();
    ScopeViewInput();
}

void ShooterMeleeInput::MeleeInput() {
    // A gun in hand suppresses the melee attack input.
    if (!CurrentWeapon()) MeleeCombatInput::MeleeInput();
}

void ShooterMeleeInput::ApplyCameraInput() {
    if (steersCamera) MeleeCombatInput::ApplyCameraInput();
}

void ShooterMeleeInput::AimInput() {
    const engine::Ref<ShooterWeapon> gun = CurrentWeapon();
    // Stored rather than kept local because ShotInput uses it too: a character that is dead,
    // rolling, equipping or in a custom action can neither aim nor fire.
    aimConditions = gun && controller && !controller->IsDead() && !controller->rolling && !controller->inCustomAction &&
                    !isEquipping;
    const bool wantsAim = aimInput.Held() || alwaysAim || (shooterManager && shooterManager->alwaysAiming);
    if (aimConditions && wantsAim) {
        // Guards the event, so aimEnabled is raised once on entering aim and not on each frame the
        // button is held.
        if (!isAiming) {
            isAiming = true;
            gun->aimEnabled.Raise();
        }
    } else if (isAiming) {
        CancelAiming();
    }
    // Counts down before ShotInput runs, so a hip shot fired this frame keeps its full hipAimTime
    // until the next one.
    if (aimTimer > 0.0f) aimTimer = std::max(0.0f, aimTimer - static_cast<float>(engine::Clock::Current().Delta()));
    if (scopeViewInUse && (!isAiming || !aimConditions)) DisableScopeView();
    // Retried each frame while the scope is closed, because EnableScopeView refuses during a
    // reload or an equip. A scope-only gun thus gets its view back once the reload ends.
    if (isAiming && gun && gun->onlyScope && !scopeViewInUse) EnableScopeView();
}

bool ShooterMeleeInput::CanAutoShoot() const { return isAutoShootEnabled && canAutoShootCurrentAimPlayerTarget; }

void ShooterMeleeInput::ShotInput() {
    const engine::Ref<ShooterWeapon> gun = CurrentWeapon();
    if (!gun || !aimConditions || !shooterManager) return;
    // An automatic gun fires for as long as the button is held, others once per press. Auto
    // shooting counts as a press for both kinds.
    const bool pressed = (gun->isAutomatic ? shotInput.Held() : shotInput.Down()) || CanAutoShoot();
    if (!pressed) return;
    if (!isAiming && !shooterManager->hipFireAllowed) return;
    const bool fromHip = !isAiming;
    // Only a hip shot that was really fired starts the timer, which then holds the aim pose and
    // the aim HUD up for hipAimTime seconds.
    if (shooterManager->Shoot(aimPosition, fromHip) && fromHip) aimTimer = hipAimTime;
}

void ShooterMeleeInput::ReloadInput() {
    if (reloadInput.Down()) Reload();
}

void ShooterMeleeInput::Reload() {
    // The scope closes only if the manager accepted the reload; a refused one leaves the view
    // alone.
    if (shooterManager && shooterManager->ReloadWeapon() && scopeViewInUse) DisableScopeView();
}

void ShooterMeleeInput::ScopeViewInput() {
    if (!scopeViewInput.Down() || !isAiming || !CurrentWeapon()) return;
    if (!scopeViewInUse) {
        // The same button toggles the view, except that a scope-only gun cannot leave it this way.
        EnableScopeView();
    } else if (!CurrentWeapon()->onlyScope) {
        DisableScopeView();
    }
}

void ShooterMeleeInput::EnableScopeView() {
    if (scopeViewInUse || isEquipping || !CurrentWeapon()) return;
    if (isReloading || (shooterManager && shooterManager->IsReloading())) return;
    scopeViewInUse = true;
    // The recoil flag is switched before the event, so listeners of scopeViewChanged see both
    // values already in step.
    if (shooterManager) shooterManager->useScopedRecoil = true;
    scopeViewChanged.Raise(true);
}

void ShooterMeleeInput::DisableScopeView() {
    // The early return makes repeated calls harmless and keeps the event to real changes, which
    // lets CancelAiming call this unconditionally.
    if (!scopeViewInUse) return;
    scopeViewInUse = false;
    if (shooterManager) shooterManager->useScopedRecoil = false;
    scopeViewChanged.Raise(false);
}

void ShooterMeleeInput::CancelAiming() {
    if (isAiming) {
        // Raised while isAiming is still set, and skipped if the character was not aiming.
        if (const engine::Ref<ShooterWeapon> gun = CurrentWeapon()) gun->aimDisabled.Raise();
    }
    isAiming = false;
    aimTimer = 0.0f;
    DisableScopeView();
}

void ShooterMeleeInput::LockShooterInput(bool lock) {
    lockShooterInput = lock;
    if (lock) CancelAiming();
}

void ShooterMeleeInput::UpdateAimPosition() {
    const glm::vec3 feet = controller ? controller->Position() : GetTransform().Position();
    const glm::vec3 origin = feet + glm::vec3(0.0f, aimOriginHeight, 0.0f);
    const float yaw = glm::radians(cameraYaw);
    const float pitch = glm::radians(cameraPitch);
    // Yaw 0 and pitch 0 give +Z, yaw 90 gives +X, and a positive pitch looks down: pitch 30 gives
    // a y of -0.5.
    const glm::vec3 direction{std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    engine::Ref<engine::Collider> hitCollider;
    float distance = maxAimDistance;
    for (const engine::RaycastHit& hit :
         engine::Physics::RaycastAll(origin, direction, maxAimDistance, aimLayer, engine::QueryTriggers::Ignore)) {
        // Skips hits such as the character's own colliders, which the ray may meet first as it
        // starts above the feet.
        if (detail::PassesThrough(hit.Object(), Owner(), {})) continue;
        hitCollider = hit.collider;
        distance = hit.distance;
        break;
    }
    // With no hit, distance is still maxAimDistance, so there is a point to shoot at even when
    // facing open sky.
    aimPosition = origin + direction * distance;
    lastAimDistance = distance;
    currentAimCollider = hitCollider;
    OnAimTargetUpdated(hitCollider);
}

void ShooterMeleeInput::UpdateAimBehaviour(float delta) {
    // Refreshed first because UpdateIKWeights reads it to release the hands during a reload.
    isReloading = shooterManager && shooterManager->IsReloading();
    UpdateIKWeights(delta);
    UpdateArmAlignment();
    UpdateHeadTrack();
    UpdateAimHud();
}

void ShooterMeleeInput::UpdateIKWeights(float delta) {
    const engine::Ref<ShooterWeapon> gun = CurrentWeapon();
    // The clamp stops a long frame from overshooting. A delta of 0.1 gives 0.6, taking a weight
    // from 0 to 0.6 and then 0.84; a delta of 0.5 would give 3 and is cut to 1.
    const float rate = std::clamp(6.0f * delta, 0.0f, 1.0f);
    const auto toward = [rate](float& weight, bool on) { weight += ((on ? 1.0f : 0.0f) - weight) * rate; };
    toward(onlyArmsLayerWeight, static_cast<bool>(gun));
    toward(aimWeight, gun && (isAiming || aimTimer > 0.0f));
    toward(weaponIKWeight, gun && !isReloading);
    // A gun can only come from a set shooterManager, so testing gun first makes this dereference
    // valid.
    toward(supportIKWeight, gun && !isReloading && !shooterManager->IsLeftWeapon());
}

void ShooterMeleeInput::UpdateArmAlignment() {
    const engine::Ref<ShooterWeapon> gun = CurrentWeapon();
    if (!gun) return;
    armAlignmentPosition = gun->MuzzlePosition();
    const glm::vec3 toAim = aimPosition - armAlignmentPosition;
    const float length = glm::length(toAim);
    // An aim point on the muzzle has no direction, so the previous one is kept instead of dividing
    // by zero.
    if (std::isfinite(length) && length > 1e-4f) armAlignmentDirection = toAim / length;
}

void ShooterMeleeInput::UpdateAimHud() {
    aimHudVisible = CurrentWeapon() && (isAiming || aimTimer > 0.0f) && !scopeViewInUse;
}

void ShooterMeleeInput::UpdateShooterAnimations() {
    if (!controller || !controller->animator) return;
    if (controller->inCustomAction) {
        // A custom action takes the arms over, so the layer drops to zero at once instead of
        // easing out.
        ResetShooterAnimations();
        if (isAiming) CancelAiming();
        return;
    }
    const engine::Ref<engine::Animator>& animator = controller->animator;
    const int layer = animator->GetLayerIndex("OnlyArms");
    if (layer >= 0) animator->SetLayerWeight(layer, onlyArmsLayerWeight);
    if (animator->Runtime().HasParameter("IsAiming")) animator->SetBool("IsAiming", isAiming);
}

void ShooterMeleeInput::ResetShooterAnimations() {
    // Cleared even without an animator, so the easing starts again from zero.
    onlyArmsLayerWeight = 0.0f;
    if (!controller || !controller->animator) return;
    const engine::Ref<engine::Animator>& animator = controller->animator;
    const int layer = animator->GetLayerIndex("OnlyArms");
    if (layer >= 0) animator->SetLayerWeight(layer, 0.0f);
    if (animator->Runtime().HasParameter("IsAiming")) animator->SetBool("IsAiming", false);
}

bool ShooterMeleeInput::IsCameraOwnerDead() const { return controller && controller->IsDead(); }

void ShooterMeleeInput::UpdateCameraStates() {
    const engine::Ref<ShooterWeapon> gun = CurrentWeapon();
    CameraStateQuery query;
    query.ignored = ignoreCameraInput;
    query.customState = customCameraState;
    query.dead = IsCameraOwnerDead();
    query.crouching = controller && controller->crouching;
    query.strafing = controller && controller->strafing;
    query.aiming = isAiming;
    query.hasGun = static_cast<bool>(gun);
    query.scopeInUse = scopeViewInUse;
    if (gun) {
        query.gunAimState = gun->customAimCameraState;
        query.gunScopeState = gun->customScopeCameraState;
    }
    std::string state = ChooseCameraState(query);
    if (!query.ignored && !tpCamera && engine::Clock::Current().Time() >= nextCameraSearch_) {
        // The scene's camera follows this character once found; the search is not repeated
        // every frame while there is none.
        nextCameraSearch_ = engine::Clock::Current().Time() + 1.0;
        if ((tpCamera = ThirdPersonCamera::Find())) {
            tpCamera->SetMainTarget(Owner());
            tpCamera->Init();
            // Forgetting the applied state makes the comparison below fail, so the newly found
            // camera receives the current state even if the name has not changed.
            currentCameraState.clear();
        }
    }
    if (state.empty() || state == currentCameraState) return;
    currentCameraState = std::move(state);
    ApplyCameraState(currentCameraState, true);
    cameraStateChanged.Raise(currentCameraState, true);
}

void ShooterMeleeInput::ApplyCameraState(const std::string& state, bool smooth) {
    if (!tpCamera) return;
    // The look-at point belongs to the custom state; a state chosen by the usual rules is applied
    // without it.
    if (!customCameraState.empty() && state == customCameraState) {
        tpCamera->ChangeState(state, customLookAtPoint, smooth);
    } else {
        tpCamera->ChangeState(state, smooth);
    }
}

void ShooterMeleeInput::ChangeCameraState(const std::string& state, bool smooth) {
    // An empty name just removes the custom state, and UpdateCameraStates goes back to its own
    // choice when it next runs. Any other name is applied right here, without waiting for that.
    customCameraState = state;
    if (state.empty() || state == currentCameraState) return;
    currentCameraState = state;
    ApplyCameraState(currentCameraState, smooth);
    cameraStateChanged.Raise(currentCameraState, smooth);
}

void ShooterMeleeInput::ChangeCameraState(const std::string& state, glm::vec3 lookAt, bool smooth) {
    customLookAtPoint = lookAt;
    ChangeCameraState(state, smooth);
}

void ShooterMeleeInput::ResetCameraState() { customCameraState.clear(); }

void ShooterMeleeInput::ApplyRecoil() {
    if (!shooterManager) return;
    const glm::vec2 kick = shooterManager->pendingRecoil;
    if (kick == glm::vec2(0.0f)) return;
    // Cleared before the checks, so an unusable kick is dropped rather than tried again each
    // frame.
    shooterManager->pendingRecoil = glm::vec2(0.0f);
    // The negated comparison also rejects NaN. Dividing offsets the sensitivity applied to the
    // turn: a kick of 3 at sensitivity 1.5 is passed on as 2.
    if (!std::isfinite(kick.x) || !std::isfinite(kick.y) || !(cameraSensitivity > 0.0f)) return;
    // Through the camera turn, so whatever owns the camera angles takes the kick (in degrees).
    RotateCamera(kick.x / cameraSensitivity, kick.y / cameraSensitivity);
    if (controller) controller->cameraYaw = cameraYaw;
}

}  // namespace kit
