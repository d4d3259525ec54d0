/*
 * Lets a character's owner attack through the kit's melee input and passes the animation triggers
 * on to the other clients. The attack, reset and recoil handlers test ownership, send trigger
 * names through SendTriggers and then run the kit's own step; the enable, disable, break and
 * receive handlers just test and forward. OnAnimatorMove has no ownership test.
 */
#include <game/player/Melee/MP_vMeleeCombatInput.h>

#include <game/multiplayer/Core/NetworkManager.h>
#include <game/player/Melee/MP_vMeleeManager.h>

#include <character/CharacterController.h>
#include <engine/core/SceneObject.h>
#include <net/room/RoomClient.h>
#include <netplay/NetView.h>
#include <netplay/Network.h>

namespace game {

void MP_vMeleeCombatInput::Serialize(engine::Archive& a) { kit::MeleeCombatInput::Serialize(a); }

// Asks the network on each call, so a change of owner counts from the next call on. No view means
// not owned.
bool MP_vMeleeCombatInput::IsOwner() const {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    return view && view->OwnedHere();
}

void MP_vMeleeCombatInput::OnCreate() {
    kit::MeleeCombatInput::OnCreate();
    if (!controller) controller = Get<kit::CharacterController>();
    // Another client's character reads no input here.
    const net::room::RoomClient* room = netplay::Network::Room();
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    // All of these must hold: without a connected room or a view, the component is not disabled
    // here.
    if (room && room->IsConnected() && view && !view->OwnedHere()) SetEnabled(false);
}

void MP_vMeleeCombatInput::OnStart() {
    kit::MeleeCombatInput::OnStart();
    // Comes after the kit's start, so a networked manager on this object has the last word;
    // without one, meleeManager stays as it was.
    if (const engine::Ref<MP_vMeleeManager> manager = Get<MP_vMeleeManager>()) meleeManager = manager;
}

void MP_vMeleeCombatInput::SendTriggers(const char* method, net::room::TextArray names) const {
    if (const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this); view && view->OwnedHere()) {
        (void)view->Rpc(method, net::room::Target::Others, std::move(names));
    }
}

void MP_vMeleeCombatInput::WeakAttack() {
    if (!IsOwner()) return;
    SendTriggers("SetTriggers", {"WeakAttack"});
    kit::MeleeCombatInput::WeakAttack();
}

void MP_vMeleeCombatInput::StrongAttack() {
    if (!IsOwner()) return;
    SendTriggers("SetTriggers", {"StrongAttack"});
    kit::MeleeCombatInput::StrongAttack();
}

void MP_vMeleeCombatInput::ResetAttackTriggers() {
    if (!IsOwner()) return;
    SendTriggers("ResetTriggers", {"WeakAttack", "StrongAttack"});
    kit::MeleeCombatInput::ResetAttackTriggers();
}

void MP_vMeleeCombatInput::OnRecoil(int recoilId) {
    if (!IsOwner()) return;
    // Applied in this order, the reset clears the StrongAttack set just before it and leaves
    // TriggerRecoil standing. The recoilId itself is not sent.
    SendTriggers("SetTriggers", {"TriggerRecoil", "StrongAttack"});
    SendTriggers("ResetTriggers", {"WeakAttack", "StrongAttack"});
    kit::MeleeCombatInput::OnRecoil(recoilId);
}

void MP_vMeleeCombatInput::OnEnableAttack() {
    if (IsOwner()) kit::MeleeCombatInput::OnEnableAttack();
}

void MP_vMeleeCombatInput::OnDisableAttack() {
    if (IsOwner()) kit::MeleeCombatInput::OnDisableAttack();
}

void MP_vMeleeCombatInput::BreakAttack() {
    if (IsOwner()) kit::MeleeCombatInput::BreakAttack();
}

void MP_vMeleeCombatInput::OnReceiveAttack(const kit::Damage& damage, const engine::Ref<engine::SceneObject>& attacker) {
    if (IsOwner()) kit::MeleeCombatInput::OnReceiveAttack(damage, attacker);
}

void MP_vMeleeCombatInput::OnAnimatorMove() {
    // A controller not found at creation is looked up again before the kit's step runs.
    if (!controller) controller = Get<kit::CharacterController>();
    kit::MeleeCombatInput::OnAnimatorMove();
}

bool MP_vMeleeCombatInput::LockInventory() const {
    // Without a controller of its own, this asks about the local player; with neither, the
    // inventory counts as locked. isAttacking is this component's own flag in both cases.
    engine::Ref<kit::CharacterController> character = controller;
    if (!character && NetworkManager::networkManager) {
        if (const engine::Ref<engine::SceneObject> mine = NetworkManager::networkManager->GetYourPlayer()) {
            character = mine->Get<kit::CharacterController>();
        }
    }
    if (!character) return true;
    return isAttacking || character->IsDead();
}

}  // namespace game
