// The team HUDs from the shipped HUD template: the match start popup, the score bar and board,
// the end popup, the mineral lead effect and the survival HUD's clock and zone flash.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/hud/GameStartPopup.h>
#include <game/hud/LevelUIDeathMatch.h>
#include <game/hud/LevelUIMineralHunt.h>
#include <game/hud/LevelUISurvivalMode.h>
#include <game/hud/ScoreBoardItem.h>
#include <game/hud/UIMap/GlobalMap.h>
#include <game/hud/UIMap/MiniMapManager.h>
#include <game/match/GameScene/LevelManagerDeathMatch.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <engine/anim/Tweens.h>
#include <engine/render/Texture.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// The set-up routine finishes at once, which leaves scores, clock and player list to be written by
// the tests. The rest of the level manager's behaviour is inherited unchanged.
class QuietLevel final : public LevelManagerDeathMatch {
public:
    // The HUD is under test, not the level's own set-up.
    engine::Routine SetupingLevel() override { co_return; }
};

// Adds nothing to its base. The id, name and team are filled in by hand after the component is
// created.
class TestPlayer final : public PlayerControllerParent {};

// Builds a player record with zero counts and empty picture fields. Tests that need more, such as
// minerals, write extra keys over it.
base::Json Record(const std::string& id, int team, const std::string& name) {
    return base::Json{{"UserId", id}, {"TeamId", team}, {"Name", name}, {"ProfileImageType", 0}, {"ProfileImage", ""},
                      {"ProfileImageFrame", ""}, {"SocialId", ""}, {"EnemyKill", 0}, {"DeathCount", 0}};
}

// Blue goes with team 0 and red with team 1, whichever side of the screen the team is shown on.
// Yellow marks the user's own record.
constexpr engine::Color kBlue{0, 0.6823f, 1, 1};
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};

// The channels are compared within 1e-4 because the constants are rounded: 0.6823 still matches
// 174/255, about 0.68235, where an exact comparison would fail.
bool Same(engine::Color a, engine::Color b) {
    return std::abs(a.r - b.r) < 1e-4f && std::abs(a.g - b.g) < 1e-4f && std::abs(a.b - b.b) < 1e-4f && std::abs(a.a - b.a) < 1e-4f;
}

/// A team map as far as the HUD reads one: the party's records, a level manager with the
/// players registered, and the shipped HUD template placed in the scene.
struct Match {
    // Globals come first, then the party's records, the level and its players, and the HUD last,
    // so that it finds them all when it sets itself up. The user is always "A", whose record is in
    // team 1, while myTeam is given separately; with myTeam 0 the user's record therefore lies in
    // the other team.
    Match(engine::Client& c, GameMode mode, std::int64_t myTeam, const base::Json& records) : client(c) {
        GameManager::UserId("A");
        GameManager::currentGameMode(mode);
        GameManager::MyTeamId = myTeam;
        GameManager::DeathMatchTargetKill = 30;
        party = SceneObject::Create("Party")->AddComponent<PartyManager>();
        party->currentPlayerData = records;
        level = SceneObject::Create("Level")->AddComponent<QuietLevel>();
        for (const base::Json& record : records) {
            const auto player = SceneObject::Create(base::json::GetText(record, "Name"))->AddComponent<TestPlayer>();
            player->userId = base::json::GetText(record, "UserId");
            player->playerName = base::json::GetText(record, "Name");
            player->playerTeamId = base::json::GetInt64(record, "TeamId");
            // Players register themselves as well, so the list can hold the same one twice. A test
            // that depends on the number of players has to remove the repeats first, as the team
            // list test does.
            if (level) level->playerControllers.push_back(player);
        }
        const auto prototype = engine::Builtin::Load<SceneObject>("UI/TeamHUD");
        EXPECT_TRUE(prototype);
        if (prototype) hud = engine::Clone(prototype);
        // Two frames let the cloned HUD set itself up before a test reads LevelUI::instance.
        Frames(2);
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) client.Advance(0.02);
    }
    void Seconds(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) client.Advance(0.05);
    }
    // Returns the names in slot order and skips inactive slots, which are the unfilled places. An
    // active slot must contain a label, since the result of the search is used without a check.
    [[nodiscard]] std::vector<std::string> SlotNames(const std::vector<Ref<SceneObject>>& slots) const {
        std::vector<std::string> names;
        for (const auto& slot : slots) {
            if (slot->IsActiveSelf()) names.push_back(slot->FindInChildren<ui::Label>(true)->Text());
        }
        return names;
    }

    engine::Client& client;
    Ref<PartyManager> party;
    Ref<QuietLevel> level;
    // Root of the cloned template, null if it did not load. The tests reach the view through
    // LevelUI's accessors and assert on that.
    Ref<SceneObject> hud;
};

