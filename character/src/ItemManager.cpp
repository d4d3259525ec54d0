/*
 * Keeps the items a character holds and the objects on its equip points, and reports changes
 * through events. Adding looks the id up in itemList, then either raises the amount of the stack
 * with that id or stores a copy of the record. Use runs in two steps, UseItem and the scheduled
 * FinishUse, tied together by usingItem and useCount_. The inventory is told after the items have
 * changed, so it sees the new state. AmmoManager sums its counts from the items held.
 */
#include <character/ItemManager.h>

#include <character/HealthController.h>
#include <character/Inventory.h>

#include <base/Log.h>
#include <engine/content/Builtin.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <limits>
#include <string>

namespace kit {

void ItemManager::OnCreate() {
    if (!inventory) inventory = Get<Inventory>();
    if (!itemList && !itemListPath.empty()) {
        // Refuses a leading slash, a backslash and two dots in a row, which could point elsewhere
        // than below Resources. For example, items/main becomes Resources/items/main.asset.json
        // under the content root. After a refusal itemList stays empty, and AddNow logs an error
        // and adds nothing.
        const bool safe = itemListPath.front() != '/' && itemListPath.find("..") == std::string::npos &&
                          itemListPath.find('\\') == std::string::npos;
        if (!safe) {
            base::Log::Error("kit.items", std::string(Name()) + ": item list path \"" + itemListPath + "\" refused");
        } else {
            itemList = ItemList::FromFile(engine::ContentRoot() + "/Resources/" + itemListPath + ".asset.json");
        }
    }
}

void ItemManager::OnDestroyed() {
    // Held references point back at this character; drop them so nothing keeps it alive.
    inventory = {};
    itemList = {};
    mountPoints.clear();
    equipPoints.clear();
    items_.value.clear();
    pending_.value.clear();
    for (auto* e : {&itemAdded, &itemAmountChanged, &itemDestroyed, &itemUsageStarted, &itemUsed, &equipFinished})
        e->RemoveAllListeners();
    itemDropped.RemoveAllListeners();
    canUseItemChecks.RemoveAllListeners();
}

// The deferred form returns an empty reference even though the item may arrive later; itemAdded or
// itemAmountChanged tells of it then.
engine::Ref<Item> ItemManager::AddItem(const ItemReference& reference, bool immediate) {
    if (!immediate) {
        pending_.value.push_back(reference);
        // A delayed call rather than a frame hook: copies keep the manager disabled, and
        // queued items must still arrive there.
        Schedule("AddDeferredItem", 0.0, [self = engine::Ref<ItemManager>(this)] {
            // Each call takes one entry from the front, so items arrive in the order they were
            // queued. The entry leaves the queue before AddNow runs, because listeners may queue
            // more. The queue can be empty here once OnDestroyed has cleared it.
            if (!self || self->pending_.value.empty()) return;
            ItemReference next = std::move(self->pending_.value.front());
            self->pending_.value.erase(self->pending_.value.begin());
            (void)self->AddNow(next);
        });
        return {};
    }
    return AddNow(reference);
}

engine::Ref<Item> ItemManager::AddNow(const ItemReference& reference) {
    const std::string who(Name());
    if (!itemList) {
        base::Log::Error("kit.items", who + ": no item list; item " + std::to_string(reference.id) + " not added");
        return {};
    }
    const Item* record = itemList->Find(reference.id);
    if (record == nullptr) {
        base::Log::Error("kit.items", who + ": item id " + std::to_string(reference.id) + " is not in the item list; not added");
        return {};
    }
    if (reference.amount < 1) {
        base::Log::Error("kit.items", who + ": amount " + std::to_string(reference.amount) + " of item " +
                                          std::to_string(reference.id) + " below 1; not added");
        return {};
    }
    // One stack per id: a second add merges here, and its attributes overwrite those of the whole
    // stack instead of adding to them.
    if (engine::Ref<Item> stack = GetItem(reference.id)) {
        // Compares with the room left, since the sum itself could overflow. A stack of 2147483600
        // has room for 47, so adding 100 gives 2147483647.
        stack->amount = reference.amount > std::numeric_limits<int>::max() - stack->amount
                            ? std::numeric_limits<int>::max()
                            : stack->amount + reference.amount;
        for (const ItemAttribute& a : reference.attributes) stack->SetAttribute(a.name, a.value);
        itemAmountChanged.Raise(stack);
        if (inventory) inventory->RefreshItem(stack);
        return stack;
    }
    engine::Ref<Item> item(new Item(*record));
    item->amount = reference.amount;
    for (const ItemAttribute& a : reference.attributes) item->SetAttribute(a.name, a.value);
    items_.value.push_back(item);
    itemAdded.Raise(item);
    // An itemAdded listener may have removed the item again; placing it then would leave the
    // inventory with something not held.
    if (inventory && Holds(item)) inventory->PlaceItem(item, reference);
    return item;
}

bool ItemManager::Holds(const engine::Ref<Item>& item) const {
    return item && std::find(items_.value.begin(), items_.value.end(), item) != items_.value.end();
}

engine::Ref<Item> ItemManager::GetItem(int id) const {
    for (const engine::Ref<Item>& item : items_.value) {
        if (item && item->id == id) return item;
    }
    return {};
}

// An amount below the stack just shrinks it: 2 from 5 leaves 3. An equal or larger amount removes
// the item, clears the equip points showing it and raises itemDestroyed last, when it is no longer
// held.
void ItemManager::DestroyItem(const engine::Ref<Item>& item, int amount) {
    if (!Holds(item) || amount < 1) return;
    if (amount < item->amount) {
        item->amount -= amount;
        itemAmountChanged.Raise(item);
        if (inventory) inventory->RefreshItem(item);
        return;
    }
    item->amount = 0;
    items_.value.erase(std::find(items_.value.begin(), items_.value.end(), item));
    if (inventory) inventory->RemoveItem(item);
    for (EquipPoint& point : equipPoints) {
        if (point.item == item) EquipObject(point.equipPointName, {});
    }
    item->MarkRemoved();
    itemDestroyed.Raise(item);
}

void ItemManager::DestroyAllItems() {
    // Works on a copy because DestroyItem erases from items_.value, which would invalidate both
    // the loop and the reference passed in.
    const std::vector<engine::Ref<Item>> all = items_.value;
    for (const engine::Ref<Item>& item : all) {
        if (item) DestroyItem(item, item->amount);
    }
}

void ItemManager::DropItem(const engine::Ref<Item>& item, int amount) {
    if (!Holds(item) || amount < 1) return;
    // Clamped so listeners get the number really leaving: 10 from a stack of 3 reports 3. The
    // event comes before DestroyItem so that they still find the item held.
    const int dropped = std::min(amount, item->amount);
    itemDropped.Raise(item, dropped);
    DestroyItem(item, dropped);
}

bool ItemManager::CanUseItem(const engine::Ref<Item>& item) {
    if (!Holds(item)) return false;
    std::vector<bool> results;
    canUseItemChecks.Raise(item, results);
    // One false vetoes the use. With no answers all_of is true, so an item without checks can be
    // used.
    return std::all_of(results.begin(), results.end(), [](bool ok) { return ok; });
}

bool ItemManager::UseItem(const engine::Ref<Item>& item) {
    if (usingItem || !CanUseItem(item)) return false;
    usingItem = true;
    // The number ties the scheduled call to this use. If use 1 is cancelled and use 2 starts
    // before the first timer ends, that timer carries 1 against a count of 2 and does nothing.
    const std::uint64_t use = ++useCount_;
    itemUsageStarted.Raise(item);
    if (!usingItem) return true;  // a listener cancelled at once
    Schedule("UseItem", std::max(0.0f, item->useDelay), [self = engine::Ref<ItemManager>(this), item, use] {
        if (self) self->FinishUse(item, use);
    });
    return true;
}

void ItemManager::FinishUse(const engine::Ref<Item>& item, std::uint64_t use) {
    // A cleared flag, or a newer use started since, cancels this one.
    if (!usingItem || use != useCount_) return;
    // Cleared before the effect and the event, so a listener of itemUsed can start the next use at
    // once.
    usingItem = false;
    if (!Holds(item)) return;
    ApplyItemEffect(item);
    itemUsed.Raise(item);
    if (item && item->type == ItemType::Consumable) DestroyItem(item, 1);
}

void ItemManager::ApplyItemEffect(const engine::Ref<Item>& item) {
    const std::optional<int> heal = item->GetAttribute("Health");
    if (!heal) return;
    if (const auto health = FindInParents<HealthController>(true)) health->AddHealth(*heal);
}

EquipPoint* ItemManager::FindEquipPoint(std::string_view pointName) {
    for (EquipPoint& point : equipPoints) {
        if (point.equipPointName == pointName) return &point;
    }
    return nullptr;
}

engine::Ref<engine::SceneObject> ItemManager::EquipObject(std::string_view pointName,
                                                          const engine::Ref<engine::SceneObject>& object,
                                                          const engine::Ref<Item>& item) {
    EquipPoint* point = FindEquipPoint(pointName);
    if (point == nullptr) {
        base::Log::Warning("kit.items", std::string(Name()) + ": no equip point \"" + std::string(pointName) + "\"; nothing equipped");
        return {};
    }
    // A clone made here is destroyed, while an object that was already part of the character is
    // just switched off so it can be shown again.
    if (point->equippedObject && point->equippedObject != object) {
        if (point->madeHere) {
            engine::Destroy(point->equippedObject);
        } else {
            point->equippedObject->SetActive(false);
        }
    }
    // Emptied before anything new is set up, so a missing handler below leaves an empty point, not
    // a stale one.
    point->equippedObject = {};
    point->item = {};
    point->madeHere = false;
    if (!object) return {};  // an empty hand

    const engine::Ref<engine::SceneObject> owner = Owner();
    const engine::Ref<engine::SceneObject> root = owner ? owner->GetTransform().Root() : engine::Ref<engine::SceneObject>();
    engine::Ref<engine::SceneObject> shown;
    if (root && object->GetTransform().IsChildOf(root)) {
        // Already part of the character: child paths other devices use must stay valid.
        shown = object;
        shown->SetActive(true);
    } else {
        if (!point->handler) {
            base::Log::Warning("kit.items", std::string(Name()) + ": equip point \"" + point->equipPointName + "\" has no handler");
            return {};
        }
        shown = engine::Clone(object, point->handler);
        point->madeHere = true;
    }
    point->equippedObject = shown;
    point->item = item;
    if (item) equipFinished.Raise(item);
    return shown;
}

// An id not in ammoIds yields an untouched AmmoRecord; a listed one with no matching item keeps
// its id and adds nothing to the count.
AmmoRecord AmmoManager::Find(int ammoId) const {
    AmmoRecord record;
    if (std::find(ammoIds.begin(), ammoIds.end(), ammoId) == ammoIds.end()) return record;
    record.ammoId = ammoId;
    const engine::Ref<ItemManager> items = itemManager ? itemManager : Get<ItemManager>();
    if (!items) return record;
    for (const engine::Ref<Item>& item : items->Items()) {
        if (item && item->id == ammoId) record.count += item->amount;
    }
    return record;
}

std::vector<AmmoRecord> AmmoManager::Records() const {
    std::vector<AmmoRecord> records;
    for (int id : ammoIds) records.push_back(Find(id));
    return records;
}

}  // namespace kit
