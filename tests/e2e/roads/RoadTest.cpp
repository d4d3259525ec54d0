// Every road of the game (content/autoplay/*.json) played by real client processes against the
// real server: once, again on the same data folder, and by ten clients at once.
#include "E2eSupport.h"

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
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

/// The accounts a road leaves on the server: after one play, after a second play on the same
/// data folder, and after ten clients played it once each; and how many clients one play takes.
struct Accounts {
    std::string afterOne, afterTwo, afterTen;
    int clients = 1;
};

std::optional<Accounts> AccountsOf(const std::string& road) {
    // road1: one guest, signed in again on the second start.
    // road2: a guest and an e-mail account; the second start signs the e-mail account in
    //        again, logs out and registers one more.
    static const std::map<std::string, Accounts> known = {
        {"road1", {"1", "1", "10"}},
        {"road2", {"2", "3", "20"}},
        // lobby: two guests meet on the example lobby screen, the same two on the second play.
        {"lobby", {"2", "2", "10", 2}},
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
        ASSERT_TRUE(server_.StartWithDefaults("", {"--bundles-dir", std::string(SF_BINARY_DIR) + "/bundles",
                                                   "--sign-in-requests-per-minute", "600"}))
            << server_.Process().Output();
        ASSERT_FALSE(data_.empty());
    }
    /// Plays the road; the exit status and everything the client printed.
    std::pair<int, std::string> Play(const std::string& data, int clients = 1) {
        e2e::ChildProcess client;
        const std::string script = std::string(SF_SOURCE_DIR) + "/content/autoplay/" + GetParam() + ".json";
        EXPECT_TRUE(client.Start({SF_CLIENT_BIN, "--play", script, "--server", server_.Url(), "--data-dir", data,
                                  "--content", std::string(SF_SOURCE_DIR) + "/content", "--clients",
                                  std::to_string(clients), "--fast"}));
        const std::optional<int> status = client.WaitExit(600s);
        return {status.value_or(-1), client.Output()};
    }

    e2e::ServerProcess server_;
    sf_test::TempFolder folder_{"sf-road"};
    std::string data_ = folder_.Path().string();
};

}  // namespace

TEST_P(RoadTest, PlaysToTheEndTwiceOnOneDataFolder) {
    const std::optional<Accounts> accounts = AccountsOf(GetParam());
    ASSERT_TRUE(accounts) << "say which accounts " << GetParam() << " leaves in AccountsOf";
    const std::string passed = std::to_string(accounts->clients) + " of " + std::to_string(accounts->clients) + " clients passed";
    const auto [first, firstOutput] = Play(data_, accounts->clients);
    ASSERT_EQ(first, 0) << firstOutput;
    EXPECT_NE(firstOutput.find(passed), std::string::npos) << firstOutput;
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), accounts->afterOne);
    const auto [second, secondOutput] = Play(data_, accounts->clients);
    ASSERT_EQ(second, 0) << secondOutput;
    // The second start signs the same account in again: no second registration of it.
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), accounts->afterTwo);
}

TEST_P(RoadTest, TenClientsAtOnceAreTenPlayers) {
    const auto [status, output] = Play(data_, 10);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("10 of 10 clients passed"), std::string::npos) << output;
    const std::optional<Accounts> accounts = AccountsOf(GetParam());
    ASSERT_TRUE(accounts) << "say which accounts " << GetParam() << " leaves in AccountsOf";
    EXPECT_EQ(server_.Scalar("SELECT COUNT(DISTINCT user_id) FROM accounts"), accounts->afterTen);
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
