/*
 * Checks the layout arithmetic alone: child sizes go in, boxes come out, and no scene objects are
 * needed. Boxes have their origin at the bottom left, so content stacked from the top gets falling
 * y values. Results keep the order of the input, even where the placement is reversed.
 */
#include <engine/ui/LayoutGroup.h>

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

// The minimum is half the preferred size, which leaves a range for the shrinking case to work in.
LayoutChild Child(glm::vec2 preferred, glm::vec2 flexible = {0, 0}) {
    LayoutChild c;
    c.minSize = preferred * 0.5f;
    c.preferredSize = preferred;
    c.flexibleSize = flexible;
    c.currentSize = preferred;
    return c;
}

TEST(LinearLayout, ColumnStacksFromTheTopWithPaddingAndSpacing) {
    LinearLayout column;
    column.vertical = true;
    column.padding = {10, 10, 5, 5};
    column.spacing = 4;
    column.controlWidth = column.controlHeight = true;
    column.forceExpandHeight = false;
    const std::vector<LayoutChild> items{Child({50, 20}), Child({50, 30})};
    // The width is 200 - 10 - 10 = 180. The first child's y is 300 - 5 - 20 = 275, the second's
    // 275 - 4 - 30 = 241.
    const auto rects = column.Arrange({200, 300}, items);
    EXPECT_EQ(rects[0], (Box{10, 275, 180, 20}));  // full width (force expand), top first
    EXPECT_EQ(rects[1], (Box{10, 241, 180, 30}));
    // Width 50 + 20 of padding; height 20 + 30 + 4 of spacing + 10 of padding.
    EXPECT_EQ(column.PreferredSize(items), glm::vec2(70, 64));
}

TEST(LinearLayout, RowSharesLeftoverByFlexibleSizeAndShrinksWhenShort) {
    LinearLayout row;
    row.controlWidth = row.controlHeight = true;
    row.forceExpandWidth = false;
    row.forceExpandHeight = false;
    const std::vector<LayoutChild> items{Child({100, 40}, {1, 0}), Child({100, 40}, {3, 0})};
    auto rects = row.Arrange({600, 40}, items);  // 400 left over: 100 and 300 of it
    EXPECT_FLOAT_EQ(rects[0].width, 200);
    EXPECT_FLOAT_EQ(rects[1].width, 400);
    EXPECT_FLOAT_EQ(rects[1].x, 200);
    // Each child gets its minimum of 50 plus half of the 50 up to its preferred size.
    rects = row.Arrange({150, 40}, items);  // preferred 200, minimum 100: halfway
    EXPECT_FLOAT_EQ(rects[0].width, 75);
    EXPECT_FLOAT_EQ(rects[1].x, 75);
}

TEST(LinearLayout, UncontrolledChildrenKeepTheirSizeAndFollowAlignment) {
    LinearLayout row;
    row.forceExpandWidth = row.forceExpandHeight = false;
    row.childAlignment = TextAnchor::MiddleCenter;
    row.reverse = true;
    const std::vector<LayoutChild> items{Child({20, 10}), Child({30, 10})};
    // The children need 50 of 100, so centring starts them at x 25; vertically (50 - 10) / 2 = 20.
    const auto rects = row.Arrange({100, 50}, items);
    EXPECT_EQ(rects[1], (Box{25, 20, 30, 10}));  // reversed: the second child comes first
    EXPECT_EQ(rects[0], (Box{55, 20, 20, 10}));
}

TEST(GridLayout, FlexibleColumnsAndFixedCounts) {
    GridLayout grid;
    grid.cellSize = {100, 50};
    grid.spacing = {10, 10};
    // A column costs 110 with its gap, and (330 + 10) / 110 rounds down to 3; seven cells then
    // need three rows.
    EXPECT_EQ(grid.Cells({330, 0}, 7), glm::ivec2(3, 3));
    const auto rects = grid.Arrange({330, 200}, 4);
    EXPECT_EQ(rects[0], (Box{0, 150, 100, 50}));
    EXPECT_EQ(rects[3], (Box{0, 90, 100, 50}));  // second row
    // 3 * 100 + 2 * 10 wide and 3 * 50 + 2 * 10 high.
    EXPECT_EQ(grid.PreferredSize(330, 7), glm::vec2(320, 170));
    grid.constraint = GridLayout::Constraint::FixedRowCount;
    grid.constraintCount = 2;
    EXPECT_EQ(grid.Cells({330, 0}, 7), glm::ivec2(4, 2));
    grid.startVertical = true;
    // Filling runs down the column first, so the second cell lies below the first, not beside it.
    EXPECT_EQ(grid.Arrange({500, 200}, 3)[1], (Box{0, 90, 100, 50}));
    EXPECT_TRUE(grid.Arrange({500, 200}, 0).empty());
}

}  // namespace
}  // namespace ui
