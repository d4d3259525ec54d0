#pragma once

#include <base/Status.h>

#include <string>
#include <string_view>
#include <vector>

namespace catalogue {

/// A named whole-number property of an item ("Health", "AmmoCount", ...).
struct ItemListAttribute {
    std::string name;
    int value = 0;
    friend bool operator==(const ItemListAttribute&, const ItemListAttribute&) = default;
};

/// One entry of the character kit's item list: weapons, ammunition, explosives, pickups. The
/// fields are the kit's item record; `type` is the kit's item type number (0 consumable,
/// 1 melee weapon, 2 shooter weapon, 3 ammunition, 4 archery, 5 shield, 6 defence, 7 explosive,
/// 8 generic).
struct ItemListEntry {
    int id = 0;
    std::string name;
    std::string description;
    int type = 8;
    int amount = 1;
    std::string iconPath;
    std::string favouriteIconPath;
    std::vector<ItemListAttribute> attributes;
    std::string modelPath;       ///< the object shown in hand or thrown (a template path)
    std::string dropObjectPath;  ///< the object dropped on the ground (a template path)
    float useDelay = 0.0f;       ///< seconds from the start of a use to the use
    std::string equipAnimation;
    std::string unequipAnimation;
};
inline constexpr int kItemTypeCount = 9;

/// Where the item list lives inside a content folder (the catalogue's `itemListDataPath`).
inline constexpr std::string_view kItemListResource = "Resources/ItemListData.asset.json";

/// Reads an item list from its asset's JSON text (`{"format": "asset/1", "type":
/// "ItemListData", "fields": {"items": [{"id", "name", ...}, ...]}}`), strictly: an unknown
/// key, a value of the wrong kind or out of range (a negative id, an unknown type, an amount
/// below 1, a use delay outside 0..3600 s) or an id used twice fails, naming the JSON path.
/// Entries keep the file's order. Pure: any thread.
[[nodiscard]] base::Result<std::vector<ItemListEntry>> ParseItemList(std::string_view text);
/// The same from `contentDir`/Resources/ItemListData.asset.json; a failure also names the file.
[[nodiscard]] base::Result<std::vector<ItemListEntry>> LoadItemList(const std::string& contentDir);

}  // namespace catalogue
