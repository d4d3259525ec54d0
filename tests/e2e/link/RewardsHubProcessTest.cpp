// The hub's rewards against the real server process: chests rolled on the device and bounded by
// the server, the day's reward claimed on its tile, level-up rewards shown and granted once,
// news fetched, shown with its rewards and marked seen, and both leaderboards.
#include "LinkPlayer.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/economy/RewardsModule/ChestManager.h>
#include <game/economy/RewardsModule/DailyRewardsPopup.h>
#include <game/economy/RewardsModule/LevelUpPopupManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/home/HomeScene/News/NewsPopupReward.h>
#include <game/server/GeneralFunction.h>

#include <base/Text.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace {

using engine::Ref;
using game::ChestManager;
using game::GameManager;
using game::HomeScene;
using link_test::Device;
using RewardsPlayer = link_test::Player;
using namespace std::chrono_literals;

using link_test::ShippedScenes;
// Checks the hub's reward screens against the database of a live server. SetUp starts a fresh
// server for each test; the test then signs one player in, plays its steps through Run on the
// player's device and ends with Join. Inside the body, Pump keeps frames going until a reply or an
// animation has arrived, and Gold reads the balance the server holds, to be compared with the one
// on the device. The signedIn check after Join keeps a test from passing on a player who was not
// signed in.
class RewardsHub : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, and the streamed output shows what
    // the server printed. Both request limits are raised to 1000, a second on the socket and a
    // minute for sign-ins.
    void SetUp() override {
        // Uploads stand as sent: the XP a played match would have earned.
        ASSERT_TRUE(server_.Start({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                   "--xp-validation", "off", "--socket-requests-per-second", "1000",
                                   "--sign-in-requests-per-minute", "1000"}))
            << server_.Process().Output();
    }
    // Asks the server's own database, so the result does not depend on what the device believes.
    // The user must have an account row: std::stoll throws on text that holds no number.
    std::int64_t Gold(const std::string& userId) const {
        return std::stoll(server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + userId + "'"));
    }

    // Declared before the server and so destroyed after it. The players are locals of the test
    // bodies and are gone before either member.
    net::IoThread io_;
    e2e::ServerProcess server_;
};

// Opens one chest at a time and lets each reveal finish before the next request. The server has to
// grant four of these chests in a day for the loop to pass and refuse the fifth.
TEST_F(RewardsHub, ChestsAreRevealedTileByTileUntilTheServersDailyBoundRefusesOne) {
    RewardsPlayer ann("Ann", server_, io_, ShippedScenes());
    ann.Run([&](Device& d) {
        const auto chests = ChestManager::instance;
        ASSERT_TRUE(chests);
        // The count of reveals adds up over the whole test, so it is compared with the loop's
        // number: 1 after the first chest, 4 after the last.
        for (int opened = 1; opened <= 4; ++opened) {
            SCOPED_TRACE(opened);
            chests->RewardsAdsChest(game::ChestType::Uncommon);
            ASSERT_TRUE(d.Pump([&] { return ann.Count("chest revealed") == opened; }, 60s));
            d.Frames(0.5);  // the last tile's unfolding
            // Without this check an empty chest would pass, because the loop over the tiles below
            // would have nothing to look at.
            ASSERT_FALSE(chests->Tiles().empty());
            for (const auto& tile : chests->Tiles()) EXPECT_NEAR(tile->Owner()->GetTransform().LocalScale().x, 1, 1e-3);
            EXPECT_TRUE(chests->btnContinue->IsActiveSelf());
            EXPECT_EQ(GameManager::GoldCoins.Value(), Gold(ann.userId)) << "the balance is the server's";
            chests->CloseChestPopup();
        }
        // The fifth of the day: refused, nothing shown, nothing paid.
        const std::int64_t before = Gold(ann.userId);
        // The balance is read before this request, so a payment made in spite of the refusal would
        // show as a difference.
        chests->RewardsAdsChest(game::ChestType::Uncommon);
        ASSERT_TRUE(d.Pump([&] { return link_test::ToastText() == "No more chests today"; }, 30s)) << link_test::ToastText();
        // A chest or a payment that came in spite of the toast would need a moment to arrive. Two
        // more seconds of frames give it that time before the counts are compared.
        d.Frames(2.0);
        EXPECT_EQ(ann.Count("chest revealed"), 4);
        EXPECT_EQ(Gold(ann.userId), before);
    });
    ann.Join();
    EXPECT_TRUE(ann.signedIn);
}

