// Numbers at the edges of what JSON can carry, sent to every handler that reads a number: each
// is refused or bounded before any arithmetic, and nothing stored goes wrong (UBSan watches).
#include "ServerFixture.h"

#include <cstdint>
#include <limits>

namespace gameserver::test {
namespace {

class ExtremeValues : public ServerFixture {};

TEST_F(ExtremeValues, AreRefusedOrBoundedInEveryHandler) {
    const std::string userId = RegisterGuest("dev_E");
    const ConnectionId connection{3};
    const Reply login = Login(connection, userId, "dev_E");
    ASSERT_EQ(login.statusCode, 200);
    const Json look = login.content["PlayerData"];
    const std::int64_t goldBefore = GoldOf(userId);

    const Json maxI = std::numeric_limits<std::int64_t>::max();
    const Json minI = std::numeric_limits<std::int64_t>::min();
    const Json maxU = std::numeric_limits<std::uint64_t>::max();
    const Json huge = 1e300;
    const Json values[] = {maxI, minI, maxU, huge, Json(-1), Json("9223372036854775808")};
    auto withLook = [&](const char* key, const Json& value) {
        Json l = look;
        l[key] = value;
        return Json{{"PlayerData", l}};
    };
    struct Case {
        const char* event;
        std::function<Json(const Json&)> payload;
    };
    const Case cases[] = {
        {"UPDATE_USER_DATA", [&](const Json& v) { return withLook("currentXP", v); }},
        {"UPDATE_USER_DATA", [&](const Json& v) { return withLook("currentXPLevelNo", v); }},
        {"GIVE_REWARDS", [](const Json& v) { return Json{{"GoldCoins", v}, {"Reason", "ChestOpen"}}; }},
        {"GIVE_REWARDS", [](const Json& v) { return Json{{"SpaceCoins", v}, {"Reason", "ChestOpen"}}; }},
        {"GIVE_REWARDS", [](const Json& v) { return Json{{"GoldCoins", v}, {"Reason", "Story Mode Rewards"}}; }},
        {"CLAIM_DAILY_REWARDS", [](const Json& v) { return Json{{"Day", v}}; }},
        {"GET_NEWS", [](const Json& v) { return Json{{"UserNewsPage", v}, {"UserNewsLimit", v}}; }},
        {"SEEN_USER_NEWS", [](const Json& v) { return Json{{"UserNewsId", v}}; }},
        {"UPDATE_DOWNLOAD_LEVELS", [](const Json& v) { return Json{{"HumanLevels", Json::array({v})}, {"DeathMatchMaps", Json::array({v})}}; }},
    };
    for (const Case& c : cases) {
        for (const Json& value : values) {
            SCOPED_TRACE(std::string(c.event) + " " + value.dump());
            clock_->Advance(std::chrono::seconds(1));  // stay inside the per-connection rate
            const Reply reply = Socket(connection, c.event, c.payload(value), userId, "dev_E");
            EXPECT_NE(reply.statusCode, -1);   // answered
            EXPECT_NE(reply.statusCode, 500);  // and not by failing
            const std::string total =
                Scalar(dir_.Path(), "SELECT xp_total FROM player_data WHERE user_id = '" + userId + "'");
            EXPECT_EQ(total, "0");
        }
    }
    EXPECT_EQ(GoldOf(userId), goldBefore);
    clock_->Advance(std::chrono::seconds(1));
    const Json stored = Socket(connection, "GET_PROFILE", Json::object(), userId, "dev_E").content["PlayerData"];
    EXPECT_EQ(stored["currentXP"], 0);
    EXPECT_EQ(stored["currentXPLevelNo"], 1);
    // The very sum that once wrapped negative: the largest XP on top of a stored level.
    EXPECT_EQ(Socket(connection, "UPDATE_USER_DATA", withLook("currentXP", maxI), userId, "dev_E").statusCode, 400);
}

}  // namespace
}  // namespace gameserver::test
