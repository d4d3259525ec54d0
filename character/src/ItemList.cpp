/*
 * Turns item list JSON into an ItemList of checked Item records and offers lookup by id. FromFile
 * reads the text and hands it to FromJson, which finds the items array, checks the entries one at
 * a time through EntryReader and stores the good ones. A bad entry costs that entry alone, while
 * an unusable document yields an empty reference. Ids stay unique because both FromJson and Add
 * ask Find before they store.
 */
#include <character/ItemList.h>

#include <base/Log.h>
#include <engine/platform/Files.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace kit {

// Exact, case-sensitive match; when a name occurs twice the first one counts. nullopt keeps a
// missing attribute apart from one whose value is 0.
std::optional<int> FindAttribute(const std::vector<ItemAttribute>& attributes, std::string_view name) {
    for (const ItemAttribute& a : attributes) {
        if (a.name == name) return a.value;
    }
    return std::nullopt;
}

// Changes the first attribute of that name and appends a new one otherwise, so it adds no
// duplicates.
void Item::SetAttribute(std::string_view attributeName, int value) {
    for (ItemAttribute& a : attributes) {
        if (a.name == attributeName) {
            a.value = value;
            return;
        }
    }
    attributes.push_back({std::string(attributeName), value});
}

namespace {

using nlohmann::json;

// Holds references to the entry and to the shared problem list, so a reader must not outlive
// either. When an optional field is absent, the Read methods return true and leave out untouched,
// which is how the defaults in Item survive.
struct EntryReader {
    const json& entry;
    std::string where;
    std::vector<std::string>& problems;

    void Fail(const std::string& what) { problems.push_back(where + ": " + what); }

    bool ReadInt(const char* key, int& out, bool required, long long min = std::numeric_limits<int>::min()) {
        const auto it = entry.find(key);
        if (it == entry.end()) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return !required;
        }
        if (!it->is_number_integer()) {
            Fail(std::string("\"") + key + "\" is not a whole number");
            return false;
        }
        // Taken as long long so the range is tested before narrowing: 3000000000 is refused here
        // instead of being cut down to some other int.
        const long long v = it->get<long long>();
        if (v < min || v > std::numeric_limits<int>::max()) {
            Fail(std::string("\"") + key + "\" out of range");
            return false;
        }
        out = static_cast<int>(v);
        return true;
    }
    bool ReadText(const char* key, std::string& out, bool required) {
        const auto it = entry.find(key);
        if (it == entry.end()) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return !required;
        }
        if (!it->is_string()) {
            Fail(std::string("\"") + key + "\" is not a text");
            return false;
        }
        out = it->get<std::string>();
        return true;
    }
    bool ReadFloat(const char* key, float& out) {
        const auto it = entry.find(key);
        if (it == entry.end()) return true;
        if (!it->is_number() || it->get<double>() < 0.0 || it->get<double>() > 3600.0) {
            Fail(std::string("\"") + key + "\" is not a number of seconds (0..3600)");
            return false;
        }
        out = it->get<float>();
        return true;
    }
    bool ReadAttributes(std::vector<ItemAttribute>& out) {
        const auto it = entry.find("attributes");
        if (it == entry.end()) return true;
        if (!it->is_array()) {
            Fail("\"attributes\" is not a list");
            return false;
        }
        for (const json& a : *it) {
            // The presence tests come first because operator[] on a const json must not be given a
            // missing key. The size test turns away objects with extra keys.
            if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("value") ||
                !a["value"].is_number_integer() || a.size() != 2) {
                Fail("an attribute is not {\"name\": text, \"value\": whole number}");
                return false;
            }
            const long long v = a["value"].get<long long>();
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
                Fail("an attribute value is out of range");
                return false;
            }
            out.push_back({a["name"].get<std::string>(), static_cast<int>(v)});
        }
        return true;
    }
};

// Has to list the keys FromJson reads: one that is read but not listed would be reported as
// unknown and its entry dropped.
const std::set<std::string, std::less<>> kKnownFields = {
    "id", "name", "description", "type", "amount", "iconPath", "favouriteIconPath", "attributes",
    "modelPath", "dropObjectPath", "useDelay", "equipAnimation", "unequipAnimation",
};

}  // namespace

