// The small scene behaviours on real objects and frames: the typewriter's cursor, counting
// labels, breathing scales, toggle colours, the loading overlay's reversals, a staggered
// fly-in, a hop, spinning and the click hooks.
#include "../../tests/TestClient.h"

#include <game/hud/AutoRotate.h>
#include <game/hud/CoustomUiAnimation.h>
#include <game/hud/LoadingScreen.h>
#include <game/hud/MoveUiObject.h>
#include <game/hud/NumberAnimation.h>
#include <game/hud/ReportAnalyticEventButton.h>
#include <game/hud/ScaleAnimation.h>
#include <game/hud/ToggleColorChange.h>
#include <game/hud/typewriterUI.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Layout and anchored positions need a rectangle, so one is added here. Without a parent the
// object becomes a root.
Ref<SceneObject> UiObject(const char* name, const Ref<SceneObject>& parent = {}) {
    const Ref<SceneObject> object = SceneObject::Create(name, parent);
    (void)object->AddComponent<ui::Rect>();
    return object;
}

/// The label's texts, one per distinct change, while `seconds` of 10 ms frames run.
std::vector<std::string> Watch(engine::Client& client, const ui::Label& label, double seconds) {
    // The text at the start counts as the first entry. Each frame is compared with the last entry
    // alone, so a text that comes back later is listed again.
    std::vector<std::string> seen{label.Text()};
    // A frame of 10 ms is much shorter than the 0.1 s per letter used below, so each letter is
    // seen as a step of its own.
    for (double t = 0; t < seconds; t += 0.01) {
        client.Advance(0.01);
        if (label.Text() != seen.back()) seen.push_back(label.Text());
    }
    return seen;
}

// The text contains "é", which takes two bytes in UTF-8. The expected steps go from "H" straight
// to "Hé", so the writer has to advance by whole letters and not by bytes.
TEST(SmallBehaviours, TheTypewriterShowsItsCursorAloneDuringTheDelayThenAfterEachLetter) {
    RunGameClient([](engine::Client& client) {
        struct Case {
            std::string cursor;
            bool beforeDelay;
            std::vector<std::string> expected;
        };
        // The last step drops the cursor, which is why the first two lists end in "Héy" after
        // "Héy_". They differ in their first entry alone, the text shown during the delay.
        const std::vector<Case> cases = {
            {"_", true, {"_", "H_", "Hé_", "Héy_", "Héy"}},
            {"_", false, {"", "H_", "Hé_", "Héy_", "Héy"}},
            // Without a cursor nothing is ever taken off.
            {"", true, {"", "H", "Hé", "Héy"}},
        };
        for (const Case& c : cases) {
            const Ref<SceneObject> object = UiObject("Text");
            const Ref<ui::Label> label = object->AddComponent<ui::Label>();
            label->SetText("Héy");
            const Ref<typewriterUI> writer = object->AddComponent<typewriterUI>();
            writer->leadingChar = c.cursor;
            writer->leadingCharBeforeDelay = c.beforeDelay;
            writer->timeBtwChars = 0.1f;
            // Gives the new component a frame to start before StartText is called.
            client.Advance(0.01);
            // From here the label's text is kept by the writer while the label itself is emptied
            // or shows the bare cursor.
            writer->StartText(0.5f);
            EXPECT_EQ(label->Text(), c.beforeDelay ? c.cursor : "");
            client.Advance(0.3);
            EXPECT_EQ(label->Text(), c.beforeDelay ? c.cursor : "") << "still in the delay";
            // 0.3 s of the 0.5 s delay have passed. The remaining 0.2 s and three letters of 0.1 s
            // each fit well into the watched second.
            const std::vector<std::string> seen = Watch(client, *label, 1.0);
            EXPECT_EQ(seen, c.expected) << "cursor '" << c.cursor << "'";
            EXPECT_EQ(writer->writer, "Héy");
            // Removed at once, so that the writer of one case does not go on running during the
            // frames of the next.
            engine::DestroyNow(object);
        }
    });
}