// Runs the daily reward first and closes its windows, then raises the level. Each payment is
// checked twice: once through the screens and once by asking for the same reward again.
TEST_F(RewardsHub, TheDaysRewardIsClaimedOnItsTileAndLevelUpRewardsAreGrantedOnce) {
    RewardsPlayer bo("Boris", server_, io_, ShippedScenes());
    bo.Run([&](Device& d) {
        const Ref<HomeScene> hub = HomeScene::instance;
        const auto rewards = hub->dailyRewardsPopup;
        ASSERT_TRUE(rewards->isRewardsAvailable) << "a new account's first day";
        // The list counts from 0 while claimDay takes the day's number, so item 0 belongs to day
        // 1.
        const auto day1 = rewards->DailyRewardsItems[0];
        EXPECT_EQ(day1->txtCollect->Text(), "Collect");
        rewards->OpenPopup();
        day1->button->Press();
        ASSERT_TRUE(d.Pump([&] { return bo.Count("chest revealed") == 1; }, 60s));
        EXPECT_EQ(day1->txtCollect->Text(), "Day 1");
        // With the button off, the second claim has to call claimDay directly to reach the server.
        EXPECT_FALSE(day1->button->Interactable());
        EXPECT_EQ(GameManager::GoldCoins.Value(), Gold(bo.userId));
        // The same day again is the server's to refuse.
        day1->claimDay(1);
        ASSERT_TRUE(d.Pump([&] { return link_test::ToastText() == "Already claimed"; }, 30s)) << link_test::ToastText();
        ChestManager::instance->CloseChestPopup();
        rewards->ClosePopup();

        // A match's XP takes the player from level 1 to 3; the hub hands out both levels' rewards.
        std::int64_t xp = 0;
        std::int64_t gold = 0;
        // Adds up the rows of levels 1 and 2. Each row holds the XP needed to leave its own level,
        // so their sum lifts a level 1 player to level 3, and gold becomes the coins due for both
        // steps.
        for (int level = 1; level <= 2; ++level) {
            const game::PlayerLevelXPInfo row = game::GameData::intance().GetPlayerLevelXPInfo(level);
            xp += row.totalRequiredXP;
            gold += row.rewardsGoldCoin;
        }
        (void)game::GameData::intance().GainPlayerLevelXP(xp, true);
        ASSERT_EQ(GameManager::currentXPLevelNo, 3);
        // The device's level has changed already, but the stored one follows with the upload.
        // Waiting for it means the server knows level 3 before the rewards are asked for.
        ASSERT_TRUE(d.Pump([&] {
            return server_.Scalar("SELECT json_extract(look, '$.currentXPLevelNo') FROM player_data WHERE user_id = '" + bo.userId + "'") == "3";
        }, 30s));
        const std::int64_t before = Gold(bo.userId);
        ASSERT_TRUE(hub->CheckAndShowLevelUp());
        // Already moved up to 3 when the call returns; the second CheckAndShowLevelUp below then
        // finds nothing to offer.
        EXPECT_EQ(GameManager::rewardedXpLevelNo(), 3);
        ASSERT_TRUE(d.Pump([&] { return Gold(bo.userId) >= before + gold; }, 30s));
        // Both levels share one showing, so the count is 1 and not 2. The exact balance is read
        // after it, as the wait before sets a lower bound only.
        ASSERT_TRUE(d.Pump([&] { return bo.Count("level-up rewards revealed") == 1; }, 60s));
        const std::int64_t paid = Gold(bo.userId);
        EXPECT_EQ(GameManager::GoldCoins.Value(), paid);
        hub->levelUpPopupManager->HideLevelUpPopup();
        // The same levels are never offered or paid again.
        EXPECT_FALSE(hub->CheckAndShowLevelUp());
        // Filled by the callback through a reference. The request goes out by hand because the hub
        // no longer offers these levels, so the answer shows the server's own refusal.
        std::optional<game::ServiceResponse> again;
        game::GeneralFunction::intance->EmitSocketEvent(
            "GIVE_REWARDS", base::Json{{"AssetIds", base::Json::array()}, {"SpaceCoins", 0}, {"GoldCoins", gold}, {"Reason", "PlayerXpLevelUp"}},
            [&again](const game::ServiceResponse& r) { again = r; });
        ASSERT_TRUE(d.Pump([&] { return again.has_value(); }, 30s));
        EXPECT_EQ(again->StatusCode(), 409);
        // One ledger row stands for both levels, since they were paid in a single grant; the
        // refused request adds none.
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM coin_ledger WHERE reason = 'PlayerXpLevelUp' AND user_id = '" + bo.userId + "'"), "1");
        EXPECT_EQ(Gold(bo.userId), paid);
    });
    bo.Join();
    EXPECT_TRUE(bo.signedIn);
}

