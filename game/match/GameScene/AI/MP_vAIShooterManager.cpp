/*
 * Keeps an AI character's guns in step between the clients of a room. On the controlling client,
 * weapon changes, the IK category and reloads are announced to the others before the kit's own
 * operation runs locally. A gun is named by an int path from the character's root down to it, and
 * the receiver walks the same path in its own copy of the character. Receivers first check that
 * the caller controls the view, then either run the kit's operation directly or hand the event to
 * the gun's MP_BaseShooterWeapon.
 */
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

// Binds the names that arrive over the network to the receivers below. The strings have to stay
// identical to those the senders pass, such as the two in SetLeftWeapon and SetRightWeapon, or a
// call would find no receiver.
void MP_vAIShooterManager::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    using M = MP_vAIShooterManager;
    RemoteMethods::Register<M>("vAIShooterManager_SetLeftWeapon", &M::vAIShooterManager_SetLeftWeapon);
    RemoteMethods::Register<M>("vAIShooterManager_SetRightWeapon", &M::vAIShooterManager_SetRightWeapon);
    RemoteMethods::Register<M>("vAIShooterManager_LoadIKAdjust", &M::vAIShooterManager_LoadIKAdjust);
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

// Gate for the weapon and IK announcements. The result is empty outside a room, before the
// character has started, without a view, with view number 0 or when another client controls the
// view, so callers need just one test.
engine::Ref<netplay::NetView> MP_vAIShooterManager::OwnedStartedView() const {
    const net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr || !room->InRoom() || !HasStarted()) return {};
    const engine::Ref<netplay::NetView> view = View();
    return view && net::room::Number(view->ViewId()) != 0 && view->OwnedHere() ? view : nullptr;
}

// A null weapon is not announced, so emptying a hand stays local. The path is built from Owner(),
// the same root HandTarget starts from; a different root at either end would lead to the wrong
// object.
void MP_vAIShooterManager::TellHand(const char* method, const engine::Ref<engine::SceneObject>& weapon) const {
    const engine::Ref<netplay::NetView> view = OwnedStartedView();
    if (!view || !weapon) return;
    const std::vector<int> tree = StaticMethods::BuildChildTree(Owner(), weapon);
    if (tree.empty()) return;  // not below the character: nothing the others could find
    // A failed send is logged and nothing more: the caller goes on to change the weapon locally.
    if (!view->Rpc(method, net::room::Target::Others, net::room::IntArray(tree.begin(), tree.end()))) {
        base::Log::Warning(kContext, std::string(method) + " of " + std::string(Name()) + " could not be sent");
    }
}

// Also works where the view is controlled elsewhere: TellHand then returns early and just the
// kit's part runs.
void MP_vAIShooterManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    TellHand("vAIShooterManager_SetLeftWeapon", weapon);
    kit::AIShooterManager::SetLeftWeapon(weapon);
}

void MP_vAIShooterManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    TellHand("vAIShooterManager_SetRightWeapon", weapon);
    kit::AIShooterManager::SetRightWeapon(weapon);
}

// The category travels as plain text and needs no child path, since it concerns the manager and
// not one gun. A failed send does not hold back the local change.
void MP_vAIShooterManager::LoadIKAdjust(const std::string& category) {
    if (const engine::Ref<netplay::NetView> view = OwnedStartedView();
        view && !view->Rpc("vAIShooterManager_LoadIKAdjust", net::room::Target::Others, category)) {
        base::Log::Warning(kContext, "the IK category of " + std::string(Name()) + " could not be sent");
    }
    kit::AIShooterManager::LoadIKAdjust(category);
}

// Finds the object for the two hand receivers. An empty result means a refused caller or a path
// that leads nowhere; both receivers then do nothing, so the hand keeps the weapon it had.
engine::Ref<engine::SceneObject> MP_vAIShooterManager::HandTarget(const net::room::IntArray& path,
                                                                  const netplay::CallInfo& info) const {
    if (!netplay::FromController(info, View(), kContext, Name())) return {};
    const engine::Ref<engine::SceneObject> target =
        StaticMethods::FindTargetChild(std::vector<int>(path.begin(), path.end()), Owner());
    if (!target) {
        base::Log::Warning(kContext, std::string(info.method) + " on " + std::string(Name()) + ": the child path names nothing here; ignored");
    }
    return target;
}

