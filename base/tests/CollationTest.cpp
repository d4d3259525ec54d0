#include <base/Collation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace base {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareText, OrdersByLetterThenAccentThenCase) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"apple", "Banana", -1},        // letters before case: ordinal order would put "B" first
        {"banana", "Banana", -1},       // lower case first at equal letters
        {"Banana", "banana2", -1},      // a shorter text first
        {"e", "\xC3\xA9", -1},          // e < é
        {"\xC3\xA9", "f", -1},          // é < f: the accent only counts at equal letters
        {"\xC3\xA9t\xC3\xA9", "ete", 1},
        {"resume", "R\xC3\xA9sum\xC3\xA9", -1},
        {"co-op", "coop", -1},          // the hyphen counts only after everything else
        {"coop", "co-opt", -1},         // ... so "coop" stays before "coopt"
        {"it's", "its", -1},
        {"player_10", "player_9", -1},  // digits one by one, not as numbers
        {"_x", "1", -1},                // punctuation before digits
        {"9", "a", -1},                 // digits before letters
        {"z", "\xCE\xB1", -1},          // Latin before other scripts
        {"", "a", -1},
        {"same", "same", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareText(c.a, c.b, Culture::Invariant())), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareText(c.b, c.a, Culture::Invariant())), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CompareText, CulturesTailorTheirOwnLetters) {
    const std::string nino = "ni\xC3\xB1o";
    // Elsewhere ñ is an accented n; in Spanish a letter of its own after n.
    EXPECT_LT(CompareText(nino, "ninz", *Culture::Find("en-US")), 0);
    EXPECT_GT(CompareText(nino, "ninz", *Culture::Find("es-ES")), 0);
    EXPECT_LT(CompareText(nino, "nio", *Culture::Find("es-ES")), 0);
    EXPECT_LT(CompareText("ni\xC3\xB1o", "ni\xC3\x91o", *Culture::Find("es-ES")), 0);  // ñ before Ñ
    ScopedCulture spanish(Culture::Find("es-ES"));
    EXPECT_GT(CompareText(nino, "ninz"), 0);
}

TEST(CompareText, SortsTheSameWhateverTheStartingOrder) {
    // A registry sorted on every device must come out the same from any arrival order: no two
    // different ids may compare equal.
    std::vector<std::string> ids = {"Zed", "zed", "z-ed", "z\xC3\xA9" "d", "Alpha", "alpha", "\xC3\x81lpha", "alpha1",
                                    "al'pha", "b\xFF", "b\xEF\xBF\xBD", "Bravo", "bravo", "7", "_", ""};
    std::vector<std::string> first = ids;
    std::sort(first.begin(), first.end(), TextLess{});
    std::mt19937 shuffle(5);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(ids.begin(), ids.end(), shuffle);
        std::vector<std::string> again = ids;
        std::sort(again.begin(), again.end(), TextLess{});
        EXPECT_EQ(again, first);
    }
    EXPECT_EQ(first.front(), "");
    for (std::size_t i = 1; i < first.size(); ++i) EXPECT_LT(CompareText(first[i - 1], first[i]), 0) << first[i];
}

TEST(Utf16UnitSum, SumsCodeUnitsIncludingSurrogates) {
    EXPECT_EQ(Utf16UnitSum(""), 0u);
    EXPECT_EQ(Utf16UnitSum("AB"), 65u + 66u);
    EXPECT_EQ(Utf16UnitSum("\xC3\xA9"), 0xE9u);                // one unit
    EXPECT_EQ(Utf16UnitSum("\xF0\x9F\x98\x80"), 0xD83Du + 0xDE00u);  // U+1F600: two surrogates
    EXPECT_EQ(Utf16UnitSum("\xFF"), 0xFFFDu);                   // a bad byte counts as U+FFFD
    EXPECT_EQ(Utf16UnitSum("Room-12") % 1000, (82u + 111 + 111 + 109 + 45 + 49 + 50) % 1000);
}

}  // namespace
}  // namespace base
