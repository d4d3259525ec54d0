#pragma once

#include <character/MeleeCombatInput.h>
#include <engine/content/Archive.h>
#include <net/room/Value.h>

namespace game {

/// The input of a character with hand weapons only, in a room: the owner runs the kit's input
/// and sends its attack triggers to the other clients; a copy's input switches itself off, so
/// the attack window, breaks and received attacks are the owner's alone. Main loop only.
class MP_vMeleeCombatInput : public kit::MeleeCombatInput {
public:
    void Serialize(engine::Archive& a);

    void WeakAttack() override;
    void StrongAttack() override;
    void ResetAttackTriggers() override;
    void OnRecoil(int recoilId) override;
    void OnEnableAttack() override;
    void OnDisableAttack() override;
    void BreakAttack() override;
    void OnReceiveAttack(const kit::Damage& damage, const engine::Ref<engine::SceneObject>& attacker) override;
    void OnAnimatorMove() override;
    /// Locked while attacking or dead; without a character to ask (its own, else the local
    /// player's), locked.
    [[nodiscard]] bool LockInventory() const override;

    MP_vMeleeCombatInput() = default;
    MP_vMeleeCombatInput(const MP_vMeleeCombatInput& other) : kit::MeleeCombatInput(other) {}

protected:
    void OnCreate() override;
    void OnStart() override;

private:
    [[nodiscard]] bool IsOwner() const;
    void SendTriggers(const char* method, net::room::TextArray names) const;
};

}  // namespace game