void MP_vAIShooterManager::vAIShooterManager_SetLeftWeapon(const net::room::IntArray& path, const netplay::CallInfo& info) {
    // The qualified call bypasses this class's override, which would run the announcing step again
    // for an event that came from the network.
    if (const engine::Ref<engine::SceneObject> weapon = HandTarget(path, info)) kit::AIShooterManager::SetLeftWeapon(weapon);
}

void MP_vAIShooterManager::vAIShooterManager_SetRightWeapon(const net::room::IntArray& path, const netplay::CallInfo& info) {
    if (const engine::Ref<engine::SceneObject> weapon = HandTarget(path, info)) kit::AIShooterManager::SetRightWeapon(weapon);
}

void MP_vAIShooterManager::vAIShooterManager_LoadIKAdjust(std::string category, const netplay::CallInfo& info) {
    if (!netplay::FromController(info, View(), kContext, Name())) return;
    kit::AIShooterManager::LoadIKAdjust(category);
}

void MP_vAIShooterManager::Shoot(glm::vec3 aimPosition) {
    // Stored before the kit fires, so code reached from the shot already reads the new point.
    lastAimPos = aimPosition;
    kit::AIShooterManager::Shoot(aimPosition);
}

// The kit's reload at the end runs in every case, with a full clip or without a view too. The
// block before it handles just the animation and its announcement.
void MP_vAIShooterManager::ReloadWeapon() {
    const engine::Ref<kit::ShooterWeapon> weapon = CurrentWeapon();
    const engine::Ref<netplay::NetView> view = View();
    const engine::Ref<engine::Animator> animator = FindInChildren<engine::Animator>(true);
    // Tested before the kit's reload, because IsReloading() must still speak of an earlier reload
    // and not of the one about to start. A second call during a running reload fails here and
    // sends no second trigger.
    if (weapon && weapon->IsActiveAndEnabled() && !weapon->ClipFull() && weapon->usesReload && !IsReloading() && view &&
        view->OwnedHere() && animator) {
        // The ID goes in before the trigger, so a transition fired by "Reload" already sees which
        // reload to play. Each is skipped when the animator lacks the parameter.
        if (animator->Runtime().HasParameter("ReloadID")) animator->SetInt("ReloadID", reloadId);
        if (animator->Runtime().HasParameter("Reload")) animator->SetTrigger("Reload");
        // "AI_SetTrigger" is not one of the names registered above. It carries the trigger's name
        // but not the ReloadID value.
        if (!view->Rpc("AI_SetTrigger", net::room::Target::Others, std::string("Reload"))) {
            base::Log::Error(kContext, "the reload of " + std::string(Name()) + " could not be announced");
        }
    }
    kit::AIShooterManager::ReloadWeapon();
}

// Common front of the gun event receivers: checks the caller, walks the path and asks the object
// found for its MP_BaseShooterWeapon. A path that ends on an object without that component is
// dropped just like one that leads nowhere.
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
    // One bad coordinate drops the whole shot: (1, NaN, 3) is logged and the gun is not called.
    if (!std::isfinite(aimPosition.x) || !std::isfinite(aimPosition.y) || !std::isfinite(aimPosition.z)) {
        base::Log::Error(kContext, "vAIShooterManager_Shoot on " + std::string(Name()) + ": the aim point is not finite; dropped");
        return;
    }
    // lastAimPos is left alone here: it follows local calls of Shoot, not shots received from the
    // controller.
    gun->RecieveNetworkShot(aimPosition, Owner());
}

// This receiver and the next six carry no data beyond the path; they differ in the method called
// on the gun. WeaponFor has already dealt with a refused caller or a bad path, so an empty result
// needs no further handling.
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
    // The gun is resolved first, so a call from a client that does not control the view ends
    // before its amount is looked at.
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
