// Pure rules, tested without storage: look repair and the XP table.
#include "ServerFixture.h"

#include <catalogue/Catalogue.h>

#include <fstream>
#include <sstream>

// Private headers of the library: the rules are worth testing on their own.
#include "profile/Look.h"
#include "messaging/MessageRules.h"

namespace gameserver::test {
namespace {

// Loads the small test catalogue from the source tree. ASSERT macros need a function returning
// void, so a failed load is recorded with EXPECT and comes back as null.
std::unique_ptr<catalogue::Catalogue> Fixture() {
    auto catalogue = catalogue::LoadCatalogue(std::string(SF_SOURCE_DIR) + "/gameserver/tests/data/content");
    EXPECT_TRUE(catalogue) << catalogue.Error();
    return catalogue ? std::move(catalogue).Value() : nullptr;
}

// Collects the keys by iterating, so their order is compared as well as their names.
TEST(LookRules, DefaultLookHasTheElevenKeysInOrder) {
    const auto catalogue = Fixture();
    const Json look = profile::DefaultLook(*catalogue);
    std::vector<std::string> keys;
    for (const auto& [key, value] : look.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"currentPlayerId", "currentHeadGearId", "currentSuitId", "currentShirtId",
                                              "currentPantId", "currentGloveId", "currentXP", "currentXPLevelNo",
                                              "storyModeWeapon", "deathMatchWeapon", "WeaponSkinData"}));
    EXPECT_EQ(look["currentPlayerId"], "Male_0");
    EXPECT_EQ(look["currentHeadGearId"], "Head_1");
    EXPECT_EQ(look["WeaponSkinData"].size(), 5u);  // one entry per catalogue weapon
}

TEST(LookRules, ClothesMustFitTheAgentAndBeUsable) {
    const auto catalogue = Fixture();
    const std::set<std::string> owned = {"Female_0", "Shirt_F0", "Shirt_0", "Head_4", "Skin_AKM_1"};
    // RepairLook learns what may be worn only through this callback, which is why no account or
    // storage is needed.
    const auto usable = [&](const std::string& id) { return owned.contains(id); };
    struct Case {
        const char* key;
        Json sent;
        Json expected;
    };
    const Case cases[] = {
        {"currentShirtId", "Shirt_F0", "Shirt_F0"},   // fits a female agent
        {"currentShirtId", "Shirt_0", ""},            // a male shirt on a female agent
        {"currentHeadGearId", "Head_4", "Head_4"},    // for both
        {"currentPantId", "Pant_1", ""},              // not owned
        {"currentSuitId", "Shirt_F0", ""},            // wrong slot
        {"currentGloveId", 5, ""},                    // not an id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Json look = profile::DefaultLook(*catalogue);
        // The default agent is Male_0, so each case switches to Female_0 before setting the one
        // slot it tests. A refused item becomes an empty string and leaves the agent as it was.
        look["currentPlayerId"] = "Female_0";
        look[c.key] = c.sent;
        const auto repaired = profile::RepairLook(look, *catalogue, usable);
        ASSERT_TRUE(repaired);
        EXPECT_EQ((*repaired)["currentPlayerId"], "Female_0");
        EXPECT_EQ((*repaired)[c.key], c.expected);
    }
    Json skins = profile::DefaultLook(*catalogue);
    // The same owned skin is put on two weapons. It stays on "2", and "1" keeps its key with an
    // empty value instead of being dropped.
    skins["WeaponSkinData"] = Json{{"2", "Skin_AKM_1"}, {"1", "Skin_AKM_1"}};
    const auto repaired = profile::RepairLook(skins, *catalogue, usable);
    EXPECT_EQ((*repaired)["WeaponSkinData"], (Json{{"2", "Skin_AKM_1"}, {"1", ""}}));  // a skin fits its weapon only
    // A look that is not an object cannot be repaired, so there is no result at all.
    EXPECT_FALSE(profile::RepairLook(Json::array(), *catalogue, usable));
}

TEST(LookRules, XpTotalsRoundTripThroughLevels) {
    const auto catalogue = Fixture();  // rows: 1000, 1500, 2000, 3000, then 3000 a level
    struct Case {
        std::int64_t level, xp, total;
    };
    // The total is the cost of the levels passed plus the XP within the current one. Level 3 with
    // 10 is 1000 + 1500 + 10 = 2510. Level 7 with 5 goes past the table: 7500 for its four rows,
    // twice 3000, plus 5 makes 13505. The pair 999 and 1000 marks the edge where level 2 begins
    // with 0 XP.
    constexpr Case cases[] = {{1, 0, 0}, {1, 999, 999}, {2, 0, 1000}, {3, 10, 2510}, {5, 0, 7500}, {7, 5, 13505}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(profile::TotalXp(*catalogue, c.level, c.xp), c.total);
        // The way back must give the same pair, so a change to one function that the other does
        // not follow fails here.
        EXPECT_EQ(profile::LevelOf(*catalogue, c.total), std::make_pair(c.level, c.xp));
    }
}

TEST(MessageRules, EmotesPassUntouchedAndTextsGetTheRealSender) {
    std::string error;
    const auto emote = messaging::ParseMessage(
        Json::parse(R"({"SendTo":1,"SendToUsers":[],"SendData":{"MessageType":1,"MessageData":{"emoteAnimName":"wave"}}})"),
        error);
    ASSERT_TRUE(emote) << error;
    const messaging::Sender sender{"1234567890", "Real", 0, "profileImage0", "profileFrame0", "sid"};
    const Json delivered = messaging::BuildDelivery(*emote, sender);
    // Compares the whole object, so adding any sender field to an emote's data would fail.
    EXPECT_EQ(delivered["SendData"]["MessageData"], (Json{{"emoteAnimName", "wave"}}));
    EXPECT_EQ(delivered["SenderUserId"], "1234567890");
    EXPECT_EQ(delivered["SendTo"], 1);
    // SendToUsers is left out here and the message still parses. Inside the raw string, \n is a
    // JSON escape that the parser turns into a line break.
    const auto room = messaging::ParseMessage(Json::parse(R"({"SendTo":2,"SendData":{"MessageType":4,
        "MessageData":{"playerId":"9","playerName":"Fake","messageText":"Join my room!\nDeathMatch - Desert","roomCode":"K7Q2ZP"}}})"),
                                        error);
    ASSERT_TRUE(room) << error;
    const Json data = messaging::BuildDelivery(*room, sender)["SendData"]["MessageData"];
    // The name "Fake" claimed in the message gives way to the sender's, while the room code, which
    // only the message knows, is kept.
    EXPECT_EQ(data["playerName"], "Real");
    EXPECT_EQ(data["roomCode"], "K7Q2ZP");
    // The message did not send this field; delivery adds it.
    EXPECT_EQ(data["playerProfileImageType"], 0);
}

}  // namespace
}  // namespace gameserver::test
