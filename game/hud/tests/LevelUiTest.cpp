// The HUD base on its own: kill phrases, the small-message queue, the task timer, the rising
// texts and the end routines, stepped frame by frame.
#include <game/core/AnimPopup/AnimPopup.h>
#include <game/core/GameManager.h>
#include <game/hud/KillShotUI.h>
#include <game/hud/LevelUI.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include "../../tests/TestClient.h"

namespace game {
namespace {

using engine::Ref;
using engine::SceneObject;

// The label goes on a child and not on the parent itself, so a HUD part that looks for its text
// among its children can find it. The parent must exist already, as it is used without a check.
Ref<ui::Label> LabelUnder(const Ref<SceneObject>& parent) {
    const auto child = SceneObject::Create("Text");
    child->GetTransform().SetParent(parent);
    return child->AddComponent<ui::Label>();
}

// Builds a HUD with the fields these tests touch filled in by hand, in place of a prefab. The game
// mode is set before the LevelUI is created, and two frames run at the end so that the component
// has started when a test begins.
struct Hud {
    explicit Hud(engine::Client& c) : client(c) {
        GameManager::currentGameMode(GameMode::DeathMatch);
        hud = SceneObject::Create("HUD")->AddComponent<LevelUI>();
        hud->killShotPrefab = "UI/KillShotBanner";
        hud->KillShotContent = SceneObject::Create("Banners");
        hud->xpMsgPrefab = "UI/KillFeedEntry";
        hud->XpMsgAreaContent = SceneObject::Create("XpTexts");
        // Three phrases are enough to see the first, a step, and the stay on the last one.
        hud->killPhrases = {"Kill!", "Double!", "Triple!"};
        hud->smallMessageObj = SceneObject::Create("SmallMessage");
        smallText = LabelUnder(hud->smallMessageObj);
        hud->taskTimerPopup = SceneObject::Create("Task")->AddComponent<ui::Group>();
        hud->taskTimerTimeLbl = SceneObject::Create("Time")->AddComponent<ui::Label>();
        hud->taskTimerMessageLbl = SceneObject::Create("Message")->AddComponent<ui::Label>();
        hud->taskTimerFill = SceneObject::Create("Fill")->AddComponent<ui::Image>();
        hud->taskTimerIcon = SceneObject::Create("Icon")->AddComponent<ui::Image>();
        Frames(0.04);
    }
    void Frames(double seconds) {
        // Adding 0.02 again and again gathers rounding error. The 1e-9 margin keeps a sum that
        // lands a hair below the goal from adding a frame: for 0.04 the loop runs at 0 and 0.02
        // and then stops.
        for (double t = 0; t < seconds - 1e-9; t += 0.02) client.Advance(0.02);
    }
    // Takes the last child as the current banner and gives an empty string when there is none. The
    // search includes inactive objects, so a banner whose view is switched off still yields its
    // text.
    [[nodiscard]] std::string Banner() const {
        const auto children = hud->KillShotContent->GetTransform().Children();
        if (children.empty()) return "";
        return children.back()->FindInChildren<KillShotUI>(true)->KillMsgtext->Text();
    }
    // Held by reference, so a Hud must not outlive the client that it is built with.
    engine::Client& client;
    Ref<LevelUI> hud;
    Ref<ui::Label> smallText;
};

// The phrase index moves on when the last phrase is at most 10 s old and starts over otherwise.
// The waits 0, 9, 5 + 5, 2 and 10.5 give first, second, third, third again, and then the first, as
// 10.5 s is past the window.
TEST(LevelUi, KillPhrasesStepWithinTenSecondsOfTheLastAndAHeadShotLeavesTheSequenceAlone) {
    test::RunGameClient([](engine::Client& client) {
        Hud h(client);
        h.Frames(11);  // a kill in the first seconds of the run starts at the first phrase all the same
        std::vector<std::string> shown;
        // Waits first and shows afterwards, so the argument is the time since the previous step of
        // the test.
        const auto kill = [&](double after) {
            h.Frames(after);
            h.hud->ShowKillShot();
            shown.push_back(h.Banner());
        };
        kill(0);
        kill(9);
        h.Frames(5);
        // The head shot replaces the visible text but must not move the phrase index or restart
        // its window. The next kill therefore gives the third phrase, not the first.
        h.hud->PlayHeadShot();
        EXPECT_EQ(h.Banner(), "HeadShot");
        kill(5);   // 10 s after the previous phrase: still inside the window
        kill(2);   // past the last phrase: stays on it
        kill(10.5);
        EXPECT_EQ(shown, (std::vector<std::string>{"Kill!", "Double!", "Triple!", "Triple!", "Kill!"}));
        EXPECT_EQ(h.hud->KillShotContent->GetTransform().Children().size(), 1U) << "one banner at a time";
        // The mode is changed while a banner is still up. The 2 s wait lets that banner run out,
        // so any child found afterwards would have come from the survival kill.
        GameManager::currentGameMode(GameMode::SurvivalMode);
        h.Frames(2);
        h.hud->ShowKillShot();
        h.Frames(0.1);
        EXPECT_EQ(h.hud->KillShotContent->GetTransform().Children().size(), 0U) << "the last banner has gone and none came in survival";
    });
}

// All three messages are handed over before any frame runs, so the later two have to wait in the
// queue. The loop notes the time at which each text first becomes visible.
TEST(LevelUi, SmallMessagesShowOneAfterAnotherThreeSecondsApartAndTheBannerHidesAfterTheLast) {
    test::RunGameClient([](engine::Client& client) {
        Hud h(client);
        h.hud->ShowSmallMessage("One");
        h.hud->ShowSmallMessage("Two");
        h.hud->ShowSmallMessage("Three");
        std::vector<std::pair<double, std::string>> seen;
        std::string last;
        for (double t = 0; t < 10; t += 0.02) {
            // The text must differ from the last one noted and the message object must be active.
            // A text that was set while the object is hidden is not counted as shown.
            if (h.smallText->Text() != last && h.hud->smallMessageObj->IsActiveSelf()) {
                last = h.smallText->Text();
                seen.emplace_back(t, last);
            }
            client.Advance(0.02);
        }
        ASSERT_EQ(seen.size(), 3U);
        EXPECT_EQ(seen[1].second, "Two");
        // The tolerance of 0.05 leaves room for sampling in steps of 0.02 s. With three messages
        // of about 3.1 s each, the queue ends near 9.3 s, inside the 10 s loop, so the checks
        // below see the idle state.
        EXPECT_NEAR(seen[1].first - seen[0].first, 3.1, 0.05);
        EXPECT_NEAR(seen[2].first - seen[1].first, 3.1, 0.05);
        EXPECT_FALSE(h.hud->smallMessageObj->IsActiveSelf());
        EXPECT_FALSE(h.hud->isSmallMessagePlaying);
        EXPECT_TRUE(h.hud->smallMessages.empty());
    });
}

// The two counters tell apart which timer has completed. The first goes up when a timer runs out
// on its own and must not move when another timer replaces one that is still running.
TEST(LevelUi, ATaskTimerCountsDownCompletesOnceAndASecondOneEndsTheFirstQuietly) {
    test::RunGameClient([](engine::Client& client) {
        Hud h(client);
        int firstDone = 0;
        int secondDone = 0;
        h.hud->StartTaskTimer("", 5, [&] { ++firstDone; }, {}, {});
        std::vector<std::string> counts;
        // Runs for 6 s, one second longer than the timer, so a completion that fired again after
        // the end would be counted too.
        for (double t = 0; t < 6; t += 0.02) {
            const std::string now = h.hud->taskTimerTimeLbl->Text();
            // Stores a text when it differs from the one before, which turns some 300 samples into
            // the list of changes.
            if (counts.empty() || counts.back() != now) counts.push_back(now);
            client.Advance(0.02);
        }
        EXPECT_EQ(counts, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
        EXPECT_EQ(firstDone, 1);
        EXPECT_FALSE(h.hud->isTaskTimerRunning);

        const auto icon = engine::Builtin::Load<engine::SpriteAsset>("Sprites/Weapons/AKM");
        h.hud->StartTaskTimer("Collecting", 5, [&] { ++firstDone; }, icon, {});
        h.Frames(1.0);
        // A search that may match at position 0 alone works as a "starts with" test. The number
        // between the prefix and the closing s is left open.
        EXPECT_EQ(h.hud->taskTimerMessageLbl->Text().rfind("Collecting ", 0), 0U);
        EXPECT_EQ(h.hud->taskTimerMessageLbl->Text().back(), 's');
        EXPECT_TRUE(h.hud->taskTimerIcon->IsEnabled());
        // Starts while the timer before it still has about 4 s to go. Passing no icon must also
        // switch off the icon image that the earlier timer had turned on.
        h.hud->StartTaskTimer("", 2, [&] { ++secondDone; }, {}, {});
        EXPECT_FALSE(h.hud->taskTimerIcon->IsEnabled());
        h.Frames(3);
        EXPECT_EQ(firstDone, 1) << "the replaced timer ends without its completion";
        EXPECT_EQ(secondDone, 1);
        // A timer of no length is done at its first refresh, its bar empty.
        h.hud->StartTaskTimer("", 0, [&] { ++secondDone; }, {}, {});
        // No frame is stepped after the start, so the completion has to run inside StartTaskTimer
        // itself.
        EXPECT_EQ(secondDone, 2);
        EXPECT_FALSE(h.hud->isTaskTimerRunning);
        // A share worked out as time over length would be 0 / 0 here, so the exact 0 matters.
        EXPECT_EQ(h.hud->taskTimerFill->FillAmount(), 0.0f);
    });
}

// Both calls are made with the tutorial on, and a single child is expected: the item text is shown
// and the XP text is held back.
TEST(LevelUi, RisingTextsShowItemsAlwaysAndXpOutsideTheTutorial) {
    test::RunGameClient([](engine::Client& client) {
        Hud h(client);
        GameManager::isTutorialOn = true;
        h.hud->ShowGainXPMessage(100);
        h.hud->ShowItemCollected(2, "Ammo collected");
        h.Frames(0.1);
        const auto children = h.hud->XpMsgAreaContent->GetTransform().Children();
        ASSERT_EQ(children.size(), 1U);
        EXPECT_EQ(children[0]->FindInChildren<ui::Label>(true)->Text(), "+2 Ammo collected");
        // The flag is static and would carry over into later tests, so it is put back here.
        GameManager::isTutorialOn = false;
        // Together with the 0.1 s above this makes 1.6 s, past the 1.25 s that a rising text
        // lives.
        h.Frames(1.5);
        EXPECT_TRUE(h.hud->XpMsgAreaContent->GetTransform().Children().empty()) << "a rising text lives 1.25 s";
    });
}

// Frames counts unscaled seconds while the routine's time runs at the clock's scale. At half
// speed, 9 s of frames are 4.5 s of game time, with the slow motion still on; 10.5 s are 5.25 s,
// and the scale is back at 1.
TEST(LevelUi, ALostMissionRunsAtHalfSpeedForItsTimeAndAKilledPlayerIsOfferedToSpectate) {
    test::RunGameClient([](engine::Client& client) {
        Hud h(client);
        h.hud->MissonFailedPopup = SceneObject::Create("Failed")->AddComponent<AnimPopup>();
        h.hud->btnSpector = SceneObject::Create("Spectate");
        // Hidden by hand first, so that finding it active later proves the routine has switched it
        // on.
        h.hud->btnSpector->SetActive(false);
        const auto lost = h.hud->StartRoutine(h.hud->MissionFailed(true));
        // Read straight after StartRoutine with no frame between, so the routine must set the
        // scale before its first wait.
        EXPECT_EQ(engine::Clock::Current().Scale(), 0.5);
        h.Frames(9.0);  // 4.5 s of game time
        EXPECT_EQ(engine::Clock::Current().Scale(), 0.5);
        h.Frames(1.5);
        EXPECT_EQ(engine::Clock::Current().Scale(), 1.0);
        EXPECT_FALSE(lost.IsRunning());
        EXPECT_TRUE(h.hud->MissonFailedPopup->Owner()->IsActiveSelf());

        (void)h.hud->StartRoutine(h.hud->MissionFailed(false));
        // The two waits bracket the moment the button appears: still hidden after 1.4 s, shown by
        // 1.7 s.
        h.Frames(1.4);
        EXPECT_FALSE(h.hud->btnSpector->IsActiveSelf());
        h.Frames(0.3);
        EXPECT_TRUE(h.hud->btnSpector->IsActiveSelf());
        // The button goes away within the call, while the popup is given 1.1 s to close.
        h.hud->OnSpectorMode();
        EXPECT_FALSE(h.hud->btnSpector->IsActiveSelf());
        h.Frames(1.1);
        EXPECT_FALSE(h.hud->MissonFailedPopup->Owner()->IsActiveSelf());
    });
}

}  // namespace
}  // namespace game
