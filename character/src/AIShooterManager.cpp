/*
 * Fires and reloads the weapon an AI holds, preferring the right one over the left. The setters
 * cache the ShooterWeapon found under an assigned object, and shooting and reloading work from
 * that cache. An empty clip starts a reload that a scheduled call completes, and reloading_ blocks
 * shots and further reloads until then.
 */
#include <character/AIShooterManager.h>

#include "AIFieldRanges.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Random.h>

#include <algorithm>

namespace kit {
namespace {

constexpr std::string_view kReloadCall = "kit.ai.reload";

engine::Ref<ShooterWeapon> WeaponOn(const engine::Ref<engine::SceneObject>& object) {
    return object ? object->FindInChildren<ShooterWeapon>(true) : engine::Ref<ShooterWeapon>();
}

}  // namespace

void AIShooterManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    leftWeapon = weapon;
    leftWeapon_.value = WeaponOn(weapon);
}

void AIShooterManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    rightWeapon = weapon;
    rightWeapon_.value = WeaponOn(weapon);
}

void AIShooterManager::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("AIShooterManager") : std::string(Name());
    detail::FixAIRange(owner, "AimAccuracyRadius", AimAccuracyRadius, 0.0f, 1000.0f);
}

void AIShooterManager::OnCreate() {
    // Objects assigned before creation go through the setters here, because CurrentWeapon looks
    // only at the cached weapons.
    if (leftWeapon) SetLeftWeapon(leftWeapon);
    if (rightWeapon) SetRightWeapon(rightWeapon);
}

engine::Ref<ShooterWeapon> AIShooterManager::CurrentWeapon() const {
    if (rightWeapon_.value) return rightWeapon_.value;
    return leftWeapon_.value;
}

void AIShooterManager::LoadIKAdjust(const std::string& category) { ikAdjustCategory_.value = category; }

void AIShooterManager::ReloadWeapon() {
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    if (!weapon || !weapon->IsActiveAndEnabled() || !weapon->usesReload || weapon->ClipFull() || reloading_.value) return;
    reloading_.value = true;
    // Remembered because the current weapon can change during the delay; FinishReload fills the
    // clip only if the two still match.
    reloadingWeapon_.value = weapon;
    if (const engine::Ref<engine::Animator> animator = FindInChildren<engine::Animator>(true)) {
        // The ID is set before the trigger so that it is in place when the trigger takes effect.
        // Parameters the controller lacks are skipped.
        if (animator->Runtime().HasParameter("ReloadID")) animator->SetInt("ReloadID", reloadId);
        if (animator->Runtime().HasParameter("Reload")) animator->SetTrigger("Reload");
    }
    weapon->reloadStarted.Raise();
    Schedule(std::string(kReloadCall), std::max(weapon->reloadTime, 0.0f), [self = engine::Ref<AIShooterManager>(this)] {
        if (self) self->FinishReload();
    });
}

void AIShooterManager::FinishReload() {
    // Both fields are cleared before the early return below, so swapping the weapon during a
    // reload does not leave the AI unable to shoot.
    reloading_.value = false;
    const engine::Ref<ShooterWeapon> weapon = reloadingWeapon_.value;
    reloadingWeapon_.value = {};
    // An AI carries no spare rounds of its own: a reload fills the clip.
    if (!weapon || weapon != CurrentWeapon()) return;
    (void)weapon->AddAmmo(weapon->ClipRoom());
    weapon->reloadFinished.Raise();
}

void AIShooterManager::Shoot(glm::vec3 aimPosition) {
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    if (!weapon || !weapon->IsActiveAndEnabled() || !weapon->Owner() || !weapon->Owner()->IsActiveInHierarchy()) return;
    if (reloading_.value) return;
    // A weapon without reloading is topped up before the shot, so an empty clip does not stop it,
    // and again afterwards to leave it full.
    if (!weapon->usesReload) (void)weapon->AddAmmo(weapon->ClipRoom());
    const glm::vec2 u = engine::Random::Shared().InsideUnitCircle();
    const float r = std::max(AimAccuracyRadius, 0.0f);
    const glm::vec3 aim = aimPosition + glm::vec3(u.x * r, u.y * r, 0.0f);
    const bool fired = weapon->Shoot(aim, Owner());
    if (!weapon->usesReload) (void)weapon->AddAmmo(weapon->ClipRoom());
    if (fired) Recoil(weapon);
    // Checked whether or not the shot fired, so trying to shoot with a clip that was already empty
    // also starts the reload.
    if (weapon->usesReload && weapon->loadedRounds <= 0 && !weapon->infiniteAmmo) ReloadWeapon();
}

void AIShooterManager::Recoil(const engine::Ref<ShooterWeapon>& /*weapon*/) {}

void AIShooterManager::OnDestroyed() {
    // Cancelled first, so no reload completes on a component whose weapons are released below.
    CancelScheduled(kReloadCall);
    leftWeapon = {};
    rightWeapon = {};
    leftWeapon_.value = {};
    rightWeapon_.value = {};
    reloadingWeapon_.value = {};
}

}  // namespace kit
