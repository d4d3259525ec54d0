// The hub's popup chain on the shipped hub scene (no server session): the head's precedence, the
// visit steps by visit count and XP level, a hub tour step by step, the automatic news and their
// bookkeeping, and the leaderboards filled from replies.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/economy/RewardsModule/DailyDealsPopup.h>
#include <game/economy/RewardsModule/DailyRewardsPopup.h>
#include <game/economy/RewardsModule/LevelUpPopupManager.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopup.h>
#include <game/home/HomeScene/Leaderboard/LeaderboardPopupTournament.h>
#include <game/home/HomeScene/News/NewsManager.h>
#include <game/home/HomeScene/News/NewsPopupReward.h>
#include <game/home/Tutorial/HomeSceneTutorialManager.h>

#include <base/Clock.h>
#include <base/DateTime.h>
#include <base/Log.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <mutex>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// A failed ASSERT returns from this helper alone, so the tests wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well. They then use the references checked here without
// testing them again.
void OpenHub(engine::Client& client) {
    ASSERT_TRUE(engine::Scenes::Load("HomeScene").Ok());
    Play(client, 0.2);
    ASSERT_TRUE(HomeScene::instance);
    ASSERT_TRUE(HomeScene::instance->levelUpPopupManager);
    ASSERT_TRUE(HomeScene::instance->dailyRewardsPopup);
    ASSERT_TRUE(HomeScene::instance->dailyDealsPopup);
    ASSERT_TRUE(HomeScene::instance->homeSceneTutorialManager);
    ASSERT_TRUE(NewsManager::instance);
}

/// The analytics events reported while it lives.
class Events {
public:
    Events()
        : tap_([this](const base::LogLine& line) {
              const std::string marker = "ReportEvent: ";
              const auto at = line.text.find(marker);
              if (at == std::string::npos) return;
              std::lock_guard lock(mutex_);
              // Keeps the text between the marker and the next " :", so "ReportEvent:
              // ShowLevelUpPopup : x" gives "ShowLevelUpPopup". Without a " :" the count becomes
              // huge and substr cuts it to the rest of the line.
              names_.push_back(line.text.substr(at + marker.size(), line.text.find(" :", at + marker.size()) - at - marker.size()));
          }) {}
    bool Has(const std::string& name) {
        std::lock_guard lock(mutex_);
        return std::find(names_.begin(), names_.end(), name) != names_.end();
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        names_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
    // Must stay the last member: its callback uses the mutex and the list, so it has to be built
    // after them and destroyed before them.
    base::ScopedLogTap tap_;
};

// A null reference counts as closed, so a false result does not prove that the popup exists.
bool Open(const Ref<AnimPopup>& popup) { return popup && popup->isOpen; }

/// The news popup showing now, if any.
Ref<NewsPopup> ShownNews() {
    for (const auto& popup : NewsManager::instance->newsPopups) {
        // Both conditions must hold, the object active and its popup open. The first match in list
        // order is returned, and an empty reference means no news is showing.
        if (popup && popup->Owner()->IsActiveSelf() && popup->popup->isOpen) return popup;
    }
    return {};
}

// Sets up a welcome, unpaid levels and an unclaimed daily reward at the same time, so that
// precedence alone decides what a call to ShowHomeSceneStartUpPopup opens. The stages build on the
// GameManager state left by the ones before them, so their order matters.
TEST(HubPopupChain, TheWelcomeComesFirstThenLevelUpThenDailyRewardsEachOnceAndTheVisitStepsAfter) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        Events events;
        const Ref<HomeScene> hub = HomeScene::instance;
        GameManager::isWelcomeBonusAvailable = true;
        // Rewarded up to level 1 with current level 3 leaves two levels to pay, which the expected
        // rewards further down take from rows 1 and 2.
        GameManager::rewardedXpLevelNo(1);
        GameManager::currentXPLevelNo = 3;
        hub->dailyRewardsPopup->setupRewardsPopup(base::Json::parse(R"([{"Day":1,"Claimed":false}])"));
        // Without an available reward, the later checks that the daily popup stays closed would
        // pass for the wrong reason.
        ASSERT_TRUE(hub->dailyRewardsPopup->isRewardsAvailable);

