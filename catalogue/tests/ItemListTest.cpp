/*
 * Tests the item list reader on the shipped content and on small documents built in memory.
 * ItemListDocument supplies a valid two-row list that the tests parse as it is, extend with a full
 * record, or break in one place. The content tests go through LoadItemList and so cover the file
 * path as well, while the others hand text to ParseItemList. Errors are compared by how they
 * begin, which ties each case to the JSON path of its edit.
 */
#include <catalogue/ItemList.h>

#include <base/Json.h>

#include <gtest/gtest.h>

namespace catalogue::test {
namespace {

using base::Json;

// Row 0 has the lowest id allowed and an icon; row 1 has just the two required keys, so it shows
// the defaults. The broken cases address the rows by these positions.
Json ItemListDocument() {
    return Json{{"format", "asset/1"},
                {"type", "ItemListData"},
                {"fields", {{"items", Json::array({{{"id", 0}, {"name", "Pistol"}, {"iconPath", "Sprites/P"}},
                                                   {{"id", 40}, {"name", "Ammo"}}})}}}};
}

TEST(ItemList, ReadsTheContentFoldersList) {
    const auto entries = LoadItemList(std::string(SF_SOURCE_DIR) + "/content");
    ASSERT_TRUE(entries) << entries.Error();
    // Stops here on an empty list, because front() on an empty vector is undefined.
    ASSERT_FALSE(entries->empty());
    EXPECT_EQ(entries->front().id, 0);
    EXPECT_EQ(entries->front().name, "Pistol");
    EXPECT_EQ(entries->front().iconPath, "Sprites/Weapons/Pistol");
}

TEST(ItemList, ReadsEveryFieldOfTheKitsItemRecord) {
    Json document = ItemListDocument();
    // Replaces row 0 as a whole and leaves row 1 alone for the default checks at the end. Type 0
    // and amount 2 differ from the defaults 8 and 1, so a reader that ignored either field would
    // be noticed.
    document["fields"]["items"][0] = {{"id", 8},
                                      {"name", "First Aid Kit"},
                                      {"description", "Heals."},
                                      {"type", 0},
                                      {"amount", 2},
                                      {"iconPath", "Sprites/Items/HealthKit"},
                                      {"favouriteIconPath", "Sprites/Items/Favourite/HealthKit"},
                                      {"attributes", Json::array({{{"name", "Health"}, {"value", 75}}})},
                                      {"modelPath", "Items/HealthKit"},
                                      {"dropObjectPath", "Drops/HealthKit"},
                                      {"useDelay", 4.5},
                                      {"equipAnimation", "HealthKit"},
                                      {"unequipAnimation", "Holster"}};
    const auto entries = ParseItemList(document.dump());
    ASSERT_TRUE(entries) << entries.Error();
    const ItemListEntry& kit = entries->front();
    EXPECT_EQ(kit.description, "Heals.");
    EXPECT_EQ(kit.type, 0);
    EXPECT_EQ(kit.amount, 2);
    EXPECT_EQ(kit.favouriteIconPath, "Sprites/Items/Favourite/HealthKit");
    // Compares name and value of each attribute, and also that there is just one.
    EXPECT_EQ(kit.attributes, (std::vector<ItemListAttribute>{{"Health", 75}}));
    EXPECT_EQ(kit.modelPath, "Items/HealthKit");
    EXPECT_EQ(kit.dropObjectPath, "Drops/HealthKit");
    EXPECT_FLOAT_EQ(kit.useDelay, 4.5f);
    EXPECT_EQ(kit.equipAnimation, "HealthKit");
    EXPECT_EQ(kit.unequipAnimation, "Holster");
    // left out: the kit's defaults
    EXPECT_EQ((*entries)[1].type, 8);
    // The default of 1 is also the smallest amount the reader accepts, so leaving the field out
    // can't produce a value that writing it would forbid.
    EXPECT_EQ((*entries)[1].amount, 1);
    EXPECT_TRUE((*entries)[1].attributes.empty());
}

// The shipped list holds every item the game hands out: the ten weapons, their ammunition, the
// consumables and the explosives.
TEST(ItemList, ShippedListHoldsTheGamesItems) {
    const auto entries = LoadItemList(std::string(SF_SOURCE_DIR) + "/content");
    ASSERT_TRUE(entries) << entries.Error();
    // Searches row by row and returns a pointer into `entries`, or null when no row has the id.
    // The return type is written out because `&e` and `nullptr` have different types, which a
    // lambda can't deduce together.
    const auto find = [&](int id) -> const ItemListEntry* {
        for (const ItemListEntry& e : *entries) {
            if (e.id == id) return &e;
        }
        return nullptr;
    };
    for (int id : {0, 1, 2, 3, 5, 7, 20, 21, 26, 28}) {
        const ItemListEntry* weapon = find(id);
        // Must stop the test, since the checks after it dereference the pointer.
        ASSERT_TRUE(weapon) << id;
        EXPECT_EQ(weapon->type, 2) << id;
        EXPECT_FALSE(weapon->modelPath.empty()) << id;
        EXPECT_FALSE(weapon->equipAnimation.empty()) << id;
    }
    // The null test stands first in the condition, so a missing id fails the assertion with its
    // number instead of being dereferenced.
    for (int id : {101, 102, 103, 104, 105, 106}) ASSERT_TRUE(find(id) && find(id)->type == 3) << id;
    // The parser accepts a useDelay of 0, but these items must take some time to use.
    for (int id : {8, 16, 17, 301}) ASSERT_TRUE(find(id) && find(id)->type == 0 && find(id)->useDelay > 0) << id;
    for (int id : {18, 201, 202}) ASSERT_TRUE(find(id) && find(id)->type == 7) << id;
    // These three lookups are not checked for null because the loop above has already asserted
    // that 8, 16 and 17 exist.
    EXPECT_EQ(find(17)->equipAnimation, "EnergyDrink");
    EXPECT_EQ(find(16)->equipAnimation, "PainKiller");
    EXPECT_EQ(find(8)->equipAnimation, "HealthKit");
}

TEST(ItemList, KeepsOrderAndDefaults) {
    const auto entries = ParseItemList(ItemListDocument().dump());
    ASSERT_TRUE(entries) << entries.Error();
    // Asserted before the second element is indexed.
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].id, 40);
    EXPECT_EQ((*entries)[1].name, "Ammo");
    EXPECT_EQ((*entries)[1].iconPath, "");
}

