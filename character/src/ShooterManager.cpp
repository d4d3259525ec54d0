/*
 * Holds up to two guns for a character and runs their firing, reloading, spare ammunition and ammo
 * display. Inventory events put a gun into the right hand through Equip, and its round count is
 * copied back to the item in late frames and before those events swap it out. CurrentWeapon picks
 * the gun that shots and reloads act on, right hand first. Reloads are timed routines guarded by
 * reloading_ and a generation number, so one that wakes after a cancel adds nothing. Spare rounds
 * come from the item manager through TakeSpareRounds.
 */
#include <character/ShooterManager.h>

#include "WeaponHits.h"

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <optional>
#include <string>

namespace kit {

// Copies settings, references and events by hand, so a new setting must be added to this list.
// Reload, shot and inventory subscription state is left to its own initialisers, because a running
// routine or listener handle belongs to the original.
ShooterManager::ShooterManager(const ShooterManager& other)
    : Component(other),
      leftWeapon(other.leftWeapon),
      rightWeapon(other.rightWeapon),
      itemManager(other.itemManager),
      controller(other.controller),
      handWeapons(other.handWeapons),
      controllerDriven(other.controllerDriven),
      autoReload(other.autoReload),
      hipFireAllowed(other.hipFireAllowed),
      hipFirePrecision(other.hipFirePrecision),
      alwaysAiming(other.alwaysAiming),
      showAmmoDisplay(other.showAmmoDisplay),
      armIkSmoothing(other.armIkSmoothing),
      ignoreTags(other.ignoreTags),
      weaponEquipped(other.weaponEquipped),
      ammoDisplayChanged(other.ammoDisplayChanged),
      reloadStarted(other.reloadStarted),
      reloadFinished(other.reloadFinished),
      reloadCancelled(other.reloadCancelled),
      recoilApplied(other.recoilApplied) {}

void ShooterManager::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("ShooterManager") : std::string(Name());
    detail::FixRange(owner, "hipFirePrecision", hipFirePrecision, 0.0f, 100.0f);
    detail::FixRange(owner, "armIkSmoothing", armIkSmoothing, 0.0f, 1000.0f);
}

void ShooterManager::OnCreate() {
    if (!itemManager) itemManager = Get<ItemManager>();
    if (!controller) controller = Get<CharacterController>();
}

void ShooterManager::OnStart() {
    if (!handWeapons || !itemManager || !itemManager->inventory) return;
    // Remembers the very inventory that was hooked, so OnDestroyed removes the listeners from it
    // even if itemManager has changed since.
    subscribed_ = itemManager->inventory;
    const engine::Ref<ShooterManager> self(this);
    equippedListener_ = subscribed_->equipped.AddListener([self](const engine::Ref<EquipArea>&, const engine::Ref<Item>& item) {
        if (self) self->OnItemEquipped(item);
    });
    unequippedListener_ =
        subscribed_->unequipped.AddListener([self](const engine::Ref<EquipArea>&, const engine::Ref<Item>& item) {
            if (self) self->OnItemUnequipped(item);
        });
}

// Finds the gun among the direct children of handWeapons by the item's name; the first match wins,
// and without one the hand stays as it was.
void ShooterManager::OnItemEquipped(const engine::Ref<Item>& item) {
    if (!item || item->type != ItemType::ShooterWeapon || !handWeapons) return;
    engine::Ref<engine::SceneObject> gunObject;
    const engine::Transform& t = handWeapons->GetTransform();
    for (std::size_t i = 0; i < t.ChildCount() && !gunObject; ++i) {
        if (const engine::Ref<engine::SceneObject> child = t.Child(i); child && child->Name() == item->name) gunObject = child;
    }
    if (!gunObject) {
        base::Log::Warning("kit.shooter", std::string(Name()) + ": no gun named \"" + item->name + "\" to draw");
        return;
    }
    // Must run while rightItem_ and rightWeapon still belong together. The link is then cut before
    // the swap, so the new gun's count cannot be written to the old item.
    StoreLoadedRounds();
    rightItem_ = {};
    SetRightWeapon(gunObject);
    // Equip leaves the hand unchanged when the object holds no gun, so the item is linked only if
    // the gun now in hand sits on this object.
    if (!rightWeapon || rightWeapon->Owner() != gunObject) return;
    if (const std::optional<int> loaded = item->GetAttribute("AmmoCount")) {
        // A saved count may exceed the clip: 45 rounds with a clip of 30 become 30. The inner max
        // keeps the range valid for a negative clip size.
        rightWeapon->loadedRounds = std::clamp(*loaded, 0, std::max(0, rightWeapon->clipSize));
    }
    rightItem_ = item;
    RefreshAmmoDisplay();
}

