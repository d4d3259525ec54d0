/*
 * Runs a character's guns on the client that owns it and repeats the results on the others.
 * Equips, IK category loads and reload cues go out from the owner as remote calls; the receivers
 * for equips and categories check the sender, then apply the step without sending it again. The
 * aiming flags and arm smoothing travel in the stream, and a copy's queries answer from the stored
 * values. The stream carries nothing until two frame ends after OnStart. A shot only leaves its
 * aim point and a raised flag here, for MP_vShooterMeleeInput to send.
 */
#include <game/player/Shooter/MP_vShooterManager.h>

#include <game/multiplayer/Core/StaticMethods.h>

#include <base/Log.h>
#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <netplay/Network.h>

#include <cmath>
#include <vector>

namespace game {

namespace {

constexpr const char* kContext = "MP_vShooterManager";

}  // namespace

void MP_vShooterManager::Serialize(engine::Archive& a) { kit::ShooterManager::Serialize(a); }

// The Rpc calls below look these receivers up by name, so a name changed here has to change at its
// call as well.
void MP_vShooterManager::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    RemoteMethods::Register<MP_vShooterManager>("vShooterManager_ReceiveSetLeftWeapon",
                                                &MP_vShooterManager::vShooterManager_ReceiveSetLeftWeapon);
    RemoteMethods::Register<MP_vShooterManager>("vShooterManager_ReceiveSetRightWeapon",
                                                &MP_vShooterManager::vShooterManager_ReceiveSetRightWeapon);
    RemoteMethods::Register<MP_vShooterManager>("LoadIKAdjustCatagory", &MP_vShooterManager::LoadIKAdjustCatagory);
}

// pv is set in OnStart, so an earlier call looks the view up itself. Without a view the answer is
// false and the object behaves as a copy.
bool MP_vShooterManager::IsOwner() const {
    const engine::Ref<netplay::NetView> view = pv ? pv : netplay::Network::ViewOf(*this);
    return view && view->OwnedHere();
}

bool MP_vShooterManager::FromOwner(const netplay::CallInfo& info) const {
    const engine::Ref<netplay::NetView> view = pv ? pv : netplay::Network::ViewOf(*this);
    return netplay::FromController(info, view, kContext, Owner() ? Owner()->Name() : std::string_view());
}

void MP_vShooterManager::OnStart() {
    pv = Get<netplay::NetView>();
    // The listener is added before the kit's start, so an equip raised during that start already
    // reaches it.
    if (!IsOwner()) {
        showAmmoDisplay = false;
        const engine::Ref<MP_vShooterManager> self(this);
        equipListener_ = weaponEquipped.AddListener([self](const engine::Ref<engine::SceneObject>& weapon, bool enabled) {
            if (self) self->NoneOwnerOnEnableWeapon(weapon, enabled);
        });
    }
    kit::ShooterManager::OnStart();
    StartRoutine(WaitForInitialization());
}

void MP_vShooterManager::OnDestroyed() {
    weaponEquipped.RemoveListener(equipListener_);
    pv = {};
    kit::ShooterManager::OnDestroyed();
}

engine::Routine MP_vShooterManager::WaitForInitialization() {
    co_await engine::EndOfFrame{};
    co_await engine::EndOfFrame{};
    _initialized = true;
}

// The enabled flag is ignored: the camera goes off whichever state the event reports for the gun.
void MP_vShooterManager::NoneOwnerOnEnableWeapon(const engine::Ref<engine::SceneObject>& weapon, bool /*enabled*/) {
    if (!weapon) return;
    if (const engine::Ref<engine::Camera> scope = weapon->FindInChildren<engine::Camera>(true)) scope->SetEnabled(false);
}

// ---- equipping ----------------------------------------------------------------------------

void MP_vShooterManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) { EquipNetworked(Hand::Left, weapon); }

void MP_vShooterManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    EquipNetworked(Hand::Right, weapon);
}

// Local setters and received equips both come through here. The owner test keeps a copy that
// applies a received equip from sending it on.
void MP_vShooterManager::EquipNetworked(Hand hand, const engine::Ref<engine::SceneObject>& weapon) {
    const bool owner = IsOwner();
    const bool driven = controllerDriven;
    // A copy runs the kit's setter with controllerDriven lowered. The value from before the call
    // is put back at the end, so the change lasts for this one equip.
    if (!owner) controllerDriven = false;
    if (hand == Hand::Left) {
        kit::ShooterManager::SetLeftWeapon(weapon);
    } else {
        kit::ShooterManager::SetRightWeapon(weapon);
    }
    if (owner && pv) {
        // The weapon travels as its child path, since an object reference means nothing on another
        // client. No weapon gives an empty path, which ReceiveEquip takes as an emptied hand.
        const std::vector<int> tree = weapon ? StaticMethods::BuildChildTree(Owner(), weapon) : std::vector<int>{};
        const net::room::IntArray path(tree.begin(), tree.end());
        if (hand == Hand::Left) {
            base::Log::Info(kContext, "#SEND# SetLeftWeapon ");
            (void)pv->Rpc("vShooterManager_ReceiveSetLeftWeapon", net::room::Target::Others, path);
        } else {
            (void)pv->Rpc("vShooterManager_ReceiveSetRightWeapon", net::room::Target::Others, path);
        }
    }
    if (!owner) controllerDriven = driven;
}

