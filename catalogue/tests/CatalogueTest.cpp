/*
 * Tests the catalogue loader in three ways: a fixture with known values, the real content compared
 * with its own raw JSON, and a small in-memory document that is broken in one place at a time. The
 * first two go through Load and read files below the source folder; the last feeds dumped JSON to
 * ParseCatalogue, so it needs no file. MinimalGameData has to stay valid as a whole, because the
 * broken cases are edits of it and expect the error to begin with the path of the edit.
 */
#include <catalogue/Catalogue.h>

#include <base/Json.h>

#include <sf_test/JsonFile.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace catalogue::test {
namespace {

using base::Json;

const std::string kContent = std::string(SF_SOURCE_DIR) + "/content";
// This fixture lies in the game server's test data, so an edit made there can change the values
// expected here.
const std::string kFixture = std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content";

Json ReadJson(const std::string& path) { return sf_test::ReadJsonObject(path); }

// Reports a failed load and returns null. It uses EXPECT because the ASSERT macros of GoogleTest
// return without a value and so cannot stand in a function that returns one. Callers therefore
// assert the pointer before they use it.
std::unique_ptr<Catalogue> Load(const std::string& contentDir) {
    auto catalogue = LoadCatalogue(contentDir);
    EXPECT_TRUE(catalogue) << catalogue.Error();
    return catalogue ? std::move(catalogue).Value() : nullptr;
}

TEST(Catalogue, LoadsTheFixture) {
    const auto catalogue = Load(kFixture);
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->DefaultAgentId(), "Male_0");
    // Find answers null for an unknown id, as the last check of this test shows, so this one must
    // stop the test before the result is dereferenced.
    ASSERT_NE(catalogue->Find("Male_0"), nullptr);
    EXPECT_EQ(catalogue->Find("Male_0")->defaultClothes[0], "Head_1");
    EXPECT_EQ(catalogue->Find("Male_0")->gender, Gender::Male);
    EXPECT_EQ(catalogue->Find("Shirt_F0")->gender, Gender::Female);
    EXPECT_EQ(catalogue->Find("Head_1")->gender, Gender::Both);
    EXPECT_EQ(catalogue->Find("Weapon_P9")->weaponKind, WeaponKind::Secondary);
    EXPECT_EQ(catalogue->Find("Weapon_P9")->weaponId, 21);
    EXPECT_EQ(catalogue->Find("Skin_AKM_1")->weaponId, 2);
    EXPECT_EQ(catalogue->Find("Male_1")->BuyThrough, AssetPriceOption::Both);
    EXPECT_EQ(catalogue->Find("Male_1")->PriceInSpaceCoins, 100);
    EXPECT_EQ(catalogue->Chests().size(), 4u);
    EXPECT_EQ(catalogue->XpLevels().size(), 4u);
    // Vector equality also compares the order, so the welcome ids must come in exactly this
    // sequence.
    EXPECT_EQ(catalogue->WelcomeAssetIds(), (std::vector<std::string>{"Male_0", "Shirt_0", "Pant_0", "Head_1"}));
    EXPECT_EQ(catalogue->WelcomeGold(), 100);
    EXPECT_EQ(catalogue->StoryLevelCount(), 10);
    EXPECT_EQ(catalogue->TeamMapCount(), 3);
    EXPECT_EQ(catalogue->SurvivalMapCount(), 2);
    EXPECT_EQ(catalogue->Find("nothing"), nullptr);
}