void ShooterManager::OnItemUnequipped(const engine::Ref<Item>& item) {
    // When the next gun was equipped before the old item is reported gone, rightItem_ already
    // names the new one and the hand must not be emptied.
    if (item.IsNull() || item != rightItem_) return;
    StoreLoadedRounds();
    rightItem_ = {};
    SetRightWeapon({});
}

void ShooterManager::StoreLoadedRounds() {
    if (!rightItem_ || !rightWeapon) return;
    // Writes only on a difference, since this runs in every late frame. A missing attribute
    // compares unequal to any count, so it is created the first time.
    if (rightItem_->GetAttribute("AmmoCount") != rightWeapon->loadedRounds) {
        rightItem_->SetAttribute("AmmoCount", rightWeapon->loadedRounds);
    }
}

void ShooterManager::OnDestroyed() {
    if (subscribed_) {
        subscribed_->equipped.RemoveListener(equippedListener_);
        subscribed_->unequipped.RemoveListener(unequippedListener_);
    }
    subscribed_ = {};
    rightItem_ = {};
    handWeapons = {};
    weaponEquipped.RemoveAllListeners();
    ammoDisplayChanged.RemoveAllListeners();
    reloadStarted.RemoveAllListeners();
    reloadFinished.RemoveAllListeners();
    reloadCancelled.RemoveAllListeners();
    recoilApplied.RemoveAllListeners();
    leftWeapon = {};
    rightWeapon = {};
    itemManager = {};
    controller = {};
}

// The right hand wins when both hold a gun, so the left one fires and reloads only while the right
// is empty.
engine::Ref<ShooterWeapon> ShooterManager::CurrentWeapon() const {
    if (rightWeapon) return rightWeapon;
    if (leftWeapon) return leftWeapon;
    return {};
}

bool ShooterManager::IsLeftWeapon() const { return !rightWeapon && leftWeapon; }

bool ShooterManager::IsShooting() const { return shooting_; }

void ShooterManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) { Equip(leftWeapon, weapon); }

void ShooterManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) { Equip(rightWeapon, weapon); }

// Puts the gun of an object into one hand. A null object empties the hand, while an object without
// a gun leaves it untouched; a gun already in that hand raises no events.
void ShooterManager::Equip(engine::Ref<ShooterWeapon>& hand, const engine::Ref<engine::SceneObject>& object) {
    engine::Ref<ShooterWeapon> gun;
    if (object) {
        gun = object->Get<ShooterWeapon>();
        if (!gun) gun = object->FindInChildren<ShooterWeapon>(true);
        if (!gun) {
            base::Log::Warning("kit.shooter", std::string(Name()) + ": " + std::string(object->Name()) +
                                                  " holds no gun; the hand is unchanged");
            return;
        }
    }
    if (hand == gun) return;
    const engine::Ref<ShooterWeapon> leaving = hand;
    // Must come before the hand changes, because CurrentWeapon reads the hands. A left gun put
    // away while the right one reloads does not cancel that reload.
    if (leaving && reloading_ && CurrentWeapon() == leaving) StopReload(true);
    hand = gun;
    // A gun of `handWeapons` shows while it is in a hand.
    if (leaving && handWeapons && leaving->Owner() && leaving->Owner()->GetTransform().Parent() == handWeapons &&
        leaving != leftWeapon && leaving != rightWeapon) {
        // The hands are compared after the swap, so a gun that is also held in the other hand
        // stays visible.
        leaving->Owner()->SetActive(false);
    }
    if (gun && handWeapons && gun->Owner() && gun->Owner()->GetTransform().Parent() == handWeapons) {
        gun->Owner()->SetActive(true);
    }
    if (leaving) weaponEquipped.Raise(leaving->Owner(), false);
    if (gun) {
        weaponEquipped.Raise(object, true);
        if (controllerDriven) LoadIKAdjust(gun->ikAdjustCategory);
    }
    RefreshAmmoDisplay();
}

void ShooterManager::LoadIKAdjust(const std::string& category) { ikAdjustCategory = category; }

int ShooterManager::CountOfAmmo(int ammoId) const {
    if (!itemManager || ammoId < 0) return 0;
    const engine::Ref<Item> item = itemManager->GetItem(ammoId);
    return item ? std::max(0, item->amount) : 0;
}

bool ShooterManager::HasSpareAmmo(const engine::Ref<ShooterWeapon>& weapon) const {
    if (!weapon) return false;
    return weapon->infiniteAmmo || CountOfAmmo(weapon->ammoId) > 0;
}

