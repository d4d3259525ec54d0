#pragma once

#include <character/detail/FreshOnCopy.h>
#include <character/Inventory.h>
#include <character/Item.h>
#include <character/ItemList.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// A place on the body where held items are attached (a hand); `handlers` are the objects
/// items are parented to, in order.
struct MountPoint {
    std::string pointName;
    engine::Ref<engine::SceneObject> object;
    std::vector<engine::Ref<engine::SceneObject>> handlers;
};

/// What is in one hand now: the object shown and the item it stands for.
struct EquipPoint {
    std::string equipPointName;
    /// The object equipped objects go under.
    engine::Ref<engine::SceneObject> handler;
    engine::Ref<engine::SceneObject> equippedObject;
    engine::Ref<Item> item;
    /// The equipped object was made for this point (so unequipping destroys it).
    bool madeHere = false;
};

/// The items a character holds, in the order they came. Main loop only; every event calls its
/// listeners in subscription order, synchronously.
class ItemManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    using ItemEvent = engine::Event<const engine::Ref<Item>&>;

    /// The records items are made from; without it nothing can be added.
    engine::Ref<ItemList> itemList;
    /// When `itemList` is empty at creation: the item-list resource to read it from
    /// ("ItemListData" reads Resources/ItemListData.asset.json).
    std::string itemListPath;
    /// Told of added, removed and dropped items; found on the same object when empty.
    engine::Ref<Inventory> inventory;
    std::vector<MountPoint> mountPoints;
    std::vector<EquipPoint> equipPoints;
    /// True from the start of a use to the use. Clearing it cancels the use: no `itemUsed`.
    bool usingItem = false;

    /// Checks asked before a use; each appends its answer. The use proceeds only if all are true.
    engine::Event<const engine::Ref<Item>&, std::vector<bool>&> canUseItemChecks;
    ItemEvent itemAdded;
    ItemEvent itemAmountChanged;
    ItemEvent itemDestroyed;
    engine::Event<const engine::Ref<Item>&, int> itemDropped;
    ItemEvent itemUsageStarted;
    ItemEvent itemUsed;
    ItemEvent equipFinished;

    [[nodiscard]] const std::vector<engine::Ref<Item>>& Items() const noexcept { return items_.value; }
    /// Adds the item named by `reference`: a new stack (`itemAdded`) or more of the stack of
    /// that id (`itemAmountChanged`). `immediate` false queues it for the next frame's
    /// delayed-call pass, in order (it still runs while the manager is disabled). Empty, with
    /// a logged error, for an id the list does not know or an amount below 1; empty when queued.
    engine::Ref<Item> AddItem(const ItemReference& reference, bool immediate = true);
    [[nodiscard]] std::size_t PendingAddCount() const noexcept { return pending_.value.size(); }
    /// Takes `amount` from the item: the whole stack is destroyed (`itemDestroyed`) when
    /// nothing is left, else `itemAmountChanged`. Nothing for an item not held or an amount below 1.
    void DestroyItem(const engine::Ref<Item>& item, int amount);
    /// Destroys every item, raising `itemDestroyed` for each in order.
    void DestroyAllItems();
    /// The held item of that id; empty when none.
    [[nodiscard]] engine::Ref<Item> GetItem(int id) const;
    /// Raises `itemDropped` and takes the amount (clamped to what is held) from the item.
    void DropItem(const engine::Ref<Item>& item, int amount);

    [[nodiscard]] bool CanUseItem(const engine::Ref<Item>& item);
    /// Starts a use: `itemUsageStarted`, then after the item's `useDelay` (scaled seconds, at
    /// the earliest in the next frame) its effect and `itemUsed`. Refused (false) while another
    /// use runs, for an item not held, or when a check says no.
    virtual bool UseItem(const engine::Ref<Item>& item);
    void CancelItemUsage() { usingItem = false; }

    /// Shows `object` at the named equip point. An object already under this character is
    /// shown where it is and never re-parented; another object is copied under the point's
    /// handler. An empty object empties the hand. Answers the object shown.
    engine::Ref<engine::SceneObject> EquipObject(std::string_view pointName, const engine::Ref<engine::SceneObject>& object,
                                                 const engine::Ref<Item>& item = {});
    [[nodiscard]] EquipPoint* FindEquipPoint(std::string_view pointName);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    /// The effect of a finished use: a "Health" attribute heals the character; a used
    /// consumable loses one from its stack.
    virtual void ApplyItemEffect(const engine::Ref<Item>& item);

private:
    engine::Ref<Item> AddNow(const ItemReference& reference);
    void FinishUse(const engine::Ref<Item>& item, std::uint64_t use);
    [[nodiscard]] bool Holds(const engine::Ref<Item>& item) const;

    // A clone holds none of its original's items.
    detail::FreshOnCopy<std::vector<engine::Ref<Item>>> items_;
    detail::FreshOnCopy<std::vector<ItemReference>> pending_;
    std::uint64_t useCount_ = 0;
};

/// One kind of spare rounds as the displays read it.
struct AmmoRecord {
    int ammoId = -1;
    int count = 0;
};

/// Spare rounds per ammo id. The counts are the amounts of the ammo items of the item manager,
/// so the two never disagree.
class AmmoManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// The ammo ids this character carries records for.
    std::vector<int> ammoIds;
    /// Found on the same object when empty.
    engine::Ref<ItemManager> itemManager;

    [[nodiscard]] bool HasRecords() const noexcept { return !ammoIds.empty(); }
    /// The record of that id; a record with count 0 when missing.
    [[nodiscard]] AmmoRecord Find(int ammoId) const;
    [[nodiscard]] std::vector<AmmoRecord> Records() const;

protected:
    void OnDestroyed() override { itemManager = {}; }

};

}  // namespace kit
