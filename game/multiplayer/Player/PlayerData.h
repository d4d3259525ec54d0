#pragma once

#include <base/Json.h>
#include <engine/core/Ref.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class CharacterController;
struct Item;
class ItemManager;
}  // namespace kit

namespace game {

struct PlayerHealth {
    float current = 100.0f;
    int max = 100;
    float recovery = 0.0f;
    float recoveryDelay = 0.0f;
};
struct PlayerStamina {
    float max = 200.0f;
    float recovery = 1.2f;
    float sprint = 30.0f;
    float jump = 30.0f;
    float roll = 25.0f;
};
struct PlayerRoll {
    float speed = 0.0f;
    float rotationSpeed = 10.0f;
    bool useGravity = true;
    float useGravityTime = 10.0f;
    float timeToRollAgain = 0.75f;
};
struct PlayerJump {
    float timer = 0.3f;
    float height = 4.0f;
    float airSpeed = 5.0f;
    float airSmooth = 2.0f;
    float extraGravity = -10.0f;
    float limitFallVelocity = -15.0f;
    float ragdollVelocity = -15.0f;
    float fallDamageMinHeight = 6.0f;
    float fallDamageMinVerticalVelocity = -10.0f;
    float fallDamage = 10.0f;
};
struct PlayerGrounded {
    float minDistance = 0.25f;
    float maxDistance = 0.5f;
    float slideDownVelocity = 7.0f;
    float slideSidewaysVelocity = 5.0f;
    float slideEnterTime = 0.1f;
    float stepOffsetMaxHeight = 0.5f;
    float stepOffsetMinHeight = 0.0f;
    float stepOffsetDistance = 0.1f;
};
struct PlayerInventory {
    /// The JSON text of an `InventoryWrapper`; empty when the character has no item manager.
    std::string items;
};

/// A held item as it survives a restart: the item list's id and the amount, never the object.
struct SavedItem {
    int id = 0;
    int amount = 1;
};
/// Slot `slotIndex` of equip area `areaIndex` holds `items[itemIndex]` (-1: empty).
struct InventoryPlacement {
    int areaIndex = 0;
    int slotIndex = 0;
    int itemIndex = -1;
};
struct WrapperItems {
    std::vector<SavedItem> items;
    std::vector<InventoryPlacement> placement;
};
struct InventoryWrapper {
    WrapperItems wrapper;
};

/// A snapshot of one character's controller settings, health, stamina and inventory.
struct PlayerData {
    std::string characterName;
    std::string character;
    PlayerHealth health;
    PlayerStamina stamina;
    PlayerRoll roll;
    PlayerJump jump;
    PlayerGrounded ground;
    PlayerInventory inventory;

    PlayerData() = default;
    /// The snapshot of `controller`'s object (its nickname comes from the room client).
    explicit PlayerData(const kit::CharacterController& controller);

    /// The inventory text of an item manager: every item by id and amount, and every slot of
    /// every equip area of the character's inventory, in order.
    [[nodiscard]] static std::string ConvertToStringArray(const kit::ItemManager& itemManager);
    /// The wrapper parsed from the text; empty (with a logged error) for text that is not one.
    [[nodiscard]] static InventoryWrapper ConvertBackToWrapper(std::string_view text);

    /// Puts the snapshot's health and tuning back on `controller`; with `overrideStartMaxHealth`
    /// the character starts at the saved maximum, else at the saved current health (rounded).
    /// With `withItems` the saved items are added by id and amount.
    void ApplyTo(kit::CharacterController& controller, bool overrideStartMaxHealth, bool withItems) const;
    /// The health a character made from the snapshot starts with: the maximum with
    /// `overrideStartMaxHealth`, else the current health rounded (halves to even).
    [[nodiscard]] int StartHealth(bool overrideStartMaxHealth) const;

    /// Replaces what `itemManager` holds by the wrapper's items (by id and amount) and reloads
    /// its inventory; the items made, one per saved item (empty where the list lacks the id).
    static std::vector<engine::Ref<kit::Item>> SetItems(kit::ItemManager& itemManager, const InventoryWrapper& wrapper);
    /// Puts each of `made` in the equip-area slot its saved placement names.
    static void EquipPlacements(kit::ItemManager& itemManager, const InventoryWrapper& wrapper,
                                const std::vector<engine::Ref<kit::Item>>& made);
};

/// A name without the clone suffix and "Instance"; blanks kept.
[[nodiscard]] std::string StripCloneName(std::string_view name);

void to_json(base::Json& j, const PlayerData& v);
/// Throws on a document that is not a `PlayerData` (callers catch at their border).
void from_json(const base::Json& j, PlayerData& v);
void to_json(base::Json& j, const InventoryWrapper& v);
void from_json(const base::Json& j, InventoryWrapper& v);

}  // namespace game
