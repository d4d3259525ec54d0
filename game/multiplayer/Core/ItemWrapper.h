#pragma once

#include <character/Item.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// Items of a drop box, a dropped stack or an item collection as they travel between clients:
/// the engine JSON {"items": [{"id", "name", "amount", "attributes", "changeAttributes",
/// "autoEquip", "addToEquipArea", "indexArea"}, ...]}. Plain value; any thread.
struct ItemWrapper {
    std::vector<kit::ItemReference> items;

    ItemWrapper() = default;
    explicit ItemWrapper(std::vector<kit::ItemReference> list) : items(std::move(list)) {}

    [[nodiscard]] std::string ToJson() const;
    /// Strict: none (with `error` saying why) for text that is not such an object, an entry
    /// without a whole-number "id" of 0 or more, an "amount" below 1 or a mistyped field.
    [[nodiscard]] static std::optional<ItemWrapper> FromJson(std::string_view text, std::string* error = nullptr);
};

}  // namespace game
