// Content fields of the gun, projectile, shooter and melee types.
#include <character/Projectile.h>
#include <character/ShooterWeapon.h>

namespace kit {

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
    a.Field("shotFrequency", shotFrequency);
    a.Field("projectilesPerShot", projectilesPerShot);
    a.Field("dispersion", dispersion);
    a.Field("shotMode", shotMode);
    a.Field("muzzle", muzzle);
    a.Field("range", range);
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

}  // namespace kit