// The teams are interleaved: A, C, D, E, G and H are in team 1, B and F in team 0. Grouping by
// team thus gives a different order from the record order, and team 1 is one player too many for
// five slots.
base::Json SixAgainstTwo() {
    return base::Json::array({Record("A", 1, "Ann"), Record("B", 0, "Ben"), Record("C", 1, "Cid"), Record("D", 1, "Dot"),
                              Record("E", 1, "Eve"), Record("F", 0, "Fay"), Record("G", 1, "Gus"), Record("H", 1, "Hal")});
}

TEST(TeamHud, TheStartPopupShowsTheModeItsRuleAndBothTeamsOwnSideInItsColour) {
    struct Case {
        GameMode mode;
        std::int64_t myTeam;
        std::string title, rule;
        std::vector<std::string> own, others;
        engine::Color ownColour, otherColour;
    };
    // The 30 in the death match rule comes from DeathMatchTargetKill, which the fixture sets, so
    // the two must be changed together.
    const std::vector<Case> cases = {
        // Team 1 has six players for five slots: the sixth is not shown.
        {GameMode::DeathMatch, 1, "Team Death Match", "The first team to get 30 kills takes the win!",
         {"Ann", "Cid", "Dot", "Eve", "Gus"}, {"Ben", "Fay"}, kRed, kBlue},
        {GameMode::DeathMatch, 0, "Team Death Match", "The first team to get 30 kills takes the win!",
         {"Ben", "Fay"}, {"Ann", "Cid", "Dot", "Eve", "Gus"}, kBlue, kRed},
        {GameMode::MineralHuntMode, 0, "Mineral Hunt", "The team with the most mineral at the end wins.",
         {"Ben", "Fay"}, {"Ann", "Cid", "Dot", "Eve", "Gus"}, kBlue, kRed},
    };
    for (const Case& c : cases) {
        test::RunGameClient([&](engine::Client& client) {
            Match m(client, c.mode, c.myTeam, SixAgainstTwo());
            const Ref<LevelUI> hud = LevelUI::instance;
            ASSERT_TRUE(hud);
            const Ref<GameStartPopup> popup = hud->gameStartPopup;
            ASSERT_TRUE(popup);
            EXPECT_EQ(popup->titleText->Text(), c.title);
            EXPECT_EQ(popup->infoText->Text(), c.rule);
            // team1Objects holds the user's own side, not the team with id 1. With myTeam 0 it
            // lists Ben and Fay, whose TeamId is 0.
            EXPECT_EQ(m.SlotNames(popup->team1Objects), c.own);
            EXPECT_EQ(m.SlotNames(popup->team2Objects), c.others);
            // The colour follows the team id and not the side: the own background is red for team
            // 1 and blue for team 0.
            EXPECT_TRUE(Same(popup->myTeamBg->GetColor(), c.ownColour));
            EXPECT_TRUE(Same(popup->oppTeamBg->GetColor(), c.otherColour));
            EXPECT_FALSE(popup->popup->isOpen) << "the level's intro opens it";
        });
    }
}

