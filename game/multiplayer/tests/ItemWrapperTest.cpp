#include <game/multiplayer/Core/ItemWrapper.h>

#include <base/Json.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

TEST(ItemWrapper, TravelsAsTheEngineJsonAndRefusesMalformedItems) {
    kit::ItemReference grenade;
    grenade.id = 201;
    grenade.name = "Frag Grenade";
    grenade.amount = 2;
    grenade.attributes = {{"Damage", 80}};
    grenade.autoEquip = true;
    grenade.addToEquipArea = false;
    grenade.equipAreaIndex = 1;
    const std::string text = ItemWrapper({grenade}).ToJson();
    const base::Json j = *base::json::TryParse(text);
    ASSERT_EQ(j.size(), 1u);
    const base::Json& item = j.at("items").at(0);
    EXPECT_EQ(item, (base::Json{{"id", 201},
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

    struct Case {
        const char* text;
        bool parses;
    };
    const Case cases[] = {
        {R"({"items": []})", true},
        {R"({"items": [{"id": 3}]})", true},
        {R"({"items": [{"id": 3, "attributes": null}]})", true},
        {"not json", false},
        {"[]", false},
        {"{}", false},
        {R"({"items": 3})", false},
        {R"({"items": [7]})", false},
        {R"({"items": [{"name": "no id"}]})", false},
        {R"({"items": [{"id": -1}]})", false},
        {R"({"items": [{"id": 1.5}]})", false},
        {R"({"items": [{"id": 4294967296}]})", false},
        {R"({"items": [{"id": 1, "amount": 0}]})", false},
        {R"({"items": [{"id": 1, "name": 5}]})", false},
        {R"({"items": [{"id": 1, "attributes": [{"name": "A"}]}]})", false},
        {R"({"items": [{"id": 1, "autoEquip": "yes"}]})", false},
        {R"({"items": [{"id": 1, "indexArea": -2}]})", false},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::optional<ItemWrapper> w = ItemWrapper::FromJson(c.text, &why);
        EXPECT_EQ(w.has_value(), c.parses) << c.text;
        EXPECT_EQ(why.empty(), c.parses) << c.text << ": " << why;
    }
    EXPECT_EQ(ItemWrapper::FromJson(R"({"items": [{"id": 3}]})")->items[0].amount, 1) << "one when not given";
}

}  // namespace
}  // namespace game::test
