#pragma once

#include <optional>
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
/// unknown key, a value of the wrong kind or an id used twice answers none, and `error` names
/// the JSON path. Entries keep the file's order. Pure: any thread.
[[nodiscard]] std::optional<std::vector<ItemListEntry>> ParseItemList(std::string_view text, std::string& error);
/// The same from `contentDir`/Resources/ItemListData.asset.json; `error` also names the file.
[[nodiscard]] std::optional<std::vector<ItemListEntry>> LoadItemList(const std::string& contentDir, std::string& error);

}  // namespace catalogue
