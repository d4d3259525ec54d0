#include <catalogue/ItemList.h>

#include <base/Json.h>

#include <gtest/gtest.h>

namespace catalogue::test {
namespace {

using base::Json;

Json ItemListDocument() {
    return Json{{"format", "asset/1"},
                {"type", "ItemListData"},
                {"fields", {{"items", Json::array({{{"id", 0}, {"name", "Pistol"}, {"iconPath", "Sprites/P"}},
                                                   {{"id", 40}, {"name", "Ammo"}}})}}}};
}

TEST(ItemList, ReadsTheContentFoldersList) {
    const auto entries = LoadItemList(std::string(SF_SOURCE_DIR) + "/content");
    ASSERT_TRUE(entries) << entries.Error();
    ASSERT_FALSE(entries->empty());
    EXPECT_EQ(entries->front().id, 0);
    EXPECT_EQ(entries->front().name, "Pistol");
    EXPECT_EQ(entries->front().iconPath, "Sprites/Weapons/Pistol");
}

TEST(ItemList, KeepsOrderAndDefaults) {
    const auto entries = ParseItemList(ItemListDocument().dump());
    ASSERT_TRUE(entries) << entries.Error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].id, 40);
    EXPECT_EQ((*entries)[1].name, "Ammo");
    EXPECT_EQ((*entries)[1].iconPath, "");
}

TEST(ItemList, BrokenListsNameTheJsonPath) {
    struct Case {
        const char* where;
        void (*breakIt)(Json&);
    };
    const Case cases[] = {
        {"$.format", [](Json& d) { d["format"] = "asset/2"; }},
        {"$.type", [](Json& d) { d["type"] = "GameData"; }},
        {"$.fields.items", [](Json& d) { d["fields"].erase("items"); }},
        {"$.fields.items[0]", [](Json& d) { d["fields"]["items"][0] = 7; }},
        {"$.fields.items[0].id", [](Json& d) { d["fields"]["items"][0]["id"] = 1.5; }},
        {"$.fields.items[0].id", [](Json& d) { d["fields"]["items"][0]["id"] = 1LL << 40; }},
        {"$.fields.items[1].name", [](Json& d) { d["fields"]["items"][1]["name"] = 3; }},
        {"$.fields.items[1]: unknown field", [](Json& d) { d["fields"]["items"][1]["icon"] = "x"; }},
        {"$.fields.items[1].id: 0 is used twice", [](Json& d) { d["fields"]["items"][1]["id"] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Json broken = ItemListDocument();
        c.breakIt(broken);
        const auto parsed = ParseItemList(broken.dump());
        EXPECT_FALSE(parsed);
        EXPECT_EQ(parsed.Error().rfind(c.where, 0), 0u) << parsed.Error();
    }
    const auto notJson = ParseItemList("not json");
    EXPECT_FALSE(notJson);
    EXPECT_EQ(notJson.Error(), "$: not a JSON object");
    const auto missing = LoadItemList("/nonexistent");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Error(), "/nonexistent/Resources/ItemListData.asset.json: cannot read");
}

}  // namespace
}  // namespace catalogue::test