TEST(TeamHud, OneHudRemainsOnATeamMapAndItIsTheModesView) {
    for (const GameMode mode : {GameMode::DeathMatch, GameMode::MineralHuntMode}) {
        test::RunGameClient([&](engine::Client& client) {
            Match m(client, mode, 0, SixAgainstTwo());
            ASSERT_TRUE(LevelUI::instance);
            // The view for the current mode must be present and the other team view's accessor
            // must be null.
            EXPECT_EQ(static_cast<bool>(LevelUI::instanceDeathMatch()), mode == GameMode::DeathMatch);
            EXPECT_EQ(static_cast<bool>(LevelUI::instanceMineralHunt()), mode == GameMode::MineralHuntMode);
            EXPECT_FALSE(LevelUI::instanceSurvivalMode());
            // Counting the views in the scene catches a second one that the accessors alone would
            // not reveal.
            EXPECT_EQ(engine::FindObjectsOfType<TeamLevelUI>().size(), 1U);
        });
    }
}

TEST(TeamHud, TheScoreBarAndBoardPutTheOwnTeamFirstInItsColourAndFollowTheLevel) {
    for (const std::int64_t myTeam : {0, 1}) {
        test::RunGameClient([&](engine::Client& client) {
            Match m(client, GameMode::DeathMatch, myTeam, SixAgainstTwo());
            const auto hud = LevelUI::instanceDeathMatch();
            ASSERT_TRUE(hud);
            // For a team 1 player the backgrounds are flipped by a negative x scale, which puts
            // the red half on the own side.
            const float mirror = myTeam != 0 ? -1.0f : 1.0f;
            EXPECT_EQ(hud->scoreUIBG->GetTransform().LocalScale().x, mirror);
            EXPECT_EQ(hud->SB_popupBG->GetTransform().LocalScale().x, mirror);
            EXPECT_TRUE(Same(hud->SB_team1Score->GetColor(), myTeam != 0 ? kRed : kBlue));
            EXPECT_TRUE(Same(hud->SB_team2Score->GetColor(), myTeam != 0 ? kBlue : kRed));
            // Own rows first, in server order, each from its team's row template.
            std::vector<std::string> ids;
            // Unlike the start popup, the board has no limit of five: Hal, the sixth of team 1,
            // gets a row too.
            for (const auto& row : hud->scoreBoardItems) ids.push_back(row->userId);
            const std::vector<std::string> expected = myTeam != 0 ? std::vector<std::string>{"A", "C", "D", "E", "G", "H", "B", "F"}
                                                                  : std::vector<std::string>{"B", "F", "A", "C", "D", "E", "G", "H"};
            EXPECT_EQ(ids, expected);
            const auto ownRow = hud->scoreBoardItems.front();
            EXPECT_EQ(ownRow->Owner()->GetTransform().Parent(), hud->SB_team1Content);
            const engine::Color rowColour = ownRow->Owner()->Get<ui::Image>()->GetColor();
            // The red channel is enough to tell the two row templates apart, as it is high in red
            // and low in blue.
            EXPECT_EQ(rowColour.r > 0.5f, myTeam != 0) << "the own rows use the own team's template";
            // The own record is written in yellow; the others keep the template's colour.
            for (const auto& row : hud->scoreBoardItems) EXPECT_EQ(Same(row->playerName->GetColor(), kYellow), row->userId == "A");

            // The level keeps scores by team id, while the labels are own and other. With 3 and
            // 12, a team 1 player sees "12" first and a team 0 player "03".
            m.level->team0Score = 3;
            m.level->team1Score = 12;
            // The first registered player is Ann, the user, so her 7 kills feed both the "Killed"
            // label and her row on the board.
            m.level->playerControllers.front()->enemyKill = 7;
            m.level->playerControllers.front()->deathCount = 2;
            hud->UpdateUI();
            EXPECT_EQ(hud->team1Score->Text(), myTeam != 0 ? "12" : "03");
            EXPECT_EQ(hud->team2Score->Text(), myTeam != 0 ? "03" : "12");
            EXPECT_EQ(hud->SB_team1Score->Text(), hud->team1Score->Text());
            EXPECT_EQ(hud->killedLbl->Text(), "Killed : 7");
            const auto annRow = std::find_if(hud->scoreBoardItems.begin(), hud->scoreBoardItems.end(),
                                             [](const auto& row) { return row->userId == "A"; });
            EXPECT_EQ((*annRow)->killCount->Text(), "07");
            EXPECT_EQ((*annRow)->deathCount->Text(), "02");
            *m.level->currentGameTime = 75.0;
            // Changing the level's time is enough to move the clock: neither UpdateUI() nor a
            // frame comes between the write and this check.
            EXPECT_EQ(hud->gameTimeLbl->Text(), "01:15");
        });
    }
}

