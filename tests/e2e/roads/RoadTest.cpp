// Every road of the game (content/autoplay/*.json) played by real client processes against the
// real server: once, again on the same data folder, and by ten clients at once.
#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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

class RoadTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The client plays with the content's own server entry, so the server keeps its default keys.
        // Ten devices on one address sign up at once: the per-address sign-in limit is raised.
        ASSERT_TRUE(server_.StartWithDefaults("", {"--bundles-dir", std::string(SF_BINARY_DIR) + "/bundles",
                                                   "--sign-in-requests-per-minute", "600"}))
            << server_.Process().Output();
        char pattern[] = "/tmp/sf-road-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        data_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(data_, ignored);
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
    std::string data_;
};

}  // namespace

TEST_P(RoadTest, PlaysToTheEndTwiceOnOneDataFolder) {
    const auto [first, firstOutput] = Play(data_);
    ASSERT_EQ(first, 0) << firstOutput;
    EXPECT_NE(firstOutput.find("1 of 1 clients passed"), std::string::npos) << firstOutput;
    const auto [second, secondOutput] = Play(data_);
    ASSERT_EQ(second, 0) << secondOutput;
    // The second start signs the same account in again: no second registration.
    EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
}

TEST_P(RoadTest, TenClientsAtOnceAreTenPlayers) {
    const auto [status, output] = Play(data_, 10);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("10 of 10 clients passed"), std::string::npos) << output;
    EXPECT_EQ(server_.Scalar("SELECT COUNT(DISTINCT user_id) FROM accounts"), "10");
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTest, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
