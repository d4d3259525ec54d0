#pragma once

#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// What an item is. The numbers are stored in content and sent between devices.
enum class ItemType {
    Consumable = 0,
    MeleeWeapon = 1,
    ShooterWeapon = 2,
    Ammo = 3,
    Archery = 4,
    Shield = 5,
    Defense = 6,
    Explosive = 7,
    Generic = 8,
};

/// A named whole-number property of an item ("Health", "AmmoCount", ...).
struct ItemAttribute {
    std::string name;
    int value = 0;
    void Serialize(engine::Archive& a);
    friend bool operator==(const ItemAttribute&, const ItemAttribute&) = default;
};

/// Finds an attribute by exact name; none when missing.
[[nodiscard]] std::optional<int> FindAttribute(const std::vector<ItemAttribute>& attributes, std::string_view name);

/// An item a character holds: a copy of its item-list record with its own amount and
/// attributes. Held by `Ref`; a destroyed item's `Ref` tests false.
struct Item : engine::RefCounted {
    int id = 0;
    std::string name;
    std::string description;
    ItemType type = ItemType::Generic;
    /// How many this stack holds (at least 1 while held).
    int amount = 1;
    std::string icon;
    std::string favouriteIcon;
    std::vector<ItemAttribute> attributes;
    /// Model or object template shown in hand or thrown; set by the game.
    engine::Ref<engine::SceneObject> modelObject;
    /// Resource path of that template, as the item list names it.
    std::string modelPath;
    /// Resource path of the object dropped on the ground.
    std::string dropObjectPath;
    /// Seconds from the start of a use to the use.
    float useDelay = 0.0f;
    std::string equipAnimation;
    std::string unequipAnimation;

    [[nodiscard]] std::optional<int> GetAttribute(std::string_view attributeName) const {
        return FindAttribute(attributes, attributeName);
    }
    /// Sets an attribute, adding it when missing.
    void SetAttribute(std::string_view attributeName, int value);

private:
    friend class ItemManager;
    void MarkRemoved() noexcept { MarkDestroyed(); }
};

/// Names an item of the item list to hand to a character: id, amount, attribute overrides and
/// where it goes in the inventory.
struct ItemReference {
    int id = 0;
    std::string name;
    int amount = 1;
    std::vector<ItemAttribute> attributes;
    int equipAreaIndex = 0;
    /// Equip it at once after adding.
    bool autoEquip = false;
    /// Put it in a slot of the equip area `equipAreaIndex`.
    bool addToEquipArea = true;

    void Serialize(engine::Archive& a);
};

}  // namespace kit
