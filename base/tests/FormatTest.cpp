/*
 * Pins the exact text that number formatting gives for a value, a format and a culture, then how
 * cultures are found and chosen, and how composite strings fill their items. Table rows run
 * through Check, which looks up the culture by name and passes the value on in its own type. Later
 * tests leave the culture out and rely on the current one, which a ScopedCulture sets for its
 * thread and the process default supplies to threads without one. That state outlives a single
 * test, so whoever changes it has to put it back. Bad formats and items yield fallback text and a
 * logged warning.
 */
#include <base/Culture.h>
#include <base/Format.h>
#include <base/Log.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <variant>

namespace {

using base::Culture;
using base::FormatNumber;

// Dereferences the result of Find unchecked, so the name must be a built-in one; an unknown tag
// makes Find answer nullptr. The empty name is valid and means the invariant culture.
const Culture& Named(std::string_view name) { return *Culture::Find(name); }

constexpr const char* kNnbsp = "\xE2\x80\xAF";  // the French group separator

// One value of any kind the formatter takes, so a single table covers them all.
using Value = std::variant<std::int64_t, double, float>;

// The visitor receives the alternative actually held, so a float reaches FormatNumber as a float
// and is rounded from its own shortest digits, not from those of a widened double.
std::string Format(const Value& value, std::string_view format, const Culture& culture) {
    return std::visit([&](auto v) { return FormatNumber(v, format, culture); }, value);
}

// Serves only the failure trace. The type is named because 0.1f and 0.1 would otherwise look
// alike, and std::to_string can show a tiny value such as 1e-7 as zeros.
std::string Describe(const Value& value) {
    return std::visit(
        [](auto v) {
            using T = decltype(v);
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return "int64 " + std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                return "double " + std::to_string(v);
            } else {
                // This branch takes whatever is neither int64 nor double, so a new alternative in
                // Value would be labelled as a float unless it gets a branch of its own.
                return "float " + std::to_string(v);
            }
        },
        value);
}

struct NumberCase {
    const char* culture;
    Value value;
    const char* format;
    std::string expected;
};

void Check(const NumberCase& c) {
    // All rows fail at the same EXPECT line, so the trace is what identifies the row.
    SCOPED_TRACE(std::string(c.culture) + " " + Describe(c.value) + " \"" + c.format + "\"");
    EXPECT_EQ(Format(c.value, c.format, Named(c.culture)), c.expected);
}