        // First arrival after signing up: the welcome reward, whose close goes to the visit steps.
        hub->ShowHomeSceneStartUpPopup();
        Play(client, 3.0);
        const Ref<NewsPopup> welcome = ShownNews();
        ASSERT_TRUE(welcome);
        EXPECT_EQ(welcome->eventPrefix, "WelcomeRewardPopup");
        const auto reward = engine::RefCast<NewsPopupReward>(welcome);
        ASSERT_TRUE(reward);
        ASSERT_EQ(reward->Tiles().size(), 5U);
        EXPECT_EQ(reward->Tiles()[0]->assetId, "Male_0");
        EXPECT_EQ(reward->Tiles()[4]->itemNameLbl->Text(), "+ 100");
        EXPECT_TRUE(events.Has("WelcomeRewardPopup_Rewards_Show"));
        EXPECT_FALSE(Open(hub->levelUpPopupManager->levelUpPopup));
        // "Collect" closes and keeps the chain going; a person can press it.
        const Ref<SceneObject> collect = welcome->Owner()->GetTransform().FindChild("ActionButton");
        ASSERT_TRUE(collect);
        // Clicks by position instead of calling the button, so whatever lies on top at that point
        // receives the press. The returned object then names the cover if the button is hidden.
        const Ref<SceneObject> hit = ui::Pointer::Click(collect->Get<ui::Rect>()->WorldBox().Center());
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Name(), "ActionButton") << "covered by " << hit->Name() << " under "
                                               << (hit->GetTransform().Parent() ? hit->GetTransform().Parent()->Name() : "");
        Play(client, 1.0);
        EXPECT_FALSE(ShownNews());
        EXPECT_FALSE(Open(hub->levelUpPopupManager->levelUpPopup)) << "no level-up check on the welcome's arrival";
        EXPECT_FALSE(Open(hub->dailyRewardsPopup->dailyRewardsPopup));
        EXPECT_TRUE(Open(hub->dailyDealsPopup->popup)) << "the visit step: daily deals once per run";
        // The step stores the visit it ran for. That is what keeps a second run with the same
        // visit count from opening anything.
        EXPECT_EQ(GameManager::HomeSceneVisitLastExecuted(), GameManager::HomeSceneVisitCount());
        hub->dailyDealsPopup->ClosePopup();

        // The next arrival: the two levels left, summed into one popup.
        hub->CloseAllScreenAndPopup();
        hub->ShowHomeSceneStartUpPopup();
        Play(client, 0.5);
        EXPECT_TRUE(Open(hub->levelUpPopupManager->levelUpPopup));
        EXPECT_TRUE(events.Has("ShowLevelUpPopup"));
        // Already 3 while the popup is still open: the levels are recorded as paid when it is
        // shown, not when it is closed.
        EXPECT_EQ(GameManager::rewardedXpLevelNo(), 3);
        EXPECT_EQ(hub->levelUpPopupManager->oldXpText->Text(), "1");
        EXPECT_EQ(hub->levelUpPopupManager->currentXpText->Text(), "3");
        Play(client, 9.0);
        std::vector<std::string> expected;
        std::int64_t gold = 0;
        // Builds the expectation from the level table instead of fixed values, so it follows
        // changes to the rewards. Assets are listed row by row, level 1 first, while the gold of
        // both rows goes into one sum.
        for (int level = 1; level <= 2; ++level) {
            const PlayerLevelXPInfo row = GameData::intance().GetPlayerLevelXPInfo(level);
            expected.insert(expected.end(), row.rewardsAssetsIds.begin(), row.rewardsAssetsIds.end());
            gold += row.rewardsGoldCoin;
        }
        const auto& tiles = hub->levelUpPopupManager->Tiles();
        // Compares with "at least" because the gold, when there is any, takes a further tile after
        // the assets.
        ASSERT_GE(tiles.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tiles[i]->assetId, expected[i]);
        if (gold > 0) {
            // Gold sits right behind the last asset as one tile: rows giving 100 and 200 would
            // show "+ 300", not two entries.
            EXPECT_EQ(tiles[expected.size()]->itemNameLbl->Text(), "+ " + std::to_string(gold));
        }
        hub->levelUpPopupManager->HideLevelUpPopup();
        Play(client, 0.5);
        EXPECT_FALSE(Open(hub->dailyRewardsPopup->dailyRewardsPopup)) << "the visit steps of a level-up open no daily rewards";

        // Then the daily rewards, once per run of the app.
        hub->ShowHomeSceneStartUpPopup();
        Play(client, 0.5);
        EXPECT_TRUE(Open(hub->dailyRewardsPopup->dailyRewardsPopup));
        EXPECT_TRUE(events.Has("AutoOpenDailyRewardPopup"));
        hub->dailyRewardsPopup->ClosePopup();
        Play(client, 0.5);
        // The test closed the popup without claiming anything, so this call checks that having
        // opened once is enough to keep it closed for the rest of the run.
        hub->ShowHomeSceneStartUpPopup();
        Play(client, 0.5);
        EXPECT_FALSE(Open(hub->dailyRewardsPopup->dailyRewardsPopup));
        EXPECT_FALSE(Open(hub->levelUpPopupManager->levelUpPopup));

        // A level counter above the current level opens nothing.
        GameManager::rewardedXpLevelNo(7);
        EXPECT_FALSE(hub->CheckAndShowLevelUp());
    });
}