/// The client's own catalogue, read field by field the way the client's asset reader does.
TEST(Catalogue, ReadsTheClientCatalogueAsTheClientDoes) {
    const auto catalogue = Load(kContent);
    ASSERT_TRUE(catalogue);
    // The same file is parsed a second time without the catalogue code, so the expected values do
    // not pass through the loader under test.
    const Json fields = ReadJson(kContent + "/" + std::string(kCatalogueResource))["fields"];
    const char* lists[] = {"profileImages", "profileFrames", "weaponSkinInfos", "players", "headGears",
                           "suits", "shirts", "pants", "gloves", "weaponList"};
    // Counts the raw rows of all ten lists. Compared with Items().size() at the end, it shows an
    // item the catalogue holds beyond those rows, which the lookups by id alone would miss.
    std::size_t count = 0;
    for (const char* list : lists) {
        for (const Json& row : fields[list]) {
            SCOPED_TRACE(row["AssetId"].dump());
            const CatalogueItem* item = catalogue->Find(row["AssetId"].get<std::string>());
            // Ends the whole test on the first missing item, since the checks below dereference
            // it.
            ASSERT_NE(item, nullptr);
            ++count;
            EXPECT_EQ(item->PriceInGoldCoins, base::json::GetInt64(row, "PriceInGoldCoins"));
            EXPECT_EQ(item->PriceInSpaceCoins, base::json::GetInt64(row, "PriceInSpaceCoins"));
            EXPECT_EQ(item->AdsToWatchForReward, base::json::GetInt64(row, "AdsToWatchForReward"));
            EXPECT_EQ(item->GoldCoinsRewardForDuplicate, base::json::GetInt64(row, "GoldCoinsRewardForDuplicate"));
            EXPECT_EQ(item->IsFree, base::json::GetBool(row, "IsFree"));
            // The extra argument makes true the expected value for a row that leaves IsActive out.
            EXPECT_EQ(item->IsActive, base::json::GetBool(row, "IsActive", true));
        }
    }
    EXPECT_EQ(catalogue->Items().size(), count);
    // The second agent is the client's default agent.
    EXPECT_EQ(catalogue->DefaultAgentId(), fields["players"][1]["AssetId"]);
    EXPECT_EQ(catalogue->XpLevels().size(), fields["playerLevelXPInfos"].size());
    // The id vector is converted to a JSON array for the comparison, so order counts. Index 2
    // needs at least three level rows in the content, and index 3 below at least four chests.
    EXPECT_EQ(catalogue->XpLevels()[2].rewardsAssetsIds, fields["playerLevelXPInfos"][2]["rewardsAssetsIds"]);
    EXPECT_EQ(catalogue->Chests()[3].goldCoinMax, fields["chestRewards"][3]["goldCoinMax"]);
    // The catalogue keeps the length of these lists as a count, so adding a map row to the content
    // raises the expected number with it.
    EXPECT_EQ(catalogue->StoryLevelCount(), static_cast<int>(fields["humanLevels"].size()));
    EXPECT_EQ(catalogue->TeamMapCount(), static_cast<int>(fields["deathMatchMaps"].size()));
    EXPECT_EQ(catalogue->SurvivalMapCount(), static_cast<int>(fields["survivalModeMaps"].size()));
    // Enumerations written by name arrive as the client's numbers.
    EXPECT_EQ(catalogue->Find("SPSMG9")->weaponId, 26);
    EXPECT_EQ(catalogue->Find("Pistol")->weaponKind, WeaponKind::Secondary);
    EXPECT_EQ(catalogue->Find("M416_Skin_0")->weaponId, 1);
    EXPECT_EQ(catalogue->Find("Male_0")->gender, Gender::Male);
    EXPECT_EQ(catalogue->Find("Shirt_F0")->gender, Gender::Female);
    EXPECT_EQ(catalogue->Find("AKM")->BuyThrough, AssetPriceOption::GoldCoins);
}

/// A small catalogue in the client's format that loads; each case breaks one thing of it.
Json MinimalGameData() {
    // Sets just the id and the type. That the document still loads shows that prices, flags and
    // the other item fields may be left out.
    const auto item = [](const char* id, const char* type) {
        return Json{{"AssetId", id}, {"AssetType", type}};
    };
    // Two agents are needed: the case that erases the second one expects an error at
    // `$.fields.players`. They are also the rows whose gender and default clothes other cases
    // spoil.
    Json agentA = item("A0", "Character3D");
    agentA["gender"] = "Female";
    Json agentB = item("A1", "Character3D");
    agentB["gender"] = "Male";
    // Points at the one shirt in the document, so S0 has to stay in the `shirts` list below.
    agentB["defaultShirt"] = "S0";
    Json gun = item("G0", "Weapon");
    gun["weaponId"] = "Pistol";
    gun["weaponType"] = "SecondaryWeapon";
    // The same chest fills all four places. It has no `chest` key, so a case can add a wrong one,
    // and its coin range of 5 to 10 leaves space for a case to close it.
    Json chest = {{"goldCoinPriority", 50}, {"goldCoinMin", 5}, {"goldCoinMax", 10}, {"assetItemsPriority", 50},
                  {"assetItems", Json::array({"S0"})}};
    // Empty lists are written out because a missing list is an error, as the `shirts` case shows.
    // Json::array is spelled out since a brace list of pairs that begin with a string would become
    // an object.
    Json fields = {{"humanLevels", Json::array()},
                   {"deathMatchMaps", Json::array()},
                   {"survivalModeMaps", Json::array()},
                   {"profileImages", Json::array({item("P0", "DPImage2D")})},
                   {"profileFrames", Json::array()},
                   {"weaponSkinInfos", Json::array()},
                   {"players", Json::array({agentA, agentB})},
                   {"headGears", Json::array()},
                   {"suits", Json::array()},
                   {"shirts", Json::array({item("S0", "Cloth_Shirt")})},
                   {"pants", Json::array()},
                   {"gloves", Json::array()},
                   {"weaponList", Json::array({gun})},
                   {"playerLevelXPInfos", Json::array({{{"totalRequiredXP", 100}}})},
                   {"chestRewards", Json::array({chest, chest, chest, chest})}};
    return Json{{"format", "asset/1"}, {"type", "GameData"}, {"fields", fields}};
}

TEST(Catalogue, WelcomeRewardItemsExistInTheClientCatalogue) {
    // The welcome reward is fixed in the client, so the content must carry every item it names.
    const auto catalogue = Load(kContent);
    ASSERT_TRUE(catalogue);
    for (std::string_view id : kWelcomeAssetIds) {
        SCOPED_TRACE(std::string(id));
        // A null here means the content lacks an item that a new player is to be given.
        EXPECT_NE(catalogue->Find(id), nullptr);
    }
}