void MP_vShooterManager::ReceiveEquip(Hand hand, const net::room::IntArray& tree, const netplay::CallInfo& info) {
    // Drops a call that did not come from the controller, and one that reaches the owner itself,
    // whose hands are already set.
    if (!FromOwner(info) || IsOwner()) return;
    if (tree.empty()) {
        // The owner emptied that hand: the reference goes without the kit's equip step.
        engine::Ref<kit::ShooterWeapon>& held = hand == Hand::Left ? leftWeapon : rightWeapon;
        if (hand == Hand::Left) base::Log::Info(kContext, "LeftWeapon No weapon Found here");
        // Only a gun parented directly to handWeapons is switched off. One that hangs elsewhere
        // stays active and just loses the reference.
        if (held && handWeapons && held->Owner() && held->Owner()->GetTransform().Parent() == handWeapons) {
            held->Owner()->SetActive(false);
        }
        held = {};
        return;
    }
    // A path that leads to no object on this copy leaves the hand as it was.
    const engine::Ref<engine::SceneObject> target = StaticMethods::FindTargetChild(std::vector<int>(tree.begin(), tree.end()), Owner());
    if (!target) return;
    EquipNetworked(hand, target);
}

void MP_vShooterManager::vShooterManager_ReceiveSetLeftWeapon(const net::room::IntArray& treeToWeapon,
                                                              const netplay::CallInfo& info) {
    base::Log::Info(kContext, "#GET# vShooterManager_ReceiveSetLeftWeapon");
    ReceiveEquip(Hand::Left, treeToWeapon, info);
}

void MP_vShooterManager::vShooterManager_ReceiveSetRightWeapon(const net::room::IntArray& treeToWeapon,
                                                               const netplay::CallInfo& info) {
    ReceiveEquip(Hand::Right, treeToWeapon, info);
}

void MP_vShooterManager::LoadIKAdjust(const std::string& category) {
    if (pv && IsOwner()) (void)pv->Rpc("LoadIKAdjustCatagory", net::room::Target::Others, category);
    kit::ShooterManager::LoadIKAdjust(category);
}

void MP_vShooterManager::LoadIKAdjustCatagory(std::string catagory, const netplay::CallInfo& info) {
    if (!FromOwner(info) || IsOwner()) return;
    // IsOwner is false at this point, so LoadIKAdjust applies the category here and sends nothing
    // back.
    LoadIKAdjust(catagory);
}

bool MP_vShooterManager::IsLeftWeapon() const { return IsOwner() ? kit::ShooterManager::IsLeftWeapon() : _isLeftWeapon; }

bool MP_vShooterManager::IsShooting() const { return IsOwner() ? kit::ShooterManager::IsShooting() : _isShooting; }

// ---- reloading ----------------------------------------------------------------------------

void MP_vShooterManager::SendReloadTrigger() const {
    if (pv && IsOwner()) {
        (void)pv->Rpc("SetTriggers", net::room::Target::Others, net::room::IntArray{engine::AnimatorHash("Reload")});
    }
}

bool MP_vShooterManager::MayReload(const engine::Ref<kit::ShooterWeapon>& gun) const {
    // Room in the clip, infinite ammunition or spare ammunition is enough on its own, but a gun
    // that does not use reloads is refused in every case.
    return (gun->loadedRounds < gun->clipSize || gun->infiniteAmmo || HasSpareAmmo(gun)) && gun->usesReload;
}

bool MP_vShooterManager::ReloadWeapon() {
    // Started first: its checks see the state before the kit's reload begins.
    StartRoutine(NetworkReloadWeapon());
    return kit::ShooterManager::ReloadWeapon();
}

engine::Routine MP_vShooterManager::NetworkReloadWeapon() {
    // The right hand's gun is taken when both hands hold one. While the add-ammunition routine
    // runs, mp_isReloading holds back another cue from here.
    const engine::Ref<kit::ShooterWeapon> gun = rightWeapon ? rightWeapon : leftWeapon;
    if (!gun || !gun->Owner() || !gun->Owner()->IsActiveInHierarchy() || mp_isReloading) co_return;
    // The loaded rounds below a full clip, and something to reload from.
    const bool canReload = gun->loadedRounds < gun->clipSize && (gun->infiniteAmmo || HasSpareAmmo(gun)) && gun->usesReload;
    if (canReload && controller && controller->animator) SendReloadTrigger();
    co_await engine::NextFrame{};
}

engine::Routine MP_vShooterManager::AddAmmoRoutine(engine::Ref<kit::ShooterWeapon> weapon, float delay, bool ignoreEffects) {
    StartRoutine(NetworkAddAmmoToWeapon(weapon, delay, ignoreEffects));
    // The kit's step is awaited, so a one-at-a-time reload keeps its pace.
    co_await kit::ShooterManager::AddAmmoRoutine(weapon, delay, ignoreEffects);
}