engine::Ref<ItemList> ItemList::FromJson(std::string_view text, std::vector<std::string>* errors) {
    std::vector<std::string> problems;
    // With exceptions turned off, bad JSON comes back as a discarded value, tested below, instead
    // of a throw.
    const json document = json::parse(text, nullptr, false);
    const json* items = nullptr;
    if (document.is_discarded() || !document.is_object()) {
        problems.emplace_back("not a JSON object");
    } else if (document.contains("fields")) {
        // The wrapped form, with items inside fields, wins over a top-level items key when both
        // exist. A missing type is accepted; a different one is not.
        if (document.contains("type") && document["type"] != "ItemListData") {
            problems.emplace_back("asset type is not \"ItemListData\"");
        } else if (!document["fields"].is_object() || !document["fields"].contains("items")) {
            problems.emplace_back("no \"fields.items\"");
        } else {
            items = &document["fields"]["items"];
        }
    } else if (document.contains("items")) {
        items = &document["items"];
    } else {
        problems.emplace_back("no \"items\"");
    }
    if (items != nullptr && !items->is_array()) {
        problems.emplace_back("\"items\" is not a list");
        items = nullptr;
    }
    if (items == nullptr) {
        for (const std::string& p : problems) base::Log::Error("kit.items", "item list unreadable: " + p);
        if (errors) *errors = std::move(problems);
        return {};
    }

    engine::Ref<ItemList> list(new ItemList());
    for (std::size_t i = 0; i < items->size(); ++i) {
        const json& entry = (*items)[i];
        // Remembering the count lets one comparison further down catch problems from the checks on
        // this entry, unknown fields included.
        const std::size_t before = problems.size();
        EntryReader r{entry, "items[" + std::to_string(i) + "]", problems};
        if (!entry.is_object()) {
            r.Fail("not an object");
            continue;
        }
        for (const auto& [key, value] : entry.items()) {
            if (!kKnownFields.contains(key)) r.Fail("unknown field \"" + key + "\"");
        }
        Item item;
        int type = static_cast<int>(ItemType::Generic);
        // The && chain stops at the first failed read, so an entry reports one bad value at a
        // time, though its unknown fields have been reported already.
        bool ok = r.ReadInt("id", item.id, true, 0) && r.ReadText("name", item.name, true);
        ok = ok && r.ReadText("description", item.description, false) && r.ReadInt("type", type, false, 0) &&
             r.ReadInt("amount", item.amount, false, 1) && r.ReadText("iconPath", item.icon, false) &&
             r.ReadText("favouriteIconPath", item.favouriteIcon, false) && r.ReadAttributes(item.attributes) &&
             r.ReadText("modelPath", item.modelPath, false) && r.ReadText("dropObjectPath", item.dropObjectPath, false) &&
             r.ReadFloat("useDelay", item.useDelay) &&
             r.ReadText("equipAnimation", item.equipAnimation, false) &&
             r.ReadText("unequipAnimation", item.unequipAnimation, false);
        // Generic is both the default and the highest value accepted; a larger number has to be
        // refused before the cast to ItemType.
        if (ok && type > static_cast<int>(ItemType::Generic)) r.Fail("unknown \"type\" " + std::to_string(type));
        if (problems.size() != before) continue;
        item.type = static_cast<ItemType>(type);
        if (list->Find(item.id) != nullptr) {
            r.Fail("id " + std::to_string(item.id) + " is used twice; the first entry is kept");
            continue;
        }
        list->items_.push_back(std::move(item));
    }
    for (const std::string& p : problems) base::Log::Error("kit.items", "item list entry left out: " + p);
    // Overwrites what the caller had there, with an empty list when nothing was wrong. Problems
    // beside a valid list mean that some entries were left out.
    if (errors) *errors = std::move(problems);
    return list;
}

engine::Ref<ItemList> ItemList::FromFile(const std::filesystem::path& path, std::vector<std::string>* errors) {
    auto text = engine::Files::ReadAllText(path);
    if (!text) {
        base::Log::Error("kit.items", "item list " + path.string() + " cannot be read: " + text.error);
        if (errors) *errors = {"cannot read " + path.string()};
        return {};
    }
    return FromJson(text.value, errors);
}

bool ItemList::Add(const Item& record) {
    if (Find(record.id) != nullptr) {
        base::Log::Error("kit.items", "item id " + std::to_string(record.id) + " already in the list; refused");
        return false;
    }
    items_.push_back(record);
    return true;
}

// Linear search. The pointer refers to the entry inside items_, not to a copy, so it must not be
// kept longer than the list.
const Item* ItemList::Find(int id) const {
    for (const Item& item : items_) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

}  // namespace kit