// The letter picks the layout and the number after it the precision. "N" alone means two decimals,
// and a lower-case "g" gives a lower-case exponent. Under "G" the precision counts significant
// digits: 12345 with "G3" has exponent 4, which is not below 3, so it turns into 1.23E+04, while
// 1234.5 with "G5" has exponent 3 and stays plain.
TEST(FormatNumber, StandardFormatsGroupAndRoundPerCulture) {
    // Some rows guard limits. The int64 minimum has a magnitude of 9223372036854775808, which does
    // not fit in an int64, so negating it as one would overflow, and 1e21 is beyond any 64-bit
    // integer. The en-IN rows show that group sizes belong to the culture: three digits first and
    // then pairs, so 12345678 becomes 1,23,45,678.
    const NumberCase cases[] = {
        // Short amounts: "N0" below a lakh, "N1"/"N0" for the lakh and crore figures.
        {"en-US", std::int64_t{99'999}, "N0", "99,999"},
        {"en-US", std::int64_t{1'234'567}, "N0", "1,234,567"},
        {"en-US", std::int64_t{-1'234'567}, "N0", "-1,234,567"},
        {"en-US", std::int64_t{0}, "N0", "0"},
        {"en-US", std::int64_t{999}, "N0", "999"},
        {"en-US", std::int64_t{1000}, "N0", "1,000"},
        {"en-US", std::numeric_limits<std::int64_t>::min(), "N0", "-9,223,372,036,854,775,808"},
        {"en-US", 2.5f, "N1", "2.5"},
        {"en-US", 1.2f, "N1", "1.2"},
        {"en-US", 9'999'999 / 100'000.0f, "N1", "100.0"},  // single precision: 99.99999
        {"en-US", 9'999'999 / 100'000.0f, "N0", "100"},
        {"en-US", 1234.5, "N0", "1,235"},  // half away from zero
        {"en-US", -1234.5, "N0", "-1,235"},
        {"en-US", 0.5, "N0", "1"},
        {"en-US", -0.5, "N0", "-1"},
        {"en-US", -0.4, "N0", "0"},  // no negative zero
        {"en-US", 1234.5678, "N2", "1,234.57"},
        {"en-US", std::int64_t{1234}, "N", "1,234.00"},
        {"en-US", 1e21, "N0", "1,000,000,000,000,000,000,000"},
        // Fixed point.
        {"en-US", 2.5, "F0", "3"},
        {"en-US", -2.5, "F0", "-3"},
        {"en-US", 2.4, "f0", "2"},
        {"en-US", 59.5f, "f0", "60"},
        {"en-US", 0.125, "F2", "0.13"},
        {"en-US", 2.675, "F2", "2.68"},  // rounds the value's shortest text, not its binary expansion
        {"en-US", 1.005, "F2", "1.01"},
        {"en-US", 9.995, "F2", "10.00"},
        {"en-US", -0.001, "F2", "0.00"},
        {"en-US", 1234.5, "F1", "1234.5"},
        {"en-US", std::int64_t{7}, "F2", "7.00"},
        {"en-US", 0.1, "F20", "0.10000000000000000000"},
        // Integers with a minimum of digits.
        {"en-US", std::int64_t{42}, "D5", "00042"},
        {"en-US", std::int64_t{-42}, "D", "-42"},
        {"en-US", std::int64_t{0}, "D3", "000"},
        // General and round trip.
        {"en-US", 0.1, "G", "0.1"},
        {"en-US", std::int64_t{12345}, "G3", "1.23E+04"},
        {"en-US", 1234.5, "G3", "1.23E+03"},
        {"en-US", 1234.5, "G5", "1234.5"},
        {"en-US", 12345.0, "g3", "1.23e+04"},
        {"en-US", 0.1, "R", "0.1"},
        {"en-US", 1e-7, "G", "1E-07"},
        // Other cultures.
        {"de-DE", std::int64_t{1'234'567}, "N0", "1.234.567"},
        {"de-DE", 2.5f, "N1", "2,5"},
        {"de-DE", 1234.5678, "N2", "1.234,57"},
        {"de-DE", -1234.5678, "F1", "-1234,6"},
        {"fr-FR", std::int64_t{1'234'567}, "N0", std::string("1") + kNnbsp + "234" + kNnbsp + "567"},
        {"fr-FR", 2.5, "N1", "2,5"},
        {"es-ES", 1234.5, "N2", "1.234,50"},
        {"en-IN", std::int64_t{99'999}, "N0", "99,999"},
        {"en-IN", std::int64_t{100'000}, "N0", "1,00,000"},
        {"en-IN", std::int64_t{12'345'678}, "N0", "1,23,45,678"},
        {"", std::int64_t{1'234'567}, "N0", "1,234,567"},
        {"", 2.5, "N1", "2.5"},
    };
    for (const NumberCase& c : cases) Check(c);
}

// "0" writes a digit even where the value has none, while "#" leaves it out, so zero under "#" is
// empty text. A comma between placeholders groups; one after the last placeholder divides by 1000,
// so 1234567 becomes 1234.567 and then 1,235. A percent sign multiplies by 100.
TEST(FormatNumber, CustomFormatsPadRoundAndCopyLiterals) {
    // Sections stand for positive, negative and zero. The negative section gets the magnitude, so
    // -5 under "(0)" is (5) with no minus. The choice takes rounding into account: -0.001 rounds
    // to 0.0 in its own section and therefore uses the zero section.
    const NumberCase cases[] = {
        // Two-digit counters and timers.
        {"en-US", std::int64_t{5}, "00", "05"},
        {"en-US", std::int64_t{0}, "00", "00"},
        {"en-US", std::int64_t{123}, "00", "123"},
        {"en-US", std::int64_t{-5}, "00", "-05"},
        {"en-US", std::int64_t{1234567}, "00", "1234567"},  // no grouping without ","
        {"en-US", 4.6f, "00", "05"},
        // The ping label.
        {"en-US", std::int64_t{7}, "00ms", "07ms"},
        {"en-US", 123.6, "00ms", "124ms"},
        {"en-US", 99.5f, "00ms", "100ms"},
        // Whole numbers, six-digit guest names.
        {"en-US", 1234.5, "0", "1235"},
        {"en-US", std::int64_t{1'234'567}, "0", "1234567"},
        {"en-US", std::int64_t{42}, "000000", "000042"},
        {"en-US", std::int64_t{999'998}, "000000", "999998"},
        // Decimals: download sizes, count-downs, progress.
        {"en-US", 1.5, "0.00", "1.50"},
        {"en-US", 0.0, "0.00", "0.00"},
        {"en-US", -0.001, "0.00", "0.00"},
        {"en-US", 12.345, "0.00", "12.35"},
        {"en-US", 0.125f, "0.00", "0.13"},
        {"en-US", 4.95, "0.0", "5.0"},
        {"en-US", 4.94f, "0.0", "4.9"},
        {"en-US", 45.678, "00.0", "45.7"},
        {"en-US", 5.0, "00.0", "05.0"},
        {"en-US", 99.96f, "00.0", "100.0"},
        {"en-US", -3.25, "0.0", "-3.3"},
        // Optional digits, grouping, scaling, percent, exponent.
        {"en-US", std::int64_t{0}, "#", ""},
        {"en-US", 1.5, "#.##", "1.5"},
        {"en-US", std::int64_t{1'234'567}, "#,##0", "1,234,567"},
        {"en-US", std::int64_t{0}, "#,##0", "0"},
        {"en-US", -1234.5, "#,##0.00", "-1,234.50"},
        {"en-US", std::int64_t{1'234'567}, "#,##0,", "1,235"},
        {"en-US", 0.25, "0%", "25%"},
        {"en-US", std::int64_t{12345}, "0.0E+00", "1.2E+04"},
        {"en-US", 0.00012, "0.0e0", "1.2e-4"},
        // Sections, quoted text and escapes.
        {"en-US", std::int64_t{-5}, "0;(0);zero", "(5)"},
        {"en-US", std::int64_t{0}, "0;(0);zero", "zero"},
        {"en-US", std::int64_t{5}, "0;(0);zero", "5"},
        {"en-US", -0.001, "0.0;(0.0);zero", "zero"},
        {"en-US", std::int64_t{5}, "'#'0", "#5"},
        {"en-US", std::int64_t{5}, "\\#0", "#5"},
        {"en-US", std::int64_t{5}, "\"x: \"0", "x: 5"},
        // Cultures.
        {"de-DE", 1.5, "0.00", "1,50"},
        {"de-DE", std::int64_t{7}, "00ms", "07ms"},
        {"de-DE", std::int64_t{1'234'567}, "#,##0", "1.234.567"},
        {"fr-FR", 12.345, "0.00", "12,35"},
        {"en-IN", std::int64_t{12'345'678}, "#,##0", "1,23,45,678"},
    };
    for (const NumberCase& c : cases) Check(c);
}

TEST(FormatNumber, NotANumberAndInfinitiesWriteTheCultureSymbols) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These values have no digits to lay out, so the format has no effect: "00" does not pad and
    // "0.00" adds no decimals. The sign and the symbol come from the culture, a word or U+221E.
    EXPECT_EQ(FormatNumber(nan, "N0", Named("en-US")), "NaN");
    EXPECT_EQ(FormatNumber(inf, "00", Named("en-US")), "\xE2\x88\x9E");
    EXPECT_EQ(FormatNumber(-inf, "0.00", Named("de-DE")), "-\xE2\x88\x9E");
    EXPECT_EQ(FormatNumber(inf, "", Culture::Invariant()), "Infinity");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<float>::infinity(), "F2", Culture::Invariant()), "-Infinity");
}

TEST(FormatNumber, DefaultTextIsTheShortestRoundTripInTheValuesOwnPrecision) {
    struct Case {
        Value value;
        const char* expected;
    };
    // The switch to an exponent depends on the digits needed as well as on size: 16777216.0f stays
    // plain although the smaller 1e7f becomes 1E+07. For doubles, 123456789012345 stays plain and
    // 1e15 does not. At the small end 0.0001 is still plain and 1e-5 is not. Negative zero loses
    // its sign.
    const Case cases[] = {
        {0.1f, "0.1"},
        {0.1, "0.1"},
        {static_cast<double>(0.1f), "0.10000000149011612"},  // a float widened keeps its binary value
        {1.0 / 3.0, "0.3333333333333333"},
        {1.0f / 3.0f, "0.33333334"},
        {2.5f, "2.5"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {0.0, "0"},
        {-0.0, "0"},
        {1234567.0f, "1234567"},
        {16777216.0f, "16777216"},
        {1e7f, "1E+07"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1.5e300, "1.5E+300"},
        {0.0001, "0.0001"},
        {1e-5, "1E-05"},
        {5e-324, "5E-324"},
        {std::numeric_limits<float>::max(), "3.4028235E+38"},
        {std::int64_t{-42}, "-42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.value));
        std::visit([&](auto v) { EXPECT_EQ(base::ToText(v, Culture::Invariant()), c.expected); }, c.value);
    }
    EXPECT_EQ(base::ToText(0.5, Named("de-DE")), "0,5");
    EXPECT_EQ(base::ToText(1.5e300, Named("fr-FR")), "1,5E+300");
}

TEST(FormatNumber, AcceptsEveryIntegerType) {
    const Culture& us = Named("en-US");
    EXPECT_EQ(FormatNumber(5, "00", us), "05");
    EXPECT_EQ(FormatNumber(static_cast<short>(-3), "00", us), "-03");
    EXPECT_EQ(FormatNumber(std::size_t{1500}, "N0", us), "1,500");
    EXPECT_EQ(FormatNumber(1234LL, "N0", us), "1,234");
    // This value is above the int64 range, so passing it through a signed 64-bit integer would
    // turn it into -1.
    EXPECT_EQ(FormatNumber(std::numeric_limits<std::uint64_t>::max(), "N0", us), "18,446,744,073,709,551,615");
    EXPECT_EQ(base::ToText(7, us), "7");
}

TEST(FormatNumber, UnsupportedFormatsAreLoggedOnceAndAnswerTheDefaultText) {
    base::LogCapture capture;
    const Culture& us = Named("en-US");
    EXPECT_EQ(FormatNumber(2.5, "D2", us), "2.5");  // "D" is for integers only
    EXPECT_EQ(FormatNumber(std::int64_t{12}, "Q", us), "12");
    // Repeated on purpose: the second call must give the same text without adding another warning.
    EXPECT_EQ(FormatNumber(std::int64_t{12}, "Q", us), "12");
    EXPECT_TRUE(capture.Contains("\"D2\"", base::LogLevel::Warning));
    std::size_t mentions = 0;
    for (const base::LogLine& line : capture.Lines()) {
        // Counts only lines that quote this format, so the warning about "D2" does not disturb the
        // total.
        if (line.text.find("\"Q\"") != std::string::npos) ++mentions;
    }
    EXPECT_EQ(mentions, 1u);
}

TEST(FormatNumber, CustomCultureCanBeInjected) {
    // A copy, so changing the separators leaves the built-in culture as it was for other tests.
    Culture dotted = Named("en-US");
    dotted.decimalSeparator = "\xC2\xB7";
    dotted.groupSeparator.assign(1, '\'');
    // The literal is split because a hex escape takes in every hex digit that follows; "\xB76"
    // would be read as one escape. The value rounds from 1234.56 to 1234.6 before the separators
    // go in.
    EXPECT_EQ(FormatNumber(1234.56, "N1", dotted), "1'234\xC2\xB7" "6");
    base::ScopedCulture scope(dotted);
    EXPECT_EQ(FormatNumber(2.5f, "N1"), "2\xC2\xB7" "5");
}

TEST(Culture, FindsBuiltInsByTagInAnyCase) {
    // Stops the test on a null result, since the next line dereferences the same lookup.
    // Underscore and hyphen count as the same separator.
    ASSERT_NE(Culture::Find("de_de"), nullptr);
    EXPECT_EQ(Culture::Find("de_de")->name, "de-DE");
    EXPECT_EQ(Culture::Find("EN-us")->name, "en-US");
    EXPECT_EQ(Culture::Find("")->name, "");
    EXPECT_EQ(Culture::Find("invariant")->name, "");
    EXPECT_EQ(Culture::Find("xx-XX"), nullptr);
    // Adding or removing a built-in culture means changing this count. The loop below then checks
    // that each listed name can also be found.
    EXPECT_EQ(Culture::BuiltInNames().size(), 6u);
    for (std::string_view name : Culture::BuiltInNames()) EXPECT_NE(Culture::Find(name), nullptr) << name;
}

TEST(Culture, IsChosenPerThreadWithAProcessDefault) {
    // Relies on earlier tests having left neither a scope open nor a changed process default.
    EXPECT_EQ(Culture::Current().name, "en-US");
    {
        base::ScopedCulture german(Culture::Find("de-DE"));
        EXPECT_EQ(Culture::Current().name, "de-DE");
        EXPECT_EQ(FormatNumber(2.5, "N1"), "2,5");
        std::string other;
        // Joining before the comparison makes the write to the string visible here and keeps the
        // two threads from racing on it.
        std::thread([&other] { other = Culture::Current().name; }).join();
        EXPECT_EQ(other, "en-US");  // another client thread keeps its own culture
        {
            base::ScopedCulture french(Culture::Find("fr-FR"));
            EXPECT_EQ(Culture::Current().name, "fr-FR");
        }
        // Leaving the inner scope must bring back the culture that was active before it, not the
        // process default.
        EXPECT_EQ(Culture::Current().name, "de-DE");
    }
    EXPECT_EQ(Culture::Current().name, "en-US");

    Culture::SetProcessDefault(Culture::Find("es-ES"));
    std::string other;
    // A fresh thread has no culture of its own, so it shows the new process default directly.
    std::thread([&other] { other = Culture::Current().name; }).join();
    EXPECT_EQ(other, "es-ES");
    // Null puts the original default back. Without it, later tests in this process could format
    // with Spanish separators. The check above is an EXPECT, so a failure there still reaches this
    // reset.
    Culture::SetProcessDefault(nullptr);
    EXPECT_EQ(Culture::Current().name, "en-US");
}

TEST(FormatComposite, FillsItemsWithTheirFormats) {
    // FormatText takes no culture argument, so the scope fixes the one these expectations depend
    // on.
    base::ScopedCulture us(Culture::Find("en-US"));
    EXPECT_EQ(base::FormatText("{0:00}:{1:00}", 1, 15), "01:15");
    EXPECT_EQ(base::FormatText("{0:00} : {1:00}", 0, 25), "00 : 25");
    EXPECT_EQ(base::FormatText("{0}/{1}", 3, 10), "3/10");
    EXPECT_EQ(base::FormatText("Deal_{0}_RewardsAds_Button_Clicked", "Epic"), "Deal_Epic_RewardsAds_Button_Clicked");
    EXPECT_EQ(base::FormatText("Effect_{0}", std::size_t{0}), "Effect_0");
    EXPECT_EQ(base::FormatText("{0} {1} {2}", true, false, std::string("x")), "True False x");
    EXPECT_EQ(base::FormatText("{0}", 2.5f), "2.5");
    EXPECT_EQ(base::FormatText("{0:N0} coins", std::int64_t{1234}), "1,234 coins");
    // Doubled braces are literal ones, so this reads as an opening brace, the item and a closing
    // brace.
    EXPECT_EQ(base::FormatText("{{{0}}}", 5), "{5}");
    // The number after the comma is a minimum width: positive aligns right and negative aligns
    // left.
    EXPECT_EQ(base::FormatText("[{0,5}|{1,-5}]", 42, "ab"), "[   42|ab   ]");
    EXPECT_EQ(base::FormatText("{1}{0}", "a", "b"), "ba");
    // The culture passed here wins over the en-US scope that is still active.
    EXPECT_EQ(base::FormatComposite("{0:0.00}", {1.5}, Named("de-DE")), "1,50");
}

TEST(FormatComposite, BadItemsAreWrittenAsTheyStandAndLogged) {
    base::LogCapture capture;
    // Index 1 with a single argument is the missing-argument case. The next two calls cover an
    // item without a numeric index, one that is never closed, and a lone closing brace.
    EXPECT_EQ(base::FormatText("{1} left", 5), "{1} left");
    EXPECT_EQ(base::FormatText("{x} and {0", 5), "{x} and {0");
    EXPECT_EQ(base::FormatText("a } b", 5), "a } b");
    EXPECT_TRUE(capture.Contains("missing argument", base::LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("malformed item", base::LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("unmatched '}'", base::LogLevel::Warning));
}

}  // namespace
