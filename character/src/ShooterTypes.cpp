// Content fields of the gun, projectile, shooter and melee types.
#include <character/MeleeCombatInput.h>
#include <character/MeleeManager.h>
#include <character/MeleeWeapon.h>
#include <character/Projectile.h>
#include <character/ShooterManager.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>

namespace kit {

// Each string is the name the archive knows a value by. It is separate from the C++ member, so a
// member can be renamed while its string stays the same for existing content.
void RecoilValues::Serialize(engine::Archive& a) {
    a.Field("recoilX", recoilX);
    a.Field("recoilY", recoilY);
    a.Field("recoilZ", recoilZ);
    a.Field("scopeRecoilX", scopeRecoilX);
    a.Field("scopeRecoilY", scopeRecoilY);
    a.Field("scopeRecoilZ", scopeRecoilZ);
    a.Field("snappiness", snappiness);
    a.Field("returnSpeed", returnSpeed);
    a.Field("useNewRecoil", useNewRecoil);
}

// The recoil values come in a hip and a scoped set, and RecoilKick reads one or the other. Left
// values are entered as positive sizes and negated there: recoilLeft 0.5 with recoilRight 1 gives
// a sideways kick between -0.5 and 1.
void HandlingValues::Serialize(engine::Archive& a) {
    a.Field("recoilRight", recoilRight);
    a.Field("recoilLeft", recoilLeft);
    a.Field("recoilUp", recoilUp);
    a.Field("scopedRecoilRight", scopedRecoilRight);
    a.Field("scopedRecoilLeft", scopedRecoilLeft);
    a.Field("scopedRecoilUp", scopedRecoilUp);
    a.Field("cameraShake", cameraShake);
    a.Field("shakeRoughness", shakeRoughness);
    a.Field("shakeMagnitude", shakeMagnitude);
    a.Field("shakeFadeIn", shakeFadeIn);
    a.Field("shakeFadeOut", shakeFadeOut);
    a.Field("scopeId", scopeId);
}

// Ranges are not checked here but in OnFieldsRead. The time of the next allowed shot and the
// per-shot tag list are running state and stay out of the archive.
void ShooterWeapon::Serialize(engine::Archive& a) {
    a.Field("ammoId", ammoId);
    a.Field("clipSize", clipSize);
    a.Field("loadedRounds", loadedRounds);
    a.Field("infiniteAmmo", infiniteAmmo);
    a.Field("usesReload", usesReload);
    a.Field("reloadOneAtATime", reloadOneAtATime);
    a.Field("reloadTime", reloadTime);
    a.Field("emptyClickAllowed", emptyClickAllowed);
    a.Field("audioSource", audioSource);
    a.Field("isAutomatic", isAutomatic);
    // Holds the seconds between two shots, despite its name: 0.1 allows about ten shots a second,
    // and a larger value fires more slowly.
    a.Field("shotFrequency", shotFrequency);
    // All of these leave on a single loaded round, so 8 here with one round left still fires
    // eight.
    a.Field("projectilesPerShot", projectilesPerShot);
    // The angle in degrees between the aim line and the edge of the cone, so 5 makes a cone 10
    // degrees wide.
    a.Field("dispersion", dispersion);
    // Selects between launching a clone of the projectile template and an instant ray. The
    // projectile and projectileSpeed fields matter only in the first case.
    a.Field("shotMode", shotMode);
    a.Field("muzzle", muzzle);
    a.Field("range", range);
    // The mask goes through the archive as its bits, as do the other layer fields here.
    a.Field("hitLayer", hitLayer.bits);
    a.Field("ignoreTags", ignoreTags);
    a.Field("projectile", projectile);
    a.Field("projectileSpeed", projectileSpeed);
    a.Field("minDamage", minDamage);
    a.Field("maxDamage", maxDamage);
    a.Field("damageByDistance", damageByDistance);
    a.Field("minDamageDistance", minDamageDistance);
    a.Field("maxDamageDistance", maxDamageDistance);
    a.Field("damageType", damageType);
    a.Field("headshotDamageType", headshotDamageType);
    a.Field("categoryText", categoryText);
    // May stay empty, in which case ChooseCameraState uses its general aiming states for this gun.
    a.Field("customAimCameraState", customAimCameraState);
    a.Field("customScopeCameraState", customScopeCameraState);
    a.Field("scopeTarget", scopeTarget);
    a.Field("useScopeUI", useScopeUI);
    a.Field("onlyScope", onlyScope);
    a.Field("alignUpperArmToAim", alignUpperArmToAim);
    a.Field("alignHandToAim", alignHandToAim);
    a.Field("ikAdjustCategory", ikAdjustCategory);
    a.Field("recoil", recoil);
    a.Field("handling", handling);
}

// For a projectile fired by a ShooterWeapon, FireRound overwrites the tags, layers and damage
// values with those of the gun. Gravity and life time are not overwritten, so the template decides
// them.
void Projectile::Serialize(engine::Archive& a) {
    a.Field("ignoreTags", ignoreTags);
    a.Field("hitLayer", hitLayer.bits);
    a.Field("minDamage", minDamage);
    a.Field("maxDamage", maxDamage);
    a.Field("damageByDistance", damageByDistance);
    a.Field("minDamageDistance", minDamageDistance);
    a.Field("maxDamageDistance", maxDamageDistance);
    a.Field("damageType", damageType);
    a.Field("headshotDamageType", headshotDamageType);
    a.Field("useGravity", useGravity);
    a.Field("lifeTime", lifeTime);
}

void ShooterManager::Serialize(engine::Archive& a) {
    a.Field("leftWeapon", leftWeapon);
    a.Field("rightWeapon", rightWeapon);
    a.Field("itemManager", itemManager);
    a.Field("controller", controller);
    a.Field("handWeapons", handWeapons);
    a.Field("controllerDriven", controllerDriven);
    a.Field("autoReload", autoReload);
    // Without this, ShotInput ignores the trigger unless the character is aiming.
    a.Field("hipFireAllowed", hipFireAllowed);
    a.Field("hipFirePrecision", hipFirePrecision);
    // Has the same effect in AimInput as alwaysAim on the input component: either one is enough to
    // hold the aim.
    a.Field("alwaysAiming", alwaysAiming);
    a.Field("showAmmoDisplay", showAmmoDisplay);
    a.Field("armIkSmoothing", armIkSmoothing);
    a.Field("ignoreTags", ignoreTags);
    // Methods are registered by name next to the fields, so renaming the string has the same
    // consequences as renaming a field's.
    a.Method("RefreshAmmoDisplay", &ShooterManager::RefreshAmmoDisplay);
    a.Method("HideAmmoDisplay", &ShooterManager::HideAmmoDisplay);
}

void MeleeAttack::Serialize(engine::Archive& a) {
    a.Field("damage", damage);
    a.Field("windowStart", windowStart);
    a.Field("windowEnd", windowEnd);
    a.Field("duration", duration);
    a.Field("reactionId", reactionId);
    a.Field("recoilId", recoilId);
    a.Field("activeRagdoll", activeRagdoll);
}

void MeleeHitBox::Serialize(engine::Archive& a) {
    a.Field("center", center);
    a.Field("size", size);
}

// The two attacks and the hit boxes are nested types whose own Serialize functions above define
// their fields.
void MeleeWeapon::Serialize(engine::Archive& a) {
    a.Field("weakAttack", weakAttack);
    a.Field("strongAttack", strongAttack);
    a.Field("hitBoxes", hitBoxes);
    a.Field("hitLayer", hitLayer.bits);
    a.Field("recoilLayer", recoilLayer.bits);
    a.Field("ignoreTags", ignoreTags);
    a.Field("damageType", damageType);
}

void MeleeManager::Serialize(engine::Archive& a) {
    a.Field("leftWeapon", leftWeapon);
    a.Field("rightWeapon", rightWeapon);
}

void MeleeCombatInput::Serialize(engine::Archive& a) {
    // The base call brings in the inherited fields; without it they would be missing from this
    // type's content.
    ThirdPersonInput::Serialize(a);
    a.Field("meleeManager", meleeManager);
    a.Field("inventory", inventory);
    a.Field("lockMeleeInput", lockMeleeInput);
    a.Method("WeakAttack", &MeleeCombatInput::WeakAttack);
    a.Method("StrongAttack", &MeleeCombatInput::StrongAttack);
    a.Method("BreakAttack", &MeleeCombatInput::BreakAttack);
}

// Extends the chain from ThirdPersonInput through MeleeCombatInput. The input bindings and
// steersCamera are not listed, although the copy constructor copies them, so they have to be set
// from code.
void ShooterMeleeInput::Serialize(engine::Archive& a) {
    MeleeCombatInput::Serialize(a);
    // Can be left empty, since OnCreate then looks for a manager itself.
    a.Field("shooterManager", shooterManager);
    a.Field("alwaysAim", alwaysAim);
    // Content may start a character locked. HandleInput tests this field directly, so no call to
    // LockShooterInput is needed for it to work.
    a.Field("lockShooterInput", lockShooterInput);
    a.Field("aimLayer", aimLayer.bits);
    a.Field("maxAimDistance", maxAimDistance);
    a.Field("aimOriginHeight", aimOriginHeight);
    a.Field("hipAimTime", hipAimTime);
    a.Field("isAutoShootEnabled", isAutoShootEnabled);
    a.Field("enemyLayer", enemyLayer.bits);
    a.Method("Reload", &ShooterMeleeInput::Reload);
    a.Method("CancelAiming", &ShooterMeleeInput::CancelAiming);
    a.Method("DisableScopeView", &ShooterMeleeInput::DisableScopeView);
    // Unlike the other methods registered here, this one takes an argument, the wanted lock state.
    a.Method("LockShooterInput", &ShooterMeleeInput::LockShooterInput);
    a.Method("ResetCameraState", &ShooterMeleeInput::ResetCameraState);
}

}  // namespace kit
