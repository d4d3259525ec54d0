/*
 * Carries weapon events from the client that controls a character to the copies of that weapon
 * elsewhere. Kit events reach the send methods through listeners added in SubscribeToWeapon, and
 * SendToOthers puts the weapon's path in front of the arguments before calling the view. On a
 * copy, the receive methods act on the local weapon, mostly by raising the same event there. That
 * event also reaches the copy's own send listeners, so the ownership test in SendToOthers is what
 * ends the loop.
 */
#include <game/multiplayer/Objects/Shooter/MP_BaseShooterWeapon.h>

#include <game/core/GameManager.h>
#include <game/multiplayer/Core/StaticMethods.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>
#include <engine/render/RenderComponents.h>
#include <engine/sound/SoundComponents.h>
#include <netplay/Network.h>

#include <utility>

namespace game {

namespace {
constexpr const char* kContext = "MP_ShooterWeapon";
}  // namespace

void MP_BaseShooterWeapon::Serialize(engine::Archive& a) { a.Field("childTree", childTree); }

void MP_BaseShooterWeapon::OnCreate() {
    ViewCheck();
    // Without a view nothing marks this weapon as a copy, so its camera is left as it is.
    if (view && !view->OwnedHere()) {
        // A scope camera belongs to the player looking through it, never to a copy.
        if (const engine::Ref<engine::Camera> scope = Owner()->FindInChildren<engine::Camera>(true)) {
            scope->SetEnabled(false);
        }
    }
}

void MP_BaseShooterWeapon::OnStart() {
    WeaponCheck();
    ChildTreeCheck();
}

void MP_BaseShooterWeapon::OnDestroyed() { UnsubscribeFromWeapon(); }

void MP_BaseShooterWeapon::ViewCheck() {
    // A failed lookup is tried again on the next call, so a view that turns up after creation is
    // still found.
    if (!view) view = netplay::Network::ViewOf(Owner());
}

void MP_BaseShooterWeapon::ChildTreeCheck() {
    // A path that came from content or from a copied companion is kept as it is. Only an empty one
    // is built, so moving the weapon in the hierarchy later does not refresh it.
    if (!childTree.empty()) return;
    const engine::Ref<engine::SceneObject> root = Owner()->GetTransform().Root();
    childTree = StaticMethods::BuildChildTree(root, Owner());
}

void MP_BaseShooterWeapon::WeaponCheck() {
    if (!weapon) weapon = Get<kit::ShooterWeapon>();
    // The comparison with subscribed_ makes repeated calls harmless: the same weapon is not
    // subscribed twice, while a different one assigned to weapon moves the listeners over.
    if (weapon && weapon != subscribed_) SubscribeToWeapon();
}

void MP_BaseShooterWeapon::SubscribeToWeapon() {
    // Drops the ids of the former weapon first, since listeners_ and subscribed_ describe one
    // weapon at a time.
    UnsubscribeFromWeapon();
    subscribed_ = weapon;
    const engine::Ref<MP_BaseShooterWeapon> self(this);
    kit::ShooterWeapon& w = *weapon;
    listeners_.push_back(w.reloadStarted.AddListener(self, &MP_BaseShooterWeapon::SendNetworkReload));
    listeners_.push_back(w.emptyClip.AddListener(self, &MP_BaseShooterWeapon::SendNetworkEmptyClip));
    listeners_.push_back(w.reloadFinished.AddListener(self, &MP_BaseShooterWeapon::SendNetworkOnFinishReload));
    listeners_.push_back(w.fullPower.AddListener(self, &MP_BaseShooterWeapon::SendNetworkOnFullPower));
    // This id is held apart from the others because SendNetworkOnFinishAmmo has to know whether
    // one of the event's listeners is its own.
    finishAmmoListener_ = w.ammoFinished.AddListener(self, &MP_BaseShooterWeapon::SendNetworkOnFinishAmmo);
    listeners_.push_back(w.aimEnabled.AddListener(self, &MP_BaseShooterWeapon::SendOnEnableAim));
    listeners_.push_back(w.aimDisabled.AddListener(self, &MP_BaseShooterWeapon::SendOnDisableAim));
    listeners_.push_back(w.powerChargeChanged.AddListener(self, &MP_BaseShooterWeapon::SendOnChangerPowerCharger));
    listeners_.push_back(w.projectileCreated.AddListener(self, &MP_BaseShooterWeapon::SetArrowView));
}

void MP_BaseShooterWeapon::UnsubscribeFromWeapon() {
    // A destroyed weapon is not touched, but the ids below are cleared in either case, so a second
    // call finds nothing to remove.
    if (subscribed_ && !subscribed_->IsDestroyed()) {
        kit::ShooterWeapon& w = *subscribed_;
        // Each id names one listener of one event; removing from the others is a no-op.
        for (const engine::ListenerId id : listeners_) {
            (void)(w.reloadStarted.RemoveListener(id) || w.emptyClip.RemoveListener(id) ||
                   w.reloadFinished.RemoveListener(id) || w.fullPower.RemoveListener(id) ||
                   w.aimEnabled.RemoveListener(id) || w.aimDisabled.RemoveListener(id) ||
                   w.powerChargeChanged.RemoveListener(id) || w.projectileCreated.RemoveListener(id));
        }
        (void)w.ammoFinished.RemoveListener(finishAmmoListener_);
    }
    listeners_.clear();
    finishAmmoListener_ = {};
    subscribed_ = {};
}

void MP_BaseShooterWeapon::SetArrowView(const engine::Ref<engine::SceneObject>& projectile) {
    if (!projectile) return;
    // The round is searched before the character is asked for an id, so a round without an
    // ArrowView uses up no arrow id.
    const engine::Ref<ArrowView> arrow = projectile->FindInChildren<ArrowView>(true);
    if (!arrow) return;
    const engine::Ref<SyncPlayer> character = FindInParents<SyncPlayer>(true);
    if (!character) {
        base::Log::Warning(kContext, Owner()->Name() + ": an arrow from a weapon no character holds has no id");
        return;
    }
    arrow->viewId = character->GetArrowId();
    arrow->owner = character->Owner();
}

bool MP_BaseShooterWeapon::ViewOwnedHere() {
    ViewCheck();
    // False also when there is no view at all. Sends then stay silent, while the receive methods
    // go on and act on the local weapon.
    return view && view->OwnedHere();
}

bool MP_BaseShooterWeapon::SendToOthers(const std::string& method, netplay::ObjectArray more) {
    ViewCheck();
    ChildTreeCheck();
    if (!view || !view->OwnedHere()) return false;
    netplay::ObjectArray args;
    args.reserve(more.size() + 1);
    // The path goes first because receivers use it to find which weapon the call is for. It is
    // copied, so childTree stays usable for the next call.
    args.emplace_back(net::room::IntArray(childTree.begin(), childTree.end()));
    for (netplay::Value& v : more) args.push_back(std::move(v));
    return view->SendCall(method, net::room::Target::Others, std::move(args));
}

void MP_BaseShooterWeapon::SendNetworkReload() { (void)SendToOthers("ShooterWeaponReload"); }

void MP_BaseShooterWeapon::SendNetworkEmptyClip() {}

void MP_BaseShooterWeapon::SendNetworkOnFinishReload() { (void)SendToOthers("ShooterWeaponOnFinishReload"); }

void MP_BaseShooterWeapon::SendNetworkOnFullPower() { (void)SendToOthers("ShooterWeaponOnFullPower"); }

void MP_BaseShooterWeapon::SendNetworkOnFinishAmmo() {
    WeaponCheck();
    if (!weapon) return;
    // Replaying the event only matters where something besides this companion listens to it.
    const std::size_t own = finishAmmoListener_ != engine::ListenerId{} ? 1 : 0;
    // With only this companion listening the sum is 1 + 0, which is not above own = 1, and nothing
    // is sent. One more data listener gives 1 + 1 = 2 and the call goes out.
    if (weapon->ammoFinished.ListenerCount() + weapon->ammoFinished.DataListenerCount() <= own) return;
    (void)SendToOthers("ShooterWeaponOnFinishAmmo");
}

void MP_BaseShooterWeapon::SendOnEnableAim() { (void)SendToOthers("ShooterWeaponOnEnableAim"); }

void MP_BaseShooterWeapon::SendOnDisableAim() { (void)SendToOthers("ShooterWeaponOnDisableAim"); }

void MP_BaseShooterWeapon::SendOnChangerPowerCharger(float amount) {
    (void)SendToOthers("ShooterWeaponOnChangerPowerCharger", netplay::Arguments(amount));
}

void MP_BaseShooterWeapon::RecieveNetworkShot(glm::vec3, const engine::Ref<engine::SceneObject>&) {}

void MP_BaseShooterWeapon::RecieveNetworkShot() {}

void MP_BaseShooterWeapon::RecieveNetworkReload() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    // Raising the event also runs this copy's SendNetworkReload, which SendToOthers turns away
    // because the view is not owned here. The other replayed events rely on the same check.
    if (weapon) weapon->reloadStarted.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkEmptyClip() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (!weapon || !weapon->audioSource) return;
    // Works on the audio source directly instead of raising emptyClip. The stop comes before the
    // setting is read, so a sound in progress ends even with effects switched off.
    weapon->audioSource->Stop();
    if (GameManager::isSfxEffects()) weapon->audioSource->PlayOneShot(weapon->audioSource->Clip());
}

void MP_BaseShooterWeapon::RecieveNetworkOnFinishReload() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (!weapon) return;
    // A copy carries no spare rounds: the reload it shows ends with a full clip, as on the owner.
    (void)weapon->AddAmmo(weapon->ClipRoom());
    // Raised after the clip is filled, so listeners that read the ammunition see the finished
    // reload.
    weapon->reloadFinished.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkOnFullPower() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (weapon) weapon->fullPower.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkOnFinishAmmo() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (weapon) weapon->ammoFinished.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkOnEnableAim() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (weapon) weapon->aimEnabled.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkOnDisableAim() {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (weapon) weapon->aimDisabled.Raise();
}

void MP_BaseShooterWeapon::RecieveNetworkOnChangerPowerCharger(float amount) {
    if (ViewOwnedHere()) return;
    WeaponCheck();
    if (weapon) weapon->powerChargeChanged.Raise(amount);
}

}  // namespace game