// Calls ExecuteVisitHomeSceneSteps directly, past the welcome, level-up and daily reward checks,
// with a table of visit counts and player names. A last part passes true to take the level-up
// path.
TEST(HubPopupChain, EachVisitRunsAtMostOneVisitStepChosenByTheVisitCount) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const Ref<HomeScene> hub = HomeScene::instance;
        // Daily deals and the mission tutorial are marked as shown, since either could otherwise
        // take the visit's single step before the suggestions tested here.
        GameManager::isDailyDealPopupShowed = true;
        GameManager::isMissionModeTutorialShowed(true);
        GameManager::UserLoginType(LoginType::Guest);
        struct Case {
            int visit;
            const char* name;
            bool profile, email;
        };
        // Visits 7 and 14 expect the email suggestion, visits 8 and 16 the profile one. Visit 16
        // appears twice because the name decides as well: "Guest7" is asked to update the profile,
        // "Ann" is not. Visit 10 expects neither, even with a guest name.
        for (const Case& c : {Case{7, "Guest12", false, true}, Case{8, "Guest12", true, false}, Case{14, "Ann", false, true},
                              Case{16, "Ann", false, false}, Case{16, "Guest7", true, false}, Case{10, "Guest7", false, false}}) {
            SCOPED_TRACE(c.visit);
            hub->CloseAllScreenAndPopup();
            GameManager::PlayerName(c.name);
            GameManager::HomeSceneVisitCount(c.visit);
            // No visit count equals -1, so the step may run again. Without this reset the second
            // row for visit 16 would look like a repeat of the first and open nothing.
            GameManager::HomeSceneVisitLastExecuted(-1);
            hub->ExecuteVisitHomeSceneSteps(false);
            Play(client, 0.4);
            EXPECT_EQ(Open(hub->updateProfileSuggestionPopup), c.profile);
            EXPECT_EQ(Open(hub->connectEmailSuggestionPopup), c.email);
            if (c.profile) {
                EXPECT_EQ(hub->UPSP_playerName->Text(), c.name);
            }
            // Holds for the rows that open no popup too: visit 10 is stored as executed although
            // nothing was shown.
            EXPECT_EQ(GameManager::HomeSceneVisitLastExecuted(), c.visit);
            // The same visit again opens nothing.
            hub->CloseAllScreenAndPopup();
            // Runs again without resetting the last executed visit, so the stored count alone has
            // to stop the suggestion.
            hub->ExecuteVisitHomeSceneSteps(false);
            Play(client, 0.4);
            EXPECT_FALSE(Open(hub->updateProfileSuggestionPopup) || Open(hub->connectEmailSuggestionPopup));
        }

        // From a level-up, the unlock tour of the level reached.
        GameManager::HomeSceneVisitCount(3);
        GameManager::HomeSceneVisitLastExecuted(-1);
        // Level 2 with the multiplayer flag cleared selects the multiplayer tour; the true
        // argument below says that the call comes from a level-up.
        GameManager::currentXPLevelNo = 2;
        GameManager::isMultiplayerTutorialShowed(false);
        hub->ExecuteVisitHomeSceneSteps(true);
        EXPECT_TRUE(hub->homeSceneTutorialManager->isTutorialRunning);
        // The flag is set while the tour is still running, so a tour cut short, as happens on the
        // next line, remains marked as shown.
        EXPECT_TRUE(GameManager::isMultiplayerTutorialShowed());
        hub->CloseAllScreenAndPopup();
        EXPECT_FALSE(hub->homeSceneTutorialManager->isTutorialRunning);
    });
}

