// Every road of the game (content/autoplay/*.json) played by real client processes against the
// real server: once, again on the same data folder, and by ten clients at once.
#include "E2eSupport.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> Roads() {
    std::vector<std::string> roads;
    for (const auto& entry : fs::directory_iterator(fs::path(SF_SOURCE_DIR) / "content/autoplay")) {
        if (entry.path().extension() == ".json") roads.push_back(entry.path().stem().string());
    }
    std::sort(roads.begin(), roads.end());
    return roads;
}

/// How a road is played and the accounts it leaves on the server: after one play (by `clients`
/// at once), after a second play on the same data folder, and after ten clients played it once
/// each. A match road is played once by its clients: its match runs on the room's clock, in real
/// time, so a second play or ten more clients would only repeat its minute and a half. A road
/// that spends its account's coins is played once on a data folder: a second play would find
/// its purchases made; `holds` are what the server holds after one play (query, answer).
struct Plan {
    std::string afterOne, afterTwo, afterTen;
    int clients = 1;
    bool match = false;
    bool once = false;
    std::vector<std::pair<std::string, std::string>> holds{};
    /// Held in the plain build only: the sanitizer build's clients run at a third of real time
    /// or less, so there a match may end on its clock before a team reaches its target kills.
    std::vector<std::pair<std::string, std::string>> plainBuildHolds{};
};

std::optional<Plan> PlanOf(const std::string& road) {
    // road1: one guest, signed in again on the second start.
    // account: a guest and an e-mail account; the second start signs the e-mail account in
    //        again, logs out from the settings screen and registers one more.
    // road2-story: one guest plays the tutorial, then wins the first mission from the helicopter
    //        drop to its pick-up and the story result screen.
    // road3: six guests: a party of five formed through friend requests and invitations, matched
    //        against the sixth, a party of one; they fight until one team has the target kills.
    // road4-bots: one guest alone in the mineral hunt queue, matched against the server's bots.
    // road4-survival: three guests in one survival match, a team each, from the plane to the drop;
    //        on the ground each walks out of the zone, which leaves one team standing.
    // road5: two guests in a match; the one that is not the room's master loses its server
    //        connection mid-match and rejoins.
    // road6: three guests; the first creates a custom room, the other two join it by its code.
    // lobby: two guests meet on the example lobby screen, the same two on the second play.
    // settings: one guest changes every setting; the second start finds them kept, puts them
    //        back and changes them again.
    // store: one guest (2600 gold with the roads' start balance) buys the starter kit (900), the
    //        recruit gear (150) whose vest it owns (refund 250), the agent Viper (1500) and a
    //        pistol skin (150), then claims the day's reward: the server holds 150 gold beside that
    //        reward, the day claimed and the look with both.
    static const std::map<std::string, Plan> known = {
        {"road1", {"1", "1", "10"}},
        {"account", {"2", "3", "20"}},
        {"road2-story",
         {"1", "", "", 1, true, false,
          // The tutorial unlocked the first mission, and winning it the second; its five kills
          // and the gold it carried home were paid once.
          {{"SELECT unlocked_story_level FROM selection", "2"},
           {"SELECT tutorial_played_at IS NOT NULL FROM selection", "1"},
           {"SELECT SUM(games_won) || ' ' || SUM(enemy_kill) FROM statistics", "1 5"},
           {"SELECT (SELECT gold FROM last_story_reward) = (SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger "
            "WHERE reason = 'StoryModeGameOver')",
            "1"}}}},
        {"road3",
         {"6", "", "", 6, true, false, {},
          // The match ended at its target kills, not on its clock.
          {{"SELECT MAX(json_extract(result, '$.TeamScores.\"0\"'), json_extract(result, '$.TeamScores.\"1\"')) FROM match_history",
            "3"}}}},
        {"road4-bots", {"1", "", "", 1, true}},
        {"road4-survival", {"3", "", "", 3, true}},
        {"road5", {"2", "", "", 2, true}},
        {"road6", {"3", "", "", 3, true}},
        {"lobby", {"2", "2", "10", 2}},
        {"settings", {"1", "1", "10"}},
        {"store",
         {"1", "", "10", 1, false, true,
          // What the purchases left, beside what the day's reward paid.
          {{"SELECT gold - (SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger WHERE reference = 'Day1') FROM accounts", "150"},
           {"SELECT json_extract(days, '$[0].Claimed') FROM daily_rewards", "1"},
           {"SELECT json_extract(look, '$.currentPlayerId') FROM player_data", "Male_1"},
           {"SELECT json_extract(look, '$.WeaponSkinData.\"0\"') FROM player_data", "Pistol_Skin_0"}}}},
    };
    const auto found = known.find(road);
    if (found == known.end()) return std::nullopt;
    return found->second;
}

class RoadTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The client plays with the content's own server entry, so the server keeps its default keys.
        // Ten devices on one address sign up at once: the per-address sign-in limit is raised.
        // The roads' own settings: short matches, early partial matches, a raised sign-in limit.
        ASSERT_TRUE(server_.StartWithDefaults("", {"--bundles-dir", std::string(SF_BINARY_DIR) + "/bundles", "--config",
                                                   std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                                   "--sign-in-requests-per-minute", "600"}))
            << server_.Process().Output();
        ASSERT_FALSE(data_.empty());
    }
    /// Plays the road (`fast`: as fast as the clients can); the exit status and everything the
    /// client printed.
    std::pair<int, std::string> Play(const std::string& data, int clients = 1, bool fast = true) {
        e2e::ChildProcess client;
        const std::string script = std::string(SF_SOURCE_DIR) + "/content/autoplay/" + GetParam() + ".json";
        std::vector<std::string> args{SF_CLIENT_BIN, "--play", script, "--server", server_.Url(), "--data-dir", data,
                                      "--content", std::string(SF_SOURCE_DIR) + "/content", "--clients",
                                      std::to_string(clients)};
        if (fast) args.emplace_back("--fast");
        EXPECT_TRUE(client.Start(args));
        const std::optional<int> status = client.WaitExit(600s);
        return {status.value_or(-1), client.Output()};
    }

    e2e::ServerProcess server_;
    sf_test::TempFolder folder_{"sf-road"};
    std::string data_ = folder_.Path().string();
};

}  // namespace

TEST_P(RoadTest, PlaysToTheEndTwiceOnOneDataFolder) {
    const std::optional<Plan> plan = PlanOf(GetParam());
    ASSERT_TRUE(plan) << "say how " << GetParam() << " is played in PlanOf";
    const std::string all = std::to_string(plan->clients);
    // A match plays in real time: its clock is the room's, and the room layer's waits are real.
    const auto [first, firstOutput] = Play(data_, plan->clients, !plan->match);
    ASSERT_EQ(first, 0) << firstOutput;
    EXPECT_NE(firstOutput.find(all + " of " + all + " clients passed"), std::string::npos) << firstOutput;
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), plan->afterOne);
    for (const auto& [query, answer] : plan->holds) EXPECT_EQ(server_.Scalar(query), answer) << query;
#ifndef SF_SANITIZED
    for (const auto& [query, answer] : plan->plainBuildHolds) EXPECT_EQ(server_.Scalar(query), answer) << query;
#endif
    if (plan->match || plan->once) return;
    const auto [second, secondOutput] = Play(data_, plan->clients);
    ASSERT_EQ(second, 0) << secondOutput;
    // The second start signs the same account in again: no second registration of it.
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), plan->afterTwo);
}

TEST_P(RoadTest, TenClientsAtOnceAreTenPlayers) {
    const std::optional<Plan> plan = PlanOf(GetParam());
    ASSERT_TRUE(plan) << "say how " << GetParam() << " is played in PlanOf";
    if (plan->match) GTEST_SKIP() << GetParam() << " is a match: its clients play it together once";
    const auto [status, output] = Play(data_, 10);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("10 of 10 clients passed"), std::string::npos) << output;
    EXPECT_EQ(server_.Scalar("SELECT COUNT(DISTINCT user_id) FROM accounts"), plan->afterTen);
}

// A road of several players also passes with a process per player, as real devices play it (the
// one-process form shares a process's threads and memory between its clients). The sanitizer tree
// plays it in one process only: a process per client there costs more than the machine has.
TEST_P(RoadTest, PlaysWithAProcessPerClient) {
    const std::optional<Plan> plan = PlanOf(GetParam());
    ASSERT_TRUE(plan) << "say how " << GetParam() << " is played in PlanOf";
    if (plan->clients < 2) GTEST_SKIP() << GetParam() << " has one client: its process is the one-process form";
#ifdef SF_SANITIZED
    GTEST_SKIP() << "played by one process per client in the plain build only";
#else
    const std::string script = std::string(SF_SOURCE_DIR) + "/content/autoplay/" + GetParam() + ".json";
    std::vector<e2e::ChildProcess> clients(static_cast<std::size_t>(plan->clients));
    for (int i = 0; i < plan->clients; ++i) {
        std::vector<std::string> args{SF_CLIENT_BIN, "--play", script, "--server", server_.Url(), "--data-dir", data_,
                                      "--content", std::string(SF_SOURCE_DIR) + "/content", "--client", std::to_string(i)};
        if (!plan->match) args.emplace_back("--fast");
        ASSERT_TRUE(clients[static_cast<std::size_t>(i)].Start(args));
    }
    for (int i = 0; i < plan->clients; ++i) {
        e2e::ChildProcess& client = clients[static_cast<std::size_t>(i)];
        const std::optional<int> status = client.WaitExit(600s);
        EXPECT_EQ(status.value_or(-1), 0) << "client " << i << ":\n" << client.Output();
        EXPECT_NE(client.Output().find("1 of 1 clients passed"), std::string::npos) << client.Output();
    }
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), plan->afterOne);
#endif
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // A test's name takes letters, digits and "_" only.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Clients beyond the server's sign-in limit fail, and say that the limit refused them.
TEST(RoadClients, BeyondTheSignInLimitTheFailureNamesTheServersRefusal) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.StartWithDefaults("", {"--sign-in-requests-per-minute", "2"})) << server.Process().Output();
    sf_test::TempFolder folder{"sf-road-limit"};
    e2e::ChildProcess client;
    ASSERT_TRUE(client.Start({SF_CLIENT_BIN, "--play", std::string(SF_SOURCE_DIR) + "/content/autoplay/road1.json", "--server",
                              server.Url(), "--data-dir", folder.Path().string(), "--content",
                              std::string(SF_SOURCE_DIR) + "/content", "--clients", "4", "--fast"}));
    const std::optional<int> status = client.WaitExit(300s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    const std::string output = client.Output();
    EXPECT_NE(output.find("the server last refused"), std::string::npos) << output;
    EXPECT_NE(output.find(": 429"), std::string::npos) << output;
}