TEST(SmallBehaviours, NumberAnimationCountsByItsStepClampsAtTheEndAndCompletesOnce) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> object = UiObject("Count");
        const Ref<ui::Label> label = object->AddComponent<ui::Label>();
        const Ref<NumberAnimation> counter = object->AddComponent<NumberAnimation>();
        // The label and both texts are set before the first frame, because starting up already
        // writes the label.
        counter->textlbl = label;
        counter->preFixString = "x";
        counter->postFixString = "!";
        client.Advance(0.01);
        EXPECT_EQ(label->Text(), "x00!") << "the label shows 0 when it starts";

        // steps holds the label's text at each step callback, not at each frame.
        struct Case {
            float increment;
            float start;
            float end;
            std::vector<std::string> steps;
        };
        // By 3 the count goes 3, 6, 9 and then 12, which is cut to 10. Downwards by 2 it goes to
        // -2 and then -4, which is cut to -3. Numbers are padded to two digits, with the sign in
        // front.
        const std::vector<Case> cases = {
            {3, 0, 10, {"x03!", "x06!", "x09!", "x10!"}},
            {1, 0, 0, {}},
            // A start above 0 is reached at the first step.
            {1, 5, 7, {"x05!", "x06!", "x07!"}},
            // Counting down is clamped between the two ends as well.
            {2, 0, -3, {"x-02!", "x-03!"}},
            // No step at all would never arrive: it completes at once.
            {0, 0, 5, {}},
        };
        for (const Case& c : cases) {
            counter->incrementNumber = c.increment;
            // Both callbacks refer to these locals, so the count has to be over before the loop
            // body ends. The 1.5 s played below leave room for the longest case.
            std::vector<std::string> shown;
            int completed = 0;
            // The step callback reads the label, so the label has to be written before the
            // callback is called.
            counter->StartAnimation(
                c.start, c.end, [&] { ++completed; }, [&](float) { shown.push_back(label->Text()); });
            Play(client, 1.5);
            EXPECT_EQ(shown, c.steps) << c.start << " to " << c.end << " by " << c.increment;
            // Completion is reported exactly once even for the counts that show no step, so code
            // waiting for it is not left hanging.
            EXPECT_EQ(completed, 1);
        }

        // A new count stops the running one and starts again from 0.
        counter->incrementNumber = 1;
        // A count to 100 by 1 is still far from its end after 0.35 s, so the next call interrupts
        // it.
        int firstDone = 0;
        counter->StartAnimation(0, 100, [&] { ++firstDone; }, nullptr);
        Play(client, 0.35);
        // Both callbacks may be null. The replaced count must not report completion later, which
        // firstDone checks after two more seconds.
        counter->StartAnimation(0, 1, nullptr, nullptr);
        EXPECT_EQ(label->Text(), "x01!") << "restarted from 0, the first step at once";
        Play(client, 2);
        EXPECT_EQ(firstDone, 0);
        EXPECT_EQ(label->Text(), "x01!");
    });
}

TEST(SmallBehaviours, ScaleAnimationMovesOnlyTheEnabledAxesAndKeepsZAtOne) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> object = SceneObject::Create("Pulse");
        // Uneven start values show that the animation builds on the object's own scale, and that y
        // is left alone.
        object->GetTransform().SetLocalScale({2, 3, 1});
        const Ref<ScaleAnimation> pulse = object->AddComponent<ScaleAnimation>();
        pulse->isScaleX = true;
        // The amount is added to the start scale and does not multiply it: 2 + 0.5 = 2.5 at the
        // top, where a factor would give 1.
        pulse->scaleX = 0.5f;
        pulse->animTime = 1;
        client.Advance(0.01);
        // One second is the animation time for one direction, so the scale is at its peak here.
        Play(client, 1.0);
        const glm::vec3 top = object->GetTransform().LocalScale();
        EXPECT_NEAR(top.x, 2.5f, 0.05f);
        EXPECT_FLOAT_EQ(top.y, 3);
        EXPECT_FLOAT_EQ(top.z, 1) << "z is always 1";
        // The way back takes another second, and the extra 0.2 s is margin for frame steps.
        Play(client, 1.2);
        EXPECT_NEAR(object->GetTransform().LocalScale().x, 2.0f, 0.01f) << "there and back once";
        // A looping pulse would be near its peak again by now, so a scale of 2 shows that it has
        // stopped.
        Play(client, 1.0);
        EXPECT_NEAR(object->GetTransform().LocalScale().x, 2.0f, 0.01f) << "not looping";

        const Ref<SceneObject> still = SceneObject::Create("Still");
        const Ref<ScaleAnimation> none = still->AddComponent<ScaleAnimation>();
        none->animTime = 1;
        // An amount is set but its axis stays disabled, so the flag decides and not the value.
        none->scaleX = 5;
        client.Advance(0.01);
        Play(client, 0.5);
        EXPECT_EQ(still->GetTransform().LocalScale(), glm::vec3(1.0f)) << "no axis enabled, nothing moves";
    });
}