// Takes what is there, up to the request: asked for 30 with 12 in stock, it removes and returns
// 12. Infinite ammunition grants the full request and touches no item.
int ShooterManager::TakeSpareRounds(const engine::Ref<ShooterWeapon>& weapon, int rounds) {
    if (!weapon || rounds <= 0) return 0;
    if (weapon->infiniteAmmo) return rounds;
    const int taken = std::min(rounds, CountOfAmmo(weapon->ammoId));
    if (taken > 0) itemManager->DestroyItem(itemManager->GetItem(weapon->ammoId), taken);
    return taken;
}

void ShooterManager::RefillWithoutReload(const engine::Ref<ShooterWeapon>& weapon) {
    // Serves guns that skip reloading, and only once they are empty; a partly used clip is not
    // topped up.
    if (!weapon || weapon->usesReload || weapon->loadedRounds > 0) return;
    weapon->AddAmmo(TakeSpareRounds(weapon, weapon->ClipRoom()));
}

void ShooterManager::SetReloadAnimation() {
    if (!controller || !controller->animator) return;
    const engine::Ref<engine::Animator>& animator = controller->animator;
    if (animator->Runtime().HasParameter("Reload")) animator->SetTrigger("Reload");
}

bool ShooterManager::ReloadWeapon() {
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    if (!weapon || reloading_ || !weapon->IsActiveAndEnabled()) return false;
    if (!weapon->usesReload || weapon->ClipFull() || !HasSpareAmmo(weapon)) return false;
    if (controller && controller->IsDead()) return false;
    // Set before the events, so a listener that asks for a reload in response is refused.
    reloading_ = true;
    weapon->reloadStarted.Raise();
    reloadStarted.Raise();
    SetReloadAnimation();
    // Each reload gets its own number, which its routine compares after waiting to learn whether
    // it has been cancelled or replaced.
    reloadRoutine_ = StartRoutine(ReloadRoutine(weapon, ++reloadGeneration_));
    return true;
}

// Loads round by round or a whole clip after a single wait. Round by round, a clip of 6 holding 3
// takes three waits of reloadTime, fewer if the spares run out.
engine::Routine ShooterManager::ReloadRoutine(engine::Ref<ShooterWeapon> weapon, std::uint64_t generation) {
    if (weapon->reloadOneAtATime) {
        while (weapon && reloading_ && generation == reloadGeneration_ && !weapon->ClipFull() && HasSpareAmmo(weapon)) {
            co_await AddAmmoRoutine(weapon, weapon->reloadTime, false);
        }
    } else {
        co_await engine::Seconds(weapon->reloadTime);
        if (weapon && reloading_ && generation == reloadGeneration_) {
            // Rounds are taken after the wait, so a cancelled clip reload costs no ammunition.
            weapon->AddAmmo(TakeSpareRounds(weapon, weapon->ClipRoom()));
        }
    }
    if (reloading_ && generation == reloadGeneration_) FinishReload(weapon);
}

engine::Routine ShooterManager::AddAmmoRoutine(engine::Ref<ShooterWeapon> weapon, float delay, bool ignoreEffects) {
    const std::uint64_t generation = reloadGeneration_;
    co_await engine::Seconds(delay);
    // A cancel during the wait loses only this pending round; those loaded earlier stay in the
    // gun.
    if (!weapon || generation != reloadGeneration_ || weapon->ClipFull()) co_return;
    weapon->AddAmmo(TakeSpareRounds(weapon, 1));
    RefreshAmmoDisplay();
    // Triggers the animation again only if another round will follow, so it does not play once
    // more after the last.
    if (!ignoreEffects && !weapon->ClipFull() && HasSpareAmmo(weapon)) SetReloadAnimation();
}

void ShooterManager::FinishReload(const engine::Ref<ShooterWeapon>& weapon) {
    // Cleared before the events, so a listener may start the next reload at once.
    reloading_ = false;
    reloadRoutine_ = {};
    if (weapon) weapon->reloadFinished.Raise();
    reloadFinished.Raise();
    RefreshAmmoDisplay();
}

void ShooterManager::StopReload(bool resetAnimation) {
    if (!reloading_) return;
    reloading_ = false;
    // Only the outer routine is stopped by its handle; the new number makes a waiting
    // AddAmmoRoutine give up when it wakes.
    ++reloadGeneration_;
    StopRoutine(reloadRoutine_);
    reloadRoutine_ = {};
    if (resetAnimation && controller && controller->animator &&
        controller->animator->Runtime().HasParameter("Reload")) {
        controller->animator->ResetTrigger("Reload");
    }
    reloadCancelled.Raise();
    RefreshAmmoDisplay();
}

engine::Routine ShooterManager::CancelReload(bool resetAnimation) {
    StopReload(resetAnimation);
    co_await engine::NextFrame{};
}

