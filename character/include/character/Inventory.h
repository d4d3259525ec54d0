#pragma once

#include <character/detail/FreshOnCopy.h>
#include <character/InputBinding.h>
#include <character/Item.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <string>
#include <vector>

namespace kit {

class ItemManager;
class EquipArea;
class EquipmentDisplay;
class Inventory;

/// One place in an equip area.
struct EquipSlot {
    /// What the slot holds; a copied slot (a cloned character's) starts empty.
    engine::Ref<Item> item;
    /// Item types the slot takes; empty: any.
    std::vector<ItemType> itemTypes;
    /// An invalid slot takes nothing and cannot be selected.
    bool isValid = true;
    bool selectable = true;
    engine::Event<const engine::Ref<Item>&> itemAdded;
    engine::Event<const engine::Ref<Item>&> itemRemoved;

    [[nodiscard]] bool Accepts(const Item& candidate) const;
    void Serialize(engine::Archive& a);

    EquipSlot() = default;
    EquipSlot(const EquipSlot& other)
        : itemTypes(other.itemTypes), isValid(other.isValid), selectable(other.selectable),
          itemAdded(other.itemAdded), itemRemoved(other.itemRemoved) {}
    EquipSlot& operator=(const EquipSlot& other) {
        if (this != &other) {
            item = {};
            itemTypes = other.itemTypes;
            isValid = other.isValid;
            selectable = other.selectable;
            itemAdded = other.itemAdded;
            itemRemoved = other.itemRemoved;
        }
        return *this;
    }
    EquipSlot(EquipSlot&&) noexcept = default;
    EquipSlot& operator=(EquipSlot&&) noexcept = default;
    ~EquipSlot() = default;
};

/// A row of slots (weapons, consumables) with at most one equipped item.
class EquipArea : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using AreaEvent = engine::Event<const engine::Ref<EquipArea>&, const engine::Ref<Item>&>;

    std::vector<EquipSlot> slots;
    /// Told of equips and unequips; set by the inventory that lists this area.
    engine::Ref<Inventory> inventory;
    AreaEvent equipped;
    AreaEvent unequipped;

    /// -1: the hand is empty.
    [[nodiscard]] int EquippedIndex() const noexcept { return equippedIndex_; }
    [[nodiscard]] engine::Ref<Item> EquippedItem() const;
    [[nodiscard]] const engine::Ref<Item>& LastEquipped() const noexcept { return lastEquipped_.value; }
    /// Selects slot `index` and equips its item; an empty slot empties the hand. Out of range
    /// or unselectable: nothing.
    virtual void Select(int index);
    void SelectNext();
    void SelectPrevious();
    /// Puts the item in the first free slot that takes it; false when none does.
    bool AddItem(const engine::Ref<Item>& item);
    /// Puts the item in slot `slotIndex` when that slot is free and takes it (an item already
    /// in another slot of this area moves there); false otherwise.
    bool AddItemToSlot(const engine::Ref<Item>& item, int slotIndex);
    /// Empties the item's slot (unequipping it first when equipped).
    void RemoveItem(const engine::Ref<Item>& item);
    /// Unequips the item when it is the equipped one.
    virtual void Unequip(const engine::Ref<Item>& item);
    [[nodiscard]] int IndexOf(const engine::Ref<Item>& item) const;

protected:
    void OnDestroyed() override;


private:
    void Equip(int index);
    int equippedIndex_ = -1;
    detail::FreshOnCopy<engine::Ref<Item>> lastEquipped_;
};

/// Shows one item (a quick slot, a row of the inventory).
class EquipmentDisplay : public engine::Component {
public:
    engine::Ref<Item> item;
    std::string iconImage;
    bool useFavouriteIcon = false;
    std::string identifierText;
    std::string amountText;
    /// Clip and spare rounds, for weapons.
    std::string ammoText;
    engine::Event<const engine::Ref<Item>&> itemRemoved;

