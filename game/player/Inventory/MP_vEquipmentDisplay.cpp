/*
 * Draws one quick slot's icon and ammunition counters for the player controlled on this device.
 * OnFrame periodically passes the current item to ChangeDisplayAmmo, which finds the matching gun,
 * asks WeaponAmmo for the spare rounds and hands finished texts to UpdateDisplayAmmo. The
 * inventory, player and shooter manager are looked up among the parents on each call, so the
 * display must sit below them.
 */
#include <game/player/Inventory/MP_vEquipmentDisplay.h>

#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/Inventory/AmmoCounterText.h>
#include <game/player/Inventory/MP_Inventory.h>

#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <netplay/Network.h>

namespace game {

void MP_vEquipmentDisplay::Serialize(engine::Archive& a) { a.Field("color", color); }

void MP_vEquipmentDisplay::OnFrame() {
    // Counters can lag by up to nine frames; an empty slot does no lookup at all.
    if (engine::Clock::Current().Frame() % 10 != 0 || !item) return;
    ChangeDisplayAmmo(item);
}

kit::AmmoRecord MP_vEquipmentDisplay::WeaponAmmo(const engine::Ref<kit::ShooterWeapon>& weapon) const {
    if (!weapon) return {};
    const engine::Ref<MP_Inventory> inventory = FindInParents<MP_Inventory>(true);
    if (!inventory) return {};
    kit::AmmoRecord empty;
    empty.ammoId = weapon->ammoId;
    // Without records the result still carries the weapon's ammo id, so the total falls back to
    // the loaded rounds.
    if (!inventory->ammoManager || !inventory->ammoManager->HasRecords()) return empty;
    return inventory->ammoManager->Find(weapon->ammoId);
}

void MP_vEquipmentDisplay::ChangeDisplayAmmo(const engine::Ref<kit::Item>& shown) {
    if (!shown || !Owner() || !Owner()->IsActiveInHierarchy()) return;
    if (const engine::Ref<MyPlayerController> player = FindInParents<MyPlayerController>(true)) {
        const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*player);
        // A character owned by another device keeps its counters as they are. A player without a
        // view counts as local.
        if (view && !view->OwnedHere()) return;
    }
    // The gun of the item: the character's gun of that name.
    engine::Ref<kit::ShooterWeapon> gun;
    if (const engine::Ref<kit::ShooterManager> manager = FindInParents<kit::ShooterManager>(true); manager && manager->handWeapons) {
        const engine::Transform& t = manager->handWeapons->GetTransform();
        for (std::size_t i = 0; i < t.ChildCount() && !gun; ++i) {
            const engine::Ref<engine::SceneObject> child = t.Child(i);
            // Only direct children are searched. A child with the right name but no ShooterWeapon
            // leaves gun empty, so the loop goes on to the next one.
            if (child && child->Name() == shown->name) gun = child->Get<kit::ShooterWeapon>();
        }
    }
    if (!gun) return;
    const kit::AmmoRecord record = WeaponAmmo(gun);
    const int loaded = shown->GetAttribute("AmmoCount").value_or(0);
    const int spare = record.count;
    // With 12 loaded and 30 spare, a reloading gun shows 12 and the total 42, while a gun that
    // never reloads shows 42 alone.
    if (gun->usesReload) {
        UpdateDisplayAmmo(TwoDigitCount(loaded), gun->infiniteAmmo ? kInfiniteAmmoText : TwoDigitCount(loaded + spare));
    } else {
        UpdateDisplayAmmo(gun->infiniteAmmo ? kInfiniteAmmoText : TwoDigitCount(loaded + spare), "");
    }
}

void MP_vEquipmentDisplay::UpdateDisplayAmmo(const std::string& text1, const std::string& text2) {
    ammoText1Active = !text1.empty();
    ammoText1 = text1;
    ammoText2Active = !text2.empty();
    ammoText2 = text2;
    ammoText = text1 + (text2.empty() ? "" : "/" + text2);
}

void MP_vEquipmentDisplay::ChangeIcon(const engine::Ref<kit::Item>& shown) {
    if (!shown) return;
    iconImage = useFavouriteIcon ? shown->favouriteIcon : shown->icon;
    iconColor = glm::vec4(color.r, color.g, color.b, 1.0f);
}

void MP_vEquipmentDisplay::RemoveItem() {
    const engine::Ref<kit::Item> was = item;
    // Raised before the item is cleared, so listeners that look at the display still find it
    // there.
    if (!was.IsNull()) itemRemoved.Raise(was);
    item = {};
    iconDirty = true;
    iconImage.clear();
    identifierText.clear();
    amountText.clear();
    UpdateDisplayAmmo("", "");
}

}  // namespace game
