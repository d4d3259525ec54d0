/*
 * Checks ParseText and LabelModel: markup is split into a visible string, a readable string,
 * sprites, links and glyphs, and the label turns its text and style into sizes and hit areas.
 * Widths rest on a fixed advance of half the font size per character, so the expected pixels can
 * be worked out by hand.
 */
#include <engine/ui/TextLayout.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(RichText, InlineSpritesAndLinks) {
    const ParsedText t = ParseText(R"(Win 100 <sprite name="GoldCoin"> and <b>5</b><sprite=2>! <link="terms">Terms</link>)", true);
    EXPECT_EQ(t.visible, "Win 100  and 5! Terms");
    EXPECT_EQ(t.readable, "Win 100 [GoldCoin] and 5[2]! Terms");
    ASSERT_EQ(t.sprites.size(), 2u);
    EXPECT_EQ(t.sprites[0].name, "GoldCoin");
    EXPECT_EQ(t.sprites[1].index, 2);
    ASSERT_EQ(t.links.size(), 1u);
    EXPECT_EQ(t.links[0].id, "terms");
    EXPECT_EQ(t.links[0].glyphCount, 5u);
    // 21 visible characters plus one glyph for each of the two sprites, which leave no character
    // in the visible text.
    EXPECT_EQ(t.glyphs.size(), 23u);
    EXPECT_EQ(t.lineCount, 1);
}

TEST(RichText, UnknownTagsNoparseLineBreaksAndPlainMode) {
    struct Case {
        const char* text;
        bool rich;
        const char* visible;
        int lines;
    };
    // Tags that are unknown or unclosed stay in the text as written. An empty text has 0 lines,
    // and each of the two invalid bytes becomes its own U+FFFD.
    const Case cases[] = {
        {"a <unknown> b", true, "a <unknown> b", 1},
        {"<color=#ff0000>red</color>", true, "red", 1},
        {"<noparse><b>x</b></noparse>y", true, "<b>x</b>y", 1},
        {"one<br>two\nthree", true, "one\ntwo\nthree", 3},
        {"<b>bold</b>", false, "<b>bold</b>", 1},
        {"a < b > c", true, "a < b > c", 1},
        {"unclosed <b", true, "unclosed <b", 1},
        {"", true, "", 0},
        {"\xff\xfe", true, "\xEF\xBF\xBD\xEF\xBF\xBD", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedText t = ParseText(c.text, c.rich);
        EXPECT_EQ(t.visible, c.visible);
        EXPECT_EQ(t.lineCount, c.lines);
    }
}

TEST(TextLayout, PreferredSizeFromTheFixedAdvance) {
    LabelModel label;
    TextStyle style;
    style.fontSize = 20;
    label.SetStyle(style);
    label.SetText("");
    EXPECT_FLOAT_EQ(label.PreferredWidth(), 0.0f);  // an empty label is 0 wide
    EXPECT_FLOAT_EQ(label.PreferredHeight(), 0.0f);
    label.SetText("0123456789");  // 10 × 0.5 em
    EXPECT_FLOAT_EQ(label.PreferredWidth(), 100.0f);
    EXPECT_FLOAT_EQ(label.PreferredHeight(), 24.0f);
    label.SetText("12<sprite name=GoldCoin>\nlonger line");  // sprite = 1 em
    // The second line is the wider one: 11 × 10 = 110, against 2 × 10 + 20 = 40 for the first.
    EXPECT_FLOAT_EQ(label.PreferredWidth(), 110.0f);
    EXPECT_FLOAT_EQ(label.PreferredHeight(), 48.0f);
}

TEST(TextLayout, LinkHitTestFollowsAlignment) {
    LabelModel label;
    TextStyle style;
    style.fontSize = 10;  // 5 px per character, 12 px lines
    style.alignment = TextAnchor::MiddleCenter;
    label.SetStyle(style);
    label.SetText(R"(Read <link="privacy">policy</link>)");  // 11 characters: 55 px
    const Box rect{0, 0, 155, 100};
    // Centred: the line runs from x = 50 to 105, y = 44 to 56; "policy" from 75.
    EXPECT_EQ(label.LinkAt(rect, {80, 50}), "privacy");
    EXPECT_EQ(label.LinkAt(rect, {60, 50}), std::nullopt);  // "Read"
    EXPECT_EQ(label.LinkAt(rect, {80, 70}), std::nullopt);  // above the line
    style.alignment = TextAnchor::UpperLeft;
    label.SetStyle(style);
    // At the upper left the line covers y 88 to 100, and "policy" x 25 to 55.
    EXPECT_EQ(label.LinkAt(rect, {30, 95}), "privacy");
}

}  // namespace
}  // namespace ui
