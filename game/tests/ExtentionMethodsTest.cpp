/*
 * Covers message envelopes and text helpers. The envelope tests run inside RunClient with a test
 * server description and compare against recorded vectors, in plain and encrypted mode and in both
 * directions. The text tests are mostly tables of input and expected output, run row by row with
 * the input as the trace. Many rows sit exactly on a boundary, so changing a comparison or a
 * rounding step in a helper will show up here.
 */
#include <game/core/ExtentionMethods.h>

#include <base/Log.h>

#include "TestClient.h"

#include <base/Culture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using game::ExtentionMethods;
namespace gt = game::test;

namespace {

// Returns a reference into the recorded vectors, not a copy. An index past the end throws from
// at().
const base::Json& EnvelopeVector(std::size_t index) {
    return base::json::GetArray(gt::EnvelopeVectors(), "envelopes").at(index);
}

}  // namespace

TEST(Envelope, PlainServerWrapsWebAsTextAndSocketAsObject) {
    gt::TempFolder data;
    gt::TestServer server;
    // Has to be set before the content is built from this server description, or the client would
    // start in encrypted mode.
    server.isEncrepted = false;
    gt::TestContent content(server);
    gt::RunClient(data.Path(), content.Path(), [] {
        const base::Json& vector = EnvelopeVector(1);
        const base::Json payload = base::json::Parse(base::json::GetText(vector, "payload"));
        // Comparing the dumped text instead of the JSON values pins the exact characters that are
        // sent.
        EXPECT_EQ(base::json::Dump(ExtentionMethods::EncryptAPISendJson(payload)), base::json::GetText(vector, "web_plain"));
        EXPECT_EQ(base::json::Dump(ExtentionMethods::EncryptEventSendJson(payload)),
                  base::json::GetText(vector, "socket_plain"));
        // A plain reply hands "Data" on unchanged.
        const base::Json reply = {{"Data", {{"StatusCode", 200}}}};
        EXPECT_EQ(ExtentionMethods::DecryptAPIResponceJson(reply), reply["Data"]);
    });
}

TEST(Envelope, EncryptedServerMatchesTheGoldenEnvelopesBothWays) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        for (std::size_t i = 0; i < 3; ++i) {
            const base::Json& vector = EnvelopeVector(i);
            SCOPED_TRACE(i);
            const base::Json payload = base::json::Parse(base::json::GetText(vector, "payload"));
            const base::Json encrypted = base::json::Parse(base::json::GetText(vector, "encrypted"));
            // Matching a recorded envelope relies on encryption giving the same result for the
            // same payload every time.
            EXPECT_EQ(ExtentionMethods::EncryptAPISendJson(payload), encrypted);
            EXPECT_EQ(ExtentionMethods::EncryptEventSendJson(payload), encrypted);
            EXPECT_EQ(ExtentionMethods::DecryptAPIResponceJson(encrypted), payload);
            // A second recorded spelling of the envelope must decrypt to the same payload.
            EXPECT_EQ(ExtentionMethods::DecryptEventResponceJson(
                          base::json::Parse(base::json::GetText(vector, "encrypted_ascii"))),
                      payload);
        }
        base::LogCapture capture;
        // Data that cannot be decoded gives a null JSON value instead of an exception, and the
        // offending text goes to the error log.
        EXPECT_TRUE(ExtentionMethods::DecryptEventResponceJson(base::Json{{"Data", "%%%"}}).is_null());
        EXPECT_TRUE(capture.Contains("%%%", base::LogLevel::Error));
    });
}

TEST(Envelope, ReplyWithoutDataIsLoggedOnceAndReturnedItself) {
    gt::TempFolder data;
    gt::TestContent content;
    gt::RunClient(data.Path(), content.Path(), [] {
        const base::Json reply = {{"StatusCode", 401}};
        base::LogCapture capture;
        EXPECT_EQ(ExtentionMethods::DecryptAPIResponceJson(reply), reply);
        ASSERT_EQ(capture.Lines().size(), 1u);
        // rfind with start position 0 can match nowhere but at the front, so this is a starts-with
        // test. The API variant logs the reply after the message; the event variant below logs the
        // message alone.
        EXPECT_EQ(capture.Lines()[0].text.rfind("Data Not Found {", 0), 0u);
        // Emptied so that the next count covers the event call by itself.
        capture.Clear();
        EXPECT_EQ(ExtentionMethods::DecryptEventResponceJson(reply), reply);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].text, "Data Not Found");
    });
}