    virtual void AddItem(const engine::Ref<Item>& shown);
    virtual void RemoveItem();
    /// Redraws from the item as it is now.
    void Refresh();
    virtual void ChangeIcon(const engine::Ref<Item>& shown);
    virtual void ChangeDisplayAmmo(const engine::Ref<Item>& shown);

protected:
    void OnDestroyed() override {
        item = {};
        itemRemoved.RemoveAllListeners();
    }

};

/// Quick slot i of control i is slot i of its area; its inputs select the previous or next slot
/// or use the equipped item.
struct QuickSlotControl {
    engine::Ref<EquipArea> area;
    engine::Ref<EquipmentDisplay> display;
    InputBinding previousInput;
    InputBinding nextInput;
    InputBinding useInput;
};

/// The character's inventory: equip areas ([0] = weapons), quick-slot controls and the drop.
class Inventory : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using AreaEvent = engine::Event<const engine::Ref<EquipArea>&, const engine::Ref<Item>&>;

    std::vector<engine::Ref<EquipArea>> areas;
    std::vector<QuickSlotControl> quickSlotControls;
    /// Found on the same object when empty.
    engine::Ref<ItemManager> itemManager;
    bool canEquip = true;
    InputBinding openInventory{"I", "Back", "OpenInventory"};
    InputBinding removeEquipment{"R", "Y", "RemoveEquipment"};
    InputBinding horizontal{"Horizontal", "D-Pad Horizontal", "Horizontal"};
    InputBinding vertical{"Vertical", "D-Pad Vertical", "Vertical"};
    InputBinding submit{"Return", "A", "Submit"};
    InputBinding cancel{"Backspace", "B", "Cancel"};
    AreaEvent equipped;
    AreaEvent unequipped;
    engine::Event<bool> openStateChanged;
    /// Raised whenever the contents or the equipped items changed.
    engine::Event<> updated;

    [[nodiscard]] bool IsOpen() const noexcept { return isOpen_; }
    void Open();
    void Close();
    /// Locked while attacking or dead: no equipping, no quick slots, no opening.
    [[nodiscard]] virtual bool IsLocked() const { return locked_; }
    virtual void SetLocked(bool locked) { locked_ = locked; }

    virtual void NotifyEquip(const engine::Ref<EquipArea>& area, const engine::Ref<Item>& item);
    virtual void NotifyUnequip(const engine::Ref<EquipArea>& area, const engine::Ref<Item>& item);
    /// Drops `amount` of the item through the item manager (`itemDropped`).
    void DropItem(const engine::Ref<Item>& item, int amount);
    /// Re-syncs the areas and displays with the item manager's items: slots holding an item
    /// the manager no longer has are emptied, and the displays redrawn.
    void ReloadGameStep();

    /// Called by the item manager.
    void PlaceItem(const engine::Ref<Item>& item, const ItemReference& reference);
    void RemoveItem(const engine::Ref<Item>& item);
    void RefreshItem(const engine::Ref<Item>& item);

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnDestroyed() override;
    /// Reads the quick-slot controls' inputs.
    virtual void QuickSlotInput();

private:
    void RefreshDisplays();
    bool isOpen_ = false;
    bool locked_ = false;
};

/// Asks how many of a stack to drop.
class ItemAmountWindow : public engine::Component {
public:
    engine::Ref<Item> selectedItem;
    int amount = 1;
    std::string amountLabel;
    /// Found in the parents when empty.
    engine::Ref<Inventory> inventory;

    /// Shows the window for `item`, amount 1.
    void Show(const engine::Ref<Item>& item);
    /// Changes the amount by `delta`, kept within 1..the stack.
    void ChangeAmount(int delta);
    /// Drops the chosen amount and forgets the item.
    void Confirm();

protected:
    virtual void OnShow() {}
    void OnDestroyed() override {
        selectedItem = {};
        inventory = {};
    }

private:
    void UpdateLabel();
};

}  // namespace kit
