/*
 * Keeps three quick slots, their displays and the equipped weapon in step for a character's
 * inventory. OnCreate builds the controls if there are none yet and subscribes to the updated
 * event, which redraws the displays through ShowQuickSlots. A button goes from QuickSlotInput to
 * PressQuickSlot and on to the area's Select or Unequip. Equip and unequip notices change a single
 * display through ChangeDisplayFor before the base class handles them. A position in
 * quickSlotControls stands for the control, its display and the area slot alike, so reordering
 * that list changes what a button draws.
 */
#include <game/player/Inventory/MP_Inventory.h>

#include <game/player/Inventory/MP_vEquipmentDisplay.h>

#include <engine/core/SceneObject.h>

#include <string>

namespace game {

namespace {

/// The three quick slots' buttons ("QuickSlot0".."QuickSlot2" as keys 1..3, joystick and touch).
kit::InputBinding QuickSlotButton(int i) {
    const std::string name = "QuickSlot" + std::to_string(i);
    return kit::InputBinding("Alpha" + std::to_string(i + 1), name, name);
}

}  // namespace

void MP_Inventory::Serialize(engine::Archive& a) {
    kit::Inventory::Serialize(a);
    a.Field("ammoManager", ammoManager);
}

void MP_Inventory::OnCreate() {
    kit::Inventory::OnCreate();
    if (!ammoManager) ammoManager = Get<kit::AmmoManager>();
    // The controls are the weapons area's quick slots, with the displays placed under the
    // character in order; the first control reads the three buttons.
    if (quickSlotControls.empty() && !areas.empty() && areas.front()) {
        // With fewer than three displays the later controls get none. Their slots still answer the
        // buttons, because PressQuickSlot needs only the area; displays beyond the third are
        // ignored.
        const std::vector<engine::Ref<MP_vEquipmentDisplay>> displays =
            Owner() ? Owner()->FindAllInChildren<MP_vEquipmentDisplay>(true) : std::vector<engine::Ref<MP_vEquipmentDisplay>>{};
        for (int i = 0; i < 3; ++i) {
            kit::QuickSlotControl control;
            control.area = areas.front();
            if (static_cast<std::size_t>(i) < displays.size()) control.display = displays[static_cast<std::size_t>(i)];
            // Just one control gets the bindings because QuickSlotInput checks those of each
            // control: a press bound on two of them would reach PressQuickSlot twice.
            if (i == 0) {
                control.previousInput = QuickSlotButton(0);
                control.nextInput = QuickSlotButton(1);
                control.useInput = QuickSlotButton(2);
            }
            quickSlotControls.push_back(std::move(control));
        }
    }
    const engine::Ref<MP_Inventory> self(this);
    updatedListener_ = updated.AddListener([self] {
        if (self) self->ShowQuickSlots();
    });
}

void MP_Inventory::ShowQuickSlots() {
    // Each display shows its own slot (the kit's refresh shows the item in hand on all of them).
    for (std::size_t i = 0; i < quickSlotControls.size(); ++i) {
        kit::QuickSlotControl& control = quickSlotControls[i];
        if (!control.display) continue;
        const engine::Ref<kit::Item> held = getSloatItem(static_cast<int>(i));
        // The comparison keeps an update that left the slot alone from adding the same item to the
        // display again.
        if (held && control.display->item != held) {
            control.display->AddItem(held);
        } else if (!held && !control.display->item.IsNull()) {
            control.display->RemoveItem();
        }
        // This is the area's selected slot, not the display's own number: with index 1 equipped,
        // the displays sharing the area all read "2".
        if (control.area) control.display->identifierText = std::to_string(control.area->EquippedIndex() + 1);
    }
}

void MP_Inventory::OnDestroyed() {
    // The listener goes before the base class tears down, so a late update cannot redraw displays
    // from a half-destroyed inventory.
    updated.RemoveListener(updatedListener_);
    ammoManager = {};
    kit::Inventory::OnDestroyed();
}

// The index has to pass two limits, the number of controls and the number of slots in that
// control's area. Three controls over a two-slot area give no item for i = 2.
engine::Ref<kit::Item> MP_Inventory::getSloatItem(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= quickSlotControls.size()) return {};
    const engine::Ref<kit::EquipArea>& area = quickSlotControls[static_cast<std::size_t>(i)].area;
    if (!area || static_cast<std::size_t>(i) >= area->slots.size()) return {};
    return area->slots[static_cast<std::size_t>(i)].item;
}

void MP_Inventory::PressQuickSlot(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= quickSlotControls.size()) return;
    const engine::Ref<kit::EquipArea>& area = quickSlotControls[static_cast<std::size_t>(i)].area;
    if (!area) return;
    const engine::Ref<kit::Item> item = getSloatItem(i);
    const engine::Ref<kit::Item> inHand = area->EquippedItem();
    // Both references must be set before they are compared, or an empty slot with an empty hand
    // would count as equal and go to Unequip. An empty slot goes to Select instead.
    if (item && inHand && inHand == item) {
        area->Unequip(item);  // back to its holster
    } else {
        area->Select(i);
    }
}

void MP_Inventory::QuickSlotInput() {
    if (quickSlotControls.empty() || !canEquip || IsLocked() || IsOpen()) return;
    for (std::size_t c = 0; c < quickSlotControls.size(); ++c) {
        kit::QuickSlotControl& control = quickSlotControls[c];
        // This comes before PressQuickSlot(2) below, which reads the same button. The consumable
        // used is therefore the one in hand at the press, not whatever slot 2 selects afterwards.
        if (control.useInput.Down() && itemManager) {
            if (const engine::Ref<kit::Item> used = control.area ? control.area->EquippedItem() : engine::Ref<kit::Item>();
                used && used->type == kit::ItemType::Consumable) {
                itemManager->UseItem(used);
            }
        }
        if (!control.area) continue;
        if (control.previousInput.Down()) PressQuickSlot(0);
        if (control.nextInput.Down()) PressQuickSlot(1);
        if (control.useInput.Down()) PressQuickSlot(2);
    }
}

void MP_Inventory::NotifyEquip(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) {
    ChangeDisplayFor(area, item, false);
    kit::Inventory::NotifyEquip(area, item);
}

void MP_Inventory::NotifyUnequip(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item) {
    ChangeDisplayFor(area, item, true);
    kit::Inventory::NotifyUnequip(area, item);
}

void MP_Inventory::ChangeDisplayFor(const engine::Ref<kit::EquipArea>& area, const engine::Ref<kit::Item>& item,
                                    bool removeItem) {
    if (!area) return;
    // The slot's index in the area doubles as the index of the control. An item the area does not
    // hold gives a negative index and leaves the displays untouched.
    const int index = area->IndexOf(item);
    if (index >= 0) ChangeEquipmentDisplay(index, item, removeItem);
}

void MP_Inventory::ChangeEquipmentDisplay(int index, const engine::Ref<kit::Item>& item, bool removeItem) {
    if (index < 0 || static_cast<std::size_t>(index) >= quickSlotControls.size()) return;
    kit::QuickSlotControl& control = quickSlotControls[static_cast<std::size_t>(index)];
    if (!control.display) return;
    // A removal counts only while the display still shows that very item, so a late notice cannot
    // wipe the one that replaced it.
    if (removeItem && control.display->item == item) {
        control.display->RemoveItem();
    } else if (!removeItem) {
        control.display->AddItem(item);
    }
    if (control.area) control.display->identifierText = std::to_string(control.area->EquippedIndex() + 1);
}

}  // namespace game