TEST(SmallBehaviours, ToggleColourLeavesTheGraphicsUntilTheFirstChange) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> object = UiObject("Toggle");
        const Ref<ui::Toggle> toggle = object->AddComponent<ui::Toggle>();
        // Switched on without an event, so that the component has no change to react to yet.
        toggle->SetIsOnWithoutNotify(true);
        const Ref<ui::Image> image = UiObject("Mark", object)->AddComponent<ui::Image>();
        image->SetColor({0.2f, 0.2f, 0.2f, 1});
        const Ref<ToggleColorChange> colour = object->AddComponent<ToggleColorChange>();
        colour->graphics = {Ref<ui::Graphic>(image.Get())};
        colour->onColor = {0, 1, 0, 1};
        colour->offColor = {1, 0, 0, 1};
        // Lets the component start before the toggle changes. The grey of the image has to survive
        // this frame.
        client.Advance(0.01);
        EXPECT_FLOAT_EQ(image->GetColor().r, 0.2f) << "the initial state is not applied";
        // The colour is checked without a frame in between, so it has to be applied within the
        // change event itself.
        toggle->SetIsOn(false);
        EXPECT_FLOAT_EQ(image->GetColor().r, 1);
        toggle->SetIsOn(true);
        EXPECT_FLOAT_EQ(image->GetColor().g, 1);
        EXPECT_FLOAT_EQ(image->GetColor().r, 0);
    });
}

TEST(SmallBehaviours, TheLoadingOverlayReversesFromWhereTheShipIsAndEndsInTheRightState) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> overlay = UiObject("Loading");
        const Ref<ui::Group> group = overlay->AddComponent<ui::Group>();
        group->SetAlpha(0);
        const Ref<SceneObject> shipObject = UiObject("Ship", overlay);
        const Ref<LoadingScreen> screen = overlay->AddComponent<LoadingScreen>();
        screen->canvasGroup = group;
        screen->spaceShip = shipObject->Get<ui::Rect>();
        screen->openCloseTime = 1;
        // The start, resting and end places differ in x and the hover place in y, so the ship's
        // position tells which part of the movement it is in.
        screen->startPos = {-1000, 0, 0};
        screen->normalPos = {0, 0, 0};
        screen->endPos = {1000, 0, 0};
        screen->movePos = {0, 50, 0};
        screen->startSize = {0.5f, 0.5f, 1};
        screen->endSize = {2, 2, 1};
        client.Advance(0.01);

        // The flags and the blocking of input are set by the call itself, before any frame has
        // run.
        screen->OpenTween();
        EXPECT_TRUE(screen->isOpen);
        EXPECT_TRUE(screen->isOpening);
        EXPECT_TRUE(group->BlocksHits());
        Play(client, 0.5);
        const float halfway = screen->spaceShip->AnchoredPosition().x;
        EXPECT_GT(halfway, -1000);
        EXPECT_LT(halfway, 0);

        // A close during the open goes on from where the ship is.
        screen->CloseTween();
        // The close takes over at once: the two direction flags must not be set together.
        EXPECT_FALSE(screen->isOpening);
        EXPECT_TRUE(screen->isCloseing);
        EXPECT_NEAR(screen->spaceShip->AnchoredPosition().x, halfway, 1.0f);
        client.Advance(0.02);
        // The end place lies to the right, so after one more frame the ship has moved on in that
        // direction and has not turned back to its start.
        EXPECT_GT(screen->spaceShip->AnchoredPosition().x, halfway);
        screen->CloseTween();  // ignored while closing
        // About 0.62 s after the close the overlay still counts as open. The second call to
        // CloseTween must not start the sequence again, or it would not be finished at the next
        // check.
        Play(client, 0.6);
        EXPECT_TRUE(screen->isOpen) << "the fade starts half a cycle late";
        Play(client, 1.2);
        EXPECT_FALSE(screen->isOpen);
        EXPECT_FALSE(screen->isCloseing);
        // An invisible overlay that still blocked hits would swallow the input meant for the
        // screen beneath it.
        EXPECT_FALSE(group->BlocksHits());
        EXPECT_FALSE(group->Interactable());
        EXPECT_NEAR(group->Alpha(), 0, 1e-4);
        EXPECT_NEAR(screen->spaceShip->AnchoredPosition().x, 1000, 1.0f);

        // Opened from rest, the ship starts at its start place and then hovers.
        screen->OpenTween();
        // The last close left the ship at 1000, so the call has to put it back before the first
        // frame.
        EXPECT_NEAR(screen->spaceShip->AnchoredPosition().x, -1000, 1.0f);
        Play(client, 0.5);
        // An open during the open's first half is ignored.
        const float during = screen->spaceShip->AnchoredPosition().x;
        screen->OpenTween();
        // No frame runs between the two readings, so a restart would show as a jump back to -1000,
        // far outside the tolerance.
        EXPECT_NEAR(screen->spaceShip->AnchoredPosition().x, during, 30.0f);
        // This makes 1.1 s since the open, just past the open time of 1 s.
        Play(client, 0.6);
        EXPECT_FALSE(screen->isOpening);
        EXPECT_NEAR(group->Alpha(), 1, 1e-4);
        Play(client, 0.5);
        EXPECT_GT(screen->spaceShip->AnchoredPosition().y, 1) << "hovering towards its move place";
    });
}