TEST(ItemList, BrokenListsNameTheJsonPath) {
    // A plain function pointer is enough, as the lambdas below capture nothing.
    struct Case {
        const char* where;
        void (*breakIt)(Json&);
    };
    // The numbers sit just outside the limits or well past them: amount 0 where 1 is the least,
    // type 9 where 8 is the last, useDelay 4000 where 3600 is the most. An item type given by name
    // is refused too. Where one path can fail for several reasons, `where` goes on into the
    // message: setting the id of row 1 to 0 must give `0 is used twice`, because row 0 already has
    // it, and not a range error.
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
        {"$.fields.items[0].id: must be a whole number of 0 or more", [](Json& d) { d["fields"]["items"][0]["id"] = -3; }},
        {"$.fields.items[1].name: missing", [](Json& d) { d["fields"]["items"][1].erase("name"); }},
        {"$.fields.items[0].type: must be an item type number", [](Json& d) { d["fields"]["items"][0]["type"] = 9; }},
        {"$.fields.items[0].type", [](Json& d) { d["fields"]["items"][0]["type"] = "ShooterWeapon"; }},
        {"$.fields.items[0].amount", [](Json& d) { d["fields"]["items"][0]["amount"] = 0; }},
        {"$.fields.items[0].useDelay", [](Json& d) { d["fields"]["items"][0]["useDelay"] = -1; }},
        {"$.fields.items[0].useDelay", [](Json& d) { d["fields"]["items"][0]["useDelay"] = 4000; }},
        {"$.fields.items[0].attributes[0]", [](Json& d) { d["fields"]["items"][0]["attributes"] = Json::array({{{"name", "Health"}}}); }},
        {"$.fields.items[0].attributes[0]", [](Json& d) { d["fields"]["items"][0]["attributes"] = Json::array({{{"name", "Health"}, {"value", 1.5}}}); }},
        {"$.fields.items[0].attributes: must be a list", [](Json& d) { d["fields"]["items"][0]["attributes"] = 3; }},
        {"$.fields.items[0].modelPath: must be a string", [](Json& d) { d["fields"]["items"][0]["modelPath"] = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // The unedited document is parsed successfully in KeepsOrderAndDefaults, so a failure here
        // comes from the one edit.
        Json broken = ItemListDocument();
        c.breakIt(broken);
        const auto parsed = ParseItemList(broken.dump());
        EXPECT_FALSE(parsed);
        // An error with the right path further along would not count: the match has to be at
        // position 0.
        EXPECT_EQ(parsed.Error().rfind(c.where, 0), 0u) << parsed.Error();
    }
    // Text that does not parse gets the same message as a root that is not an object.
    const auto notJson = ParseItemList("not json");
    EXPECT_FALSE(notJson);
    EXPECT_EQ(notJson.Error(), "$: not a JSON object");
    const auto missing = LoadItemList("/nonexistent");
    EXPECT_FALSE(missing);
    // Also pins the place of the list below the content folder, since the message contains the
    // joined path.
    EXPECT_EQ(missing.Error(), "/nonexistent/Resources/ItemListData.asset.json: cannot read");
}

}  // namespace
}  // namespace catalogue::test
