#pragma once

#include <base/Status.h>

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// One entry of the character kit's item list: weapons, ammunition, explosives, pickups.
struct ItemListEntry {
    int id = 0;
    std::string name;
    std::string iconPath;
};

/// Where the item list lives inside a content folder (the catalogue's `itemListDataPath`).
inline constexpr std::string_view kItemListResource = "Resources/ItemListData.asset.json";

/// Reads an item list from its asset's JSON text (`{"format": "asset/1", "type":
/// "ItemListData", "fields": {"items": [{"id", "name", "iconPath"}, ...]}}`), strictly: an
/// unknown key, a value of the wrong kind or an id used twice fails, naming the JSON path.
/// Entries keep the file's order. Pure: any thread.
[[nodiscard]] base::Result<std::vector<ItemListEntry>> ParseItemList(std::string_view text);
/// The same from `contentDir`/Resources/ItemListData.asset.json; a failure also names the file.
[[nodiscard]] base::Result<std::vector<ItemListEntry>> LoadItemList(const std::string& contentDir);

}  // namespace catalogue
