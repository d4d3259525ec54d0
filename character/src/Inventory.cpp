/*
 * Manages equipment slots, the quick slot displays and the open or closed state of a character's
 * inventory. Each EquipArea holds slots and one selected index; changes of equipment go out
 * through its own events and then through the Inventory's NotifyEquip and NotifyUnequip.
 * ItemManager does the dropping and using of items, while PlaceItem, RemoveItem and RefreshItem
 * update the areas or displays and raise updated. ItemAmountWindow picks how many of an item to
 * drop.
 */
#include <character/Inventory.h>

#include <character/ItemManager.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <string>

namespace kit {

bool EquipSlot::Accepts(const Item& candidate) const {
    if (!isValid) return false;
    // An empty type list accepts items of any type.
    return itemTypes.empty() || std::find(itemTypes.begin(), itemTypes.end(), candidate.type) != itemTypes.end();
}

// ---- EquipArea ----------------------------------------------------------------------------

engine::Ref<Item> EquipArea::EquippedItem() const {
    // An index of -1 means nothing is selected. A selected slot may also be empty, so callers must
    // test the result either way.
    if (equippedIndex_ < 0 || equippedIndex_ >= static_cast<int>(slots.size())) return {};
    return slots[static_cast<std::size_t>(equippedIndex_)].item;
}

int EquipArea::IndexOf(const engine::Ref<Item>& item) const {
    // Without this check an empty reference would match the first empty slot.
    if (!item) return -1;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].item == item) return static_cast<int>(i);
    }
    return -1;
}

void EquipArea::OnDestroyed() {
    inventory = {};
    slots.clear();
    lastEquipped_.value = {};
    equipped.RemoveAllListeners();
    unequipped.RemoveAllListeners();
}

void EquipArea::Select(int index) {
    if (index < 0 || index >= static_cast<int>(slots.size())) return;
    const EquipSlot& slot = slots[static_cast<std::size_t>(index)];
    if (!slot.isValid || !slot.selectable) return;
    // The lock and canEquip apply only when the area belongs to an inventory.
    if (inventory && (inventory->IsLocked() || !inventory->canEquip)) return;
    Equip(index);
}

// Expects an index already checked by Select. Choosing an empty slot unequips the previous item
// and moves the selection there.
void EquipArea::Equip(int index) {
    const engine::Ref<Item> previous = EquippedItem();
    const engine::Ref<Item> next = slots[static_cast<std::size_t>(index)].item;
    if (previous && previous == next) return;
    const engine::Ref<EquipArea> self(this);
    if (previous) {
        lastEquipped_.value = previous;
        unequipped.Raise(self, previous);
        if (inventory) inventory->NotifyUnequip(self, previous);
    }
    // Moved only after the unequip events, so during them EquippedItem still returns the previous
    // item. Unequip differs: it clears the index first.
    equippedIndex_ = index;
    if (next) {
        equipped.Raise(self, next);
        if (inventory) inventory->NotifyEquip(self, next);
    }
}

void EquipArea::SelectNext() {
    const int n = static_cast<int>(slots.size());
    for (int step = 1; step <= n; ++step) {
        // With nothing selected the search starts at slot 0; from slot 3 of 4, step 1 gives (3 + 1
        // + 4) % 4 = 0. An area without slots skips the loop, so n is never 0 here.
        const int i = ((equippedIndex_ < 0 ? -1 : equippedIndex_) + step + n) % n;
        if (slots[static_cast<std::size_t>(i)].item && slots[static_cast<std::size_t>(i)].selectable) {
            Select(i);
            return;
        }
    }
}

void EquipArea::SelectPrevious() {
    const int n = static_cast<int>(slots.size());
    for (int step = 1; step <= n; ++step) {
        // Adding 2 * n keeps the left side positive, since step can reach n. From slot 0 of 4,
        // step 1 gives 7 % 4 = 3, and with nothing selected the search also begins at the last
        // slot.
        const int i = ((equippedIndex_ < 0 ? 0 : equippedIndex_) - step + 2 * n) % n;
        if (slots[static_cast<std::size_t>(i)].item && slots[static_cast<std::size_t>(i)].selectable) {
            Select(i);
            return;
        }
    }
}

bool EquipArea::AddItem(const engine::Ref<Item>& item) {
    // An item already in the area counts as success and raises no event; an empty reference
    // returns false.
    if (!item || IndexOf(item) >= 0) return IndexOf(item) >= 0;
    for (EquipSlot& slot : slots) {
        if (!slot.item && slot.Accepts(*item)) {
            slot.item = item;
            slot.itemAdded.Raise(item);
            return true;
        }
    }
    return false;
}

