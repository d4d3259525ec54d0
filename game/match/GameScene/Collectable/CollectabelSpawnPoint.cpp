/*
 * Places the items of one randomly drawn collection in the room as networked objects. OnStart lets
 * only the master client through, and SpawnCollectable then creates one object per entry, sending
 * the item's id and amount along as JSON creation data.
 */
#include <game/match/GameScene/Collectable/CollectabelSpawnPoint.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/LevelScript/GameData.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>

#include <base/Log.h>
#include <netplay/Network.h>

namespace game {

void CollectabelSpawnPoint::Serialize(engine::Archive& a) {
    a.Field("useRandomFromGlobleList", useRandomFromGlobleList);
    a.Field("offsetList", offsetList);
}

void CollectabelSpawnPoint::OnStart() {
    const net::room::RoomClient* room = netplay::Network::Room();
    // Without this test each client in the room would place its own networked set. Outside a room
    // nothing is placed.
    if (room != nullptr && room->InRoom() && room->IsMasterClient()) SpawnCollectable();
}

void CollectabelSpawnPoint::SpawnCollectable() {
    // The flag chooses between the catalogue's shared list and this point's own items. If no
    // collection comes back, nothing is placed.
    const std::optional<CollectableItemCollectionInfo> collection =
        ExtentionMethods::GetRandomWithPriority(useRandomFromGlobleList ? GameData::intance().collectableItems : items);
    if (!collection || !MyRealtimeManager::instance) return;
    const glm::vec3 at = GetTransform().Position();
    for (std::size_t i = 0; i < collection->items.size(); ++i) {
        const CollectableItemInfo& entry = collection->items[i];
        const std::optional<ItemListEntry> item = entry.item();
        if (!item || item->dropObjectPath.empty()) {
            // A bad entry is skipped alone; the others are still placed and keep their offsets,
            // because the offset follows the entry's index.
            base::Log::Error("match.collectable", "item " + std::to_string(entry.itemId) + " has no drop object; not placed");
            continue;
        }
        kit::ItemReference reference;
        reference.id = entry.itemId;
        reference.amount = entry.amount;
        // With the nine default offsets, entry 9 takes offset 0 again. An empty list puts every
        // item on the point itself, and the test also avoids a modulo by zero.
        const glm::vec3 offset = offsetList.empty() ? glm::vec3(0.0f) : offsetList[i % offsetList.size()];
        (void)MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(
            item->dropObjectPath, at + offset, glm::quat(1, 0, 0, 0), 0, netplay::Value(net::room::ObjectArray{net::room::Value(ItemWrapper({reference}).ToJson())}));
    }
}

}  // namespace game
