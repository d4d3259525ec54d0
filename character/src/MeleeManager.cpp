/*
 * Holds the weapon in each hand and starts and ends their attacks. The four setters lead to Equip,
 * the object versions by way of FindWeapon, and Equip reports changes through weaponChanged.
 */
#include <character/MeleeManager.h>

#include <base/Log.h>

#include <string>

namespace kit {

void MeleeManager::OnDestroyed() {
    weaponChanged.RemoveAllListeners();
    leftWeapon = {};
    rightWeapon = {};
}

namespace {
// The hand weapon on `object` or under it; a warning when there is none.
bool FindWeapon(const engine::Ref<engine::SceneObject>& object, engine::Ref<MeleeWeapon>& weapon, std::string_view manager) {
    // No object is a valid request to empty the hand, so this succeeds with weapon left as it came
    // in, which is empty for both callers.
    if (!object) return true;
    weapon = object->Get<MeleeWeapon>();
    if (!weapon) weapon = object->FindInChildren<MeleeWeapon>(true);
    if (weapon) return true;
    base::Log::Warning("kit.melee", std::string(manager) + ": " + std::string(object->Name()) +
                                        " holds no hand weapon; the hand is unchanged");
    return false;
}
}  // namespace

void MeleeManager::SetLeftWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    engine::Ref<MeleeWeapon> found;
    if (FindWeapon(weapon, found, Name())) SetLeftWeapon(found);
}

void MeleeManager::SetRightWeapon(const engine::Ref<engine::SceneObject>& weapon) {
    engine::Ref<MeleeWeapon> found;
    if (FindWeapon(weapon, found, Name())) SetRightWeapon(found);
}

void MeleeManager::SetLeftWeapon(const engine::Ref<MeleeWeapon>& weapon) { Equip(leftWeapon, weapon); }

void MeleeManager::SetRightWeapon(const engine::Ref<MeleeWeapon>& weapon) { Equip(rightWeapon, weapon); }

void MeleeManager::Equip(engine::Ref<MeleeWeapon>& hand, const engine::Ref<MeleeWeapon>& weapon) {
    if (hand == weapon) return;
    const engine::Ref<MeleeWeapon> leaving = hand;
    // EndAttack keeps a weapon put away mid-swing from hitting on. The hand is set before the
    // events, so listeners already see the new state: replacing a sword with an axe raises the
    // sword with false, then the axe with true.
    if (leaving) leaving->EndAttack();
    hand = weapon;
    if (leaving) weaponChanged.Raise(leaving, false);
    if (weapon) weaponChanged.Raise(weapon, true);
}

// The right hand comes first; the left one attacks when the right is empty.
engine::Ref<MeleeWeapon> MeleeManager::CurrentWeapon() const {
    if (rightWeapon) return rightWeapon;
    if (leftWeapon) return leftWeapon;
    return {};
}

void MeleeManager::EnableAttack(bool strong) {
    if (const engine::Ref<MeleeWeapon> weapon = CurrentWeapon()) weapon->StartAttack(strong, Owner());
}

void MeleeManager::DisableAttack() {
    // Both are ended because the hands may have changed since EnableAttack.
    if (leftWeapon) leftWeapon->EndAttack();
    if (rightWeapon) rightWeapon->EndAttack();
}

}  // namespace kit