TEST_F(RewardsHub, NewsIsFetchedShownWithItsRewardsMarkedSeenAndPaidOnce) {
    RewardsPlayer cy("Cyril", server_, io_, ShippedScenes());
    cy.Run([&](Device& d) {
        // The news is written for this user while the player is signed in. Its reward names one
        // asset that does not exist and gives the gold as text, so a single tile reading "+ 250"
        // should be left.
        const auto [status, output] = server_.Admin({"add-news", "--user", cy.userId, "--type", "1", "--title", "Sorry",
                                                     "--body", "For the downtime",
                                                     "--extra", R"({"Button":{"Type":0,"Label":"Thanks"},"Rewards":{"Assets":["NoSuchThing"],"GoldCoins":"250"}})"});
        ASSERT_EQ(status, 0) << output;
        const auto news = game::NewsManager::instance;
        news->ForceUpdateData();
        ASSERT_TRUE(d.Pump([&] { return !base::json::GetArray(game::NewsManager::newsData, "UserNews").empty(); }, 30s));
        EXPECT_EQ(news->LP_Content->GetTransform().ChildCount(), base::json::GetArray(game::NewsManager::newsData, "News").size() + 1);
        const std::int64_t before = Gold(cy.userId);
        // Cleared so that whatever the flag held after sign-in has no effect on the call below.
        news->isShowOnced = false;
        ASSERT_TRUE(news->ShowAvalibleNews(nullptr));
        d.Frames(2.0);
        // Slot 1 matches the type 1 given to the command above. The cast gives null for a popup of
        // another class, which is why the assertion tests popup before reading its member.
        const auto popup = engine::RefCast<game::NewsPopupReward>(news->newsPopups[1]);
        ASSERT_TRUE(popup && popup->popup->isOpen);
        EXPECT_EQ(popup->buttonLbl->Text(), "Thanks");
        ASSERT_EQ(popup->Tiles().size(), 1U) << "the unknown asset is dropped";
        EXPECT_EQ(popup->Tiles()[0]->itemNameLbl->Text(), "+ 250");
        // The button has not been pressed yet, so showing the news is enough to get it marked seen
        // and paid.
        ASSERT_TRUE(d.Pump([&] { return Gold(cy.userId) == before + 250; }, 30s)) << "paid when seen";
        EXPECT_EQ(base::json::GetArray(game::NewsManager::newsData, "UserNews")[0]["IsSeen"], 1);
        popup->OnButtonClick();
        d.Frames(1.0);
        // Seen again (another device, a retry): never paid twice.
        news->EmitSeenUserNews(base::json::GetInt64(base::json::GetArray(game::NewsManager::newsData, "UserNews")[0], "UserNewsId", 0));
        // Leaves time for a second payment to turn up before the balance is compared.
        d.Frames(1.0);
        EXPECT_EQ(Gold(cy.userId), before + 250);
    });
    cy.Join();
    EXPECT_TRUE(cy.signedIn);
}

TEST_F(RewardsHub, BothLeaderboardsOpenFromTheServersBoards) {
    RewardsPlayer di("Diana", server_, io_, ShippedScenes());
    di.Run([&](Device& d) {
        const auto board = game::LeaderboardPopup::instance;
        ASSERT_TRUE(board);
        board->ShowPopup();
        ASSERT_TRUE(d.Pump([&] { return board->isCatched && board->popup->isOpen; }, 30s));
        // An empty board passes, as a new server may have no ranked players; the rows that do come
        // must carry a rank.
        for (std::size_t i = 0; i < board->currentPlayerList.size(); ++i) {
            EXPECT_TRUE(board->currentPlayerList[i].contains("Rank"));
        }
        board->ClosePopup();
        const auto tournament = game::LeaderboardPopupTournament::instance;
        ASSERT_TRUE(tournament);
        tournament->ShowPopup();
        ASSERT_TRUE(d.Pump([&] { return tournament->isLeaderboardCatched && tournament->popup->isOpen; }, 30s));
        EXPECT_EQ(tournament->YourRankObject->nameLbl->Text(), "Diana");
        EXPECT_FALSE(tournament->RemainingTime->Text().empty());
        tournament->OpenWinnerPopup();
        ASSERT_TRUE(d.Pump([&] { return tournament->isWinnersCatched && tournament->winnerPopup->isOpen; }, 30s));
        // A changed name fetches the board again.
        GameManager::PlayerName("Diane");
        // The flag has to be false straight after the call, before frames are pumped, which shows
        // that the old board was dropped and not just shown again.
        tournament->ShowPopup();
        EXPECT_FALSE(tournament->isLeaderboardCatched);
        ASSERT_TRUE(d.Pump([&] { return tournament->isLeaderboardCatched; }, 30s));
    });
    di.Join();
    EXPECT_TRUE(di.signedIn);
}

}  // namespace