TEST(TeamHud, TheEndPopupShowsWinDrawOrLossAtHalfSpeedForItsTime) {
    struct Case {
        std::int64_t winTeam;
        WinType winType;
        bool completed;
        const char* title;  // "win", "draw" or "" (unchanged)
    };
    // The player is in team 0 throughout, so winTeam 0 is a win and 1 a loss. The draw case also
    // has winTeam 1 yet expects the completed popup, so the win type must be looked at before the
    // team.
    const std::vector<Case> cases = {
        {0, WinType::HighestKillWin, true, "win"},
        {0, WinType::TechnicalWin, true, "win"},
        {1, WinType::Draw, true, "draw"},
        {1, WinType::HighestKillWin, false, ""},
        {1, WinType::TechnicalWin, false, ""},
    };
    for (const Case& c : cases) {
        test::RunGameClient([&](engine::Client& client) {
            Match m(client, GameMode::DeathMatch, 0, SixAgainstTwo());
            const auto hud = LevelUI::instanceDeathMatch();
            ASSERT_TRUE(hud);
            // Two unrelated sprites with known names serve as markers: "AKM" on the label means
            // the win picture was chosen and "Bucky" the draw picture. After a loss the label must
            // still have no sprite name.
            hud->winSprite = engine::Builtin::Load<engine::SpriteAsset>("Sprites/Weapons/AKM");
            hud->drawSprite = engine::Builtin::Load<engine::SpriteAsset>("Sprites/Weapons/Bucky");
            ASSERT_TRUE(hud->winSprite && hud->drawSprite);
            GameManager::winTeam = c.winTeam;
            GameManager::winType = c.winType;
            const auto shown = hud->StartRoutine(hud->ShowCompletePopup());
            // No frame has passed yet, so the routine must run up to its first wait as soon as it
            // is started, and slow the clock in that part.
            EXPECT_EQ(engine::Clock::Current().Scale(), 0.5);
            m.Seconds(1.5);  // 0.75 s of game time: the popup is open
            EXPECT_EQ(hud->MissonCompletedPopup->Owner()->IsActiveSelf(), c.completed);
            EXPECT_EQ(hud->MissonFailedPopup->Owner()->IsActiveSelf(), !c.completed);
            const auto& sprite = hud->GameOverText->GetSprite();
            const std::string title = c.title;
            const std::string expected = title == "win" ? "AKM" : title == "draw" ? "Bucky" : "";
            EXPECT_EQ(sprite ? sprite->name : std::string(), expected) << title;
            EXPECT_TRUE(shown.IsRunning());
            m.Seconds(6.0);  // 3.75 s of game time in all
            // When the routine ends it must also put the clock back to normal speed; otherwise
            // whatever follows would go on at half speed.
            EXPECT_FALSE(shown.IsRunning());
            EXPECT_EQ(engine::Clock::Current().Scale(), 1.0);
        });
    }
}

