#pragma once

#include <character/Item.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// The catalogue's item list: one record per item id. Read strictly: a bad entry is logged
/// and left out, the rest is kept. Shared by `Ref` between item managers.
class ItemList final : public engine::RefCounted {
public:
    ItemList() = default;

    /// Reads an item-list asset ({"type":"ItemListData","fields":{"items":[...]}}) or a bare
    /// {"items":[...]}. Entries need an integer "id" (unique, 0 or more) and a string "name";
    /// the other fields are optional and typed. Empty (with a logged error) when the document
    /// itself is unreadable; `errors` gets one line per problem.
    [[nodiscard]] static engine::Ref<ItemList> FromJson(std::string_view text, std::vector<std::string>* errors = nullptr);
    [[nodiscard]] static engine::Ref<ItemList> FromFile(const std::filesystem::path& path,
                                                        std::vector<std::string>* errors = nullptr);

    /// Adds a record; refused (false, logged) when its id is taken.
    bool Add(const Item& record);
    /// The record of that id; none when missing.
    [[nodiscard]] const Item* Find(int id) const;
    [[nodiscard]] const std::vector<Item>& Items() const noexcept { return items_; }

private:
    std::vector<Item> items_;
};

}  // namespace kit
