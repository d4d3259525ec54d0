/*
 * Checks how overlapping UI boxes are ranked and filtered for a pointer position, using plain
 * candidate lists with no scene behind them. MenuScene supplies one stacked menu to several tests,
 * which flip flags on its entries and press again. A higher sorting layer outranks any order
 * number, and at equal layer and order the entry later in the hierarchy wins. The group test at
 * the end folds nested settings into one effect, nearest group first.
 */
#include <engine/ui/HitTest.h>

#include <gtest/gtest.h>

#include <vector>

namespace ui {
namespace {

// The context menu setup: a button on the main canvas (order 0), a fully transparent
// full-screen blocker at 29999, and the menu popup lifted to 30000.
struct MenuScene {
    static constexpr std::uint64_t kButton = 1, kBlocker = 2, kPopupPanel = 3, kPopupItem = 4;
    // Position in this list matters: a test below reaches the blocker as candidates[1], so new
    // entries belong at the end.
    std::vector<HitCandidate> candidates{
        {kButton, {100, 100, 200, 80}, 0, 0, 1},
        {kBlocker, {0, 0, 800, 600}, 0, 29999, 2},
        {kPopupPanel, {400, 300, 200, 200}, 0, 30000, 3},
        {kPopupItem, {420, 420, 160, 40}, 0, 30000, 4},
    };
    // HitTopmost answers with an index into the list, not an id, so the index is looked up here;
    // an empty result means that nothing under the point takes hits.
    [[nodiscard]] std::optional<std::uint64_t> Press(glm::vec2 p) const {
        const auto hit = HitTopmost(candidates, p);
        if (!hit) return std::nullopt;
        return candidates[*hit].id;
    }
};

TEST(HitTest, APressOutsideThePopupHitsTheBlockerNotTheButton) {
    MenuScene scene;
    EXPECT_EQ(scene.Press({150, 120}), MenuScene::kBlocker);  // over the button
    EXPECT_EQ(scene.Press({450, 350}), MenuScene::kPopupPanel);
    EXPECT_EQ(scene.Press({500, 440}), MenuScene::kPopupItem);  // later in the hierarchy: on top
    // HitAll returns indices front to back: item, panel, blocker. The button spans x 100 to 300,
    // so it is not under x 500.
    const auto all = HitAll(scene.candidates, {500, 440});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(scene.candidates[all[0]].id, MenuScene::kPopupItem);
    EXPECT_EQ(scene.candidates[all[2]].id, MenuScene::kBlocker);
}

TEST(HitTest, WithoutTheBlockerTheButtonTakesThePress) {
    MenuScene scene;
    scene.candidates[1].active = false;  // blocker destroyed when the menu closed
    EXPECT_EQ(scene.Press({150, 120}), MenuScene::kButton);
}

TEST(HitTest, WhatTakesNoHits) {
    struct Case {
        const char* what;
        void (*change)(HitCandidate&);
    };
    const Case cases[] = {
        {"canvas without a hit tester", [](HitCandidate& c) { c.canvasHasHitTester = false; }},
        {"graphic not a hit target", [](HitCandidate& c) { c.hitTarget = false; }},
        {"inactive", [](HitCandidate& c) { c.active = false; }},
        {"group lets hits through", [](HitCandidate& c) { c.blocksHits = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuScene scene;
        // With all but the button switched off, (150, 120) falls through to the button, while
        // (700, 50), which the blocker alone covered, hits nothing.
        for (auto& candidate : scene.candidates) {
            if (candidate.id != MenuScene::kButton) c.change(candidate);
        }
        EXPECT_EQ(scene.Press({150, 120}), MenuScene::kButton);
        EXPECT_EQ(scene.Press({700, 50}), std::nullopt);
    }
}

TEST(HitTest, SortingLayersComeBeforeOrders) {
    // The layers are static state shared by the whole process, so the test resets them before and
    // after itself.
    SortingLayers::Reset();
    const int overlay = SortingLayers::Add("Overlay");
    EXPECT_EQ(SortingLayers::Add("Overlay"), overlay);
    EXPECT_EQ(SortingLayers::Value("Default"), 0);
    // An unknown name yields the same 0 as Default; Exists is what tells the two apart.
    EXPECT_EQ(SortingLayers::Value("Nope"), 0);
    const std::vector<HitCandidate> candidates{
        {1, {0, 0, 10, 10}, 0, 32000, 5},
        {2, {0, 0, 10, 10}, overlay, -5, 0},
    };
    // The 1u is an index, so the winner is the candidate with id 2: its layer beats order 32000
    // despite its own order of -5.
    EXPECT_EQ(HitTopmost(candidates, {5, 5}), 1u);
    SortingLayers::Reset();
    EXPECT_FALSE(SortingLayers::Exists("Overlay"));
}

TEST(HitTest, MasksClipWhatTheyHold) {
    // A list item half scrolled out of its masked viewport only takes hits inside the viewport.
    HitCandidate item{7, {0, 80, 100, 40}, 0, 0, 1};
    item.clip = Intersect(Box{0, 0, 100, 100}, Box{-50, -50, 1000, 1000});
    EXPECT_EQ(*item.clip, (Box{0, 0, 100, 100}));
    const std::vector<HitCandidate> candidates{item};
    // The item spans y 80 to 120 and the clip ends at 100, so 90 lies in both, while 110 is inside
    // the item but clipped away.
    EXPECT_EQ(HitTopmost(candidates, {50, 90}), 0u);
    EXPECT_EQ(HitTopmost(candidates, {50, 110}), std::nullopt);
    // Disjoint boxes must give width 0; plain edge arithmetic would give 10 - 20 = -10.
    EXPECT_EQ(Intersect(Box{0, 0, 10, 10}, Box{20, 20, 5, 5}).width, 0.0f);
}

TEST(GroupEffect, InheritsAlphaInteractableAndBlocking) {
    const std::vector<GroupSettings> nearestFirst{
        {0.5f, true, true, false},
        {0.5f, false, true, false},
    };
    // Alphas multiply, 0.5 * 0.5 = 0.25, and one non-interactable group is enough to disable the
    // result.
    const GroupEffect e = GroupEffect::Combine(nearestFirst);
    EXPECT_FLOAT_EQ(e.alpha, 0.25f);
    EXPECT_FALSE(e.interactable);
    EXPECT_TRUE(e.blocksHits);
    const std::vector<GroupSettings> ignoring{
        {0.5f, true, true, true},  // ignores the groups above it
        {0.0f, false, false, false},
    };
    // The ignoring group still applies its own values but ends the walk, so the 0 alpha above it
    // does not count.
    const GroupEffect own = GroupEffect::Combine(ignoring);
    EXPECT_FLOAT_EQ(own.alpha, 0.5f);
    EXPECT_TRUE(own.interactable);
    EXPECT_TRUE(own.blocksHits);
    EXPECT_FLOAT_EQ(GroupEffect::Combine({}).alpha, 1.0f);
}

}  // namespace
}  // namespace ui
