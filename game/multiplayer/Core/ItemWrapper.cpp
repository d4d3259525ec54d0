/*
 * Converts a list of item references to JSON text and back, so that it can travel between clients.
 * `ToJson` and `FromJson` must agree on the key names; `FromJson` builds a fresh list and filters
 * out bad entries instead of failing the whole text.
 */
#include <game/multiplayer/Core/ItemWrapper.h>

#include <base/Json.h>
#include <base/Log.h>

namespace game {

namespace {

constexpr const char* kContext = "ItemWrapper";

}  // namespace

std::string ItemWrapper::ToJson() const {
    base::Json list = base::Json::array();
    for (const kit::ItemReference& item : items) {
        base::Json attributes = base::Json::array();
        for (const kit::ItemAttribute& attribute : item.attributes) {
            attributes.push_back({{"name", attribute.name}, {"value", attribute.value}});
        }
        // `changeAttributes` is written as a constant true and `FromJson` does not read it. The
        // key `indexArea` carries the field `equipAreaIndex`.
        list.push_back({{"id", item.id},
                        {"name", item.name},
                        {"amount", item.amount},
                        {"attributes", attributes},
                        {"changeAttributes", true},
                        {"autoEquip", item.autoEquip},
                        {"addToEquipArea", item.addToEquipArea},
                        {"indexArea", item.equipAreaIndex}});
    }
    base::Json j = base::Json::object();
    j["items"] = std::move(list);
    return base::json::Dump(j);
}

std::optional<ItemWrapper> ItemWrapper::FromJson(std::string_view text) {
    const std::optional<base::Json> parsed = base::json::TryParse(text);
    if (!parsed || !parsed->is_object()) {
        // Only the first 200 characters are logged, so a long bad text cannot flood the log.
        base::Log::Error(kContext, "not an item list: " + std::string(text.substr(0, 200)));
        return std::nullopt;
    }
    ItemWrapper out;
    for (const base::Json& entry : base::json::GetArray(*parsed, "items")) {
        if (!entry.is_object()) {
            base::Log::Error(kContext, "an item entry that is not an object; left out");
            continue;
        }
        kit::ItemReference item;
        item.id = base::json::GetInt(entry, "id", 0);
        item.name = base::json::GetText(entry, "name");
        // A missing amount counts as 1 and passes the check below, while an explicit 0 is read as
        // 0 and drops the item.
        item.amount = base::json::GetInt(entry, "amount", 1);
        item.autoEquip = base::json::GetBool(entry, "autoEquip", false);
        item.addToEquipArea = base::json::GetBool(entry, "addToEquipArea", true);
        item.equipAreaIndex = base::json::GetInt(entry, "indexArea", 0);
        for (const base::Json& attribute : base::json::GetArray(entry, "attributes")) {
            // A bad attribute costs only itself: the item is kept with its other attributes, and
            // nothing is logged.
            if (!attribute.is_object()) continue;
            item.attributes.push_back({base::json::GetText(attribute, "name"), base::json::GetInt(attribute, "value", 0)});
        }
        if (item.amount < 1) {
            base::Log::Error(kContext, "item " + std::to_string(item.id) + " with an amount below 1; left out");
            continue;
        }
        out.items.push_back(std::move(item));
    }
    return out;
}

}  // namespace game
