#include <catalogue/ItemList.h>

#include <base/Files.h>
#include <base/Json.h>

#include <limits>
#include <set>

namespace catalogue {

base::Result<std::vector<ItemListEntry>> ParseItemList(std::string_view text) {
    const std::optional<base::Json> root = base::json::TryParse(text);
    const auto fail = [](std::string what) { return base::Status::Failed(std::move(what)); };
    if (!root || !root->is_object()) return fail("$: not a JSON object");
    if (base::json::GetText(*root, "format") != "asset/1") return fail("$.format: must be \"asset/1\"");
    if (base::json::GetText(*root, "type") != "ItemListData") return fail("$.type: must be \"ItemListData\"");
    const base::Json* items = base::json::Find(*root, "fields");
    if (items != nullptr) items = base::json::Find(*items, "items");
    if (items == nullptr || !items->is_array()) return fail("$.fields.items: missing or not a list");
    std::vector<ItemListEntry> entries;
    std::set<int> ids;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const std::string path = "$.fields.items[" + std::to_string(i) + "]";
        const base::Json& row = (*items)[i];
        if (!row.is_object()) return fail(path + ": must be an object");
        ItemListEntry entry;
        for (const auto& [key, value] : row.items()) {
            if (key == "id") {
                const std::optional<std::int64_t> id = value.is_number_integer() ? base::json::AsInt64(value) : std::nullopt;
                if (!id || *id < std::numeric_limits<int>::min() || *id > std::numeric_limits<int>::max()) {
                    return fail(path + ".id: must be a whole number");
                }
                entry.id = static_cast<int>(*id);
            } else if (key == "name" || key == "iconPath") {
                if (!value.is_string()) return fail(path + "." + key + ": must be a string");
                (key == "name" ? entry.name : entry.iconPath) = value.get<std::string>();
            } else {
                return fail(path + ": unknown field \"" + key + "\"");
            }
        }
        if (!ids.insert(entry.id).second) return fail(path + ".id: " + std::to_string(entry.id) + " is used twice");
        entries.push_back(std::move(entry));
    }
    return entries;
}

base::Result<std::vector<ItemListEntry>> LoadItemList(const std::string& contentDir) {
    const std::string path = contentDir + "/" + std::string(kItemListResource);
    const std::optional<std::string> text = base::ReadWholeFile(path);
    if (!text) return base::Status::Failed(path + ": cannot read");
    auto entries = ParseItemList(*text);
    if (!entries) return base::Status::Failed(path + ": " + entries.Error());
    return entries;
}

}  // namespace catalogue
