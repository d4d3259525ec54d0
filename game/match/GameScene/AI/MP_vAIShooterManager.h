#pragma once

#include <character/AIShooterManager.h>

#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <net/room/Protocol.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

class MP_BaseShooterWeapon;

/// The AI character's networked shooter manager: the kit's AI guns, with the reload announced
/// to the other clients of the room, and the receiver of the AI gun calls: each hands the call
/// to the gun companion (`MP_BaseShooterWeapon`) at the call's child path below this object.
/// Sits on the AI character's root, beside its `NetView`. Main loop only; receivers act only
/// on calls from the view's controller, and drop a call whose path names no gun companion.
class MP_vAIShooterManager : public kit::AIShooterManager {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    /// The point the AI aims at now: the aim point of its latest shot.
    glm::vec3 lastAimPos{0.0f};

    /// Where the view is controlled here (and once the character runs: the kit's own set-up
    /// stays local), tells the others the gun's child path; then the kit's operation.
    void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    /// Where the view is controlled here, tells the others the category; then the kit's operation.
    void LoadIKAdjust(const std::string& category) override;
    /// Keeps the aim point, then fires as the kit does.
    void Shoot(glm::vec3 aimPosition) override;
    /// Where the view is controlled here and a reload can start (an active gun that uses
    /// reloads, its clip not full, an animator): plays "ReloadID"/"Reload" and tells the others
    /// ("AI_SetTrigger" "Reload"); then the kit's reload.
    void ReloadWeapon() override;

    // ---- remote-call receivers -------------------------------------------------------------
    void vAIShooterManager_SetLeftWeapon(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_SetRightWeapon(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_LoadIKAdjust(std::string category, const netplay::CallInfo& info);
    void vAIShooterManager_Shoot(const net::room::IntArray& path, glm::vec3 aimPosition, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponReload(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnFinishReload(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnFinishAmmo(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnEnableAim(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnDisableAim(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponEmptyClip(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnFullPower(const net::room::IntArray& path, const netplay::CallInfo& info);
    void vAIShooterManager_ShooterWeaponOnChangerPowerCharger(const net::room::IntArray& path, float amount,
                                                              const netplay::CallInfo& info);

protected:
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<netplay::NetView> View() const;
    /// The view when this client controls it in a room and the character has started.
    [[nodiscard]] engine::Ref<netplay::NetView> OwnedStartedView() const;
    /// The object a hand call names below this one, when the caller controls the view.
    [[nodiscard]] engine::Ref<engine::SceneObject> HandTarget(const net::room::IntArray& path,
                                                              const netplay::CallInfo& info) const;
    void TellHand(const char* method, const engine::Ref<engine::SceneObject>& weapon) const;
    /// The gun companion the call names, when the caller controls the view; else empty (logged).
    [[nodiscard]] engine::Ref<MP_BaseShooterWeapon> WeaponFor(const net::room::IntArray& path,
                                                              const netplay::CallInfo& info) const;
};

}  // namespace game
