#include <game/multiplayer/Core/ItemWrapper.h>

#include <base/Json.h>

#include <limits>

namespace game {

namespace {

bool WholeNumber(const base::Json& j, std::int64_t low, std::int64_t high, int& out) {
    if (!j.is_number_integer()) return false;
    const std::int64_t v = j.get<std::int64_t>();
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::string ItemWrapper::ToJson() const {
    base::Json list = base::Json::array();
    for (const kit::ItemReference& item : items) {
        base::Json attributes = base::Json::array();
        for (const kit::ItemAttribute& a : item.attributes) attributes.push_back({{"name", a.name}, {"value", a.value}});
        list.push_back({{"id", item.id},
                        {"name", item.name},
                        {"amount", item.amount},
                        {"attributes", std::move(attributes)},
                        {"changeAttributes", !item.attributes.empty()},
                        {"autoEquip", item.autoEquip},
                        {"addToEquipArea", item.addToEquipArea},
                        {"indexArea", item.equipAreaIndex}});
    }
    return base::json::Dump(base::Json{{"items", std::move(list)}});
}

std::optional<ItemWrapper> ItemWrapper::FromJson(std::string_view text, std::string* error) {
    const auto fail = [error](std::string why) -> std::optional<ItemWrapper> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::optional<base::Json> j = base::json::TryParse(text);
    if (!j || !j->is_object()) return fail("not a JSON object");
    const auto found = j->find("items");
    if (found == j->end() || !found->is_array()) return fail("no \"items\" array");
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    ItemWrapper out;
    for (std::size_t i = 0; i < found->size(); ++i) {
        const base::Json& e = (*found)[i];
        const std::string where = "items[" + std::to_string(i) + "]";
        if (!e.is_object()) return fail(where + " is not an object");
        kit::ItemReference item;
        const auto id = e.find("id");
        if (id == e.end() || !WholeNumber(*id, 0, kIntMax, item.id)) return fail(where + ".id is not a whole number of 0 or more");
        if (const auto name = e.find("name"); name != e.end()) {
            if (!name->is_string()) return fail(where + ".name is not a text");
            item.name = name->get<std::string>();
        }
        if (const auto amount = e.find("amount"); amount != e.end() && !WholeNumber(*amount, 1, kIntMax, item.amount)) {
            return fail(where + ".amount is not a whole number of 1 or more");
        }
        if (const auto attributes = e.find("attributes"); attributes != e.end() && !attributes->is_null()) {
            if (!attributes->is_array()) return fail(where + ".attributes is not a list");
            for (const base::Json& a : *attributes) {
                kit::ItemAttribute attribute;
                const auto name = a.is_object() ? a.find("name") : a.end();
                const auto value = a.is_object() ? a.find("value") : a.end();
                if (!a.is_object() || name == a.end() || !name->is_string() || value == a.end() ||
                    !WholeNumber(*value, std::numeric_limits<int>::min(), kIntMax, attribute.value)) {
                    return fail(where + ".attributes holds an entry that is not {name, value}");
                }
                attribute.name = name->get<std::string>();
                item.attributes.push_back(std::move(attribute));
            }
        }
        for (const char* flag : {"changeAttributes", "autoEquip", "addToEquipArea"}) {
            const auto f = e.find(flag);
            if (f != e.end() && !f->is_boolean()) return fail(where + "." + flag + " is not true or false");
        }
        item.autoEquip = base::json::GetBool(e, "autoEquip", false);
        item.addToEquipArea = base::json::GetBool(e, "addToEquipArea", true);
        if (const auto area = e.find("indexArea"); area != e.end() && !WholeNumber(*area, 0, kIntMax, item.equipAreaIndex)) {
            return fail(where + ".indexArea is not a whole number of 0 or more");
        }
        out.items.push_back(std::move(item));
    }
    return out;
}

}  // namespace game
