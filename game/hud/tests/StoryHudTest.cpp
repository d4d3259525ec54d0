// The story HUD from the shipped template on the catalogue's first story level: the mission
// rows and lines as the missions' managers count, their timing, the mission and settings
// buttons; and the two mission widgets on their own for every state a mission can be in.
#include <game/core/AnimPopup/AnimCanvasGroupPopup.h>
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/home/SettingScreen.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/LevelScript/Level.h>
#include <game/match/LevelScript/MissionDisplayItem.h>
#include <game/match/LevelScript/MissionUiItem.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/LayoutComponents.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// The status is set by hand while the progress stays at 2 of 5, so the two are independent. A
// completed mission that still reads "2/5" shows that the widgets take the state from
// GetMissionStatus() and do not work it out from the counts.
class SetMission final : public Mission {
public:
    MissionStatus status = MissionStatus::InProgress;
    bool counted = false;
    MissionStatus GetMissionStatus() override { return status; }
    bool isProgressBased() override { return counted; }
    int GetCurrentProgress() override { return 2; }
    int GetTotalProgress() override { return 5; }
};

// The colours are handed to the widgets under test and compared with what those widgets paint, so
// the two must stay different from one another.
constexpr engine::Color kDone{0, 1, 0, 1};
constexpr engine::Color kGoing{1, 1, 0, 1};

// Gives the label its own scene object, which keeps the texts and colours of the widget's several
// labels apart.
Ref<ui::Label> Text(const char* name) { return SceneObject::Create(name)->AddComponent<ui::Label>(); }