// Walks through the story tour as a player would: a typed message, a lifted button, a second
// message, then the end. It finishes by interrupting another tour, to tell a completed tour from a
// skipped one by the reported events.
TEST(HomeSceneTutorialManager, TheStoryTourTypesItsMessagesLiftsTheButtonToPressAndPutsItBack) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        Events events;
        const Ref<HomeScene> hub = HomeScene::instance;
        const auto tour = hub->homeSceneTutorialManager;
        const Ref<SceneObject> missions = engine::FindObject("HomeSceneCanvas")->GetTransform().FindChild("MainPanel/MissionsButton");
        ASSERT_TRUE(missions);
        // Remembered before the tour starts, because the step moves the button to another parent
        // and the test later compares against this one.
        const Ref<SceneObject> panel = missions->GetTransform().Parent();
        // These four values together lead the visit step to the story tour: tutorial not yet
        // shown, level 1, first visit, and no visit executed so far.
        GameManager::isMissionModeTutorialShowed(false);
        GameManager::currentXPLevelNo = 1;
        GameManager::HomeSceneVisitCount(1);
        GameManager::HomeSceneVisitLastExecuted(-1);
        hub->ExecuteVisitHomeSceneSteps(false);
        EXPECT_TRUE(events.Has("HomeScene_Tutorial_StoryMode"));
        EXPECT_TRUE(tour->isTutorialRunning);
        EXPECT_TRUE(GameManager::isCameFromHomeSceneTutorial);
        EXPECT_TRUE(GameManager::isMissionModeTutorialShowed());
        EXPECT_EQ(GameManager::StoryModeHumanLevelIndex, 1);

        // The commander's message is typed: the typed part opaque, the rest faint, tags in one step.
        Play(client, 0.4);
        EXPECT_TRUE(tour->CommanderPopup->isOpen);
        const std::string& message = tour->firstTutorialSteps[0].message;
        const std::string typing = tour->messageLblLeft->Text();
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(typing.rfind("<alpha=#FF>", 0), 0U);
        // Proves that typing is still under way. For the message "Hello" the label could read
        // "<alpha=#FF>Hel<alpha=#44>lo" now, and it reaches the compared form once nothing follows
        // the second tag.
        EXPECT_NE(typing, "<alpha=#FF>" + message + "<alpha=#44>");
        EXPECT_FALSE(tour->continueBtn->Owner()->IsActiveSelf());
        // Allows 0.03 s per character plus half a second, so a message of 100 characters gets 3.5
        // s. Tags appear in one step, which can only shorten the time needed.
        Play(client, 0.03 * static_cast<double>(message.size()) + 0.5);
        EXPECT_EQ(tour->messageLblLeft->Text(), "<alpha=#FF>" + message + "<alpha=#44>");
        ASSERT_TRUE(tour->continueBtn->Owner()->IsActiveSelf());

        // The missions button is lifted above the overlay with the arrow; pressing it goes on.
        tour->continueBtn->Press();
        Play(client, 1.0);
        // This is the work of TutorialStep::GetFocus, which makes the overlay's object the parent
        // for as long as the step has focus.
        EXPECT_EQ(missions->GetTransform().Parent(), tour->overlayPopup->Owner());
        EXPECT_TRUE(tour->ArrowObject->IsActiveSelf());
        EXPECT_TRUE(tour->overlayPopup->isOpen);
        // A person's press reaches the lifted button through the overlay.
        const Ref<SceneObject> hit = ui::Pointer::Click(missions->Get<ui::Rect>()->WorldBox().Center());
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Name(), "MissionsButton");
        Play(client, 0.3);
        // Continue moved the tour from step 0 to 1 and this press from 1 to 2. A press counted
        // twice would have gone past 2.
        EXPECT_EQ(tour->currentIndex, 2);
        EXPECT_EQ(missions->GetTransform().Parent(), panel) << "put back where it was";
        EXPECT_FALSE(tour->ArrowObject->IsActiveSelf());
        // Gives the message of the last step time to finish typing before its continue button is
        // pressed.
        Play(client, 3.0);
        tour->continueBtn->Press();  // past the last step: the tour ends, not skipped
        Play(client, 0.5);
        EXPECT_FALSE(tour->isTutorialRunning);
        EXPECT_FALSE(tour->CommanderPopup->isOpen) << "the last step closes the commander";
        // Reaching the end must not report a skip; the interrupted tour below does report one,
        // under its own tour name.
        EXPECT_FALSE(events.Has("HomeScene_Tutorial_Skip_StoryMode"));

        // The hub refreshing during a tour ends it as skipped.
        tour->ShowGunSkinsSteps();
        Play(client, 0.2);
        hub->CloseAllScreenAndPopup();
        EXPECT_FALSE(tour->isTutorialRunning);
        EXPECT_TRUE(events.Has("HomeScene_Tutorial_Skip_GunSkins"));
        EXPECT_FALSE(GameManager::isCameFromHomeSceneTutorial);
    });
}

