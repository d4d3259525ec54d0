/*
 * Turns button presses into timed melee attacks. An accepted press goes through StartAttack, and
 * AttackRoutine then opens the hit window, closes it and ends the attack, with MeleeManager
 * switching the weapon in step. isAttacking and attackCount_ decide whether a resumed routine
 * still owns the attack; BreakAttack changes both to cut it short. Attacks that run out and
 * attacks broken off both raise attackFinished.
 */
#include <character/MeleeCombatInput.h>

#include <engine/anim/AnimatorComponent.h>

namespace kit {

// Written out so a copy starts idle: the running attack, its counter and the inventory lock flag
// are left behind. A new setting must be added here by hand.
MeleeCombatInput::MeleeCombatInput(const MeleeCombatInput& other)
    : ThirdPersonInput(other),
      meleeManager(other.meleeManager),
      inventory(other.inventory),
      weakAttackInput(other.weakAttackInput),
      strongAttackInput(other.strongAttackInput),
      lockMeleeInput(other.lockMeleeInput),
      attackStarted(other.attackStarted),
      attackFinished(other.attackFinished),
      attackReceived(other.attackReceived) {}

void MeleeCombatInput::OnCreate() {
    ThirdPersonInput::OnCreate();
    if (!meleeManager) meleeManager = Get<MeleeManager>();
    if (!inventory) inventory = Get<Inventory>();
}

void MeleeCombatInput::OnDestroyed() {
    attackStarted.RemoveAllListeners();
    attackFinished.RemoveAllListeners();
    attackReceived.RemoveAllListeners();
    meleeManager = {};
    inventory = {};
    ThirdPersonInput::OnDestroyed();
}

void MeleeCombatInput::OnFrame() {
    ThirdPersonInput::OnFrame();
    // Only a lock this input set is lifted again, so other locks stand.
    if (inventory) {
        const bool lock = LockInventory();
        if (lock && !inventory->IsLocked()) {
            inventory->SetLocked(true);
            inventoryLockedByUs_ = true;
        } else if (!lock && inventoryLockedByUs_) {
            inventory->SetLocked(false);
            inventoryLockedByUs_ = false;
        }
    }
}

void MeleeCombatInput::HandleInput() {
    ThirdPersonInput::HandleInput();
    if (!lockMeleeInput) MeleeInput();
}

void MeleeCombatInput::MeleeInput() {
    // Weak wins when both buttons go down in the same frame.
    if (weakAttackInput.Down()) {
        WeakAttack();
    } else if (strongAttackInput.Down()) {
        StrongAttack();
    }
}

bool MeleeCombatInput::CanAttack() const {
    if (isAttacking || !controller) return false;
    return !controller->IsDead() && !controller->inCustomAction && !controller->rolling;
}

bool MeleeCombatInput::LockInventory() const { return isAttacking || (controller && controller->IsDead()); }

void MeleeCombatInput::WeakAttack() {
    if (CanAttack()) StartAttack(false);
}

void MeleeCombatInput::StrongAttack() {
    if (CanAttack()) StartAttack(true);
}

// Parameters the animator lacks are skipped; attacks still run then, because their timing does not
// come from the animation.
void MeleeCombatInput::SetAnimatorTrigger(std::string_view name, bool set) {
    if (!controller || !controller->animator || !controller->animator->Runtime().HasParameter(name)) return;
    if (set) {
        controller->animator->SetTrigger(name);
    } else {
        controller->animator->ResetTrigger(name);
    }
}

void MeleeCombatInput::StartAttack(bool strong) {
    // Set before the event so that a listener calling back in cannot start a second attack.
    isAttacking = true;
    isStrongAttack = strong;
    SetAnimatorTrigger(strong ? "StrongAttack" : "WeakAttack", true);
    attackStarted.Raise(strong);
    // The raised number identifies this attack, and keeping the routine lets BreakAttack stop it.
    attackRoutine_ = StartRoutine(AttackRoutine(strong, ++attackCount_));
}

// Timing is copied at the start, so changing weapons mid-swing does not alter it. The waits are
// differences and need windowStart <= windowEnd <= duration: with 0.15, 0.35 and 0.6 they last
// 0.15, 0.2 and 0.25 seconds. After each wait the routine quits if the attack was broken off or
// replaced.
engine::Routine MeleeCombatInput::AttackRoutine(bool strong, std::uint64_t attack) {
    const engine::Ref<MeleeWeapon> weapon = meleeManager ? meleeManager->CurrentWeapon() : engine::Ref<MeleeWeapon>();
    const MeleeAttack timing = weapon ? (strong ? weapon->strongAttack : weapon->weakAttack) : MeleeAttack{};
    co_await engine::Seconds(timing.windowStart);
    if (attack != attackCount_ || !isAttacking) co_return;
    OnEnableAttack();
    co_await engine::Seconds(timing.windowEnd - timing.windowStart);
    if (attack != attackCount_ || !isAttacking) co_return;
    OnDisableAttack();
    co_await engine::Seconds(timing.duration - timing.windowEnd);
    if (attack != attackCount_ || !isAttacking) co_return;
    isAttacking = false;
    ResetAttackTriggers();
    attackFinished.Raise();
}

void MeleeCombatInput::OnEnableAttack() {
    windowOpen_ = true;
    if (meleeManager) meleeManager->EnableAttack(isStrongAttack);
}

void MeleeCombatInput::OnDisableAttack() {
    windowOpen_ = false;
    if (meleeManager) meleeManager->DisableAttack();
}

void MeleeCombatInput::ResetAttackTriggers() {
    SetAnimatorTrigger("WeakAttack", false);
    SetAnimatorTrigger("StrongAttack", false);
}

void MeleeCombatInput::BreakAttack() {
    if (!isAttacking) return;
    // Voids the number held by the routine, in case it resumes anyway.
    ++attackCount_;
    StopRoutine(attackRoutine_);
    attackRoutine_ = {};
    if (windowOpen_) OnDisableAttack();
    isAttacking = false;
    attackFinished.Raise();
}

void MeleeCombatInput::OnRecoil(int recoilId) {
    if (controller && controller->animator && controller->animator->Runtime().HasParameter("RecoilID")) {
        // The id goes in ahead of the trigger, so it is in place when the trigger is read.
        controller->animator->SetInt("RecoilID", recoilId);
    }
    SetAnimatorTrigger("TriggerRecoil", true);
    ResetAttackTriggers();
    BreakAttack();
}

void MeleeCombatInput::OnReceiveAttack(const Damage& damage, const engine::Ref<engine::SceneObject>& attacker) {
    if (!controller) controller = Get<CharacterController>();
    attackReceived.Raise(damage, attacker);
}

}  // namespace kit