// Starts with the unedited document: if that did not parse, the cases below could fail for a
// reason other than their own edit.
TEST(Catalogue, BrokenContentNamesTheJsonPath) {
    {
        const auto parsed = ParseCatalogue(MinimalGameData().dump());
        ASSERT_TRUE(parsed) << parsed.Error();
    }
    // `where` is the text the error must start with, and `breakIt` edits a fresh document in
    // place.
    struct Case {
        const char* where;
        std::function<void(Json&)> breakIt;
    };
    // Several values are chosen to pass a weaker check. G0 exists but is a weapon, so a default
    // shirt must also have the right type. P0 is already a profile image, so ids must be unique
    // across lists, and the later row is blamed. 1LL << 40 fits 64 bits but not an int, and
    // 18446744073709551615 does not even fit a signed 64-bit number. A goldCoinMax of 5 equals the
    // minimum of 5, so an empty range is refused.
    const Case cases[] = {
        {"$.type", [](Json& d) { d["type"] = "ItemListData"; }},
        {"$.fields.shirts", [](Json& d) { d["fields"].erase("shirts"); }},
        {"$.fields.players[1].AssetType", [](Json& d) { d["fields"]["players"][1]["AssetType"] = "Weapon"; }},
        {"$.fields.players[0].gender", [](Json& d) { d["fields"]["players"][0]["gender"] = "Robot"; }},
        {"$.fields.players[1].defaultShirt", [](Json& d) { d["fields"]["players"][1]["defaultShirt"] = "G0"; }},
        {"$.fields.players", [](Json& d) { d["fields"]["players"].erase(1); }},
        {"$.fields.shirts[0].AssetId", [](Json& d) { d["fields"]["shirts"][0]["AssetId"] = "P0"; }},
        {"$.fields.shirts[0].PriceInGoldCoins", [](Json& d) { d["fields"]["shirts"][0]["PriceInGoldCoins"] = -5; }},
        {"$.fields.shirts[0].IsFree", [](Json& d) { d["fields"]["shirts"][0]["IsFree"] = 1; }},
        {"$.fields.shirts[0].BuyThrough", [](Json& d) { d["fields"]["shirts"][0]["BuyThrough"] = "Gems"; }},
        {"$.fields.weaponList[0].weaponId", [](Json& d) { d["fields"]["weaponList"][0]["weaponId"] = "Laser"; }},
        {"$.fields.playerLevelXPInfos", [](Json& d) { d["fields"]["playerLevelXPInfos"] = Json::array(); }},
        {"$.fields.playerLevelXPInfos[0].totalRequiredXP",
         [](Json& d) { d["fields"]["playerLevelXPInfos"][0]["totalRequiredXP"] = 0; }},
        {"$.fields.playerLevelXPInfos[0].rewardsAssetsIds",
         [](Json& d) { d["fields"]["playerLevelXPInfos"][0]["rewardsAssetsIds"] = Json::array({"X9"}); }},
        {"$.fields.chestRewards", [](Json& d) { d["fields"]["chestRewards"].erase(3); }},
        {"$.fields.chestRewards[0].goldCoinPriority",
         [](Json& d) { d["fields"]["chestRewards"][0]["goldCoinPriority"] = 1LL << 40; }},
        {"$.fields.chestRewards[0].goldCoinMin",
         [](Json& d) { d["fields"]["chestRewards"][0]["goldCoinMin"] = 18446744073709551615ULL; }},
        {"$.fields.chestRewards[1].chest", [](Json& d) { d["fields"]["chestRewards"][1]["chest"] = "Epic"; }},
        {"$.fields.chestRewards[2].goldCoinMax", [](Json& d) { d["fields"]["chestRewards"][2]["goldCoinMax"] = 5; }},
        {"$.fields.chestRewards[0].assetItems", [](Json& d) { d["fields"]["chestRewards"][0]["assetItems"] = Json::array({"X9"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Built anew for each case, so that edits do not add up.
        Json broken = MinimalGameData();
        c.breakIt(broken);
        const auto parsed = ParseCatalogue(broken.dump());
        EXPECT_FALSE(parsed);
        // rfind with position 0 can match at the very start alone, which makes this a prefix test;
        // the wording after the path stays free.
        EXPECT_EQ(parsed.Error().rfind(c.where, 0), 0u) << parsed.Error();
    }
    // Valid JSON whose root is a list, so this reaches the check on the root's type and not just
    // the parser.
    const auto notAnObject = ParseCatalogue("[1]");
    EXPECT_FALSE(notAnObject);
    EXPECT_EQ(notAnObject.Error(), "$: not a JSON object");
    const auto missing = LoadCatalogue("/nonexistent");
    EXPECT_FALSE(missing);
    // An unreadable file is reported by its file path, with no JSON path, as nothing was parsed.
    EXPECT_EQ(missing.Error(), "/nonexistent/Resources/GameData.asset.json: cannot read");
}

}  // namespace
}  // namespace catalogue::test
