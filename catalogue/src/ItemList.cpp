/*
 * Turns the JSON text of an item list into a vector of entries, or into one error that names the
 * JSON path of the first problem. LoadItemList reads the file and passes its text to
 * ParseItemList, which checks the outer document and then sends each key of each row through
 * ReadField. The helpers write straight into the entry being built and report through a Fail, so a
 * failure can leave that entry half filled; ParseItemList then returns the error and drops it with
 * the rest. A field the row leaves out keeps the default of ItemListEntry.
 */
#include <catalogue/ItemList.h>

#include <base/Files.h>
#include <base/Json.h>

#include <cmath>
#include <limits>
#include <set>

namespace catalogue {
namespace {

using Fail = std::string;  // the failing JSON path and why; empty while all is well

// The range is checked on the 64-bit value before the cast, so 1099511627776 is refused instead of
// being cut down to an int. A number written with a fraction, such as 1.5, is not an integer to
// the parser and fails too. On false `into` is left as it was.
bool ReadWhole(const base::Json& value, int min, int max, int& into) {
    const std::optional<std::int64_t> n = value.is_number_integer() ? base::json::AsInt64(value) : std::nullopt;
    if (!n || *n < min || *n > max) return false;
    into = static_cast<int>(*n);
    return true;
}

// Appends in list order and stops at the first bad element, leaving the earlier ones in `into`. An
// empty list is accepted.
Fail ReadAttributes(const base::Json& value, const std::string& path, std::vector<ItemListAttribute>& into) {
    if (!value.is_array()) return path + ": must be a list";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const base::Json& a = value[i];
        const std::string at = path + "[" + std::to_string(i) + "]";
        ItemListAttribute attribute;
        // Exactly two members, with both names present, leaves no room for an extra key.
        if (!a.is_object() || a.size() != 2 || !a.contains("name") || !a["name"].is_string() || !a.contains("value") ||
            !ReadWhole(a["value"], std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), attribute.value)) {
            return at + ": must be {\"name\": text, \"value\": whole number}";
        }
        attribute.name = a["name"].get<std::string>();
        into.push_back(std::move(attribute));
    }
    return {};
}

Fail ReadField(const std::string& key, const base::Json& value, const std::string& path, ItemListEntry& entry) {
    const std::string at = path + "." + key;
    if (key == "id") return ReadWhole(value, 0, std::numeric_limits<int>::max(), entry.id) ? Fail() : at + ": must be a whole number of 0 or more";
    // The message spells out the upper limit, so it has to change together with kItemTypeCount.
    if (key == "type") return ReadWhole(value, 0, kItemTypeCount - 1, entry.type) ? Fail() : at + ": must be an item type number from 0 to 8";
    if (key == "amount") return ReadWhole(value, 1, std::numeric_limits<int>::max(), entry.amount) ? Fail() : at + ": must be a whole number of 1 or more";
    if (key == "attributes") return ReadAttributes(value, at, entry.attributes);
    if (key == "useDelay") {
        // The type test must come first, because get<double> throws on a value that is not a
        // number. Both ends, 0 and 3600, are accepted.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 || value.get<double>() > 3600) {
            return at + ": must be a number of seconds from 0 to 3600";
        }
        entry.useDelay = value.get<float>();
        return {};
    }
    // Choosing the target member first lets all the text fields share one type check and one
    // assignment.
    std::string* text = key == "name"                ? &entry.name
                        : key == "description"       ? &entry.description
                        : key == "iconPath"          ? &entry.iconPath
                        : key == "favouriteIconPath" ? &entry.favouriteIconPath
                        : key == "modelPath"         ? &entry.modelPath
                        : key == "dropObjectPath"    ? &entry.dropObjectPath
                        : key == "equipAnimation"    ? &entry.equipAnimation
                        : key == "unequipAnimation"  ? &entry.unequipAnimation
                                                     : nullptr;
    // A misspelt key is an error, not ignored. The path stops at the row, as in
    // `$.fields.items[1]: unknown field "icon"`.
    if (text == nullptr) return path + ": unknown field \"" + key + "\"";
    if (!value.is_string()) return at + ": must be a string";
    *text = value.get<std::string>();
    return {};
}

}  // namespace

base::Result<std::vector<ItemListEntry>> ParseItemList(std::string_view text) {
    const std::optional<base::Json> root = base::json::TryParse(text);
    const auto fail = [](std::string what) { return base::Status::Failed(std::move(what)); };
    if (!root || !root->is_object()) return fail("$: not a JSON object");
    if (base::json::GetText(*root, "format") != "asset/1") return fail("$.format: must be \"asset/1\"");
    if (base::json::GetText(*root, "type") != "ItemListData") return fail("$.type: must be \"ItemListData\"");
    const base::Json* items = base::json::Find(*root, "fields");
    // A null from the first lookup is carried on, so a missing `fields` and a missing `items` end
    // in the same message.
    if (items != nullptr) items = base::json::Find(*items, "items");
    if (items == nullptr || !items->is_array()) return fail("$.fields.items: missing or not a list");
    std::vector<ItemListEntry> entries;
    std::set<int> ids;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const std::string path = "$.fields.items[" + std::to_string(i) + "]";
        const base::Json& row = (*items)[i];
        if (!row.is_object()) return fail(path + ": must be an object");
        // Required keys are checked here because ReadField sees just the keys that are present.
        if (!row.contains("id")) return fail(path + ".id: missing");
        if (!row.contains("name")) return fail(path + ".name: missing");
        ItemListEntry entry;
        for (const auto& [key, value] : row.items()) {
            if (Fail problem = ReadField(key, value, path, entry); !problem.empty()) return fail(std::move(problem));
        }
        // Runs after the fields are read, when entry.id is final. With id 0 in rows 0 and 1, the
        // error names row 1.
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
    // The file path goes in front, so errors from here start with the file and not with `$`.
    if (!entries) return base::Status::Failed(path + ": " + entries.Error());
    return entries;
}

}  // namespace catalogue
