/*
 * Decides where a map may be played and resolves a pickup's item. The developer switch opens a
 * disallowed map when that map is also under development.
 */
#include <game/core/LevelScript/WorldRecords.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>

namespace game {

bool DeathMatchMap::CanUseInQuickMatch() const {
    return allowInQuickMatch || (IsUnderDevelopment && GameManager::isDeveloper());
}

bool DeathMatchMap::CanUseInCustomRoom() const {
    return allowCustomRoom || (IsUnderDevelopment && GameManager::isDeveloper());
}

std::optional<ItemListEntry> CollectableItemInfo::item() const { return GameData::intance().GetItem(itemId); }

}  // namespace game
