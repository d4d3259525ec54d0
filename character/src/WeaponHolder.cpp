/*
 * Shows and hides a character's holder and weapon objects as inventory events arrive, finding the
 * holder by item id. OnStart fills in the holders and the inventory if they are not set, then
 * subscribes: equipping an item shows its holder without the weapon, unequipping it or adding it
 * to a slot shows both, and removing it from a slot hides both. OnDestroyed ends the two inventory
 * subscriptions and drops the references.
 */
#include <character/WeaponHolder.h>

#include <character/Inventory.h>

#include <engine/core/SceneObject.h>

namespace kit {

void WeaponHolder::SetActiveHolder(bool active) {
    if (holderObject) holderObject->SetActive(active);
}

void WeaponHolder::SetActiveWeapon(bool active) {
    if (weaponObject) weaponObject->SetActive(active);
}

// The first non-null holder with the id wins, so a second holder for the same item is not switched
// by the methods below. Without a match the empty Ref makes them do nothing.
engine::Ref<WeaponHolder> WeaponHolderManager::GetHolder(int itemId) const {
    for (const engine::Ref<WeaponHolder>& holder : holders) {
        if (holder && holder->itemId == itemId) return holder;
    }
    return {};
}

int WeaponHolderManager::IndexOf(const engine::Ref<WeaponHolder>& holder) const {
    for (std::size_t i = 0; i < holders.size(); ++i) {
        if (holders[i] == holder) return static_cast<int>(i);
    }
    return -1;
}

void WeaponHolderManager::ShowCarried(int itemId) {
    if (const engine::Ref<WeaponHolder> holder = GetHolder(itemId)) {
        holder->SetActiveHolder(true);
        holder->SetActiveWeapon(true);
    }
}

void WeaponHolderManager::ShowEquipped(int itemId) {
    if (const engine::Ref<WeaponHolder> holder = GetHolder(itemId)) {
        holder->SetActiveHolder(true);
        holder->SetActiveWeapon(false);
    }
}

void WeaponHolderManager::HideAll(int itemId) {
    if (const engine::Ref<WeaponHolder> holder = GetHolder(itemId)) {
        holder->SetActiveHolder(false);
        holder->SetActiveWeapon(false);
    }
}

void WeaponHolderManager::OnStart() {
    if (holders.empty()) {
        if (const engine::Ref<engine::SceneObject> owner = Owner()) holders = owner->FindAllInChildren<WeaponHolder>(true);
    }
    if (!inventory) inventory = FindInParents<Inventory>(true);
    // Without an inventory subscribed_ stays empty, and OnDestroyed then has no listener to
    // remove.
    if (!inventory) return;
    subscribed_ = inventory;
    const engine::Ref<WeaponHolderManager> self(this);
    // This listener must be stored first and the unequipped one second: OnDestroyed tells them
    // apart only by index 0 and 1.
    listeners_.push_back(inventory->equipped.AddListener(
        [self](const engine::Ref<EquipArea>&, const engine::Ref<Item>& item) {
            if (self && item && self->IsEnabled()) self->ShowEquipped(item->id);
        }));
    listeners_.push_back(inventory->unequipped.AddListener(
        [self](const engine::Ref<EquipArea>&, const engine::Ref<Item>& item) {
            // An item whose amount has dropped to 0 is not shown as carried again.
            if (self && !item.IsNull() && self->IsEnabled() && item->amount > 0) self->ShowCarried(item->id);
        }));
    for (const engine::Ref<EquipArea>& area : inventory->areas) {
        if (!area) continue;
        for (EquipSlot& slot : area->slots) {
            slot.itemAdded.AddListener([self](const engine::Ref<Item>& item) {
                if (self && item && self->IsEnabled()) self->ShowCarried(item->id);
            });
            slot.itemRemoved.AddListener([self](const engine::Ref<Item>& item) {
                if (self && !item.IsNull() && self->IsEnabled()) self->HideAll(item->id);
            });
        }
    }
}

void WeaponHolderManager::OnDestroyed() {
    if (subscribed_) {
        // The slot listeners test `self` and go quiet once this manager is gone.
        subscribed_->equipped.RemoveListener(listeners_.size() > 0 ? listeners_[0] : engine::ListenerId{});
        subscribed_->unequipped.RemoveListener(listeners_.size() > 1 ? listeners_[1] : engine::ListenerId{});
    }
    listeners_.clear();
    subscribed_ = {};
    inventory = {};
    holders.clear();
}

}  // namespace kit