bool EquipArea::AddItemToSlot(const engine::Ref<Item>& item, int slotIndex) {
    if (!item || slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= slots.size()) return false;
    EquipSlot& slot = slots[static_cast<std::size_t>(slotIndex)];
    if (slot.item == item) return true;
    if (slot.item || !slot.Accepts(*item)) return false;
    // Taken out of its old slot only after the target has been checked, so a refused move changes
    // nothing. An occupied slot is refused rather than swapped, and an item that was equipped gets
    // unequipped by the move.
    RemoveItem(item);
    slot.item = item;
    slot.itemAdded.Raise(item);
    return true;
}

void EquipArea::Unequip(const engine::Ref<Item>& item) {
    // Does nothing for an item that is merely stored, so callers may pass whatever EquippedItem
    // returns, even an empty reference.
    if (!item || EquippedItem() != item) return;
    const engine::Ref<EquipArea> self(this);
    lastEquipped_.value = item;
    equippedIndex_ = -1;
    unequipped.Raise(self, item);
    if (inventory) inventory->NotifyUnequip(self, item);
}

void EquipArea::RemoveItem(const engine::Ref<Item>& item) {
    const int index = IndexOf(item);
    if (index < 0) return;
    if (equippedIndex_ == index) {
        // Runs while the item is still in its slot, because Unequip acts only on what EquippedItem
        // returns.
        Unequip(item);
        equippedIndex_ = index;  // the slot stays selected; it is empty now
    }
    EquipSlot& slot = slots[static_cast<std::size_t>(index)];
    slot.item = {};
    slot.itemRemoved.Raise(item);
}

// ---- EquipmentDisplay -----------------------------------------------------------------------

void EquipmentDisplay::AddItem(const engine::Ref<Item>& shown) {
    item = shown;
    Refresh();
}

void EquipmentDisplay::RemoveItem() {
    // Kept aside so that the event can still carry the item after the display has been cleared.
    const engine::Ref<Item> was = item;
    item = {};
    iconImage.clear();
    identifierText.clear();
    amountText.clear();
    ammoText.clear();
    if (!was.IsNull()) itemRemoved.Raise(was);
}

void EquipmentDisplay::Refresh() {
    if (!item) {
        // A reference can test false without being null; the old icon and texts must then still be
        // cleared.
        if (!item.IsNull()) RemoveItem();
        return;
    }
    ChangeIcon(item);
    identifierText = item->name;
    // An amount of 1 shows no number, while 5 shows "5".
    amountText = item->amount > 1 ? std::to_string(item->amount) : std::string();
    ChangeDisplayAmmo(item);
}

void EquipmentDisplay::ChangeIcon(const engine::Ref<Item>& shown) {
    iconImage = useFavouriteIcon && !shown->favouriteIcon.empty() ? shown->favouriteIcon : shown->icon;
}

void EquipmentDisplay::ChangeDisplayAmmo(const engine::Ref<Item>& shown) {
    const std::optional<int> clip = shown->GetAttribute("AmmoCount");
    // The text stays blank without the attribute, but a count of 0 is shown as "0".
    ammoText = clip ? std::to_string(*clip) : std::string();
}

// ---- Inventory ------------------------------------------------------------------------------

void Inventory::OnCreate() {
    if (!itemManager) itemManager = Get<ItemManager>();
    for (const engine::Ref<EquipArea>& area : areas) {
        // An area that already has an inventory assigned keeps it.
        if (area && !area->inventory) area->inventory = engine::Ref<Inventory>(this);
    }
}

void Inventory::OnDestroyed() {
    areas.clear();
    quickSlotControls.clear();
    itemManager = {};
    equipped.RemoveAllListeners();
    unequipped.RemoveAllListeners();
    openStateChanged.RemoveAllListeners();
    updated.RemoveAllListeners();
}

void Inventory::Open() {
    // The lock prevents opening only; Close does not check it, so an open inventory can be closed
    // while locked.
    if (isOpen_ || IsLocked()) return;
    isOpen_ = true;
    openStateChanged.Raise(true);
}

void Inventory::Close() {
    if (!isOpen_) return;
    isOpen_ = false;
    openStateChanged.Raise(false);
}

void Inventory::OnFrame() {
    if (openInventory.Down()) {
        if (isOpen_) {
            Close();
        } else {
            Open();
        }
    }
    if (isOpen_ && cancel.Down()) Close();
    if (removeEquipment.Down() && !IsLocked()) {
        for (const engine::Ref<EquipArea>& area : areas) {
            if (area) area->Unequip(area->EquippedItem());
        }
    }
    // Runs last, so an inventory opened in this frame already blocks the quick slots.
    QuickSlotInput();
}

void Inventory::QuickSlotInput() {
    if (IsLocked() || isOpen_) return;
    for (QuickSlotControl& control : quickSlotControls) {
        if (!control.area) continue;
        if (control.previousInput.Down()) control.area->SelectPrevious();
        if (control.nextInput.Down()) control.area->SelectNext();
        if (control.useInput.Down() && itemManager) {
            // Read after the previous and next inputs, so a selection changed in this frame is the
            // one used. Items that are not consumables are left alone.
            if (const engine::Ref<Item> item = control.area->EquippedItem(); item && item->type == ItemType::Consumable)
                itemManager->UseItem(item);
        }
    }
}

