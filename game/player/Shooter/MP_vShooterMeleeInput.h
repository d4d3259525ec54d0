#pragma once

#include <game/player/PlayerTargetAutoShoot/PlayerTargetBase.h>
#include <game/player/Shooter/MP_vShooterManager.h>

#include <character/AimCanvas.h>
#include <character/HeadTrack.h>
#include <character/ShooterMeleeInput.h>
#include <character/ShooterWeapon.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>
#include <netplay/Stream.h>

#include <glm/vec3.hpp>

#include <cstdint>

namespace game {



/// The input of a human player's character in a room, guns and melee. The owner runs the kit's
/// input and sends what the copies need: trigger presses and releases ("PullTrigger", sent the
/// moment the shot fired), melee attack triggers, and a stream of the aiming state. A copy runs
/// none of the kit's input: it applies the stream, fires its copy of the gun while the owner
/// holds the trigger, and brings the copy's clip to the owner's count. Main loop only.
class MP_vShooterMeleeInput : public kit::ShooterMeleeInput, public netplay::StreamObserver {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// Two frame ends after start; the stream is neither written nor read before.
    bool initialized = false;
    /// A copy's streamed arm alignment.
    glm::vec3 _targetArmAligmentDirection{0.0f};
    glm::vec3 _targetArmAlignmentPosition{0.0f};
    /// A copy: the owner holds the trigger.
    bool primaryTrigger = false;
    /// A copy: the gun named by the last trigger call.
    engine::Ref<kit::ShooterWeapon> _targetWeapon;
    engine::Ref<MP_vShooterManager> _shooterManager;
    /// The owner sent a press for an automatic gun; a release is due.
    bool sentTriggerRPC = false;
    /// The owner's loaded rounds at the last press.
    int _priorShotAmmot = 0;
    engine::Ref<netplay::NetView> pv;
    bool lastAutoShootInput = false;
    bool autoShootInput = false;
    /// The aim target the crosshair rests on, and whether automatic fire may shoot it.
    engine::Ref<PlayerTargetBase> currentAimPlayerTarget;
    /// The kit's object for aiming angles under the head.
    engine::Ref<engine::SceneObject> aimAngleReference;
    /// A copy's head turns to the streamed aim point.
    engine::Ref<kit::HeadTrack> headTrack;
    /// The owner's aim overlay; a copy has none.
    engine::Ref<kit::AimCanvas> aimCanvas;

    void OnSerializeView(netplay::Stream& stream, bool writing) override;
    /// Receiver: the owner's press (true) or release (false), its loaded rounds, aim point and gun.
    void PullTrigger(bool primary, std::int32_t ammoAmount, glm::vec3 aimPos, const net::room::IntArray& childTree,
                     const netplay::CallInfo& info);
    /// A copy's per-frame replay of the held trigger.
    virtual void ReceivePulledTrigger();
    /// The owner's per-frame send step.
    virtual engine::Routine SendPulledTrigger();
    /// Bound to the inventory's equip and unequip: a bow is always aimed.
    void ActiveAim(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item);
    void DeactiveAim(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item);

    [[nodiscard]] bool IsOwner() const;
    /// A copy replays the owner's trigger and stream itself.
    [[nodiscard]] bool RunsOnCopies() const override { return true; }

    void EnableScopeView() override;
    void WeakAttack() override;
    void StrongAttack() override;
    void ResetAttackTriggers() override;
    void OnRecoil(int recoilId) override;

    MP_vShooterMeleeInput() = default;
    MP_vShooterMeleeInput(const MP_vShooterMeleeInput& other) : kit::ShooterMeleeInput(other) {}

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroyed() override;
    void OnAimTargetUpdated(const engine::Ref<engine::Collider>& collider) override;
    [[nodiscard]] bool IsCameraOwnerDead() const override;

private:
    engine::Routine WaitForInitialization();
    /// Sends "PullTrigger" for `gun` to the others and flushes; an error without a network weapon.
    void SendTrigger(bool primary, int ammo, const engine::Ref<kit::ShooterWeapon>& gun) const;
    /// The owner's melee trigger calls, flushed when `flush`.
    void SendTriggers(const char* method, net::room::TextArray names, bool flush) const;
    void MakeAimAngleReference();

    bool configuredAlwaysAim_ = false;
    /// A copy: the last press has not been fired yet.
    bool pressNotFired_ = false;
    /// The owner: a press waits for its shot.
    bool awaitingShot_ = false;
    engine::ListenerId equipListener_{};
    engine::ListenerId unequipListener_{};
    engine::Ref<kit::Inventory> inventory_;
};

}  // namespace game
