#pragma once

#include <character/CharacterController.h>
#include <character/ItemManager.h>
#include <character/ShooterWeapon.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

/// What the ammunition display shows for each hand: rounds in the clip and spare rounds.
struct AmmoDisplay {
    bool leftShown = false;
    bool rightShown = false;
    int leftLoaded = 0;
    int leftSpare = 0;
    int rightLoaded = 0;
    int rightSpare = 0;
    /// The gun has infinite ammunition: no spare count is shown.
    bool leftInfinite = false;
    bool rightInfinite = false;

    friend bool operator==(const AmmoDisplay&, const AmmoDisplay&) = default;
};

/// The guns a character holds, one per hand, and what it does with them: fire at an aim point
/// (with the hip-fire scatter when not aiming), reload from the spare rounds carried as ammo
/// items of the item manager, kick the camera, and tell the ammunition display. The right-hand
/// gun is the current one when there is one.
///
/// With `controllerDriven` on (the default) the manager also acts on its own: it reloads an
/// emptied clip, refills guns that never reload, and loads the IK category of a gun it equips.
/// A remote copy, whose state comes from its owner, turns it off while it mirrors an equip.
///
/// Main loop only. Events call their listeners in subscription order, synchronously. The
/// operations a networked subclass wraps are virtual; routines are member routines, started on
/// this component and stopped with it.
class ShooterManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();

    engine::Ref<ShooterWeapon> leftWeapon;
    engine::Ref<ShooterWeapon> rightWeapon;
    /// Spare rounds come from its ammo items; found on the same object when empty.
    engine::Ref<ItemManager> itemManager;
    /// Found on the same object when empty; a dead character does not fire.
    engine::Ref<CharacterController> controller;
    /// The object holding the character's guns, one child per gun item, named as the item and
    /// inactive until drawn. With it, the gun of the item the inventory equips goes into the right
    /// hand (its clip loaded from the item's "AmmoCount", which then follows the clip), and goes
    /// back when the item is unequipped. Guns stay where they are, so their child paths hold.
    engine::Ref<engine::SceneObject> handWeapons;

    /// The manager acts on its own (see the class comment).
    bool controllerDriven = true;
    /// Reload as soon as the current gun's clip is empty (while controller-driven).
    bool autoReload = true;
    /// Firing without aiming may shoot at all (the input asks before it shoots).
    bool hipFireAllowed = true;
    /// Radius in metres, per 10 m of distance, of the scatter of a hip-fire shot.
    float hipFirePrecision = 0.3f;
    bool alwaysAiming = false;
    /// The ammunition display is updated (owners); off, nothing is raised for it.
    bool showAmmoDisplay = true;
    /// How fast the arms follow the aim (per second), as the arm IK reads it.
    float armIkSmoothing = 10.0f;
    /// Added to each gun's own ignored tags when this manager fires it.
    std::vector<std::string> ignoreTags;
    /// The scope view is in use: guns kick with their scoped recoil.
    bool useScopedRecoil = false;

    // ---- state -----------------------------------------------------------------------------
    /// The IK adjustment category loaded last.
    std::string ikAdjustCategory;
    /// Camera kick not yet taken by the input (degrees: x right, y up); the input adds it to its
    /// camera angles and clears it.
    glm::vec2 pendingRecoil{0.0f};
    AmmoDisplay ammoDisplay;

    // ---- events ----------------------------------------------------------------------------
    /// A gun object went into a hand (true) or left it (false).
    engine::Event<const engine::Ref<engine::SceneObject>&, bool> weaponEquipped;
    engine::Event<const AmmoDisplay&> ammoDisplayChanged;
    engine::Event<> reloadStarted;
    engine::Event<> reloadFinished;
    engine::Event<> reloadCancelled;
    /// After a shot fired, with the horizontal and upward kick.
    engine::Event<float, float> recoilApplied;

    // ---- operations ------------------------------------------------------------------------
    /// The right-hand gun, else the left-hand one; empty with empty hands.
    [[nodiscard]] engine::Ref<ShooterWeapon> CurrentWeapon() const;
    /// Puts the gun on `weapon` (the object or one of its children) in that hand; none empties
    /// the hand. The object is never moved or re-parented. An object without a gun is refused
    /// with a warning and the hand stays as it was. A reload of the gun leaving is cancelled.
    virtual void SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon);
    virtual void SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon);
    /// The current gun is in the left hand.
    [[nodiscard]] virtual bool IsLeftWeapon() const;
    /// A shot fired and the gun has not yet been free to fire again without firing.
    [[nodiscard]] virtual bool IsShooting() const;
    [[nodiscard]] bool IsReloading() const noexcept { return reloading_; }
    virtual void LoadIKAdjust(const std::string& category);
    /// Starts reloading the current gun: refused (false) without a gun, while reloading, for a
    /// gun that never reloads or whose clip is full, and without spare rounds (unless its
    /// ammunition is infinite). Raises the gun's and this manager's `reloadStarted`, sets the
    /// animator's "ReloadID" and "Reload" when it has them, and after the reload time fills the
    /// clip from the spare rounds (or one round per reload time for a one-at-a-time gun).
    virtual bool ReloadWeapon();
    /// One step of a one-at-a-time reload: after `delay` seconds, one spare round into the clip
    /// (unless the reload was cancelled meanwhile). With `ignoreEffects` off, the animator's
    /// "Reload" trigger is set again while more rounds will follow.
    virtual engine::Routine AddAmmoRoutine(engine::Ref<ShooterWeapon> weapon, float delay, bool ignoreEffects);
    /// Stops a running reload; rounds already in the clip stay. `resetAnimation` also resets
    /// the animator's "Reload" trigger. Ends one frame later.
    virtual engine::Routine CancelReload(bool resetAnimation);
    /// Fires the current gun at `aimPoint`, adding the hip-fire offset once when
    /// `applyHipFirePrecision`. False when nothing fired (no gun, dead, reloading, rate of fire,
    /// empty clip). A one-at-a-time reload with rounds loaded is cancelled for the shot.
    virtual bool Shoot(glm::vec3 aimPoint, bool applyHipFirePrecision);
    /// A random offset for a hip-fire shot at `aimPoint`: within `hipFirePrecision` metres per
    /// 10 m of distance from the gun's muzzle.
    [[nodiscard]] glm::vec3 HipFirePrecisionOffset(glm::vec3 aimPoint) const;
    /// Applies the camera kick of one shot: the kit adds it to `pendingRecoil` and raises
    /// `recoilApplied`.
    virtual engine::Routine Recoil(float horizontal, float up);
    /// Recomputes `ammoDisplay` and raises `ammoDisplayChanged` (only with `showAmmoDisplay`).
    virtual void RefreshAmmoDisplay();
    virtual void HideAmmoDisplay();
    virtual void HideLeftAmmoDisplay();
    virtual void HideRightAmmoDisplay();
    /// The carrier holds spare rounds for the gun (or it needs none).
    [[nodiscard]] bool HasSpareAmmo(const engine::Ref<ShooterWeapon>& weapon) const;
    /// Spare rounds of that ammo id: the amount of its ammo item.
    [[nodiscard]] int CountOfAmmo(int ammoId) const;
    /// The item whose gun is in the right hand (drawn through `handWeapons`); empty otherwise.
    [[nodiscard]] const engine::Ref<Item>& RightWeaponItem() const noexcept { return rightItem_; }

    ShooterManager() = default;
    ShooterManager(const ShooterManager& other);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnLateFrame() override;
    void OnDestroyed() override;
    /// Takes up to `rounds` spare rounds of the gun's ammo; answers how many were taken (all of
    /// them with infinite ammunition).
    int TakeSpareRounds(const engine::Ref<ShooterWeapon>& weapon, int rounds);
    /// A gun that never reloads takes its rounds straight from the spare ones.
    void RefillWithoutReload(const engine::Ref<ShooterWeapon>& weapon);

private:
    void Equip(engine::Ref<ShooterWeapon>& hand, const engine::Ref<engine::SceneObject>& object);
    void OnItemEquipped(const engine::Ref<Item>& item);
    void OnItemUnequipped(const engine::Ref<Item>& item);
    /// The item's "AmmoCount" follows the clip of its gun in hand.
    void StoreLoadedRounds();
    engine::Routine ReloadRoutine(engine::Ref<ShooterWeapon> weapon, std::uint64_t generation);
    void FinishReload(const engine::Ref<ShooterWeapon>& weapon);
    void StopReload(bool resetAnimation);
    void SetReloadAnimation();

    bool reloading_ = false;
    std::uint64_t reloadGeneration_ = 0;
    engine::RoutineHandle reloadRoutine_;
    bool shooting_ = false;
    std::uint64_t lastShotFrame_ = 0;
    engine::Ref<Item> rightItem_;
    engine::Ref<Inventory> subscribed_;
    engine::ListenerId equippedListener_{};
    engine::ListenerId unequippedListener_{};
};

}  // namespace kit