TEST(TeamHud, TheMineralLeadEffectPlaysOnTheFirstLeadAndOnEachChangeOfLeader) {
    // Scores (team 0 : team 1) and which label pulses for a player of team 0 and of team 1.
    struct Step {
        std::int64_t team0, team1;
        const char* team0Client;  // "own", "other" or "" (nothing)
        const char* team1Client;
    };
    // The steps depend on each other through lastLeadingTeamId. 1:0 makes team 0 the first leader
    // and pulses; the tie at 1:1 keeps that leader, so 2:1 is no change and stays still; 2:3 hands
    // the lead to team 1 and pulses again.
    const std::vector<Step> steps = {{0, 0, "", ""}, {1, 0, "own", "other"}, {1, 1, "", ""}, {2, 1, "", ""}, {2, 3, "other", "own"}};
    for (const std::int64_t myTeam : {0, 1}) {
        test::RunGameClient([&](engine::Client& client) {
            Match m(client, GameMode::MineralHuntMode, myTeam, SixAgainstTwo());
            const auto hud = LevelUI::instanceMineralHunt();
            ASSERT_TRUE(hud);
            // -1 means that no team has led yet. Zero could not be used for this, as it is a team
            // id.
            EXPECT_EQ(hud->lastLeadingTeamId, -1);
            for (const Step& step : steps) {
                m.Seconds(1);  // any earlier pulse has ended
                hud->UpdateLead(step.team0, step.team1);
                const std::string expected = myTeam == 0 ? step.team0Client : step.team1Client;
                // Read directly after UpdateLead() with no frame between, so a pulse has to start
                // within the call. team1Score is the own team's label for players of both teams.
                EXPECT_EQ(engine::Tweens::IsTweening(hud->team1Score->Owner()), expected == "own") << step.team0 << ":" << step.team1;
                EXPECT_EQ(engine::Tweens::IsTweening(hud->team2Score->Owner()), expected == "other") << step.team0 << ":" << step.team1;
            }
            EXPECT_EQ(hud->lastLeadingTeamId, 1);
            m.Seconds(1);
            // Whichever label pulsed last, this one has had a full second to return to its exact
            // starting scale.
            EXPECT_EQ(hud->team2Score->Owner()->GetTransform().LocalScale().x, 1.0f) << "the pulse goes out and back once";
        });
    }
}

TEST(TeamHud, ScoreRowsCountMineralsFromTheIdsThenTheExtraThenNone) {
    test::RunGameClient([](engine::Client& client) {
        Match m(client, GameMode::MineralHuntMode, 0, SixAgainstTwo());
        const auto hud = LevelUI::instanceMineralHunt();
        ASSERT_TRUE(hud && !hud->scoreBoardItems.empty());
        const auto row = hud->scoreBoardItems.front();
        // The first record carries both sources with different counts, 3 ids against 5 in the
        // extra data, so "03" proves that the ids win. An extra object without the count reads as
        // zero, as does a record with neither.
        const std::vector<std::pair<base::Json, std::string>> cases = {
            {{{"MineralPointIds", {"m1", "m2", "m3"}}, {"Extra", {{"MineralPointCount", 5}}}}, "03"},
            {{{"Extra", {{"MineralPointCount", 5}}}}, "05"},
            {{{"Extra", base::Json::object()}}, "00"},
            {base::Json::object(), "00"},
        };
        for (const auto& [fields, shown] : cases) {
            base::Json record = Record("B", 0, "Ben");
            for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
            // The same row is filled again and again, so each call must overwrite the mineral
            // count left by the one before.
            row->SetupUI(record, GameMode::MineralHuntMode);
            EXPECT_EQ(row->mineralCount->Text(), shown) << fields.dump();
            EXPECT_TRUE(row->mineralObject->IsActiveSelf());
        }
        row->SetupUI(Record("B", 0, "<b>Ben</b>"), GameMode::DeathMatch);
        EXPECT_FALSE(row->mineralObject->IsActiveSelf()) << "the mineral column shows in mineral hunt only";
        EXPECT_FALSE(row->playerName->RichText()) << "a name is shown as typed";
        // This record lacks the name, team and counts, so SetupUI() has to accept missing keys.
        row->SetupUI(base::Json{{"UserId", "B"}, {"IsMvp", true}}, GameMode::DeathMatch);
        EXPECT_TRUE(row->mvpObject->IsActiveSelf());
        row->SetAsMVP(false);
        EXPECT_FALSE(row->mvpObject->IsActiveSelf());
    });
}