TEST(MissionWidgets, LinesAndRowsShowTheMissionsStateItsProgressAndAFailedOneAsInProgress) {
    struct Case {
        const char* name;
        MissionStatus status;
        bool counted;
        std::string line, shortLine, rowState, rowProgress;
        engine::Color colour;
    };
    // A counting mission shows its name and counts in both forms of the line. A plain one shows
    // its description in the long form and its name in the short one. The counted cases expect
    // "2/5" in the line but "2 / 5", with spaces, in the row; an uncounted row has an empty
    // progress text.
    const Case cases[] = {
        {"counting, in progress", MissionStatus::InProgress, true, "Hunt (2/5)", "Hunt (2/5)", "In Progress", "2 / 5", kGoing},
        {"counting, completed", MissionStatus::Completed, true, "Hunt (2/5)", "Hunt (2/5)", "Completed", "2 / 5", kDone},
        {"plain, in progress", MissionStatus::InProgress, false, "Find the #TARGET#", "Hunt", "In Progress", "", kGoing},
        {"plain, failed", MissionStatus::Failed, false, "Find the #TARGET#", "Hunt", "In Progress", "", kGoing},
        {"plain, completed", MissionStatus::Completed, false, "Find the #TARGET#", "Hunt", "Completed", "", kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunGameClient([&](engine::Client&) {
            Ref<SetMission> mission(new SetMission());
            mission->missionName = "Hunt";
            mission->missionDescription = "Find the #TARGET#";
            mission->status = c.status;
            mission->counted = c.counted;

            const Ref<MissionDisplayItem> line = SceneObject::Create("Line")->AddComponent<MissionDisplayItem>();
            line->missionNameLbl = Text("LineText");
            line->ArrowIcon = SceneObject::Create("Arrow")->AddComponent<ui::Image>();
            line->missionCompleted = kDone;
            line->missionInProgress = kGoing;
            // Refreshing before setupMission() must cope with an unset mission and leave the label
            // empty.
            line->UpdateUI(true);
            EXPECT_EQ(line->missionNameLbl->Text(), "") << "nothing without a mission";
            // setupMission() writes the long form of the line. The later UpdateUI(true) switches
            // the same label to the short form, so the order of these checks matters.
            line->setupMission(mission);
            EXPECT_EQ(line->missionNameLbl->Text(), c.line);
            EXPECT_EQ(line->ArrowIcon->GetColor(), c.colour);
            EXPECT_EQ(line->missionNameLbl->GetColor(), c.colour);
            line->UpdateUI(true);
            EXPECT_EQ(line->missionNameLbl->Text(), c.shortLine);

            const Ref<MissionUiItem> row = SceneObject::Create("Row")->AddComponent<MissionUiItem>();
            row->missionNameLbl = Text("Name");
            row->missionDescriptionLbl = Text("Description");
            row->missionStatsLbl = Text("State");
            row->missionProgressLbl = Text("Progress");
            row->missionStatsBg = SceneObject::Create("StateBg")->AddComponent<ui::Image>();
            row->missionCompleted = kDone;
            row->missionInProgress = kGoing;
            row->setupMission(mission);
            EXPECT_EQ(row->missionNameLbl->Text(), "Hunt");
            // The placeholder is expected literally: neither widget replaces #TARGET#.
            EXPECT_EQ(row->missionDescriptionLbl->Text(), "Find the #TARGET#");
            EXPECT_EQ(row->missionStatsLbl->Text(), c.rowState);
            EXPECT_EQ(row->missionProgressLbl->Text(), c.rowProgress);
            EXPECT_EQ(row->missionStatsBg->GetColor(), c.colour);
        });
    }
}

/// The first story level with the shipped story HUD, its kill mission counted by a real enemy
/// manager and its hostage mission with no hostages in the scene.
struct StoryLevel {
    // The mode and level index are global state and are set before currentStoryLevel(), which
    // takes no arguments. The enemy manager and settings screen are in the scene before the HUD is
    // cloned, so they are there when it sets itself up.
    explicit StoryLevel(engine::Client& c) : client(c) {
        GameManager::currentGameMode(GameMode::StoryMode);
        GameManager::StoryModeHumanLevelIndex = 1;
        level = GameData::intance().currentStoryLevel();
        // An ASSERT cannot be used in a constructor because it returns a value-less result, so
        // failures here are recorded and construction goes on. The tests therefore assert on hud
        // before using it.
        EXPECT_TRUE(level && level->missions.size() == 2U);
        enemies = SceneObject::Create("Enemies")->AddComponent<EnemyManager>();
        const auto settingsObject = SceneObject::Create("Settings");
        settings = settingsObject->AddComponent<SettingScreen>();
        settings->popup = settingsObject->AddComponent<AnimPopup>();
        settings->TutorialButtonsObject = SceneObject::Create("Tutorial");
        const auto prototype = engine::Builtin::Load<SceneObject>("UI/StoryHUD");
        EXPECT_TRUE(prototype);
        if (prototype) (void)engine::Clone(prototype);
        // Two frames of 0.05 s pass before LevelUI::instance is read. The clone's own return value
        // is dropped, as this instance is the way to the HUD.
        Seconds(0.1);
        hud = LevelUI::instance;
    }
    // Resets the static level index, which would otherwise stay at 1 for whatever runs after this
    // fixture.
    ~StoryLevel() { GameManager::StoryModeHumanLevelIndex = 0; }
    void Seconds(double seconds) {
        // The small tolerance stops a rounded sum of 0.05 steps that falls just short of the
        // target from adding a frame: Seconds(0.4) is eight frames. The timing checks below rely
        // on that.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) client.Advance(0.05);
    }
    // Counts the line objects under the content transform, not the entries of missionDisplayList.
    // Needs a non-null hud.
    [[nodiscard]] std::size_t Lines() const { return hud->MInfo_content->GetTransform().Children().size(); }

    engine::Client& client;
    Ref<Level> level;
    Ref<EnemyManager> enemies;
    Ref<SettingScreen> settings;
    Ref<LevelUI> hud;
};

TEST(StoryHud, TheMissionPopupAndLinesFollowTheMissionsAndComeOneByOne) {
    test::RunGameClient([](engine::Client& client) {
        StoryLevel s(client);
        const Ref<LevelUI> hud = s.hud;
        ASSERT_TRUE(hud);
        ASSERT_EQ(hud->missionUiList.size(), 2U) << "one row per mission at the set-up";
        EXPECT_EQ(hud->missionUiList[0]->missionNameLbl->Text(), "Kill 5 enemies");
        EXPECT_FALSE(hud->btnSpector->IsActiveSelf());

        hud->openMissionInfoStarting();
        s.Seconds(0.4);  // the popup's animation
        EXPECT_TRUE(hud->missionInfoPopup->isOpen);
        // Opened for the match start, the popup has no close button, so it is closed from code
        // with closeMissionInfo(). Opened by the mission button further down, it has one.
        EXPECT_FALSE(hud->MP_closeBtn->Owner()->IsActiveSelf());
        EXPECT_EQ(hud->MP_footerLbl->Text(), "Game Starting soon...");
        EXPECT_EQ(hud->MP_levelNoLbl->Text(), s.level->levelName);
        EXPECT_EQ(hud->MP_characterTypeLbl->Text(), "Human");
        // The total counts completed missions, not kills: 0 of 2 here, and 1 of 2 once the kill
        // mission is done.
        EXPECT_EQ(hud->MP_overrollProgressLbl->Text(), "Overall Progress: <color=yellow> 0 / 2</color>");
        EXPECT_EQ(hud->missionUiList[1]->missionStatsLbl->Text(), "In Progress") << "a failed mission reads in progress";
        hud->closeMissionInfo();
        s.Seconds(0.4);
        EXPECT_FALSE(hud->missionInfoPopup->isOpen);

        // The lines: the popup after 2 s, the first line 4.5 s after the start, the next 2.5 s later.
        (void)hud->StartRoutine(hud->setupMissionInfoStarting(true));
        // The waits add up, so the checks fall at 1.9, 4.3, 4.7, 6.9 and 7.4 s after the routine
        // starts. They sit on either side of the first line at 4.5 s and the second at 7 s;
        // changing one wait shifts the later ones.
        s.Seconds(1.9);
        EXPECT_FALSE(hud->missionInfoTextPopup->isOpen);
        s.Seconds(2.4);
        EXPECT_TRUE(hud->missionInfoTextPopup->isOpen);
        EXPECT_EQ(s.Lines(), 0U);
        s.Seconds(0.4);
        EXPECT_EQ(s.Lines(), 1U);
        s.Seconds(2.2);
        EXPECT_EQ(s.Lines(), 1U);
        s.Seconds(0.5);
        ASSERT_EQ(hud->missionDisplayList.size(), 2U);
        EXPECT_EQ(hud->missionDisplayList[0]->missionNameLbl->Text(), "Kill 5 enemies (0/5)");
        EXPECT_EQ(hud->missionDisplayList[1]->missionNameLbl->Text(), "Free the hostage (0/1)");
        const auto group = hud->missionDisplayList[1]->Owner()->Get<ui::Group>();
        ASSERT_TRUE(group);
        // This brings the total to 8 s, one second after the second line is due, by which time its
        // fade must have reached full alpha.
        s.Seconds(0.6);
        EXPECT_FLOAT_EQ(group->Alpha(), 1.0f) << "each line fades in";

        // Progress: the counts and the short names, packed closer.
        s.enemies->enemyKilled = 5;
        // Writing enemyKilled does not by itself refresh the HUD in this test; UpdateUI() reads
        // the missions again and rewrites the lines, the rows and the overall total.
        hud->UpdateUI();
        // The spacing is negative, so neighbouring lines are pulled together by 50 units instead
        // of being set apart.
        EXPECT_EQ(hud->MInfo_content->Get<ui::LinearLayoutGroup>()->settings.spacing, -50.0f);
        EXPECT_EQ(hud->missionDisplayList[0]->missionNameLbl->Text(), "Kill 5 enemies (5/5)");
        EXPECT_EQ(hud->missionUiList[0]->missionStatsLbl->Text(), "Completed");
        EXPECT_EQ(hud->MP_overrollProgressLbl->Text(), "Overall Progress: <color=yellow> 1 / 2</color>");
        // 75 s is one minute and 15 s, shown with two digits for each part.
        hud->updateGameTime(75);
        EXPECT_EQ(hud->MP_timerLbl->Text(), "Time: <color=yellow>01:15</color>");

        // The mission button opens the list with its close button; the close button closes it.
        hud->missionInfoBtn->Press();
        s.Seconds(0.4);
        EXPECT_TRUE(hud->missionInfoPopup->isOpen);
        // The same popup is reused, so this opening must bring back the close button and clear the
        // footer that the starting version had set.
        EXPECT_TRUE(hud->MP_closeBtn->Owner()->IsActiveSelf());
        EXPECT_EQ(hud->MP_footerLbl->Text(), "");
        hud->MP_closeBtn->Press();
        s.Seconds(0.4);
        EXPECT_FALSE(hud->missionInfoPopup->isOpen);
    });
}

TEST(StoryHud, TheSettingsButtonOpensTheSettingsAndOutsideAStoryMatchTheMissionPopupsDoNothing) {
    test::RunGameClient([](engine::Client& client) {
        StoryLevel s(client);
        ASSERT_TRUE(s.hud);
        s.hud->settingBtn->Press();
        s.Seconds(0.4);
        EXPECT_TRUE(s.settings->popup->isOpen);
        EXPECT_TRUE(s.settings->TutorialButtonsObject->IsActiveSelf()) << "no level manager: not inside a level";

        // The mode changes after the HUD was built for a story match, so the popups must look at
        // the current mode when called and not at the one they were set up in.
        GameManager::currentGameMode(GameMode::DeathMatch);
        s.hud->openMissionInfoNormal();
        s.Seconds(0.4);
        EXPECT_FALSE(s.hud->missionInfoPopup->isOpen);
        (void)s.hud->StartRoutine(s.hud->setupMissionInfoStarting(true));
        // Five seconds is past both the 2 s popup delay and the 4.5 s of the first line, so a
        // routine that carried on would be noticed.
        s.Seconds(5);
        EXPECT_FALSE(s.hud->missionInfoTextPopup->isOpen);
        EXPECT_TRUE(s.hud->missionDisplayList.empty());
    });
}

}  // namespace
}  // namespace game
