/*
 * Sends purchases and rewards as one logged-in guest and checks the replies against what the
 * database then holds. An account begins with 100 welcome gold, and the expected sums in the tests
 * count from there. Most tests end by comparing the ledgers with the balances and owned items, so
 * a change that was not booked fails even when the reply looked right. The chest odds are tested
 * apart from this, by rolling directly on the loaded catalogue. Limits by day or date are reached
 * by moving the test clock or leaving it still.
 */
#include "ServerFixture.h"

#include "economy/Grants.h"

#include <catalogue/Catalogue.h>
#include <gameserver/Admin.h>

#include <map>

namespace gameserver::test {
namespace {

// One guest on one connection, made anew for each test, so no test sees the coins or items of
// another.
class Economy : public ServerFixture {
protected:
    // The base set-up has to run first, because registering and logging in need its server.
    void SetUp() override {
        ServerFixture::SetUp();
        userId_ = RegisterGuest("dev_$");
        ASSERT_EQ(Login(connection_, userId_, "dev_$").statusCode, 200);
    }
    Reply Ask(const std::string& event, const Json& payload) {
        return Socket(connection_, event, payload, userId_, "dev_$");
    }
    /// Balance and ledger agree: the sum of all ledger rows is the balance.
    void ExpectLedgerMatchesBalance() {
        const std::string where = " WHERE user_id = '" + userId_ + "'";
        // An account without ledger rows would give a NULL sum; COALESCE makes it 0, so it can be
        // compared with the balance.
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT COALESCE(SUM(delta_gold), 0) FROM coin_ledger" + where),
                  Scalar(dir_.Path(), "SELECT gold FROM accounts" + where));
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT COALESCE(SUM(delta_space), 0) FROM coin_ledger" + where),
                  Scalar(dir_.Path(), "SELECT space FROM accounts" + where));
        // Each owned item needs its grant row, the welcome items included. A refunded duplicate
        // must add to neither table.
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM grant_ledger" + where),
                  Scalar(dir_.Path(), "SELECT COUNT(*) FROM owned_assets" + where));
    }
    // Fixed, so a test that restarts the server can log in again on the same connection.
    const ConnectionId connection_{7};
    std::string userId_;
};