TEST(JsonBase64, RoundTripsUtf8) {
    // The ë takes two bytes in UTF-8, so a conversion that treats bytes as characters would fail
    // here.
    const base::Json value = {{"Name", "Zoë"}, {"N", 1}};
    EXPECT_EQ(ExtentionMethods::Base64ToJsonObject(ExtentionMethods::JsonObjectToBase64(value)), value);
}

TEST(TextHelpers, ShortAmounts) {
    struct Case { std::int64_t amount; std::string_view text; };
    // Below 100,000 the amount is written in full with group signs. From there it is divided by
    // 100,000 for L, and from 10,000,000 on by that number for Cr, with at most one decimal. The
    // unit is picked before rounding: 9,999,999 is 99.99999 L and so becomes 100 L, not 1 Cr.
    constexpr Case cases[] = {
        {0, "0"}, {999, "999"}, {99'999, "99,999"}, {100'000, "1 L"}, {250'000, "2.5 L"}, {300'000, "3 L"},
        {9'999'999, "100 L"}, {10'000'000, "1 Cr"}, {12'000'000, "1.2 Cr"}, {123'456'789'000, "12,345.7 Cr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(ExtentionMethods::ToShortAmount(c.amount), c.text);
    }
    // The device's culture picks the signs.
    struct CultureCase { const char* culture; std::int64_t amount; std::string_view text; };
    const CultureCase cultures[] = {
        {"de-DE", 250'000, "2,5 L"}, {"de-DE", 99'999, "99.999"}, {"de-DE", 123'456'789'000, "12.345,7 Cr"},
        {"fr-FR", 250'000, "2,5 L"}, {"es-ES", 12'000'000, "1,2 Cr"}, {"en-IN", 99'999, "99,999"},
    };
    for (const CultureCase& c : cultures) {
        SCOPED_TRACE(std::string(c.culture) + " " + std::to_string(c.amount));
        // Made anew in every pass, so one row's culture does not carry over to the next.
        base::ScopedCulture culture(base::Culture::Find(c.culture));
        EXPECT_EQ(ExtentionMethods::ToShortAmount(c.amount), c.text);
    }
}

TEST(TextHelpers, DurationAndClockTexts) {
    struct Case { std::int64_t sec; bool seconds; std::string_view text; };
    // 90061 is 86400 + 3600 + 60 + 1, one of every unit. Once a larger unit appears the smaller
    // ones follow even when zero. Without seconds the blank after the minutes stays, and 59 leaves
    // nothing to show. Zero and negative times give empty text.
    constexpr Case cases[] = {
        {90061, true, "1d 1h 1m 1s"}, {86400, true, "1d 0h 0m 0s"}, {86400, false, "1d 0h 0m "},
        {3600, false, "1h 0m "}, {59, false, ""}, {59, true, "59s"}, {0, true, ""}, {-5, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sec);
        EXPECT_EQ(ExtentionMethods::TimeString(c.sec, c.seconds), c.text);
    }
    // The fraction is cut off, not rounded: 61.9 counts as 61 seconds.
    EXPECT_EQ(ExtentionMethods::TimeString(61.9, true), "1m 1s");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the hour is dropped from the text.
    EXPECT_EQ(ExtentionMethods::TimeOnlyString(3725, false), "02:05");
    EXPECT_EQ(ExtentionMethods::TimeOnlyString(5.9, false), "00:05");
    // With the flag set a negative time is shown as zero. Without it both parts carry the sign,
    // since -65 splits into -1 minute and -5 seconds.
    EXPECT_EQ(ExtentionMethods::TimeOnlyString(-65, true), "00:00");
    EXPECT_EQ(ExtentionMethods::TimeOnlyString(-65, false), "-01:-05");
}

TEST(TextHelpers, TimeAgoRows) {
    using namespace std::chrono;
    // A fixed moment handed to TimeAgo as its own argument, so the rows do not depend on when the
    // test runs.
    const system_clock::time_point now = system_clock::time_point{} + hours(24 * 10000);
    struct Case { system_clock::duration ago; std::string_view text; };
    // The limits belong to the smaller unit. Exactly 60 seconds still counts as seconds and shows
    // the seconds part, which is 0; exactly 60 minutes still counts as minutes and reads as a
    // minute. Months are 30 days and years 365, so 90 days make 3 months and 800 days make 2
    // years.
    const Case cases[] = {
        {seconds(5), "5 seconds ago"},       {seconds(60), "0 seconds ago"},
        {seconds(61), "about a minute ago"}, {minutes(5), "about 5 minutes ago"},
        {minutes(60), "about a minute ago"}, {minutes(61), "about an hour ago"},
        {hours(5), "about 5 hours ago"},     {hours(25), "yesterday"},
        {hours(24 * 3), "about 3 days ago"}, {hours(24 * 30 + 1), "about a month ago"},
        {hours(24 * 90), "about 3 months ago"}, {hours(24 * 365 + 1), "about a year ago"},
        {hours(24 * 800), "about 2 years ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(ExtentionMethods::TimeAgo(now - c.ago, now), c.text);
    }
}

TEST(TextHelpers, WrapTextKeepsBlanksAndStartsLongFirstWordOnANewLine) {
    // Every word is written with a blank after it, the last one included. "the quick " fills 10
    // characters, so the next word starts a new line.
    EXPECT_EQ(ExtentionMethods::WrapText("the quick brown fox", 10), "the quick \nbrown fox ");
    // The first word is already wider than 5, so the break comes before it and the text begins
    // with a newline. Words are never split.
    EXPECT_EQ(ExtentionMethods::WrapText("extraordinarily long", 5), "\nextraordinarily \nlong ");
    EXPECT_EQ(ExtentionMethods::WrapText("", 5), " ");
    // The text has 5 characters but 7 bytes; counting bytes would put a break before the last
    // word.
    EXPECT_EQ(ExtentionMethods::WrapText("añb ñ", 5), "añb ñ ");  // widths count characters
}

TEST(TextHelpers, CaseOrdinalsAndNames) {
    EXPECT_EQ(ExtentionMethods::ToFirstUpper(""), "");
    EXPECT_EQ(ExtentionMethods::ToFirstUpper("hello world"), "Hello world");
    // The size tag goes around the first letter of each word, the rest is upper-cased, and both
    // blanks of the double gap survive.
    EXPECT_EQ(ExtentionMethods::ToTitleCase("hello  big world", 150),
              "<size=150%>H</size>ELLO  <size=150%>B</size>IG <size=150%>W</size>ORLD");
    struct Case { std::int64_t value; std::string_view suffix; };
    // 11, 12, 13 and 112 take "th" although they end in 1, 2 or 3, so the last two digits matter
    // and not just the last. 101 and 22 follow the normal rule.
    constexpr Case cases[] = {{1, "st"}, {2, "nd"}, {3, "rd"}, {4, "th"}, {11, "th"}, {12, "th"},
                              {13, "th"}, {22, "nd"}, {101, "st"}, {112, "th"}, {0, "th"}};
    for (const Case& c : cases) EXPECT_EQ(ExtentionMethods::ToOrdinal(c.value), c.suffix) << c.value;
    EXPECT_EQ(ExtentionMethods::getShortName("Zoë Ångström"), "Zoë");
    EXPECT_EQ(ExtentionMethods::getShortName("Solo"), "Solo");
    // Every script our cultures write, and Unicode's spaces.
    struct Text { std::string_view in, first, title, shortName; };
    // Upper-casing works one character at a time, so ß stays as it is instead of becoming SS. The
    // no-break and em spaces end a short name but do not start a new word for the title case.
    // Bytes that are not valid UTF-8 pass through unchanged.
    const Text texts[] = {
        {"élan vital", "Élan vital", "<size=90%>É</size>LAN <size=90%>V</size>ITAL", "élan"},
        {"ñandú", "Ñandú", "<size=90%>Ñ</size>ANDÚ", "ñandú"},
        {"über straße", "Über straße", "<size=90%>Ü</size>BER <size=90%>S</size>TRAßE", "über"},
        {"œuvre", "Œuvre", "<size=90%>Œ</size>UVRE", "œuvre"},
        {"ψυχή", "Ψυχή", "<size=90%>Ψ</size>ΥΧΉ", "ψυχή"},
        {"жук", "Жук", "<size=90%>Ж</size>УК", "жук"},
        {"ÿes", "Ÿes", "<size=90%>Ÿ</size>ES", "ÿes"},
        {"zoë\u00A0ångström", "Zoë\u00A0ångström", "<size=90%>Z</size>OË\u00A0ÅNGSTRÖM", "zoë"},
        {"ann\u2003lee", "Ann\u2003lee", "<size=90%>A</size>NN\u2003LEE", "ann"},
        {"\xff\xfe bad", "\xff\xfe bad", "<size=90%>\xff</size>\xfe <size=90%>B</size>AD", "\xff\xfe"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.in);
        EXPECT_EQ(ExtentionMethods::ToFirstUpper(t.in), t.first);
        EXPECT_EQ(ExtentionMethods::ToTitleCase(t.in, 90), t.title);
        EXPECT_EQ(ExtentionMethods::getShortName(t.in), t.shortName);
    }
    // The name ends at the first space, so a leading blank leaves nothing.
    EXPECT_EQ(ExtentionMethods::getShortName(" lead"), "");
}

TEST(TextHelpers, EnglishCharacterSet) {
    EXPECT_TRUE(ExtentionMethods::IsEnglish(""));
    EXPECT_TRUE(ExtentionMethods::IsEnglish("Player 1 (x) [y] {z} a+b=c"));
    EXPECT_TRUE(ExtentionMethods::IsEnglish("a/b:c;d<e"));  // the comma-to-equals range
    // The > comes directly after = in ASCII and so falls just outside that range.
    EXPECT_FALSE(ExtentionMethods::IsEnglish("a>b"));
    EXPECT_FALSE(ExtentionMethods::IsEnglish("Zoë"));
    EXPECT_FALSE(ExtentionMethods::IsEnglish("a_b"));
    // One character outside the set discards the whole text; nothing is filtered out letter by
    // letter.
    EXPECT_EQ(ExtentionMethods::GetEnglish("Zoë"), "");
    EXPECT_EQ(ExtentionMethods::GetEnglish("Zoe"), "Zoe");
}

TEST(TextHelpers, EmailCheck) {
    struct Case { std::string_view text; bool valid; };
    // The rows show the limits around the domain: "c" is too short a name, and an ending of one or
    // five letters fails while two or three pass. A numeric address is accepted as long as its
    // parts stay in range, which 256 does not.
    constexpr Case cases[] = {
        {"ab@cd.ef", true},          {"ab@c.ef", false},           {"ab@cd.e", false},
        {"ab@cd.efghi", false},      {"first.last@mail.example.com", true},
        {"a@cd.ef", true},           {"user@192.168.1.20", true},  {"user@256.1.1.1", false},
        {"no-at-sign.com", false},   {"", false},                  {"a b@cd.ef", false},
        {"ü@cd.ef", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtentionMethods::IsValidEmail(c.text), c.valid) << c.text;
    EXPECT_FALSE(ExtentionMethods::IsValidEmail(std::string(300, 'a') + "@cd.ef"));
    EXPECT_FALSE(ExtentionMethods::IsValidEmail(std::string(200, 'a') + "@" + std::string(40, 'b')));
}

TEST(TextHelpers, ConvertToNumKeepsDigitsAndTheFirstPoint) {
    struct Case { std::string_view text; float value; };
    // Later points are skipped while their digits stay, so "1.10.3" is read as 1.103. Text that
    // leaves no digit, such as "v.", gives 0.
    constexpr Case cases[] = {
        {"1.10.3", 1.103f}, {"1.2.3", 1.23f}, {"x2", 2.0f}, {"", 0.0f}, {"abc", 0.0f}, {".5", 0.5f}, {"v.", 0.0f},
    };
    base::LogCapture capture;
    for (const Case& c : cases) EXPECT_EQ(ExtentionMethods::ConvertToNum(c.text), c.value) << c.text;
    // Even the rows without a number must stay silent in the log.
    EXPECT_TRUE(capture.Lines().empty());
}
