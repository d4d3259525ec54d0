// The daily-reward claim against the real server process: a claim sent twice on one socket, and
// a claim whose process is killed after the grant was stored but before the player saw the reply,
// are each paid once.
#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace e2e {
namespace {

std::int64_t Code(const Json& response) { return base::json::GetInt64(response, "StatusCode", -1); }

class RewardsProcessTest : public ServerFixture {
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Process().Output(); }

    std::string Gold(const std::string& userId) { return server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + userId + "'"); }
    std::string Days(const std::string& userId) {
        return server_.Scalar("SELECT days FROM daily_rewards WHERE user_id = '" + userId + "'");
    }
    void ExpectLedgerMatchesBalance(const std::string& userId) {
        const std::string where = " WHERE user_id = '" + userId + "'";
        EXPECT_EQ(server_.Scalar("SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where), Gold(userId));
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM grant_ledger" + where),
                  server_.Scalar("SELECT COUNT(*) FROM owned_assets" + where));
    }
    /// Gold paid back for rewarded items the player already had.
    std::int64_t Refunds(const std::string& userId) {
        return std::stoll(server_.Scalar("SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger WHERE user_id = '" + userId +
                                         "' AND reason = 'DuplicateRefund'"));
    }
    /// The ledger rows the day's claim wrote (coins and items).
    std::string ClaimRows(const std::string& userId) {
        const std::string where = " WHERE user_id = '" + userId + "' AND reference = 'Day1'";
        return server_.Scalar("SELECT (SELECT COUNT(*) FROM coin_ledger" + where + ") + (SELECT COUNT(*) FROM grant_ledger" + where + ")");
    }
};

TEST_F(RewardsProcessTest, TheSameClaimTwiceOnOneSocketPaysOnce) {
    GameClient& player = Player("Pixel 7_e2e-daily-twice", "Collector");
    const std::string before = Gold(player.userId);
    const std::size_t earlier = player.acks.size();  // the sign-in's
    player.EmitAsync("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    player.EmitAsync("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    ASSERT_TRUE(loop_->RunUntil([&] { return player.acks.size() >= earlier + 2; }, 30s));
    const Json& first = player.acks[earlier];
    const Json& second = player.acks[earlier + 1];
    std::vector<std::int64_t> codes{Code(first), Code(second)};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::int64_t>{200, 409}));
    const Json& paid = Code(first) == 200 ? first : second;
    const Json& content = base::json::GetObject(paid, "Content");
    EXPECT_EQ(std::to_string(base::json::GetInt64(content, "GoldCoins", -1)), Gold(player.userId));
    const Json& rewards = base::json::GetObject(content, "Rewards");
    EXPECT_TRUE(!base::json::GetArray(rewards, "AssetsIds").empty() || base::json::GetInt64(rewards, "GoldCoins", 0) > 0)
        << "a claim pays something";
    const std::int64_t start = std::stoll(before);
    EXPECT_EQ(base::json::GetInt64(content, "GoldCoins", -1),
              start + base::json::GetInt64(rewards, "GoldCoins", 0) + Refunds(player.userId));
    ExpectLedgerMatchesBalance(player.userId);
}

TEST_F(RewardsProcessTest, AClaimRetriedAfterTheProcessDiedBetweenGrantAndReplyPaysOnce) {
    GameClient& player = Player("Pixel 7_e2e-daily-kill", "Survivor");
    player.EmitAsync("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    // The grant is stored; the reply is not read: the process dies now.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (Days(player.userId).find("\"Claimed\":true") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the claim was never stored";
        std::this_thread::sleep_for(2ms);
    }
    server_.Process().Signal(SIGKILL);
    ASSERT_TRUE(server_.Process().WaitExit(10s).has_value());
    const std::string paid = Gold(player.userId);
    const std::string rows = ClaimRows(player.userId);
    EXPECT_NE(rows, "0");

    ASSERT_TRUE(server_.Start()) << server_.Process().Output();
    GameClient& again = NewClient(player.deviceId);
    again.userId = player.userId;
    again.loginToken = player.loginToken;
    ASSERT_TRUE(again.Connect());
    const Json login = again.Login();
    ASSERT_EQ(Code(login), 200) << login.dump();
    EXPECT_EQ(base::json::GetArray(base::json::GetObject(login, "Content"), "DailyRewards"),
              Json::parse(R"([{"Day":1,"Claimed":true}])"));
    const Json retry = again.Emit("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    EXPECT_EQ(Code(retry), 409) << retry.dump();
    EXPECT_EQ(base::json::GetText(retry, "Message"), "Already claimed");
    EXPECT_EQ(Gold(player.userId), paid);
    EXPECT_EQ(ClaimRows(player.userId), rows);
    ExpectLedgerMatchesBalance(player.userId);
}

}  // namespace
}  // namespace e2e
