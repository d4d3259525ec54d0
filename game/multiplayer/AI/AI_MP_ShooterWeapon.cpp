/*
 * Links an AI gun's local events to remote calls and replays shots on the copies. OnStart looks up
 * the AI manager, runs the base's checks and then subscribes to the gun's shots; Subscribe comes
 * last because it needs `weapon`. From then on a local shot goes out through SendNetworkShot, and
 * RecieveNetworkShot fires the gun on clients that do not own the view.
 */
#include <game/multiplayer/AI/AI_MP_ShooterWeapon.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <netplay/Values.h>

#include <string>

namespace game {
namespace {

constexpr const char* kContext = "multiplayer.ai";

}  // namespace

void AI_MP_ShooterWeapon::Serialize(engine::Archive& a) { MP_BaseShooterWeapon::Serialize(a); }

void AI_MP_ShooterWeapon::OnStart() {
    if (!ai_shooterManager) ai_shooterManager = FindInParents<MP_vAIShooterManager>(true);
    if (!ai_shooterManager) {
        base::Log::Warning(kContext, Owner()->Name() + ": no AI shooter manager above this gun; its shots are not sent");
    }
    WeaponCheck();
    ChildTreeCheck();
    Subscribe();
}

// A repeated call for the same gun changes nothing, so one shot is not sent twice; for another gun
// the old listener comes off first.
void AI_MP_ShooterWeapon::Subscribe() {
    if (!weapon || weapon == shotSource_) return;
    if (shotSource_ && !shotSource_->IsDestroyed()) (void)shotSource_->shotFired.RemoveListener(shotListener_);
    shotSource_ = weapon;
    shotListener_ = weapon->shotFired.AddListener([self = engine::Ref<AI_MP_ShooterWeapon>(this)](glm::vec3) {
        if (self) self->SendNetworkShot();
    });
}

void AI_MP_ShooterWeapon::OnDestroyed() {
    if (shotSource_ && !shotSource_->IsDestroyed()) (void)shotSource_->shotFired.RemoveListener(shotListener_);
    shotSource_ = {};
    ai_shooterManager = {};
    MP_BaseShooterWeapon::OnDestroyed();
}

void AI_MP_ShooterWeapon::SendNetworkShot() {
    // Also stops an echo: a replayed shot raises the same event on a copy, where the view is not
    // owned.
    if (!ViewOwnedHere() || !ai_shooterManager) return;
    (void)SendToOthers("vAIShooterManager_Shoot", netplay::Arguments(ai_shooterManager->lastAimPos));
}

void AI_MP_ShooterWeapon::SendNetworkReload() { (void)SendToOthers("vAIShooterManager_ShooterWeaponReload"); }

void AI_MP_ShooterWeapon::SendNetworkOnFinishReload() {
    (void)SendToOthers("vAIShooterManager_ShooterWeaponOnFinishReload");
}

void AI_MP_ShooterWeapon::SendNetworkOnFinishAmmo() {
    WeaponCheck();
    if (!weapon) return;
    // This companion's own listener (the base's) does not count as a listener on the template.
    if (weapon->ammoFinished.ListenerCount() + weapon->ammoFinished.DataListenerCount() <= 1) return;
    (void)SendToOthers("vAIShooterManager_ShooterWeaponOnFinishAmmo");
}

void AI_MP_ShooterWeapon::SendOnEnableAim() { (void)SendToOthers("vAIShooterManager_ShooterWeaponOnEnableAim"); }

void AI_MP_ShooterWeapon::SendOnDisableAim() { (void)SendToOthers("vAIShooterManager_ShooterWeaponOnDisableAim"); }

void AI_MP_ShooterWeapon::RecieveNetworkShot(glm::vec3 aimPosition, const engine::Ref<engine::SceneObject>& sender) {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (!weapon) return;
    // With 7 rounds the clip goes to 8 and the shot brings it back to 7; if the gun refuses,
    // UseAmmo below restores the 7. When `added` is 0 there is nothing to take back.
    const int added = weapon->AddAmmo(1);
    // The owner's gun kept the rate of fire; a replay that arrives close behind the one before
    // (calls bunch up on the way) still fires, so no shot is lost on a copy.
    const float rate = weapon->shotFrequency;
    weapon->shotFrequency = 0.0f;
    const bool fired = weapon->Shoot(aimPosition, sender);
    weapon->shotFrequency = rate;
    if (!fired && added > 0) weapon->UseAmmo(added);
}

}  // namespace game
