// The result scenes as shipped, from the match records a level leaves behind: the team screen's
// title, most valuable player, sides and rows and its XP grant; the survival screen's rank and
// rows; the story screen's coin multiplier, XP grant and buttons.
#include "../../tests/ShippedCatalogue.h"

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/hud/GameOverController.h>
#include <game/hud/GameOverControllerDeathMatch.h>
#include <game/hud/GameOverControllerSurvival.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <character/CharacterTypes.h>
#include <engine/content/Builtin.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// The ids, team and counts vary per test, and the rest is filler the rows need. deathMatchWeapon
// is JSON text inside a string, not a nested object. Rank, Rewards and Creatures are left out on
// purpose: a test that needs them adds them to the returned record.
base::Json Record(const std::string& id, int team, std::int64_t kills, std::int64_t deaths, const std::string& agent = "Male_0") {
    return base::Json{{"UserId", id}, {"TeamId", team}, {"Name", "Player " + id}, {"ProfileImageType", 0}, {"ProfileImage", ""},
                      {"ProfileImageFrame", ""}, {"SocialId", ""}, {"EnemyKill", kills}, {"DeathCount", deaths},
                      {"PlayerData", {{"currentPlayerId", agent}, {"deathMatchWeapon", R"({"primaryWeaponId":2,"secondaryWeaponId":0})"}}}};
}

/// A client on the shipped catalogue that keeps a party with `records` across scene loads.
void WithRecords(const base::Json& records, const base::Json& scores, const std::function<void(engine::Client&)>& body) {
    RunWithShippedCatalogue([&](engine::Client& client) {
        // The own user is "A" throughout these tests, so the record with that id is the own one,
        // and a list without it stands for a missing own record.
        GameManager::UserId("A");
        const Ref<SceneObject> holder = SceneObject::Create("Party");
        // Marked before the body runs, because the body loads a result scene and the screen there
        // still has to find this party and its records.
        engine::KeepAcrossScenes(holder);
        const Ref<PartyManager> party = holder->AddComponent<PartyManager>();
        party->currentPlayerData = records;
        party->currentTeamScoreData = scores;
        body(client);
    });
}

// Returns the user ids in child order, so a comparison checks the sorting as well as the
// membership. A child without a ScoreBoardItem is skipped.
std::vector<std::string> RowNames(const Ref<SceneObject>& content) {
    std::vector<std::string> names;
    for (const auto& row : content->GetTransform().Children()) {
        if (const auto item = row->FindInChildren<ScoreBoardItem>(true)) names.push_back(item->userId);
    }
    return names;
}

