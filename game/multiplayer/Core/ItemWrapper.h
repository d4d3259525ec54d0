#pragma once

#include <character/Item.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// A list of item references as it travels: in instantiation data and scene records. Its JSON
/// is {"items": [{"id", "name", "amount", "attributes", "changeAttributes", "autoEquip",
/// "addToEquipArea", "indexArea"}...]}.
struct ItemWrapper {
    std::vector<kit::ItemReference> items;

    ItemWrapper() = default;
    explicit ItemWrapper(std::vector<kit::ItemReference> list) : items(std::move(list)) {}

    [[nodiscard]] std::string ToJson() const;
    /// Empty, with a logged error, for text that is not such an object. Entries that are not
    /// objects, or have an amount below 1, are left out with a logged error.
    [[nodiscard]] static std::optional<ItemWrapper> FromJson(std::string_view text);
};

}  // namespace game
