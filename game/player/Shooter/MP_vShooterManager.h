#pragma once

#include <character/ShooterManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

#include <glm/vec3.hpp>

#include <string>

namespace game {

/// The gun manager of a human player's character in a room. The owner runs the kit's manager and
/// tells the copies which gun each hand holds (by its child path under the character), which IK
/// category it loaded and when a reload starts or is cancelled, and streams its aiming state; a
/// copy takes all of that and decides nothing itself. Main loop only.
class MP_vShooterManager : public kit::ShooterManager, public netplay::StreamObserver {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// A networked reload cancel is under way (one reload time plus 0.1 s).
    bool mp_cancelReload = false;
    /// The networked add-ammunition routine runs.
    bool mp_isReloading = false;
    /// A copy's streamed values of the owner's flags.
    bool _isLeftWeapon = false;
    bool _isShooting = false;
    /// Two frame ends after start; the stream is neither written nor read before.
    bool _initialized = false;
    engine::Ref<netplay::NetView> pv;
    /// The aim point of the last shot (the owner's; the stream's and trigger calls' on a copy).
    glm::vec3 lastAimPos{0.0f};
    /// Raised by each owner shot, lowered once the trigger call for it went out.
    bool firedShot = false;

    void OnSerializeView(netplay::Stream& stream, bool writing) override;
    /// A copy never renders through another player's scope: a camera under the gun goes off.
    virtual void NoneOwnerOnEnableWeapon(const engine::Ref<engine::SceneObject>& weapon, bool enabled);

    void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) override;
    [[nodiscard]] bool IsLeftWeapon() const override;
    [[nodiscard]] bool IsShooting() const override;
    void LoadIKAdjust(const std::string& category) override;
    bool ReloadWeapon() override;
    engine::Routine AddAmmoRoutine(engine::Ref<kit::ShooterWeapon> weapon, float delay, bool ignoreEffects) override;
    engine::Routine CancelReload(bool resetAnimation) override;
    bool Shoot(glm::vec3 aimPoint, bool applyHipFirePrecision) override;
    void RefreshAmmoDisplay() override;
    void HideAmmoDisplay() override;
    void HideLeftAmmoDisplay() override;
    void HideRightAmmoDisplay() override;

    // ---- receivers (from the character's owner only) ----------------------------------------
    void vShooterManager_ReceiveSetLeftWeapon(const net::room::IntArray& treeToWeapon, const netplay::CallInfo& info);
    void vShooterManager_ReceiveSetRightWeapon(const net::room::IntArray& treeToWeapon, const netplay::CallInfo& info);
    void LoadIKAdjustCatagory(std::string catagory, const netplay::CallInfo& info);

    /// This client owns the character (its view is controlled here).
    [[nodiscard]] bool IsOwner() const;

    MP_vShooterManager() = default;
    MP_vShooterManager(const MP_vShooterManager& other) : kit::ShooterManager(other) {}

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    enum class Hand { Left, Right };
    void EquipNetworked(Hand hand, const engine::Ref<engine::SceneObject>& weapon);
    void ReceiveEquip(Hand hand, const net::room::IntArray& tree, const netplay::CallInfo& info);
    [[nodiscard]] bool FromOwner(const netplay::CallInfo& info) const;
    [[nodiscard]] bool MayReload(const engine::Ref<kit::ShooterWeapon>& gun) const;
    engine::Routine WaitForInitialization();
    engine::Routine NetworkReloadWeapon();
    engine::Routine NetworkAddAmmoToWeapon(engine::Ref<kit::ShooterWeapon> weapon, float delayTime, bool ignoreEffects);
    engine::Routine NetworkCancelReloadRoutine();
    void SendReloadTrigger() const;

    engine::ListenerId equipListener_{};
};

}  // namespace game