TEST(TeamHud, TheSurvivalClockTurnsRedInItsLastTenSecondsAndTheZoneFlashKeepsOnePulse) {
    test::RunGameClient([](engine::Client& client) {
        GameManager::currentGameMode(GameMode::SurvivalMode);
        const auto object = SceneObject::Create("HUD");
        // The view is built by hand, without the template or a level, and is given just the clock
        // label and flash image used here.
        const auto hud = object->AddComponent<LevelUISurvivalMode>();
        hud->gameTimeLbl = SceneObject::Create("Clock")->AddComponent<ui::Label>();
        hud->circleDamageImage = SceneObject::Create("Flash")->AddComponent<ui::Image>();
        // 10.1 and 10.0 show the same digits but a different colour, so the limit is tested on the
        // exact time, with 10 itself included, and not on the rounded text. Times below zero are
        // shown as 00:00.
        hud->updateGameTime(10.1);
        EXPECT_EQ(hud->gameTimeLbl->Text(), "00:10");
        hud->updateGameTime(10.0);
        EXPECT_EQ(hud->gameTimeLbl->Text(), "<color=red>00:10</color>");
        hud->updateGameTime(-3);
        EXPECT_EQ(hud->gameTimeLbl->Text(), "<color=red>00:00</color>");

        const auto flash = hud->circleDamageImage;
        // The count is compared with this starting value, so tweens that were already running do
        // not disturb the check.
        const std::size_t before = engine::Tweens::Scheduler().Count();
        hud->ShowCircleDamage(true);
        EXPECT_TRUE(flash->IsEnabled());
        EXPECT_FLOAT_EQ(flash->GetColor().a, 0.8f);
        for (int i = 0; i < 20; ++i) {
            client.Advance(0.05);
            hud->ShowCircleDamage(true);  // checks keep coming while the player is outside
        }
        // ShowCircleDamage(true) has been called 21 times by now. Starting a tween on each call
        // would give 21 more than before; one more means that the running pulse is kept.
        EXPECT_EQ(engine::Tweens::Scheduler().Count(), before + 1);
        EXPECT_GT(flash->GetColor().a, 0.19f);
        hud->ShowCircleDamage(false);
        EXPECT_FALSE(flash->IsEnabled());
        // Hiding the image is not enough: its tween must be stopped too, or it would go on
        // changing a hidden image.
        EXPECT_FALSE(engine::Tweens::IsTweening(flash->Owner()));
    });
}

