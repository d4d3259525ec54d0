#include <catalogue/ItemList.h>

#include <base/Files.h>
#include <base/Json.h>

#include <limits>
#include <set>

namespace catalogue {

std::optional<std::vector<ItemListEntry>> ParseItemList(std::string_view text, std::string& error) {
    const std::optional<base::Json> root = base::json::TryParse(text);
    const auto fail = [&error](std::string what) {
        error = std::move(what);
        return std::nullopt;
    };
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

std::optional<std::vector<ItemListEntry>> LoadItemList(const std::string& contentDir, std::string& error) {
    const std::string path = contentDir + "/" + std::string(kItemListResource);
    const std::optional<std::string> text = base::ReadWholeFile(path);
    if (!text) {
        error = path + ": cannot read";
        return std::nullopt;
    }
    auto entries = ParseItemList(*text, error);
    if (!entries) error = path + ": " + error;
    return entries;
}

}  // namespace catalogue