TEST(SmallBehaviours, TheFlyInPlacesItemsAtTheirStartAndSendsThemOneAfterAnother) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> root = UiObject("Panel");
        const Ref<CoustomUiAnimation> flyIn = root->AddComponent<CoustomUiAnimation>();
        std::vector<int> arrived;
        // The items differ in y, and both start 500 to the left of where they belong.
        for (int i = 0; i < 2; ++i) {
            AnimationItem entry;
            entry.item = UiObject("Item", root)->Get<ui::Rect>();
            entry.FromPos = {-500, static_cast<float>(i), 0};
            entry.ToPos = {0, static_cast<float>(i), 0};
            flyIn->animationItems.push_back(std::move(entry));
        }
        // The listeners are added once both items are in the vector, on the stored entries
        // themselves. i is captured by value, because the loop variable has changed by the time an
        // item arrives.
        for (int i = 0; i < 2; ++i) flyIn->animationItems[static_cast<std::size_t>(i)].OnEnd.AddListener([&arrived, i] { arrived.push_back(i); });
        client.Advance(0.01);
        // The first frame already moves the items to their start, before StartAnimation is called.
        EXPECT_FLOAT_EQ(flyIn->animationItems[1].item->AnchoredPosition().x, -500) << "placed at the start";
        flyIn->StartAnimation();
        // The test sets no timings, so this sum rests on the component's defaults. After 0.75 s
        // the first item has arrived and the second has not, and 0.2 s later both have.
        Play(client, 0.2 + 0.5 + 0.05);
        EXPECT_EQ(arrived, std::vector<int>{0});
        Play(client, 0.2);
        EXPECT_EQ(arrived, (std::vector<int>{0, 1}));
        EXPECT_NEAR(flyIn->animationItems[1].item->AnchoredPosition().x, 0, 0.01);
        flyIn->animationItems[0].item->SetAnchoredPosition({7, 8});
        // Works the other way round: the item's current place becomes its start position, with z
        // set to 0.
        flyIn->setToFrom();
        EXPECT_EQ(flyIn->animationItems[0].FromPos, glm::vec3(7, 8, 0));
    });
}

TEST(SmallBehaviours, HopSpinAndTheAnalyticsButton) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> hopper = UiObject("Hop");
        const Ref<MoveUiObject> hop = hopper->AddComponent<MoveUiObject>();
        client.Advance(0.01);
        ASSERT_TRUE(hop->uiObject) << "its own rectangle when none is set";
        hop->Play();
        // A single frame of 50 ms takes the object to the top of the hop at 200, and the 0.2 s
        // after it bring it back to 0.
        client.Advance(0.05);
        EXPECT_NEAR(hop->uiObject->AnchoredPosition().y, 200, 0.5);
        Play(client, 0.2);
        EXPECT_NEAR(hop->uiObject->AnchoredPosition().y, 0, 0.5);

        const Ref<SceneObject> spinner = SceneObject::Create("Spin");
        const Ref<AutoRotate> spin = spinner->AddComponent<AutoRotate>();
        // 90 degrees per second over half a second give the 45 degrees expected below. With x and
        // z switched off, the turn is about y alone.
        spin->Speed = 90;
        spin->RotateOnX = false;
        spin->RotateOnZ = false;
        // Set before the first frame, so that the object stays still until StartRotate is called.
        spin->isDefaultStart = false;
        Play(client, 0.5);
        EXPECT_NEAR(spinner->GetTransform().LocalEulerAngles().y, 0, 0.01) << "not started";
        spin->StartRotate();
        Play(client, 0.5);
        EXPECT_NEAR(spinner->GetTransform().LocalEulerAngles().y, 45, 1.0);
        EXPECT_NEAR(spinner->GetTransform().LocalEulerAngles().x, 0, 0.01);

        const Ref<SceneObject> buttonObject = UiObject("Report");
        const Ref<ui::Button> button = buttonObject->AddComponent<ui::Button>();
        const Ref<ReportAnalyticEventButton> report = buttonObject->AddComponent<ReportAnalyticEventButton>();
        report->eventName = "Dashboard_Tapped";
        report->eventValue = "3";
        // The component gets a frame to hook itself to the button, as a press before that might go
        // unheard.
        client.Advance(0.01);
        base::LogCapture log;
        button->Press();
        // The line joins the name and the value with " : ", the same form the result screens use
        // for their match events.
        EXPECT_TRUE(log.Contains("ReportEvent: Dashboard_Tapped : 3"));
    });
}

}  // namespace
}  // namespace game::test
