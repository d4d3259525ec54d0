/*
 * Checks the widget logic without scene objects, a canvas or pointer input. Each test builds a
 * model, feeds it requests in sequence and reads back both the state and the return value. The
 * return value is what a control would act on: a list of changes for toggle groups, and for
 * sliders and text fields whether the value really changed. Steps within a test build on each
 * other, so moving one alters the numbers expected after it.
 */
#include <engine/ui/WidgetModels.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using Changes = std::vector<ToggleGroupModel::Change>;

TEST(ToggleGroup, TurningOneOnTurnsTheOtherOff) {
    ToggleGroupModel group;
    EXPECT_TRUE(group.Add(1, true).empty());
    EXPECT_TRUE(group.Add(2, false).empty());
    // A toggle that joins switched on while another is on gets switched off itself, and that
    // change is reported. Toggle 1 keeps its state.
    EXPECT_EQ(group.Add(3, true), (Changes{{3, false}}));  // only one may be on
    // The toggle going off is listed before the one going on.
    EXPECT_EQ(group.Request(2, true), (Changes{{1, false}, {2, true}}));
    EXPECT_EQ(group.ActiveToggle(), 2u);
    EXPECT_TRUE(group.Request(2, true).empty());   // no change, no event
    EXPECT_TRUE(group.Request(2, false).empty());  // the last one on stays on
    EXPECT_TRUE(group.IsOn(2));
    EXPECT_TRUE(group.Request(9, true).empty());   // not in the group
    // While allowSwitchOff is false, clearing the whole group is refused too.
    EXPECT_TRUE(group.SetAllOff().empty());
    group.allowSwitchOff = true;
    EXPECT_EQ(group.Request(2, false), (Changes{{2, false}}));
    EXPECT_FALSE(group.AnyOn());
    group.Remove(2);
    EXPECT_FALSE(group.Contains(2));
}

TEST(Slider, ClampsRoundsAndReportsRealChanges) {
    SliderModel slider;
    EXPECT_FALSE(slider.SetRange(0, 10));  // the value 0 stays in range: no change
    // The result tells whether the value moved, not whether the range did: widening back to 0..10
    // below returns false because 2 still fits.
    EXPECT_TRUE(slider.SetRange(10, 2));   // swapped; 0 clamps to 2
    EXPECT_FLOAT_EQ(slider.Value(), 2.0f);
    EXPECT_FALSE(slider.SetRange(0, 10));
    EXPECT_TRUE(slider.SetValue(15));
    EXPECT_FLOAT_EQ(slider.Value(), 10);
    EXPECT_FALSE(slider.SetValue(12));  // still 10
    EXPECT_TRUE(slider.SetNormalizedValue(0.25f));
    EXPECT_FLOAT_EQ(slider.Value(), 2.5f);
    EXPECT_TRUE(slider.SetWholeNumbers(true));
    EXPECT_FLOAT_EQ(slider.Value(), 3.0f);  // rounded half away from zero
    // 50 of 200 is a quarter of the bar, 2.5 on the range 0..10, rounded to 3.
    EXPECT_FLOAT_EQ(slider.ValueAt({0, 0, 200, 20}, {50, 10}), 3.0f);
    slider.direction = SliderModel::Direction::RightToLeft;
    // Counted from the right the same point is three quarters, 7.5, rounded to 8.
    EXPECT_FLOAT_EQ(slider.ValueAt({0, 0, 200, 20}, {50, 10}), 8.0f);
    // A point past the right end is held to the bar, which is the low end in this direction.
    EXPECT_FLOAT_EQ(slider.ValueAt({0, 0, 200, 20}, {500, 10}), 0.0f);
}