// Simulates five loads of the hub against one set of news and a clock moved by hand, then checks
// the stored display times and what a news button does to the close callback.
TEST(NewsManager, OneDueItemShowsPerHubLoadUnseenUserNewsFirstAndTheBookkeepingFollowsThePublishedItems) {
    RunGameClient([](engine::Client& client) {
        // Installed before the hub opens, so the news code reads this clock from the start. The
        // test moves it by exact minutes, which the 60-minute repeat below depends on.
        auto clock = std::make_shared<base::ManualWallClock>(base::UtcNow());
        base::ScopedWallClock scoped(clock);
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        const auto news = NewsManager::instance;
        NewsManager::newsData = base::Json::parse(R"({
            "News": [{"NewsId": "hourly", "Type": 0, "Title": "Hourly", "Body": "b", "RepeatDurationInMinutes": 60, "Extra": {}},
                     {"NewsId": "always", "Type": 7, "Title": "Always", "Body": "b", "RepeatDurationInMinutes": 0, "Extra": {}}],
            "UserNews": [{"UserNewsId": 4, "Type": 1, "Title": "Gift", "Body": "b", "IsSeen": 0,
                          "Extra": {"Rewards": {"Assets": ["NoSuchItem", "Head_1"], "GoldCoins": "500", "SpaceCoins": -3}}},
                         {"UserNewsId": 5, "Type": 0, "Title": "Second", "Body": "b", "IsSeen": 0, "Extra": {}}]})");
        // An entry for an id that is not among the published items, put here to see it removed.
        NewsManager::NewsDisplayData = base::Json{{"removed", "01/01/2020 10:00:00"}};
        news->SetupListingPopup();
        // The list holds both kinds of news: two general items and two user items.
        EXPECT_EQ(news->LP_Content->GetTransform().ChildCount(), 4U);

        int closed = 0;
        const auto onClose = [&closed] { ++closed; };
        struct Load {
            const char* shown;
            int minutesLater;
        };
        // Per hub load: the two user items in order, then the general items when due.
        for (const Load& load : {Load{"Gift", 0}, Load{"Second", 0}, Load{"Hourly", 0}, Load{"Always", 59}, Load{"Hourly", 1}}) {
            SCOPED_TRACE(load.shown);
            clock->Advance(std::chrono::minutes(load.minutesLater));
            news->isShowOnced = false;  // a new load of the hub
            ASSERT_TRUE(news->ShowAvalibleNews(onClose));
            EXPECT_FALSE(news->ShowAvalibleNews(onClose)) << "one per load";
            Play(client, 1.5);
            const Ref<NewsPopup> shown = ShownNews();
            ASSERT_TRUE(shown);
            EXPECT_EQ(base::json::GetText(shown->data, "Title"), load.shown);
            if (std::string(load.shown) == "Gift") {
                // An unknown asset and a negative amount are dropped; the gold shows.
                const auto reward = engine::RefCast<NewsPopupReward>(shown);
                ASSERT_TRUE(reward);
                // Four rewards are listed and two remain. The gold arrives as the text "500"
                // instead of a number and still gets its tile.
                ASSERT_EQ(reward->Tiles().size(), 2U);
                EXPECT_EQ(reward->Tiles()[0]->assetId, "Head_1");
                EXPECT_EQ(reward->Tiles()[1]->itemNameLbl->Text(), "+ 500");
                // The item is marked as seen in the shared data when it is shown, before it is
                // closed, so the next load moves on to "Second".
                EXPECT_EQ(NewsManager::newsData["UserNews"][0]["IsSeen"], 1);
            }
            const int before = closed;
            shown->ClosePopup();
            Play(client, 1.0);
            // Closing must run the callback exactly once: a missing call would stop the popup
            // chain, a second one would advance it twice.
            EXPECT_EQ(closed, before + 1);
        }
        // The bookkeeping keeps only published items, and survives in the preferences.
        EXPECT_FALSE(NewsManager::NewsDisplayData.contains("removed"));
        EXPECT_TRUE(NewsManager::NewsDisplayData.contains("hourly"));
        // Reads the preference back and parses it, so the stored text has to describe the same
        // entries as the data in memory.
        const auto stored = base::json::Parse(engine::Preferences::GetString("NewsDisplayData"));
        EXPECT_EQ(stored, NewsManager::NewsDisplayData);

        // A button that clears the close action ends the chain there; a StartGame without a mode only closes.
        for (const auto& [button, continues] : {std::pair{R"({"Type": 2, "Label": "Shop"})", false},
                                                std::pair{R"({"Type": 4, "Label": "Play"})", true}}) {
            // Built anew for each case, so nothing from the previous button stays in the item.
            base::Json item = base::Json::parse(R"({"Type": 0, "Title": "T", "Body": "B", "Extra": {}})");
            item["Extra"]["Button"] = base::Json::parse(button);
            // Shows the item directly, so neither the one-per-load limit nor the due times play a
            // part here.
            news->ShowNewsPopup(item, onClose, "NewPopup");
            Play(client, 0.5);
            const int before = closed;
            ShownNews()->OnButtonClick();
            Play(client, 1.0);
            // The Type 2 button must leave the count unchanged, while the Type 4 button must raise
            // it by exactly one.
            EXPECT_EQ(closed, before + (continues ? 1 : 0)) << button;
        }
    });
}