TEST_F(Economy, BuyingAnItemChargesItsPriceOnce) {
    GrantCoins(userId_, 300);  // 400 gold in all
    // BuyThrough 2 pays with gold and 1 with space coins. Head_4 costs 400, which leaves exactly
    // 0.
    const Reply bought = Ask("BUY_ASSET", Json{{"AssetId", "Head_4"}, {"BuyThrough", 2}});
    ASSERT_EQ(bought.statusCode, 200) << bought.message;
    EXPECT_EQ(bought.content, Json::parse(R"({"SpaceCoins":0,"GoldCoins":0})"));
    // With no gold left this could also have been 402: that the item is already owned is decided
    // before the price.
    EXPECT_EQ(Ask("BUY_ASSET", Json{{"AssetId", "Head_4"}, {"BuyThrough", 2}}).statusCode, 409);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, APurchaseAnswersTheBalancesItLeftStored) {
    // Both balances stay above zero and differ, so a reply that mixed them up or left one out
    // would fail: 800 - 400 = 400 gold, and 35 space untouched.
    GrantCoins(userId_, 700, 35);  // 800 gold, 35 space in all
    const Reply bought = Ask("BUY_ASSET", Json{{"AssetId", "Head_4"}, {"BuyThrough", 2}});
    ASSERT_EQ(bought.statusCode, 200) << bought.message;
    EXPECT_EQ(bought.content, Json::parse(R"({"SpaceCoins":35,"GoldCoins":400})"));
    EXPECT_EQ(GoldOf(userId_), 400);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, BuyingWithTooFewCoinsChangesNothing) {
    const Reply reply = Ask("BUY_ASSET", Json{{"AssetId", "Suit_0"}, {"BuyThrough", 2}});
    EXPECT_EQ(reply.statusCode, 402);
    EXPECT_EQ(reply.message, "You don't have enough coins!");
    EXPECT_EQ(GoldOf(userId_), 100);
    // The refusal must not leave the item behind unpaid.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM owned_assets WHERE asset_id = 'Suit_0'"), "0");
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, PurchaseRulesFollowTheAssetTable) {
    // Enough of both coins that no row fails for lack of money; each code comes from a rule.
    GrantCoins(userId_, 10000, 500);
    struct Case {
        const char* asset;
        int option;
        std::int64_t code;
    };
    // The order matters for Skin_Pistol_1: it is first refused for gold and then sold for space
    // coins, which would answer 409 if the refusal had granted it.
    const Case cases[] = {
        {"nothing", 2, 404},        // unknown
        {"profileImage0", 3, 409},  // free
        {"Head_1", 2, 409},         // owned (welcome)
        {"Weapon_M416", 3, 409},    // free, never sold
        {"Skin_Pistol_1", 2, 400},  // space coins only
        {"Male_1", 2, 200},         // Both: gold is allowed
        {"Skin_Pistol_1", 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        EXPECT_EQ(Ask("BUY_ASSET", Json{{"AssetId", c.asset}, {"BuyThrough", c.option}}).statusCode, c.code);
    }
    EXPECT_EQ(Ask("BUY_ASSET", Json{{"AssetId", "Head_4"}}).statusCode, 400);  // no option
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, PackRefundsDuplicatesInTheReturnedBalance) {
    GrantCoins(userId_, 1200);                                                 // 1300
    // Shirt_1 costs 300 and is also in the starter pack, which makes it the duplicate below.
    ASSERT_EQ(Ask("BUY_ASSET", Json{{"AssetId", "Shirt_1"}, {"BuyThrough", 2}}).statusCode, 200);  // 1000
    const Reply pack = Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_starter"}, {"BuyThrough", 2}});
    ASSERT_EQ(pack.statusCode, 200) << pack.message;
    EXPECT_EQ(pack.content["DuplicateAssetIds"], Json::array({"Shirt_1"}));
    // The pack costs 900 and the duplicate gives back 60, a fifth of the shirt's price, which
    // leaves 160.
    EXPECT_EQ(pack.content["GoldCoins"], 1000 - 900 + 60);
    // 160 gold would not pay for a second pack, yet the answer is 409: owning it is checked before
    // the balance.
    EXPECT_EQ(Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_starter"}, {"BuyThrough", 2}}).statusCode, 409);
    // This pack is not sold for gold at all, so the answer is 400; for space coins it is, but the
    // account has none, hence 402.
    EXPECT_EQ(Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_elite"}, {"BuyThrough", 2}}).statusCode, 400);
    EXPECT_EQ(Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_elite"}, {"BuyThrough", 1}}).statusCode, 402);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, APackPastItsEndIsRefusedAndChargesNothing) {
    GrantCoins(userId_, 1200);  // 1300
    const std::string gold = Scalar(dir_.Path(), "SELECT gold FROM accounts WHERE user_id = '" + userId_ + "'");
    // The offers of the test settings end at the last second of 2030.
    clock_->Set(std::chrono::sys_days{std::chrono::year{2031} / 1 / 1});
    const Reply late = Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_starter"}, {"BuyThrough", 2}});
    EXPECT_EQ(late.statusCode, status::Gone);
    EXPECT_EQ(late.message, "Offer has ended");
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT gold FROM accounts WHERE user_id = '" + userId_ + "'"), gold);
    // Pant_1 is part of the pack and must not have been handed out.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM owned_assets WHERE user_id = '" + userId_ + "' AND asset_id = 'Pant_1'"), "0");
    // Its last second still sells.
    clock_->Set(std::chrono::sys_days{std::chrono::year{2030} / 12 / 31} + std::chrono::hours{23} + std::chrono::minutes{59});
    // The clock has gone back to 23:59 on the last day. The earlier refusal left no mark, and the
    // 1300 gold still covers the price of 900.
    EXPECT_EQ(Ask("BUY_ASSET_PACK", Json{{"AssetPackId", "pack_starter"}, {"BuyThrough", 2}}).statusCode, 200);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, RewardsAreGrantedOnlyInsideTheirRules) {
    struct Case {
        const char* what;
        Json payload;
        std::int64_t code;
    };
    // The rows run in order on one account, so what an accepted row grants is still there for the
    // rows after it.
    const Case cases[] = {
        {"unknown reason", {{"AssetIds", Json::array()}, {"GoldCoins", 10}, {"Reason", "Because"}}, 400},
        {"testing grant without developer mode", {{"AssetIds", Json::array()}, {"GoldCoins", 5000}, {"Reason", "ForTesting"}}, 403},
        {"ad unlock of an agent", {{"AssetIds", {"Female_0"}}, {"GoldCoins", 0}, {"Reason", "UnlockPlayerByAds"}}, 200},
        {"ad unlock with gold", {{"AssetIds", {"Female_1"}}, {"GoldCoins", 10}, {"Reason", "UnlockPlayerByAds"}}, 403},
        {"ad unlock of an item without ads", {{"AssetIds", {"Male_1"}}, {"Reason", "UnlockPlayerByAds"}}, 403},
        {"default clothes of an owned agent", {{"AssetIds", {"Shirt_F0", "Pant_F0"}}, {"Reason", "UnlockDefaultCloaths"}}, 200},
        {"default clothes of an agent not owned", {{"AssetIds", {"Suit_0"}}, {"Reason", "UnlockDefaultCloaths"}}, 403},
        {"chest gold inside the odds", {{"AssetIds", Json::array()}, {"GoldCoins", 120}, {"Reason", "ChestOpen"}}, 200},
        {"chest gold above every chest", {{"AssetIds", Json::array()}, {"GoldCoins", 5000}, {"Reason", "ChestOpen"}}, 403},
        {"chest item", {{"AssetIds", {"Glove_0"}}, {"GoldCoins", 0}, {"Reason", "ChestOpen"}}, 200},
        {"chest item not in any chest", {{"AssetIds", {"Weapon_AKM"}}, {"Reason", "ChestOpen"}}, 403},
        {"e-mail reward before connecting", {{"GoldCoins", 1000}, {"Reason", "Connect with Email Rewards"}}, 403},
        {"level-up reward at level 1", {{"GoldCoins", 100}, {"Reason", "PlayerXpLevelUp"}}, 409},
        {"story multiplier without a story match", {{"GoldCoins", 40}, {"Reason", "StoryMode_Gameover_Multiply"}}, 409},
        {"negative gold", {{"GoldCoins", -5}, {"Reason", "ChestOpen"}}, 400},
    };
    // Only the chest row with 120 gold moves the balance, from 100 to 220; the other accepted rows
    // grant items alone.
    std::int64_t expectedGold = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t before = GoldOf(userId_);
        const Reply reply = Ask("GIVE_REWARDS", c.payload);
        EXPECT_EQ(reply.statusCode, c.code) << reply.message;
        if (reply.statusCode == 200) {
            // Some rows leave GoldCoins out, which counts as 0.
            expectedGold = before + c.payload.value("GoldCoins", std::int64_t{0});
            EXPECT_EQ(reply.content["GoldCoins"], expectedGold);
            // The list has to be there even when nothing was a duplicate.
            EXPECT_TRUE(reply.content["DuplicateAssetIds"].is_array());
        } else {
            EXPECT_EQ(GoldOf(userId_), before);  // refused whole
        }
        clock_->Advance(std::chrono::minutes(5));  // past the ad cool-down
    }
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, ChestRewardRefundsADuplicateAndIsLimitedPerDay) {
    GrantCoins(userId_, 500);
    // 100 + 500 - 200 for the glove leaves 400.
    ASSERT_EQ(Ask("BUY_ASSET", Json{{"AssetId", "Glove_0"}, {"BuyThrough", 2}}).statusCode, 200);  // 400
    const Reply dup = Ask("GIVE_REWARDS", Json{{"AssetIds", {"Glove_0"}}, {"GoldCoins", 0}, {"Reason", "ChestOpen"}});
    ASSERT_EQ(dup.statusCode, 200);
    EXPECT_EQ(dup.content["DuplicateAssetIds"], Json::array({"Glove_0"}));
    // The chest holds a glove already owned, so a fifth of its price comes back: 400 + 40.
    EXPECT_EQ(dup.content["GoldCoins"], 440);
    // The duplicate counted as the first chest of the day. Three more make four, and the fifth is
    // refused; the clock stands still, so all fall on one day.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ask("GIVE_REWARDS", Json{{"GoldCoins", 60}, {"Reason", "ChestOpen"}}).statusCode, 200);
    }
    EXPECT_EQ(Ask("GIVE_REWARDS", Json{{"GoldCoins", 60}, {"Reason", "ChestOpen"}}).statusCode, 429);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, EmailRewardIsGrantedOnceAfterConnecting) {
    // Turns the guest into an e-mail account, the condition for this reward. The user and device
    // stay the same, so the open connection can go on asking.
    Json convert{{"UserId", userId_}, {"Email", "e@example.com"}, {"Password", "secret1"}, {"LoginType", 2},
                 {"DeviceType", 0}, {"DeviceId", "dev_$"}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    ASSERT_EQ(Web("auth/convert/account", convert).statusCode, 200);
    const Json ask{{"AssetIds", Json::array()}, {"SpaceCoins", 0}, {"GoldCoins", 1000},
                   {"Reason", "Connect with Email Rewards"}};
    // One coin less than the reward is refused, and the refusal does not use up the single claim.
    EXPECT_EQ(Ask("GIVE_REWARDS", Json{{"GoldCoins", 999}, {"Reason", "Connect with Email Rewards"}}).statusCode, 403);
    EXPECT_EQ(Ask("GIVE_REWARDS", ask).statusCode, 200);
    EXPECT_EQ(Ask("GIVE_REWARDS", ask).statusCode, 409);
    EXPECT_EQ(GoldOf(userId_), 1100);
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, DailyRewardIsClaimedOnce) {
    const Reply first = Ask("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    ASSERT_EQ(first.statusCode, 200) << first.message;
    const Json& rewards = first.content["Rewards"];
    for (const char* key : {"AssetsIds", "DuplicateAssetIds", "SpaceCoins", "GoldCoins"}) {
        EXPECT_TRUE(rewards.contains(key)) << key;
    }
    // The prize is rolled, so only its range can be checked. An item prize brings no gold, hence
    // the 0.
    const std::int64_t gold = rewards["GoldCoins"];
    EXPECT_TRUE(gold == 0 || (gold >= 50 && gold <= 150)) << gold;  // the Common chest's odds
    // The outer GoldCoins is the new balance; the one inside Rewards is the prize alone.
    EXPECT_EQ(first.content["GoldCoins"], GoldOf(userId_));
    const Reply second = Ask("CLAIM_DAILY_REWARDS", Json{{"Day", 1}});
    EXPECT_EQ(second.statusCode, 409);
    EXPECT_EQ(second.message, "Already claimed");
    EXPECT_EQ(Ask("CLAIM_DAILY_REWARDS", Json{{"Day", 2}}).statusCode, 400);  // not yet
    EXPECT_EQ(Ask("CLAIM_DAILY_REWARDS", Json{{"Day", 9}}).statusCode, 400);
    const Json days = Ask("GET_PROFILE", Json::object()).content["DailyRewards"];
    // The refused claims for days 1, 2 and 9 leave no entry.
    EXPECT_EQ(days, Json::parse(R"([{"Day":1,"Claimed":true}])"));
    ExpectLedgerMatchesBalance();
}

TEST_F(Economy, TheDailyRewardRollFollowsEachChestsOdds) {
    auto loaded = catalogue::LoadCatalogue(settings_.contentDir);
    ASSERT_TRUE(loaded) << loaded.Error();
    // Only the catalogue is filled in; the rolls here use neither the server nor its database.
    Env env;
    env.catalogue = std::shared_ptr<const catalogue::Catalogue>(std::move(*loaded));
    // With 10,000 rolls the standard deviation of a share is at most 0.005, so the tolerance of
    // 0.015 below is at least three deviations.
    constexpr int Rolls = 10'000;
    for (int type = 0; type < static_cast<int>(env.catalogue->Chests().size()); ++type) {
        SCOPED_TRACE(type);
        const catalogue::ChestRow& row = env.catalogue->Chests()[static_cast<std::size_t>(type)];
        std::map<std::string, int> outcomes;  // "" counts the gold rolls
        for (int i = 0; i < Rolls; ++i) {
            const economy::ChestRoll roll = economy::RollChest(env, type);
            if (roll.items.empty()) {
                // The upper bound is exclusive: a roll may equal goldCoinMin but not goldCoinMax.
                ASSERT_GE(roll.gold, row.goldCoinMin);
                ASSERT_LT(roll.gold, row.goldCoinMax);
                ++outcomes[""];
            } else {
                // A roll gives either one item or gold, not both.
                ASSERT_EQ(roll.items.size(), 1U);
                ASSERT_EQ(roll.gold, 0);
                ++outcomes[roll.items.front()];
            }
        }
        // The two priorities are weights, not percentages: 3 for gold and 1 for items would mean
        // 75% gold. A double total keeps the divisions below from being cut to whole numbers.
        const double total = row.goldCoinPriority + row.assetItemsPriority;
        std::map<std::string, double> odds{{"", row.goldCoinPriority / total}};
        // The items share their weight evenly. Adding rather than assigning gives an item listed
        // twice a double share.
        for (const auto& id : row.assetItems) odds[id] += row.assetItemsPriority / total / static_cast<double>(row.assetItems.size());
        for (const auto& [outcome, expected] : odds) {
            // Looking up an outcome that never came up adds it with count 0. After this loop the
            // map holds all expected outcomes, so a larger size below can only mean an unexpected
            // one.
            const double share = outcomes[outcome] / static_cast<double>(Rolls);
            EXPECT_NEAR(share, expected, 0.015) << (outcome.empty() ? "gold" : outcome);
        }
        EXPECT_EQ(outcomes.size(), odds.size()) << "an outcome outside the chest's list";
    }
}

TEST_F(Economy, LevelUpRewardsArePaidOnceForTheLevelsTheUploadedXpReached) {
    // The look the client uploads holds the level; the rewards of levels 1 and 2 may be asked once.
    settings_.xpValidation = "off";  // the upload stands as sent, as after a played match
    // The new setting is taken up by the restart, after which the user has to log in again.
    Restart();
    ASSERT_EQ(Login(connection_, userId_, "dev_$").statusCode, 200);
    Json look = Json::object();
    // Being at level 3 means that levels 1 and 2 are completed and their rewards are due.
    look["currentXPLevelNo"] = 3;
    ASSERT_EQ(Ask("UPDATE_USER_DATA", Json{{"PlayerData", look}}).statusCode, 200);
    const Json ask{{"AssetIds", Json::array()}, {"SpaceCoins", 0}, {"GoldCoins", 0}, {"Reason", "PlayerXpLevelUp"}};
    Json tooMuch = ask;
    tooMuch["GoldCoins"] = 1'000'000;
    // Too large a claim is refused whole and leaves the reward open for the fair one.
    EXPECT_EQ(Ask("GIVE_REWARDS", tooMuch).statusCode, 403);
    Json fair = ask;
    // The amount is capped, not fixed: a single coin is accepted and still settles these levels.
    fair["GoldCoins"] = 1;
    EXPECT_EQ(Ask("GIVE_REWARDS", fair).statusCode, 200);
    EXPECT_EQ(Ask("GIVE_REWARDS", fair).statusCode, 409);  // the same levels again
    EXPECT_EQ(GoldOf(userId_), 101);
    ExpectLedgerMatchesBalance();
}

}  // namespace
}  // namespace gameserver::test
