/*
 * Pins down how a RectSpec becomes a Box: anchors pick a point or span in the parent, the pivot is
 * placed at an offset from it, and WorldRect repeats this down a chain while multiplying scales.
 * Coordinates grow upward from the bottom left, so offsets below a top anchor are negative.
 */
#include <engine/ui/RectLayout.h>

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

TEST(RectLayout, DefaultIsACentredBox) {
    const RectSpec spec;
    EXPECT_EQ(spec.RectInParent({400, 300}), (Box{150, 100, 100, 100}));
}

TEST(RectLayout, AnchorsPivotAndOffsets) {
    RectSpec spec;
    spec.anchorMin = {0, 1};
    spec.anchorMax = {0, 1};  // top left corner
    spec.pivot = {0, 1};
    spec.anchoredPosition = {10, -20};
    spec.sizeDelta = {50, 30};
    // The anchor is (0, 300), so the pivot lands at (10, 280) and the box reaches 30 down to y =
    // 250.
    EXPECT_EQ(spec.RectInParent({400, 300}), (Box{10, 250, 50, 30}));
    EXPECT_EQ(spec.OffsetMin(), glm::vec2(10, -50));
    EXPECT_EQ(spec.OffsetMax(), glm::vec2(60, -20));

    RectSpec stretched;
    stretched.StretchToParent();
    EXPECT_EQ(stretched.RectInParent({400, 300}), (Box{0, 0, 400, 300}));
    stretched.SetOffsetMin({10, 10});
    stretched.SetOffsetMax({-10, -20});
    EXPECT_EQ(stretched.RectInParent({400, 300}), (Box{10, 10, 380, 270}));
    EXPECT_EQ(stretched.Size({400, 300}), glm::vec2(380, 270));
    stretched.SetSize({100, 100}, {400, 300});
    EXPECT_EQ(stretched.Size({400, 300}), glm::vec2(100, 100));
}

TEST(RectLayout, WorldRectFollowsTheChainWithScales) {
    RectSpec panel;
    panel.sizeDelta = {200, 100};
    panel.localScale = {2, 2, 1};
    RectSpec child;  // stretched over the panel, inset 10 on each side
    child.StretchToParent();
    child.SetOffsetMin({10, 10});
    child.SetOffsetMax({-10, -10});
    const std::vector<RectSpec> chain{panel, child};
    // Canvas 800 × 600: the panel is centred and drawn at twice its size.
    EXPECT_EQ(WorldRect(std::span(chain).first(1), {800, 600}), (Box{200, 200, 400, 200}));
    // The inset of 10 counts double under the panel's scale: 200 + 20 = 220, and (200 - 20) × 2 =
    // 360 wide.
    EXPECT_EQ(WorldRect(chain, {800, 600}), (Box{220, 220, 360, 160}));
    EXPECT_EQ(WorldRect({}, {800, 600}, 0.5f), (Box{0, 0, 400, 300}));
    EXPECT_TRUE((Box{0, 0, 10, 10}).Contains({10, 10}));
    EXPECT_FALSE((Box{0, 0, 10, 10}).Contains({10.1f, 5}));
}

}  // namespace
}  // namespace ui
