/*
 * Turns an item list into JSON text and back, and checks the exact keys, the values that return
 * and which malformed input is dropped. The first half follows one item through ToJson and
 * FromJson; the second feeds FromJson handwritten texts and counts the items that remain.
 */
#include <game/multiplayer/Core/ItemWrapper.h>

#include <base/Json.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

TEST(ItemWrapper, TravelsAsTheEngineJsonAndLeavesOutMalformedItems) {
    kit::ItemReference grenade;
    grenade.id = 201;
    grenade.name = "Frag Grenade";
    grenade.amount = 2;
    grenade.attributes = {{"Damage", 80}};
    // The two flags differ, so mixing them up in either direction would show.
    grenade.autoEquip = true;
    grenade.addToEquipArea = false;
    grenade.equipAreaIndex = 1;
    const std::string text = ItemWrapper({grenade}).ToJson();
    const base::Json j = *base::json::TryParse(text);
    ASSERT_EQ(j.size(), 1u);
    // The keys are compared literally since other readers depend on them: equipAreaIndex travels
    // as indexArea, and the attributes become a list of name and value pairs.
    EXPECT_EQ(j.at("items").at(0), (base::Json{{"id", 201},
                                               {"name", "Frag Grenade"},
                                               {"amount", 2},
                                               {"attributes", base::Json::array({{{"name", "Damage"}, {"value", 80}}})},
                                               {"changeAttributes", true},
                                               {"autoEquip", true},
                                               {"addToEquipArea", false},
                                               {"indexArea", 1}}));
    const std::optional<ItemWrapper> back = ItemWrapper::FromJson(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->items.size(), 1u);
    EXPECT_EQ(back->items[0].id, 201);
    EXPECT_EQ(back->items[0].name, "Frag Grenade");
    EXPECT_EQ(back->items[0].amount, 2);
    EXPECT_EQ(back->items[0].attributes, grenade.attributes);
    EXPECT_TRUE(back->items[0].autoEquip);
    EXPECT_FALSE(back->items[0].addToEquipArea);
    EXPECT_EQ(back->items[0].equipAreaIndex, 1);

    // Text that is not an object is refused; entries that are not objects or hold less than
    // one item are left out, the rest kept.
    struct Case {
        const char* text;
        int items;  // -1: refused
    };
    // An empty list is accepted and gives 0, unlike a refused text. In the last row the item with
    // amount 0 goes and the one with 4 stays, so one bad entry does not cost the others.
    const Case cases[] = {
        {"not json", -1},
        {"[]", -1},
        {R"({"items": []})", 0},
        {R"({"items": [{"id": 3}]})", 1},
        {R"({"items": [7, {"id": 3}]})", 1},
        {R"({"items": [{"id": 1, "amount": 0}, {"id": 2, "amount": 4}]})", 1},
    };
    for (const Case& c : cases) {
        const std::optional<ItemWrapper> w = ItemWrapper::FromJson(c.text);
        EXPECT_EQ(w ? static_cast<int>(w->items.size()) : -1, c.items) << c.text;
    }
    EXPECT_EQ(ItemWrapper::FromJson(R"({"items": [{"id": 3}]})")->items[0].amount, 1) << "one when not given";
}

}  // namespace
}  // namespace game::test