TEST(Leaderboards, RanksOwnRowRulesTimeAndWinnersFollowTheReply) {
    RunGameClient([](engine::Client& client) {
        ASSERT_NO_FATAL_FAILURE(OpenHub(client));
        base::Json rows = base::Json::parse(R"([{"TotalGamesWon": 10}, {"TotalGamesWon": -1}, {"TotalGamesWon": 7}, {"TotalGamesWon": 3}])");
        // Expected ranks are 1, 2, 2, 3. The row with -1 wins takes the next number without using
        // it up, so the row after it, with 7 wins, is given 2 as well.
        LeaderboardPopup::NumberRows(rows);
        EXPECT_EQ(rows[0]["Rank"], 1);
        EXPECT_EQ(rows[1]["Rank"], 2);
        EXPECT_EQ(rows[2]["Rank"], 2);
        EXPECT_EQ(rows[3]["Rank"], 3);

        const auto board = LeaderboardPopupTournament::instance;
        ASSERT_TRUE(board);
        // This id is not among the users of the reply, so the player's own row has to fall back to
        // "-" for the rank, the stored name and a score of 0.
        GameManager::UserId("me");
        GameManager::PlayerName("Guest42");
        const base::Json reply = base::Json::parse(R"({
            "Point": {"CurrentChild": {"Users": [{"UserId": "u1", "Name": "Ann", "Points": 90, "Rank": 1}],
                                       "Name": "Week 3", "LeaderboardName": "Spring Cup", "EndTime": "2020-01-01T00:00:00Z",
                                       "Rules": "<b>Point Calculation</b> below", "Points": {"DeathMatch": {"EnemyKill": 5}}},
                      "PreviousChildrenWinners": [{"Name": "Bo", "Points": 40, "UserId": "u2", "LeaderboardChildName": "Week 2"}]},
            "PreviousLeaderboardWinner": {"PreviousLeaderboardName": "Winter Cup", "Name": "Cy", "Points": 300, "UserId": "u3"}})");
        ASSERT_TRUE(board->ShowTournament(reply));
        EXPECT_EQ(board->YourRankObject->rankLbl->Text(), "-");
        EXPECT_EQ(board->YourRankObject->nameLbl->Text(), "Guest42");
        EXPECT_EQ(board->YourRankObject->scoreLbl->Text(), "0");
        EXPECT_EQ(board->infoText->Text(), "");
        // The end time in the reply lies in 2020, so no time remains and the label says so.
        EXPECT_EQ(board->RemainingTime->Text(), "Ended");
        // The reply gives points for a death match kill but none for a mission win, whose label
        // therefore shows "00".
        EXPECT_EQ(board->deathMatchEnemyKillLbl->Text(), "5");
        EXPECT_EQ(board->missionModeWinLbl->Text(), "00");
        EXPECT_EQ(board->CurrentLeaderboardTitle->Text(), "Week 3");
        // The heading is the running leaderboard's name with " Winners" added, while the current
        // title above uses the child's name, "Week 3".
        EXPECT_EQ(board->LastWeeksTitle->Text(), "Spring Cup Winners");
        EXPECT_EQ(board->LastMonthTitle->Text(), "Winter Cup");
        EXPECT_EQ(board->LastMonthWinnerContent->GetTransform().ChildCount(), 1U);
        // Asserted, unlike the count above, because the next line takes the first child and would
        // read past an empty list.
        ASSERT_EQ(board->LastWeeksWinnerContent->GetTransform().ChildCount(), 1U);
        const auto week = board->LastWeeksWinnerContent->GetTransform().Children()[0]->Get<LeaderboardWinnerItem>();
        EXPECT_EQ(week->titleLbl->Text(), "Week 2");
        EXPECT_EQ(week->scoreLbl->Text(), "40");

        // No users: nothing shown.
        EXPECT_FALSE(board->ShowTournament(base::Json::parse(R"({"Point": {"CurrentChild": {"Name": "x"}}})")));
    });
}

}  // namespace
}  // namespace game::test
