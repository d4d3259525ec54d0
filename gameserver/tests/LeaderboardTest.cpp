/*
 * Plays bot matches through the client requests on a clock the test moves, then reads the
 * leaderboards as a client would. WinBotMatch plays and wins one match, which adds points to the
 * current week and month; Boards fetches the resulting tables. The test runs both in a fixed order
 * across a week's end and then a month's end, so its checks build on the points and the clock left
 * by the steps before them.
 */
#include "PlayFixture.h"

namespace gameserver::test {
namespace {

class Leaderboards : public PlayFixture {
protected:
    /// A won bot match with `kills` kills: 2 x kills + 10 - deaths points by the default table.
    void WinBotMatch(const Player& p, int kills, int deaths) {
        // A failed ASSERT here leaves only this helper, not the test that called it, so the test
        // would go on with missing points.
        ASSERT_EQ(ChooseMode(p, 1).statusCode, 200);
        ASSERT_EQ(RequestGame(p).statusCode, 200);
        ASSERT_EQ(Ask(p, "REQUEST_GAME_WITH_BOT", Json{{"BotPlayerData", Json::array()}}).statusCode, 200);
        // The newest status push carries the room id and the players' teams. The team is read from
        // it because the test does not fix which side the player gets.
        const Json setup = Pushes(p, "ON_MATCH_MATCHING_STATUS_CHANGE").back();
        const std::string room = setup["RoomId"];
        ASSERT_EQ(Ask(p, "UPDATE_MATCH_MATCHING_STATUS", Json{{"RoomId", room}, {"isRoomCreated", true}}).statusCode, 200);
        int team = 0;
        for (const auto& r : setup["Players"]) {
            if (r["UserId"] == p.id) team = r["TeamId"];
        }
        Json scores = Json{{"0", 0}, {"1", 0}};
        // A bot match holds a player's kills to its own team's score, so 5 is the most kills that
        // count here; deaths must stay below 5 for a win.
        scores[std::to_string(team)] = 5;
        scores[std::to_string(1 - team)] = deaths;  // each death of the player scores for the bots
        ASSERT_EQ(Ask(p, "REPORT_GAME_OVER", Json{{"RoomId", room}, {"IsTechnicalGameOver", false}, {"IsLevelCompleted", false},
                                                  {"UsersState", {{p.id, {{"EnemyKill", kills}, {"DeathCount", deaths}}}}},
                                                  {"TeamScores", scores}}).statusCode, 200);
        ASSERT_EQ(Ask(p, "GET_PROFILE", Json{{"LastPlayedRoomId", room}}).statusCode, 200);
    }
    Json Boards(const Player& p) {
        const Reply r = Web("leaderboards", Json{{"UserId", p.id}, {"DeviceType", 0}, {"DeviceId", p.device}});
        EXPECT_EQ(r.statusCode, 200) << r.message;
        return r.content["Leaderboards"];
    }
};

TEST_F(Leaderboards, PointsGamesWonAndWinnersOverASeasonBoundary) {
    const Player a = Join("Alpha"), b = Join("Bravo");
    WinBotMatch(a, 3, 1);  // 2*3 - 1 + 10 = 15
    WinBotMatch(b, 1, 0);  // 12
    Json boards = Boards(a);
    EXPECT_EQ(boards["GamesWon"].size(), 2u);
    EXPECT_EQ(boards["GamesWon"][0]["TotalGamesWon"], 1);
    // child refers into boards, so it must not be used once boards is assigned anew for Week 3.
    const Json& child = boards["Point"]["CurrentChild"];
    EXPECT_EQ(child["Name"], "Week 2");
    EXPECT_EQ(child["LeaderboardName"], "March Tournament");
    EXPECT_EQ(child["EndTime"], "2026-03-15T00:00:00Z");
    ASSERT_EQ(child["Users"].size(), 2u);
    EXPECT_EQ(child["Users"][0]["UserId"], a.id);
    EXPECT_EQ(child["Users"][0]["Points"], 15);
    EXPECT_EQ(child["Users"][0]["Rank"], 1);
    EXPECT_EQ(child["Users"][1]["Rank"], 2);
    EXPECT_TRUE(child["Points"].contains("DeathMatch"));
    EXPECT_FALSE(boards.contains("PreviousLeaderboardWinner"));

    // The next week: an empty child, last week's best among the children's winners.
    clock_->Advance(std::chrono::hours(24 * 5));
    WinBotMatch(b, 5, 0);  // 20 in week 3; the month now has b 32, a 15
    boards = Boards(a);
    EXPECT_EQ(boards["Point"]["CurrentChild"]["Name"], "Week 3");
    // Only b has played in the new week, so a has no row here.
    ASSERT_EQ(boards["Point"]["CurrentChild"]["Users"].size(), 1u);
    ASSERT_EQ(boards["Point"]["PreviousChildrenWinners"].size(), 1u);
    EXPECT_EQ(boards["Point"]["PreviousChildrenWinners"][0]["UserId"], a.id);
    EXPECT_EQ(boards["Point"]["PreviousChildrenWinners"][0]["LeaderboardChildName"], "Week 2");

    // The next month: March's winner, and the winners page lists March.
    clock_->Advance(std::chrono::hours(24 * 20));
    boards = Boards(a);
    EXPECT_EQ(boards["Point"]["CurrentChild"]["LeaderboardName"], "April Tournament");
    EXPECT_EQ(boards["Point"]["CurrentChild"]["Users"].size(), 0u);
    // b takes the month with 12 + 20 = 32 against 15, although a won Week 2.
    EXPECT_EQ(boards["PreviousLeaderboardWinner"]["UserId"], b.id);
    EXPECT_EQ(boards["PreviousLeaderboardWinner"]["Points"], 32);
    EXPECT_EQ(boards["PreviousLeaderboardWinner"]["PreviousLeaderboardName"], "March Tournament");
    const Reply winners = Web("leaderboards/winners", Json{{"UserId", a.id}, {"DeviceType", 0}, {"DeviceId", a.device},
                                                           {"Page", 0}, {"Limit", 10}});
    ASSERT_EQ(winners.statusCode, 200);
    ASSERT_EQ(winners.content["PointLeaderboardWinners"].size(), 1u);
    const Json& march = winners.content["PointLeaderboardWinners"][0];
    EXPECT_EQ(march["Name"], "March Tournament");
    EXPECT_EQ(march["StartTime"], "2026-03-01T00:00:00Z");
    EXPECT_EQ(march["Winner"]["UserId"], b.id);
    // One winner for each week that was played: a for Week 2, b for Week 3.
    EXPECT_EQ(march["ChildrenWinners"].size(), 2u);
    // Pages count from 0: the single finished month fits on page 0, so page 1 is empty.
    EXPECT_EQ(Web("leaderboards/winners", Json{{"UserId", a.id}, {"DeviceType", 0}, {"DeviceId", a.device},
                                               {"Page", 1}, {"Limit", 10}}).content["PointLeaderboardWinners"].size(), 0u);
}

}  // namespace
}  // namespace gameserver::test
