/*
 * Checks how raw presses, moves and releases become UI events, with the scene replaced by two
 * callbacks. The first finds who handles an event by climbing from the hit element to its
 * ancestors; the second writes each delivered event to a log. Tests feed in the hit id and time
 * themselves and compare the log, so the order of events is part of what is fixed here. Id 0
 * stands for nothing hit or no handler.
 */
#include <engine/ui/PointerRouter.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ui {
namespace {

// A small tree: a scroll view (1) holding a button (2) whose label (3) is what the pointer
// hits; a text field (4); a background (5) that handles nothing.
class PointerTest : public ::testing::Test {
protected:
    // Maps child to parent; an id without an entry is a root and ends the climb.
    std::map<std::uint64_t, std::uint64_t> parent_{{2, 1}, {3, 2}};
    // Element 1 lists Drag but not the other drag events, yet they appear in the log for it:
    // whoever handles Drag receives those too.
    std::map<std::uint64_t, std::set<PointerEvent>> handles_{
        {1, {PointerEvent::Drag, PointerEvent::Down}},
        {2, {PointerEvent::Down, PointerEvent::Up, PointerEvent::Click, PointerEvent::Enter, PointerEvent::Exit}},
        {4, {PointerEvent::Click, PointerEvent::Select, PointerEvent::Deselect}},
    };
    std::vector<std::string> log_;
    PointerRouter router_{
        [this](std::uint64_t hit, PointerEvent e) -> std::uint64_t {
            // For hit 3 and Click, 3 has no handlers, so the climb stops at 2. For Drag it goes on
            // to 1. Looking up an unlisted id adds an empty set, which handles nothing.
            for (std::uint64_t at = hit; at != 0;) {
                if (handles_[at].contains(e)) return at;
                auto up = parent_.find(at);
                at = up == parent_.end() ? 0 : up->second;
            }
            return 0;
        },
        [this](std::uint64_t target, PointerEvent e, const PointerData& data) {
            std::string line = std::string(PointerEventName(e)) + " " + std::to_string(target);
            // Just clicks carry their count, so the other log lines stay independent of it.
            if (e == PointerEvent::Click) line += " x" + std::to_string(data.clickCount);
            log_.push_back(line);
        }};
};

TEST_F(PointerTest, AClickOnTheLabelClicksItsButton) {
    router_.Press(0, {10, 10}, 3, 0.0f);
    router_.Release(0, {12, 10}, 3, 0.1f);
    // The scroll view around it is told a drag may start; it never does.
    EXPECT_EQ(log_, (std::vector<std::string>{"Enter 2", "Down 2", "InitializeDrag 1", "Up 2", "Click 2 x1"}));
}

TEST_F(PointerTest, ReleasingElsewhereIsNoClick) {
    router_.Press(0, {10, 10}, 3, 0.0f);
    // The Up still goes to the button that got the Down, wherever the pointer is by then; the
    // click is dropped because the release hit something else.
    router_.Release(0, {300, 10}, 5, 0.1f);
    EXPECT_EQ(log_, (std::vector<std::string>{"Enter 2", "Down 2", "InitializeDrag 1", "Up 2", "Exit 2"}));
}

TEST_F(PointerTest, DraggingTheScrollViewCancelsTheButtonsClick) {
    router_.Press(0, {10, 10}, 3, 0.0f);
    router_.Move(0, {10, 15}, 3);  // under the threshold: nothing yet
    // Now 15 from the press, past the threshold that 5 did not reach. The drag begins and the
    // button gets its Up early, so the release brings EndDrag and no Click.
    router_.Move(0, {10, 25}, 3);
    router_.Move(0, {10, 40}, 3);
    router_.Release(0, {10, 40}, 3, 0.5f);
    EXPECT_EQ(log_, (std::vector<std::string>{"Enter 2", "Down 2", "InitializeDrag 1", "BeginDrag 1", "Up 2",
                                              "Drag 1", "Drag 1", "EndDrag 1"}));
}

TEST_F(PointerTest, QuickSecondClickCountsAsADoubleClick) {
    router_.Press(0, {10, 10}, 3, 0.0f);
    router_.Release(0, {10, 10}, 3, 0.05f);
    // This press comes 0.15 after the first release and continues the count; the one at 2.0 comes
    // too late and starts again at 1.
    router_.Press(0, {10, 10}, 3, 0.2f);
    router_.Release(0, {10, 10}, 3, 0.25f);
    router_.Press(0, {10, 10}, 3, 2.0f);
    router_.Release(0, {10, 10}, 3, 2.05f);
    std::vector<std::string> clicks;
    for (const auto& l : log_) {
        if (l.rfind("Click", 0) == 0) clicks.push_back(l);
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"Click 2 x1", "Click 2 x2", "Click 2 x1"}));
}

TEST_F(PointerTest, APressElsewhereDropsTheSelection) {
    router_.Select(4);
    // Element 5 handles nothing, yet pressing it clears the selection, and none of its own events
    // reach the log.
    router_.Press(1, {500, 500}, 5, 0.0f);
    router_.Release(1, {500, 500}, 5, 0.1f);
    EXPECT_EQ(router_.Selected(), 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"Select 4", "Deselect 4"}));
    // A press over nothing is still tracked as held until it is released or cancelled; Cancel then
    // removes the pointer's state altogether.
    router_.Press(1, {0, 0}, 0, 0.2f);  // over nothing at all
    EXPECT_TRUE(router_.IsPressed(1));
    router_.Cancel(1);
    EXPECT_FALSE(router_.IsPressed(1));
    EXPECT_FALSE(router_.State(1).has_value());
}

TEST_F(PointerTest, APressOnASelectableSelectsIt) {
    router_.Press(0, {300, 300}, 4, 0.0f);
    EXPECT_EQ(router_.Selected(), 4u);
    router_.Release(0, {300, 300}, 4, 0.1f);
    // The Deselect falls between Enter and Down, so the old selection is gone before the button
    // hears of the press.
    router_.Press(0, {10, 10}, 3, 0.5f);  // the button is not selectable
    EXPECT_EQ(router_.Selected(), 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"Select 4", "Click 4 x1", "Enter 2", "Deselect 4", "Down 2",
                                              "InitializeDrag 1"}));
}

TEST_F(PointerTest, FingersAreIndependent) {
    router_.Press(0, {10, 10}, 3, 0.0f);
    router_.Press(1, {300, 300}, 4, 0.0f);
    // The second pointer's full click must not disturb the first one's pending press. Selection,
    // by contrast, is shared: Selected takes no pointer id.
    router_.Release(1, {300, 300}, 4, 0.1f);
    router_.Release(0, {10, 10}, 3, 0.1f);
    EXPECT_EQ(log_, (std::vector<std::string>{"Enter 2", "Down 2", "InitializeDrag 1", "Select 4", "Click 4 x1",
                                              "Up 2", "Click 2 x1"}));
}

}  // namespace
}  // namespace ui