// Each case types one string into a fresh field, so no earlier text affects the filter. A minus
// counts only at the front of a number and never in a pin, a second decimal point or @ is dropped,
// and names get capitals after spaces but not after an apostrophe.
TEST(TextField, ContentTypesAcceptWhatTheyShould) {
    struct Case {
        ContentType type;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {ContentType::Standard, "Hé llo\n", "Hé llo"},
        {ContentType::IntegerNumber, "-12-3a4", "-1234"},
        {ContentType::DecimalNumber, "-1.2.3", "-1.23"},
        {ContentType::Pin, "-12ab34", "1234"},
        {ContentType::Alphanumeric, "ab_12 é", "ab12"},
        {ContentType::Name, "john  o'neil", "John O'neil"},
        {ContentType::EmailAddress, "a..b@@c.d", "a.b@c.d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TextFieldModel field;
        field.SetContentType(c.type);
        field.Insert(c.typed);
        EXPECT_EQ(field.Text(), c.expected);
    }
}

TEST(TextField, LimitCaretSelectionAndEditing) {
    TextFieldModel field;
    field.SetCharacterLimit(5);
    EXPECT_TRUE(field.SetText("abcdefgh"));
    EXPECT_EQ(field.Text(), "abcde");
    EXPECT_EQ(field.CaretPosition(), 5u);
    EXPECT_FALSE(field.Insert("x"));  // at the limit
    EXPECT_TRUE(field.Backspace());
    // One place is free after the backspace, so one of the two characters fits, although it takes
    // two bytes.
    EXPECT_TRUE(field.Insert("éé"));  // counted in characters
    EXPECT_EQ(field.Text(), "abcdé");
    field.Activate();
    EXPECT_TRUE(field.IsFocused());
    EXPECT_EQ(field.SelectionAnchor(), 0u);
    // Activate() selected the whole text. The selection is removed first, so the insert succeeds
    // in a field that was full.
    EXPECT_TRUE(field.Insert("z"));  // replaces the selection
    EXPECT_EQ(field.Text(), "z");
    EXPECT_EQ(field.EndEdit(), "z");
    EXPECT_EQ(field.EndEdit(), std::nullopt);
    field.SetContentType(ContentType::Password);
    field.SetText("secret");
    // The limit of 5 still applies and cut "secret" to five characters, hence five stars.
    EXPECT_EQ(field.DisplayText(), "*****");
    field.SetCharacterLimit(3);
    EXPECT_EQ(field.Text(), "sec");
    field.SetContentType(ContentType::IntegerNumber);
    // Changing the content type filters the existing text again, and no letter passes as an
    // integer.
    EXPECT_EQ(field.Text(), "");
    EXPECT_FALSE(field.Backspace());
}

TEST(Scroll, NormalisedPositionAndCoasting) {
    ScrollModel scroll;
    scroll.viewportSize = {100, 100};
    scroll.contentSize = {100, 500};
    EXPECT_EQ(scroll.NormalizedPosition(), glm::vec2(0, 1));  // lists start at the top
    scroll.SetVerticalNormalizedPosition(0.0f);  // scroll to the bottom
    // The content is 400 higher than the viewport, so the bottom is at offset 400. Dragging back
    // by 200 then gives 1 - 200/400 = 0.5.
    EXPECT_EQ(scroll.ContentOffset(), glm::vec2(0, 400));
    scroll.SetHorizontalNormalizedPosition(0.5f);  // nothing to scroll sideways
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().x, 0.0f);
    scroll.Drag({0, -200});  // content pulled down: back toward the top
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0.5f);
    scroll.velocity = {0, 1000};
    // Two seconds at up to 1000 units per second, with 200 left to go: enough to reach the end,
    // where the velocity must be cleared.
    for (int i = 0; i < 120; ++i) scroll.Coast(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0.0f);  // stopped at the bottom end
    EXPECT_EQ(scroll.velocity, glm::vec2(0, 0));
    scroll.vertical = false;
    scroll.SetVerticalNormalizedPosition(1.0f);
    EXPECT_FLOAT_EQ(scroll.NormalizedPosition().y, 0.0f);
}

}  // namespace
}  // namespace ui