engine::Routine MP_vShooterManager::NetworkAddAmmoToWeapon(engine::Ref<kit::ShooterWeapon> weapon, float delayTime,
                                                           bool ignoreEffects) {
    // Raised ahead of the checks and lowered on both ways out, so a refused reload does not leave
    // later cues blocked.
    mp_isReloading = true;
    if (!weapon || !MayReload(weapon) || mp_cancelReload) {
        mp_isReloading = false;
        co_return;
    }
    co_await engine::Seconds(delayTime);
    // The kit's step of the same delay ran first: this sees the clip after its round went in.
    if (weapon && !mp_cancelReload && weapon->reloadOneAtATime && weapon->loadedRounds < weapon->clipSize &&
        HasSpareAmmo(weapon) && CountOfAmmo(weapon->ammoId) != 0 && !ignoreEffects) {
        // Cues the next round of a one-at-a-time reload. With a clip of 6, a count of 4 after the
        // delay sends another cue if spare rounds remain; a count of 6 sends none.
        SendReloadTrigger();
    }
    mp_isReloading = false;
}

engine::Routine MP_vShooterManager::CancelReload(bool resetAnimation) {
    StartRoutine(NetworkCancelReloadRoutine());
    co_await kit::ShooterManager::CancelReload(resetAnimation);
}

engine::Routine MP_vShooterManager::NetworkCancelReloadRoutine() {
    const engine::Ref<kit::ShooterWeapon> gun = CurrentWeapon();
    if (!gun) co_return;
    // Clears the Reload trigger on the copies before the local wait starts. With no current gun
    // the routine has already ended and nothing is sent.
    if (pv && IsOwner()) (void)pv->Rpc("ResetTriggers", net::room::Target::Others, net::room::TextArray{"Reload"});
    mp_cancelReload = true;
    // The window outlasts the gun's own reload: with a reloadTime of 2 it lasts 2.1 seconds. An
    // add-ammunition routine that waits the reload time and was pending at the cancel wakes inside
    // it and sends no cue.
    co_await engine::Seconds(gun->reloadTime + 0.1);
    mp_cancelReload = false;
}

// ---- firing -------------------------------------------------------------------------------

bool MP_vShooterManager::Shoot(glm::vec3 aimPoint, bool applyHipFirePrecision) {
    // The hip-fire offset is added here and the kit is told not to add it, so the point kept in
    // lastAimPos is the one the shot really used. Leaving it to the kit would send the copies the
    // point without the offset.
    if (applyHipFirePrecision) aimPoint += HipFirePrecisionOffset(aimPoint);
    const bool fired = kit::ShooterManager::Shoot(aimPoint, false);
    if (fired) {
        lastAimPos = aimPoint;
        // SendPulledTrigger of MP_vShooterMeleeInput waits for this flag and lowers it after
        // sending the call. A refused shot leaves both fields alone.
        firedShot = true;
    }
    return fired;
}

// ---- ammunition display: the owner's only --------------------------------------------------

void MP_vShooterManager::RefreshAmmoDisplay() {
    if (IsOwner()) kit::ShooterManager::RefreshAmmoDisplay();
}
void MP_vShooterManager::HideAmmoDisplay() {
    if (IsOwner()) kit::ShooterManager::HideAmmoDisplay();
}
void MP_vShooterManager::HideLeftAmmoDisplay() {
    if (IsOwner()) kit::ShooterManager::HideLeftAmmoDisplay();
}
void MP_vShooterManager::HideRightAmmoDisplay() {
    if (IsOwner()) kit::ShooterManager::HideRightAmmoDisplay();
}

// ---- stream -------------------------------------------------------------------------------

void MP_vShooterManager::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (writing) {
        // A copy that gets nothing in this time keeps its default flags.
        if (!_initialized) return;
        // The order of these writes is the format: the reads below take left, shooting and
        // smoothing in the same order and with the same types.
        stream.Write(kit::ShooterManager::IsLeftWeapon());
        stream.Write(kit::ShooterManager::IsShooting());
        stream.Write(armIkSmoothing);
        return;
    }
    // Read even before initialisation, so the components after this one read their own values.
    bool left = false;
    bool shooting = false;
    float smoothing = 0.0f;
    // Each read runs only if the one before it succeeded. If the second fails, the left flag is
    // still applied and the other two values stay as they were.
    const bool leftRead = stream.Read(left);
    const bool shootingRead = leftRead && stream.Read(shooting);
    const bool smoothingRead = shootingRead && stream.Read(smoothing);
    if (!_initialized) return;
    if (leftRead) _isLeftWeapon = left;
    if (shootingRead) _isShooting = shooting;
    // A NaN or infinite smoothing is dropped, as it would spread into whatever is computed from
    // it.
    if (smoothingRead && std::isfinite(smoothing)) armIkSmoothing = smoothing;
}

}  // namespace game
