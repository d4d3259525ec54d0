#pragma once

#include <game/core/LevelScript/GameDataAsset.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>

#include <vector>

namespace game {

/// The item list of the character kit (the resource behind `GameData.itemListDataPath`).
class ItemListData final : public engine::DataAsset {
public:
    std::vector<ItemListEntry> items;

    [[nodiscard]] const std::vector<ItemListEntry>& Entries() const noexcept { return items; }
    void Serialize(engine::Archive& archive);
};

}  // namespace game