TEST(TeamResultScreen, TitleMvpSidesAndRowsFollowTheRecords) {
    // Each case is one viewer's picture of a finished match. The same records are seen from both
    // teams, so myTeam decides which rows are the own ones.
    struct Case {
        const char* what;
        GameMode mode;
        std::int64_t myTeam, winTeam;
        WinType winType;
        base::Json records;
        const char* title;
        const char* event;
        const char* mvp;
        std::vector<std::string> ownRows, otherRows;
    };
    // Kills and deaths rank the players A (3/0), C (2/1), B (1/2), D (0/3). The list is in another
    // order, so rows that merely kept the input order would fail.
    const base::Json match = base::Json::array({Record("B", 0, 1, 2), Record("A", 0, 3, 0), Record("C", 1, 2, 1), Record("D", 1, 0, 3)});
    // Both players have 2 kills and 1 death, so neither count can separate them and the rule for
    // ties has to pick the best player.
    const base::Json tied = base::Json::array({Record("A", 0, 2, 1), Record("C", 1, 2, 1)});
    // The number at the end of each event is the viewer's own team score, 4 for team 0 and 2 for
    // team 1. In the technical win C is the most valuable player with 2 kills although A has 3,
    // because the choice is made within the winning team.
    const Case cases[] = {
        {"a win: the own best", GameMode::DeathMatch, 0, 0, WinType::HighestKillWin, match, "Win", "DeathMatch_End_Win : 4", "A",
         {"B", "A"}, {"C", "D"}},
        {"a loss: the other best", GameMode::DeathMatch, 1, 0, WinType::HighestKillWin, match, "Loss", "DeathMatch_End_Loose : 2",
         "A", {"D", "C"}, {"A", "B"}},
        {"a tied draw goes to the other team", GameMode::MineralHuntMode, 0, 0, WinType::Draw, tied, "Draw",
         "MineralHuntMode_End_Draw : 4", "C", {"A"}, {"C"}},
        {"a technical win", GameMode::DeathMatch, 1, 1, WinType::TechnicalWin, match, "Win", "DeathMatch_End_Win : 2", "C",
         {"D", "C"}, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Scores are keyed by the team id as text. The two values differ, so a screen that mixed
        // up the sides would show the wrong number.
        WithRecords(c.records, base::Json{{"0", 4}, {"1", 2}}, [&](engine::Client& client) {
            // These values are static and are read while the scene sets itself up, so they are
            // written before the load. XP and level are reset for each case as well, or the 50 XP
            // of one case would add to the next.
            GameManager::currentGameMode(c.mode);
            GameManager::MyTeamId = c.myTeam;
            GameManager::winTeam = c.winTeam;
            GameManager::winType = c.winType;
            GameManager::currentXP = 0;
            GameManager::currentXPLevelNo = 1;
            GameManager::currentGameRewaredXP = 50;  // within the first level
            // Capturing starts before the load because the result event is reported during set-up.
            base::LogCapture log;
            ASSERT_TRUE(engine::Scenes::Load("GameOverDeathMatch").Ok());
            // Long enough for the set-up to run, and short enough that the checks below see the
            // screen before its reveal has played.
            Play(client, 0.1);
            const Ref<GameOverControllerDeathMatch> screen = engine::FindObjectOfType<GameOverControllerDeathMatch>(true);
            ASSERT_TRUE(screen);
            EXPECT_TRUE(log.Contains(std::string("ReportEvent: ") + c.event)) << c.event;
            EXPECT_EQ(base::json::GetValueText(screen->mvpPlayerData, "UserId"), c.mvp);
            EXPECT_EQ(RowNames(screen->team1Content), c.ownRows) << "own rows from the last to the best";
            EXPECT_EQ(RowNames(screen->team2Content), c.otherRows) << "the other team's from the best";
            ASSERT_TRUE(screen->titleImage->GetSprite());
            // Just the end of the sprite's name is compared, so whatever stands before the title
            // in the name is free.
            EXPECT_TRUE(screen->titleImage->GetSprite()->name.ends_with(c.title)) << screen->titleImage->GetSprite()->name;
            EXPECT_EQ(screen->technicalWinObject->IsActiveSelf(), c.winType == WinType::TechnicalWin);
            // Team 0 is blue and team 1 is red. The own team takes the first board either way, so
            // the name, the mirroring and the score depend on the viewer's team.
            const bool blue = c.myTeam == 0;
            EXPECT_EQ(screen->MyTeamName->Text(), blue ? "BLUE TEAM >>>" : "RED TEAM >>>");
            EXPECT_EQ(screen->popupBGImage->GetTransform().LocalScale().x, blue ? -1.0f : 1.0f);
            EXPECT_EQ(screen->Score_BG->GetTransform().LocalScale().x, blue ? 1.0f : -1.0f) << "the full board mirrors the other way";
            // team1Score belongs to the own side, not to team 1: a viewer of team 0 reads 4 as
            // "04", one of team 1 reads 2 as "02".
            EXPECT_EQ(screen->team1Score->Text(), blue ? "04" : "02");
            EXPECT_EQ(GameManager::currentXP, 50) << "the match XP is granted at set-up";
            const bool mineral = c.mode == GameMode::MineralHuntMode;
            for (const auto& row : screen->team1Content->GetTransform().Children()) {
                const auto item = row->FindInChildren<ScoreBoardItem>(true);
                // The label's parent is checked rather than the label, since the whole cell around
                // the number is switched off.
                EXPECT_EQ(item->deathCount->Owner()->GetTransform().Parent()->IsActiveSelf(), !mineral)
                    << "mineral hunt hides the first board's deaths";
            }
            // The reveal: the MVP on the stage, then the team; the banner only for a real win.
            Play(client, 9);
            // The log line shows that the reveal ran to its end within the nine seconds, so the
            // checks after it look at the final state.
            EXPECT_TRUE(log.Contains("team result shown"));
            // In the draw case myTeam and winTeam are both 0, so the win type alone has to keep
            // the banner hidden. A technical win does show it.
            EXPECT_EQ(screen->myTeamWinnerObj->IsActiveSelf(),
                      c.winType != WinType::Draw && c.myTeam == c.winTeam);
            EXPECT_FALSE(screen->previewPlayers.empty());
            // Leaving also copies the advert setting of the mode just played. The expectation
            // reads that setting instead of a fixed value, so either value passes.
            screen->OnContiuneButton();
            EXPECT_FALSE(ui::Pointer::InputEnabled()) << "no further input";
            EXPECT_EQ(GameManager::canShowInterstitial,
                      mineral ? GameManager::isShowAdsOnGameoverMineralHunt : GameManager::isShowAdsOnGameoverDeathMatch);
        });
    }
}

// The most valuable player normally comes from the winning team. Here that team has no records at
// all, and then there are no records of any team.
TEST(TeamResultScreen, AnEmptyTeamShowsTheOtherBestAndNoRecordsShowNoMvp) {
    // Team 0 wins but its list is empty, so the choice falls back to C of team 1. The score object
    // is empty too, which the set-up has to cope with.
    WithRecords(base::Json::array({Record("C", 1, 2, 1)}), base::Json::object(), [](engine::Client& client) {
        GameManager::currentGameMode(GameMode::DeathMatch);
        GameManager::MyTeamId = 0;
        GameManager::winTeam = 0;
        GameManager::winType = WinType::HighestKillWin;
        ASSERT_TRUE(engine::Scenes::Load("GameOverDeathMatch").Ok());
        Play(client, 0.1);
        const Ref<GameOverControllerDeathMatch> screen = engine::FindObjectOfType<GameOverControllerDeathMatch>(true);
        ASSERT_TRUE(screen);
        EXPECT_EQ(base::json::GetValueText(screen->mvpPlayerData, "UserId"), "C");
        // Nothing is checked afterwards: playing the whole reveal with an empty own side is the
        // test.
        Play(client, 9);
    });
    WithRecords(base::Json::array(), base::Json::object(), [](engine::Client& client) {
        ASSERT_TRUE(engine::Scenes::Load("GameOverDeathMatch").Ok());
        Play(client, 0.1);
        const Ref<GameOverControllerDeathMatch> screen = engine::FindObjectOfType<GameOverControllerDeathMatch>(true);
        ASSERT_TRUE(screen);
        // With no candidate the field stays null, and the reveal that follows has to run without a
        // player on the stage.
        EXPECT_TRUE(screen->mvpPlayerData.is_null());
        Play(client, 9);
    });
}

TEST(SurvivalResultScreen, RankTextAndTheOwnRowFirst) {
    // X has the most kills but plays in team 1, so it must not appear among the rows of team 2. A
    // stands third in the list and has to move to the front.
    base::Json records = base::Json::array({Record("B", 2, 1, 1), Record("X", 1, 4, 0), Record("A", 2, 3, 0), Record("C", 2, 0, 0)});
    // Index 2 is A. The rank is read from the own record, and together with the player count of 9
    // it gives "#2" and "/9".
    records[2]["Rank"] = 2;
    WithRecords(records, base::Json::object(), [](engine::Client& client) {
        GameManager::currentGameMode(GameMode::SurvivalMode);
        GameManager::MyTeamId = 2;
        GameManager::TotalActualPlayerCount = 9;
        // The surviving text needs a running match as well as zero deaths, so the flag is cleared
        // before the scene loads.
        GameManager::isGameOver = false;
        ASSERT_TRUE(engine::Scenes::Load("GameOverSurvival").Ok());
        Play(client, 0.1);
        const Ref<GameOverControllerSurvival> screen = engine::FindObjectOfType<GameOverControllerSurvival>(true);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->rankLbl->Text(), "<size=250%><color=yellow>#2</color><size=150%>/9</size></size>\nSurvival Mode");
        // Stops the test here if there are too few rows, because the indexing below would
        // otherwise run past the end.
        ASSERT_GE(screen->playerObjectList.size(), 4u);
        const auto& rows = screen->playerObjectList;
        EXPECT_EQ(rows[0]->userId, "A");
        EXPECT_EQ(rows[1]->userId, "B");
        EXPECT_EQ(rows[2]->userId, "C");
        EXPECT_EQ(rows[3]->userId, "-1") << "a row without a member is empty";
        EXPECT_FALSE(rows[3]->fillObject->IsActiveSelf());
        // The blue channel of that yellow is 4/255, compared exactly. The other channels are not
        // checked.
        EXPECT_EQ(rows[0]->nameLbl->GetColor().b, 0.015686275f) << "the own name is yellow";
        EXPECT_EQ(rows[0]->killLbl->Text(), "Killed : 3");
        EXPECT_EQ(rows[0]->aliveLbl->Text(), "( Surviving )");
        EXPECT_EQ(rows[1]->aliveLbl->Text(), "") << "a member who died";
        ASSERT_TRUE(rows[0]->currentPlayerObject);
        EXPECT_EQ(rows[0]->currentPlayerObject->playerId, "Male_0");
        // Remembers the object that carries the model. Asking for the same agent again must leave
        // this very object in place and not build a second one.
        const Ref<SceneObject> model = rows[0]->currentPlayerObject->Owner();
        rows[0]->SetupPreviewPlayer("Male_0");
        EXPECT_EQ(rows[0]->currentPlayerObject->Owner(), model) << "the same agent keeps its model";
        GameManager::isGameOver = true;
        // The row text is worked out again in UpdateUI, so it is called by hand after the flag has
        // changed.
        screen->UpdateUI();
        EXPECT_EQ(rows[0]->aliveLbl->Text(), "") << "nobody is surviving once the match is over";
        Play(client, 1);
    });
    // The list holds B but not the own user A. The rank shown is then the team limit of 3, not the
    // single record found.
    WithRecords(base::Json::array({Record("B", 1, 0, 0)}), base::Json::object(), [](engine::Client& client) {
        GameManager::MyTeamId = 1;
        GameManager::SurvivalModeMaximumMemberInTeam = 3;
        GameManager::TotalActualPlayerCount = 6;
        ASSERT_TRUE(engine::Scenes::Load("GameOverSurvival").Ok());
        Play(client, 0.1);
        const Ref<GameOverControllerSurvival> screen = engine::FindObjectOfType<GameOverControllerSurvival>(true);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->rankLbl->Text(), "<size=250%><color=yellow>#3</color><size=150%>/6</size></size>\nSurvival Mode")
            << "without the own record the rank is the team size";
    });
}

