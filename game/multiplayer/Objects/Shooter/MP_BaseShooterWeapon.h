#pragma once

#include <character/ShooterWeapon.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/Values.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The network companion of a kit shooter weapon on a character's weapon model. On the client
/// that owns the character it sends each weapon event as a remote call on the character's view,
/// addressed by `childTree`; on every other client the character's receivers hand those calls to
/// the copy's companion, which replays the event on the copy's weapon.
///
/// The companion subscribes the send family to the weapon's events when it first finds the
/// weapon (`WeaponCheck`); sends run only where the view is owned, receives only where it is not,
/// so a replayed event never goes out again and never plays twice on the owner. Main loop only.
/// `view`, `weapon` and `childTree` are filled when first needed and then kept.
class MP_BaseShooterWeapon : public engine::Component {
public:
    MP_BaseShooterWeapon() = default;
    /// A copy keeps the content path only: views, weapons and subscriptions are its own.
    MP_BaseShooterWeapon(const MP_BaseShooterWeapon& other) : Component(other), childTree(other.childTree) {}

    void Serialize(engine::Archive& a);

    /// The character's view: on the weapon's object, else its nearest parent's.
    engine::Ref<netplay::NetView> view;
    /// The kit weapon on the same object.
    engine::Ref<kit::ShooterWeapon> weapon;
    /// Sibling indices from the root of the weapon's hierarchy down to the weapon.
    std::vector<int> childTree;

    // ---- lookups ------------------------------------------------------------------------------
    virtual void ViewCheck();
    virtual void ChildTreeCheck();
    virtual void WeaponCheck();
    /// A round this weapon just created: its `ArrowView` (if any, on it or under it) takes the
    /// holding character's next arrow id and that character as owner.
    virtual void SetArrowView(const engine::Ref<engine::SceneObject>& projectile);

    // ---- send family: owner only, to the others, `childTree` first ---------------------------
    virtual void SendNetworkReload();
    /// Sends nothing: empty clicks are not shared.
    virtual void SendNetworkEmptyClip();
    virtual void SendNetworkOnFinishReload();
    virtual void SendNetworkOnFullPower();
    /// Only when the weapon's finish-ammo event has a listener besides this companion.
    virtual void SendNetworkOnFinishAmmo();
    virtual void SendOnEnableAim();
    virtual void SendOnDisableAim();
    virtual void SendOnChangerPowerCharger(float amount);

    // ---- receive family: copies only (nothing where the view is owned) -----------------------
    /// Nothing here; an AI weapon replays the shot at `aimPosition` for `sender`.
    virtual void RecieveNetworkShot(glm::vec3 aimPosition, const engine::Ref<engine::SceneObject>& sender);
    /// Nothing here.
    virtual void RecieveNetworkShot();
    /// The reload shows on the copy (the weapon's reload-started listeners).
    virtual void RecieveNetworkReload();
    /// Stops the weapon's sound, then plays its empty-clip sound once when sound effects are on.
    virtual void RecieveNetworkEmptyClip();
    /// The copy's clip is filled, then the weapon's reload-finished event is raised.
    virtual void RecieveNetworkOnFinishReload();
    virtual void RecieveNetworkOnFullPower();
    virtual void RecieveNetworkOnFinishAmmo();
    virtual void RecieveNetworkOnEnableAim();
    virtual void RecieveNetworkOnDisableAim();
    virtual void RecieveNetworkOnChangerPowerCharger(float amount);

protected:
    /// Finds the view; a copy's scope camera (the first camera on the weapon or under it) is switched off.
    void OnCreate() override;
    /// `WeaponCheck`, then `ChildTreeCheck`.
    void OnStart() override;
    void OnDestroyed() override;

    /// This client controls the character's view (after `ViewCheck`).
    [[nodiscard]] bool ViewOwnedHere();
    /// Sends `method` to the others on `view` with `childTree` first and `more` after, after
    /// `ViewCheck` and `ChildTreeCheck`; nothing (false) unless the view is owned here.
    bool SendToOthers(const std::string& method, netplay::ObjectArray more = {});

private:
    void SubscribeToWeapon();
    void UnsubscribeFromWeapon();

    engine::Ref<kit::ShooterWeapon> subscribed_;
    std::vector<engine::ListenerId> listeners_;
    engine::ListenerId finishAmmoListener_{};
};

}  // namespace game