void Inventory::NotifyEquip(const engine::Ref<EquipArea>& area, const engine::Ref<Item>& item) {
    equipped.Raise(area, item);
    updated.Raise();
}

void Inventory::NotifyUnequip(const engine::Ref<EquipArea>& area, const engine::Ref<Item>& item) {
    unequipped.Raise(area, item);
    updated.Raise();
}

void Inventory::DropItem(const engine::Ref<Item>& item, int amount) {
    if (!itemManager) {
        base::Log::Warning("kit.inventory", std::string(Name()) + ": no item manager; drop ignored");
        return;
    }
    itemManager->DropItem(item, amount);
}

// Needs a valid item. A missing area only logs a warning: with two areas, index 2 is refused and
// the item stays in the bag.
void Inventory::PlaceItem(const engine::Ref<Item>& item, const ItemReference& reference) {
    if (reference.addToEquipArea) {
        if (reference.equipAreaIndex < 0 || reference.equipAreaIndex >= static_cast<int>(areas.size()) ||
            !areas[static_cast<std::size_t>(reference.equipAreaIndex)]) {
            base::Log::Warning("kit.inventory", std::string(Name()) + ": no equip area " +
                                                    std::to_string(reference.equipAreaIndex) + " for item " +
                                                    std::to_string(item->id) + "; kept in the bag");
        } else {
            const engine::Ref<EquipArea>& area = areas[static_cast<std::size_t>(reference.equipAreaIndex)];
            // Equipping goes through Select, so a locked inventory or canEquip being off still
            // stores the item but leaves it unequipped.
            if (area->AddItem(item) && reference.autoEquip) area->Select(area->IndexOf(item));
        }
    }
    RefreshDisplays();
    updated.Raise();
}

void Inventory::RemoveItem(const engine::Ref<Item>& item) {
    for (const engine::Ref<EquipArea>& area : areas) {
        if (area) area->RemoveItem(item);
    }
    for (QuickSlotControl& control : quickSlotControls) {
        if (control.display && control.display->item == item) control.display->RemoveItem();
    }
    RefreshDisplays();
    updated.Raise();
}

// Which item changed does not matter, because all quick slot displays are redrawn.
void Inventory::RefreshItem(const engine::Ref<Item>& /*item*/) {
    RefreshDisplays();
    updated.Raise();
}

void Inventory::RefreshDisplays() {
    for (QuickSlotControl& control : quickSlotControls) {
        if (!control.display) continue;
        // A control without an area counts as having nothing to show, so its display is cleared.
        const engine::Ref<Item> shown = control.area ? control.area->EquippedItem() : engine::Ref<Item>();
        if (shown) {
            control.display->AddItem(shown);
        } else if (!control.display->item.IsNull()) {
            control.display->RemoveItem();
        }
    }
}

void Inventory::ReloadGameStep() {
    for (const engine::Ref<EquipArea>& area : areas) {
        if (!area) continue;
        for (EquipSlot& slot : area->slots) {
            // Only items listed by the manager count as held; without a manager this is false for
            // each slot.
            const bool held = itemManager && std::find(itemManager->Items().begin(), itemManager->Items().end(),
                                                       slot.item) != itemManager->Items().end();
            if (!slot.item.IsNull() && (!slot.item || !held)) area->RemoveItem(slot.item);
        }
    }
    RefreshDisplays();
    updated.Raise();
}

// ---- ItemAmountWindow -----------------------------------------------------------------------

void ItemAmountWindow::Show(const engine::Ref<Item>& item) {
    selectedItem = item;
    amount = 1;
    UpdateLabel();
    OnShow();
}

void ItemAmountWindow::ChangeAmount(int delta) {
    if (!selectedItem) return;
    // The wider type keeps a large delta from overflowing before the clamp. With 3 chosen of 5, a
    // delta of 10 gives 13 and ends at 5; a delta of -10 ends at 1.
    const long long next = static_cast<long long>(amount) + delta;
    amount = static_cast<int>(std::clamp<long long>(next, 1, std::max(1, selectedItem->amount)));
    UpdateLabel();
}

void ItemAmountWindow::Confirm() {
    // An assigned inventory takes precedence over one found among the parents. If neither exists
    // nothing is dropped, but the selection is still reset.
    const engine::Ref<Inventory> target = inventory ? inventory : FindInParents<Inventory>(true);
    if (selectedItem && target) target->DropItem(selectedItem, amount);
    selectedItem = {};
    amount = 1;
    UpdateLabel();
}

void ItemAmountWindow::UpdateLabel() { amountLabel = selectedItem ? std::to_string(amount) : std::string(); }

}  // namespace kit