TEST(StoryResultScreen, TheCoinMultiplierFollowsTheMissionGold) {
    struct Case {
        std::int64_t coins;
        int multiplier;
    };
    // The values sit on both sides of each step (10/11, 25/26, 50/51, 100/101), so the upper
    // bounds are inclusive. 5000 shows that the factor stays at 2 for large amounts.
    constexpr Case cases[] = {{1, 8}, {10, 8}, {11, 5}, {25, 5}, {26, 4}, {50, 4}, {51, 3}, {100, 3}, {101, 2}, {5000, 2}};
    for (const Case& c : cases) EXPECT_EQ(GameOverController::Multiplier(c.coins), c.multiplier) << c.coins;
}

TEST(StoryResultScreen, RewardsXpMultiplierAndButtons) {
    struct Case {
        const char* what;
        bool completed;
        std::int64_t coins;
        std::int64_t index;
        const char* title;
        const char* offer;
        bool nextShown;
    };
    // The offers follow from the coins: 40 lies in the range 26 to 50 and gives 4x, 10 gives 8x.
    // Next appears for index 4 but not for index 1, and the failed mission hides it although its
    // index is higher still.
    const Case cases[] = {
        {"a completed mission of a solo player onto the sixth", true, 40, 4, "Mission Completed", "4x", true},
        {"a completed early mission", true, 10, 1, "Mission Completed", "8x", false},
        {"a failed mission without coins", false, 0, 5, "Mission Failed", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        base::Json own = Record("A", 0, 4, 0);
        // Amounts are stored per mineral, and the screen shows their sum, 2 + 3 = 5.
        own["Rewards"] = {{"Minerals", {{"1", 2}, {"2", 3}}}};
        // Without coins the key is left out instead of being set to 0, so the failed case also
        // covers a missing entry, which must read "0" on the label.
        if (c.coins > 0) own["Rewards"]["GoldCoins"] = c.coins;
        // Kills are added up over the creature entries, 2 + 1 = 3.
        own["Creatures"] = base::Json::array({{{"Kill", 2}}, {{"Kill", 1}}});
        WithRecords(base::Json::array({own}), base::Json::object(), [&](engine::Client& client) {
            GameManager::currentGameMode(GameMode::StoryMode);
            GameManager::isLevelCompleted = c.completed;
            GameManager::PartyHostUserId("A");
            GameManager::StoryModeHumanLevelIndex = c.index;
            GameData::intance().humanLevels.resize(10);  // a story of ten missions
            GameManager::TotalActualPlayerCount = 1;
            GameManager::currentGameRewaredXP = 300;
            GameManager::currentXP = 0;
            GameManager::currentXPLevelNo = 1;
            ASSERT_TRUE(engine::Scenes::Load("GameOver").Ok());
            Play(client, 0.1);
            const Ref<GameOverController> screen = engine::FindObjectOfType<GameOverController>(true);
            ASSERT_TRUE(screen);
            EXPECT_EQ(screen->titleLbl->Text(), c.title);
            // A completed mission adds 500 to the match XP, giving 800, while a failed one keeps
            // the plain 300.
            const std::int64_t xp = 300 + (c.completed ? 500 : 0);
            // The second half allows for a level-up, after which currentXP need not equal the
            // granted sum.
            EXPECT_TRUE(GameManager::currentXP == xp || GameManager::currentXPLevelNo > 1) << "granted before any animation";
            EXPECT_EQ(screen->rewardMultiplyBtn->Owner()->IsActiveSelf(), c.coins > 0);
            if (c.coins > 0) {
                EXPECT_EQ(screen->rewardMultiplyLbl->Text(), c.offer);
                // The extra amount is what the multiplier adds on top of the coins already earned:
                // 40 coins at 4x give 40 * 3 = 120, and 10 coins at 8x give 70.
                EXPECT_EQ(screen->extraReawardCoin, c.coins * (GameOverController::Multiplier(c.coins) - 1));
            }
            EXPECT_EQ(screen->nextLevel->Owner()->IsActiveSelf(), c.nextShown);
            // The labels count up over time, so they are read after the animations have had time
            // to finish.
            Play(client, 20);
            EXPECT_EQ(screen->coinRewardLbl->Text(), std::to_string(c.coins));
            EXPECT_EQ(screen->enemyKilledLbl->Text(), "4");
            EXPECT_EQ(screen->mineralCollectedLbl->Text(), "5");
            EXPECT_EQ(screen->creatureKilledLbl->Text(), "3");
            EXPECT_EQ(screen->footerObject->AnchoredPosition().y, 0.0f) << "the buttons slide in at the end";
            // Level and XP are compared with the current game values, so the check holds whether
            // or not the grant raised the level.
            EXPECT_EQ(screen->xpLevelLbl->Text(), std::to_string(GameManager::currentXPLevelNo));
            EXPECT_EQ(screen->xpLbl->Text(), std::to_string(GameManager::currentXP) + " XP");
            // Cleared first, so that a true value afterwards can only come from the button.
            GameManager::isAutoStartLevel = false;
            screen->OnNextButton();
            EXPECT_TRUE(GameManager::isAutoStartLevel) << "Next starts the next mission from the hub";
            // The index is read after the press, so the condition uses whatever value the button
            // has left in it.
            EXPECT_EQ(GameManager::canShowInterstitial, GameManager::StoryModeHumanLevelIndex > 2 && GameManager::isShowAdsOnGameoverStoryMode);
        });
    }
}

}  // namespace
}  // namespace game::test
