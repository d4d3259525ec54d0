#include <game/match/GameScene/AI/MP_vAIShooterManager.h>

#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/Shooter/MP_BaseShooterWeapon.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

#include <cmath>
#include <string>
#include <vector>

namespace game {
namespace {

constexpr const char* kContext = "match.ai";

}  // namespace

void MP_vAIShooterManager::Serialize(engine::Archive& a) { kit::AIShooterManager::Serialize(a); }

void MP_vAIShooterManager::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    using M = MP_vAIShooterManager;
    RemoteMethods::Register<M>("vAIShooterManager_Shoot", &M::vAIShooterManager_Shoot);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponReload", &M::vAIShooterManager_ShooterWeaponReload);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnFinishReload",
                               &M::vAIShooterManager_ShooterWeaponOnFinishReload);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnFinishAmmo",
                               &M::vAIShooterManager_ShooterWeaponOnFinishAmmo);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnEnableAim",
                               &M::vAIShooterManager_ShooterWeaponOnEnableAim);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnDisableAim",
                               &M::vAIShooterManager_ShooterWeaponOnDisableAim);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponEmptyClip", &M::vAIShooterManager_ShooterWeaponEmptyClip);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnFullPower",
                               &M::vAIShooterManager_ShooterWeaponOnFullPower);
    RemoteMethods::Register<M>("vAIShooterManager_ShooterWeaponOnChangerPowerCharger",
                               &M::vAIShooterManager_ShooterWeaponOnChangerPowerCharger);
}

engine::Ref<netplay::NetView> MP_vAIShooterManager::View() const { return netplay::Network::ViewOf(*this); }

void MP_vAIShooterManager::Shoot(glm::vec3 aimPosition) {
    lastAimPos = aimPosition;
    kit::AIShooterManager::Shoot(aimPosition);
}

void MP_vAIShooterManager::ReloadWeapon() {
    const engine::Ref<kit::ShooterWeapon> weapon = CurrentWeapon();
    const engine::Ref<netplay::NetView> view = View();
    const engine::Ref<engine::Animator> animator = FindInChildren<engine::Animator>(true);
    if (weapon && weapon->IsActiveAndEnabled() && !weapon->ClipFull() && weapon->usesReload && !IsReloading() && view &&
        view->OwnedHere() && animator) {
        if (animator->Runtime().HasParameter("ReloadID")) animator->SetInt("ReloadID", reloadId);
        if (animator->Runtime().HasParameter("Reload")) animator->SetTrigger("Reload");
        if (!view->Rpc("AI_SetTrigger", net::room::Target::Others, std::string("Reload"))) {
            base::Log::Error(kContext, "the reload of " + std::string(Name()) + " could not be announced");
        }
    }
    kit::AIShooterManager::ReloadWeapon();
}

engine::Ref<MP_BaseShooterWeapon> MP_vAIShooterManager::WeaponFor(const net::room::IntArray& path,
                                                                  const netplay::CallInfo& info) const {
    if (!netplay::FromController(info, View(), kContext, Name())) return {};
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    const engine::Ref<MP_BaseShooterWeapon> gun = target ? target->Get<MP_BaseShooterWeapon>() : nullptr;
    if (!gun) {
        base::Log::Error(kContext, std::string(info.method) + " on " + std::string(Name()) +
                                       ": the child path names no networked gun; dropped");
    }
    return gun;
}

void MP_vAIShooterManager::vAIShooterManager_Shoot(const net::room::IntArray& path, glm::vec3 aimPosition,
                                                   const netplay::CallInfo& info) {
    const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info);
    if (!gun) return;
    if (!std::isfinite(aimPosition.x) || !std::isfinite(aimPosition.y) || !std::isfinite(aimPosition.z)) {
        base::Log::Error(kContext, "vAIShooterManager_Shoot on " + std::string(Name()) + ": the aim point is not finite; dropped");
        return;
    }
    gun->RecieveNetworkShot(aimPosition, Owner());
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponReload(const net::room::IntArray& path,
                                                                 const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkReload();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnFinishReload(const net::room::IntArray& path,
                                                                         const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkOnFinishReload();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnFinishAmmo(const net::room::IntArray& path,
                                                                       const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkOnFinishAmmo();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnEnableAim(const net::room::IntArray& path,
                                                                      const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkOnEnableAim();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnDisableAim(const net::room::IntArray& path,
                                                                       const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkOnDisableAim();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponEmptyClip(const net::room::IntArray& path,
                                                                    const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkEmptyClip();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnFullPower(const net::room::IntArray& path,
                                                                      const netplay::CallInfo& info) {
    if (const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info)) gun->RecieveNetworkOnFullPower();
}

void MP_vAIShooterManager::vAIShooterManager_ShooterWeaponOnChangerPowerCharger(const net::room::IntArray& path,
                                                                                float amount,
                                                                                const netplay::CallInfo& info) {
    const engine::Ref<MP_BaseShooterWeapon> gun = WeaponFor(path, info);
    if (!gun) return;
    if (!std::isfinite(amount)) {
        base::Log::Error(kContext, "vAIShooterManager_ShooterWeaponOnChangerPowerCharger on " + std::string(Name()) +
                                       ": the amount is not finite; dropped");
        return;
    }
    gun->RecieveNetworkOnChangerPowerCharger(amount);
}

void MP_vAIShooterManager::OnDestroyed() { kit::AIShooterManager::OnDestroyed(); }

}  // namespace game