// The team list: the own team's players in registry order, one colour per slot, a teammate
// past the last colour without a row; a registration rebuilds it; the spectator camera's new
// target moves the maps' focus.
TEST(TeamHud, TheTeamListNumbersAndColoursTheOwnTeamAndTheMapsFollowTheWatchedPlayer) {
    test::RunGameClient([](engine::Client& client) {
        Match m(client, GameMode::DeathMatch, 1, SixAgainstTwo());
        const Ref<LevelUI> hud = LevelUI::instance;
        ASSERT_TRUE(hud);
        ASSERT_TRUE(hud->playerListContent);
        ASSERT_EQ(hud->playerIconColors.size(), 5U);
        // The fixture lists the players and they register themselves too: keep one of each.
        auto& players = m.level->playerControllers;
        // std::unique removes equal neighbours only, so this relies on a player's two entries
        // standing next to each other. The size check that follows fails if they do not.
        players.erase(std::unique(players.begin(), players.end(), [](const auto& x, const auto& y) { return x.Get() == y.Get(); }),
                      players.end());
        ASSERT_EQ(players.size(), 8U);
        // Builds the list again from the cleaned registry, since the repeats would have used up
        // numbers and colours.
        hud->setupPlayerList();
        m.Frames(1);
        const auto rowTexts = [&] {
            std::vector<std::string> texts;
            for (const auto& row : hud->playerListContent->GetTransform().Children()) {
                // The first label in a row is the number and the second the name, so the
                // template's order of children matters here.
                const auto labels = row->FindAllInChildren<ui::Label>(true);
                texts.push_back(labels.at(0)->Text() + " " + labels.at(1)->Text());
            }
            return texts;
        };
        EXPECT_EQ(rowTexts(), (std::vector<std::string>{"1 Ann", "2 Cid", "3 Dot", "4 Eve", "5 Gus"}));
        for (const auto& player : m.level->playerControllers) {
            SCOPED_TRACE(player->playerName);
            // Hal, id H, is the sixth of team 1 and there are five colours, so he is treated like
            // the other team: number 0 and no row.
            if (player->playerTeamId != 1 || player->userId == "H") {
                EXPECT_EQ(player->playerNo, 0) << "no row for the other team nor past the last colour";
                EXPECT_FALSE(player->playerListItem);
                continue;
            }
            ASSERT_TRUE(player->playerListItem);
            // playerNo counts from 1 and the colours from 0. A number of 0 would wrap to a huge
            // index, which at() turns into an exception instead of a bad read.
            const auto slot = static_cast<std::size_t>(player->playerNo - 1);
            EXPECT_TRUE(Same(player->miniMapFlagColor, hud->playerIconColors.at(slot)));
            EXPECT_TRUE(Same(player->playerListItem->FindAllInChildren<ui::Image>(true).at(1)->GetColor(), hud->playerIconColors[slot]));
        }

        // A registration rebuilds the list; a newcomer who sorts first takes number 1.
        const auto newcomer = SceneObject::Create("Abe")->AddComponent<TestPlayer>();
        // The id and name both sort before Ann's, and the fields are filled before
        // RegisterPlayer() because the rebuilt list shows them.
        newcomer->userId = "0";
        newcomer->playerName = "Abe";
        newcomer->playerTeamId = 1;
        m.level->RegisterPlayer(newcomer);
        m.Frames(1);
        // With five colours for seven team mates, Abe's arrival moves the others down by one and
        // Gus loses his row.
        EXPECT_EQ(rowTexts(), (std::vector<std::string>{"1 Abe", "2 Ann", "3 Cid", "4 Dot", "5 Eve"}));

        // Flags made after the list numbered the player still get its number and colour.
        const Ref<MiniMapManager> maps = MiniMapManager::intance;
        ASSERT_TRUE(maps);
        newcomer->CreateMinimapFlag();
        // Two flags are made for a player. The one at index 0 is checked for its number here; the
        // one at index 1 is what the global map focuses on below.
        ASSERT_EQ(newcomer->miniMapFlags.size(), 2U);
        EXPECT_EQ(newcomer->miniMapFlags[0]->Owner()->FindInChildren<ui::Label>(true)->Text(), "1");

        const Ref<SceneObject> watchedObject = SceneObject::Create("Watched");
        watchedObject->AddComponent<HealthController>();
        const Ref<MyPlayerController> watched = watchedObject->AddComponent<MyPlayerController>();
        watched->miniMapFlags = maps->CreatePlayerFlag(watchedObject, false);
        // An object without a player controller must not move the focus to the watched player.
        // This comes before the real change, after which the comparison would prove nothing.
        hud->OnDeathCameraTargetChange(SceneObject::Create("NotAPlayer"));
        EXPECT_NE(maps->globalMap->focusFlag, watched->miniMapFlags[1]);
        hud->OnDeathCameraTargetChange(watchedObject);
        EXPECT_EQ(maps->globalMap->focusFlag, watched->miniMapFlags[1]);
    });
}

}  // namespace
}  // namespace game
