#pragma once

#include <character/Damage.h>
#include <character/InputBinding.h>
#include <character/Inventory.h>
#include <character/MeleeManager.h>
#include <character/ThirdPersonInput.h>
#include <engine/content/Archive.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>

#include <cstdint>

namespace kit {

/// Third-person input with weak and strong hand-weapon attacks. An attack sets the animator
/// trigger "WeakAttack" or "StrongAttack" (when the animator has it), opens the current weapon's
/// hit window at the attack's `windowStart`, closes it at `windowEnd` and ends at `duration`.
/// One attack at a time; none while dead or in a custom action. A bounce off a hard surface
/// plays "TriggerRecoil" and breaks the attack. The inventory is locked while attacking or dead.
/// Every step is virtual so a networked subclass can send it or skip it on copies. Main loop only.
class MeleeCombatInput : public ThirdPersonInput {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// Found on the same object when empty.
    engine::Ref<MeleeManager> meleeManager;
    /// Locked while attacking or dead; found on the same object when empty.
    engine::Ref<Inventory> inventory;
    InputBinding weakAttackInput{"Mouse0", "RB", "WeakAttack"};
    InputBinding strongAttackInput{"Mouse1", "RT", "StrongAttack"};
    bool lockMeleeInput = false;

    /// True from the start of an attack to its end (or break).
    bool isAttacking = false;
    /// The running attack is a strong one.
    bool isStrongAttack = false;

    engine::Event<bool> attackStarted;
    engine::Event<> attackFinished;
    /// This character was hit by a hand weapon, with the record as delivered and the attacker.
    engine::Event<const Damage&, const engine::Ref<engine::SceneObject>&> attackReceived;

    virtual void WeakAttack();
    virtual void StrongAttack();
    /// Clears the animator's "WeakAttack" and "StrongAttack" triggers.
    virtual void ResetAttackTriggers();
    /// The attack bounced: "TriggerRecoil", triggers reset, attack broken.
    virtual void OnRecoil(int recoilId);
    /// The hit window of the running attack opens and closes.
    virtual void OnEnableAttack();
    virtual void OnDisableAttack();
    /// Ends the running attack at once, closing its window.
    virtual void BreakAttack();
    /// Told by the attacker's weapon after a hit on this character.
    virtual void OnReceiveAttack(const Damage& damage, const engine::Ref<engine::SceneObject>& attacker);
    /// The animator's root-motion step; the kit moves nothing by it.
    virtual void OnAnimatorMove() {}
    /// Whether the inventory is locked now.
    [[nodiscard]] virtual bool LockInventory() const;
    /// An attack may start now.
    [[nodiscard]] virtual bool CanAttack() const;

    MeleeCombatInput() = default;
    MeleeCombatInput(const MeleeCombatInput& other);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
    void HandleInput() override;
    /// Reads the attack inputs.
    virtual void MeleeInput();

private:
    void StartAttack(bool strong);
    engine::Routine AttackRoutine(bool strong, std::uint64_t attack);
    void SetAnimatorTrigger(std::string_view name, bool set);

    std::uint64_t attackCount_ = 0;
    bool windowOpen_ = false;
    bool inventoryLockedByUs_ = false;
    engine::RoutineHandle attackRoutine_;
};

}  // namespace kit