glm::vec3 ShooterManager::HipFirePrecisionOffset(glm::vec3 aimPoint) const {
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    const glm::vec3 from = weapon ? weapon->MuzzlePosition() : GetTransform().Position();
    const float distance = glm::length(aimPoint - from);
    if (!std::isfinite(distance) || hipFirePrecision <= 0.0f) return glm::vec3(0.0f);
    // The spread radius grows with distance, so the angle of error stays the same: precision 2 at
    // 50 units gives a radius of 10, and at 25 units a radius of 5.
    return engine::Random::Shared().InsideUnitSphere() * (hipFirePrecision * distance / 10.0f);
}

bool ShooterManager::Shoot(glm::vec3 aimPoint, bool applyHipFirePrecision) {
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    if (!weapon || !weapon->IsActiveAndEnabled()) return false;
    if (controller && controller->IsDead()) return false;
    if (reloading_) {
        // A round-by-round reload gives way to a shot once a round is loaded; a whole-clip reload
        // blocks firing until it ends.
        if (!weapon->reloadOneAtATime || weapon->loadedRounds <= 0) return false;
        StopReload(true);
    }
    // Fills an empty gun that needs no reload, so this very shot can fire; the second call after
    // the shot keeps it from being left empty.
    if (controllerDriven) RefillWithoutReload(weapon);
    if (applyHipFirePrecision) aimPoint += HipFirePrecisionOffset(aimPoint);

    if (!weapon->Shoot(aimPoint, Owner(), ignoreTags)) return false;

    shooting_ = true;
    // OnLateFrame uses this to keep IsShooting true for the frame of the shot, even if the gun
    // could fire again at once.
    lastShotFrame_ = engine::Clock::Current().Frame();
    const glm::vec2 kick = weapon->RecoilKick(useScopedRecoil);
    StartRoutine(Recoil(kick.x, kick.y));
    if (controllerDriven) RefillWithoutReload(weapon);
    RefreshAmmoDisplay();
    return true;
}

engine::Routine ShooterManager::Recoil(float horizontal, float up) {
    // Kicks add up here, so several shots before the value is used are not lost.
    pendingRecoil += glm::vec2(horizontal, up);
    recoilApplied.Raise(horizontal, up);
    co_return;
}

void ShooterManager::RefreshAmmoDisplay() {
    if (!showAmmoDisplay) return;
    // Built afresh, so an empty hand falls back to the defaults. A side hidden by the Hide methods
    // is shown again by the next refresh if that hand holds a gun.
    AmmoDisplay display;
    if (leftWeapon) {
        display.leftShown = true;
        display.leftLoaded = leftWeapon->loadedRounds;
        display.leftSpare = CountOfAmmo(leftWeapon->ammoId);
        display.leftInfinite = leftWeapon->infiniteAmmo;
    }
    if (rightWeapon) {
        display.rightShown = true;
        display.rightLoaded = rightWeapon->loadedRounds;
        display.rightSpare = CountOfAmmo(rightWeapon->ammoId);
        display.rightInfinite = rightWeapon->infiniteAmmo;
    }
    ammoDisplay = display;
    ammoDisplayChanged.Raise(ammoDisplay);
}

void ShooterManager::HideAmmoDisplay() {
    if (!showAmmoDisplay) return;
    ammoDisplay.leftShown = false;
    ammoDisplay.rightShown = false;
    ammoDisplayChanged.Raise(ammoDisplay);
}

void ShooterManager::HideLeftAmmoDisplay() {
    if (!showAmmoDisplay) return;
    ammoDisplay.leftShown = false;
    ammoDisplayChanged.Raise(ammoDisplay);
}

void ShooterManager::HideRightAmmoDisplay() {
    if (!showAmmoDisplay) return;
    ammoDisplay.rightShown = false;
    ammoDisplayChanged.Raise(ammoDisplay);
}

void ShooterManager::OnFrame() {
    if (!controllerDriven || reloading_ || !autoReload) return;
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    // Only an empty gun is served, and infinite ammunition is left out of automatic reloading.
    if (!weapon || weapon->infiniteAmmo || weapon->loadedRounds > 0) return;
    if (weapon->usesReload) {
        if (HasSpareAmmo(weapon)) ReloadWeapon();
    } else {
        RefillWithoutReload(weapon);
    }
}

void ShooterManager::OnLateFrame() {
    // Comes before the early returns, so the item's count follows the gun whether or not a shot is
    // under way.
    StoreLoadedRounds();
    if (!shooting_) return;
    const engine::Ref<ShooterWeapon> weapon = CurrentWeapon();
    // Still shooting while the gun is not yet free to fire again, or it fired this frame.
    if (weapon && (lastShotFrame_ == engine::Clock::Current().Frame() ||
                   engine::Clock::Current().Time() + 1e-6 < weapon->NextShotTime())) {
        return;
    }
    shooting_ = false;
}

}  // namespace kit
