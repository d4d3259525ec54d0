/*
 * Pins down how readings are written as text, read back and taken apart. A LocalTime is a clock
 * reading without a zone, a UtcTime is a point in time, and the small helpers build both from
 * plain numbers. Tables of culture, pattern and expected text check the formatting; parsing
 * follows with exact patterns, culture formats and ISO texts, and calendar, span and file-time
 * arithmetic comes last. Tests that use a zone other than UTC need the time zone database.
 */
#include <base/Culture.h>
#include <base/DateTime.h>
#include <base/Format.h>
#include <base/Log.h>
#include <base/TimeZone.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using base::Culture;
using base::FormatDateTime;
using base::LocalTime;
using base::Ticks;
using base::UtcTime;

// The name must be one that Culture::Find knows, because the result is dereferenced at once.
const Culture& Named(std::string_view name) { return *Culture::Find(name); }

// Builds a reading and reports an impossible date as a test failure. It then goes on with the
// earliest reading, so the test neither throws nor reads an empty optional.
LocalTime Lt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    std::optional<LocalTime> t = base::MakeLocalTime(y, mo, d, h, mi, s, ms);
    EXPECT_TRUE(t.has_value()) << y << "-" << mo << "-" << d;
    return t.value_or(base::kMinLocalTime);
}

// Leaves the range checks to Lt and takes its count since the epoch as UTC, with no zone shift in
// between.
UtcTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return UtcTime{Lt(y, mo, d, h, mi, s, ms).time_since_epoch()};
}

// A missing zone is reported here by name, and the test then goes on in UTC, so mismatches that
// follow may have this one cause.
base::TimeZone Zone(std::string_view name) {
    std::optional<base::TimeZone> zone = base::TimeZone::Find(name);
    EXPECT_TRUE(zone.has_value()) << name;
    return zone.value_or(base::TimeZone::Utc());
}

// U+00A0, the no-break space, in UTF-8. Spanish has it inside its AM and PM designators, where a
// plain space would not compare equal.
constexpr const char* kNbsp = "\xC2\xA0";

// A Sunday afternoon, 14:05:09.042 (the day Europe moves to summer time).
constexpr LocalTime kAfternoon = LocalTime{std::chrono::local_days{std::chrono::year{2026} / 3 / 29}} +
                                 std::chrono::hours{14} + std::chrono::minutes{5} + std::chrono::seconds{9} +
                                 std::chrono::milliseconds{42};

// Underscores are no specifiers and pass through unchanged, so these patterns hold no separator
// that a culture could replace. What still differs between cultures is the designator: PM, pm or
// the Spanish form.
TEST(FormatDateTime, LogLinePatternsInEveryCulture) {
    struct Case {
        const char* culture;
        LocalTime reading;
        const char* format;
        std::string expected;
    };
    // Hours 0 and 12 both print as 12 on the 12-hour clock, so the rows around midnight and noon
    // check hour and designator together.
    const Case cases[] = {
        {"en-US", kAfternoon, "hh_mm_ss_fff tt", "02_05_09_042 PM"},
        {"en-US", kAfternoon, "MM_dd_yyyy hh_mm_ss_fff tt", "03_29_2026 02_05_09_042 PM"},
        {"en-US", Lt(2026, 1, 5, 0, 0, 0, 0), "hh_mm_ss_fff tt", "12_00_00_000 AM"},  // midnight is 12 AM
        {"en-US", Lt(2026, 1, 5, 12, 0, 0, 0), "hh_mm_ss_fff tt", "12_00_00_000 PM"},  // noon is 12 PM
        {"en-US", Lt(2026, 1, 5, 0, 59, 59, 999), "hh_mm_ss_fff tt", "12_59_59_999 AM"},
        {"en-US", Lt(2026, 1, 5, 11, 59, 59, 999), "hh_mm_ss_fff tt", "11_59_59_999 AM"},
        {"en-US", Lt(2026, 1, 5, 23, 0, 0, 1), "hh_mm_ss_fff tt", "11_00_00_001 PM"},
        {"en-US", Lt(2026, 1, 5, 0, 0, 0), "HH:mm", "00:00"},
        {"en-US", Lt(2026, 1, 5, 12, 0, 0), "h:mm t", "12:00 P"},
        {"", kAfternoon, "hh_mm_ss_fff tt", "02_05_09_042 PM"},
        {"de-DE", kAfternoon, "MM_dd_yyyy hh_mm_ss_fff tt", "03_29_2026 02_05_09_042 PM"},
        {"en-IN", kAfternoon, "hh_mm_ss_fff tt", "02_05_09_042 pm"},
        {"es-ES", kAfternoon, "hh_mm_ss_fff tt", std::string("02_05_09_042 p.") + kNbsp + "m."},
        {"es-ES", Lt(2026, 1, 5, 9, 0, 0), "hh_mm tt", std::string("09_00 a.") + kNbsp + "m."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " \"" + c.format + "\"");
        EXPECT_EQ(FormatDateTime(c.reading, c.format, Named(c.culture)), c.expected);
    }
}

// A single letter stands for a whole pattern. Most letters here take it from the culture, while
// "o" and "s" write a fixed ISO form. An empty format gives the same text as "G".
TEST(FormatDateTime, StandardFormatsFollowTheCulture) {
    struct Case {
        const char* culture;
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"en-US", "G", "3/29/2026 2:05:09 PM"},
        {"en-US", "", "3/29/2026 2:05:09 PM"},
        {"en-US", "d", "3/29/2026"},
        {"en-US", "t", "2:05 PM"},
        {"en-US", "T", "2:05:09 PM"},
        {"en-US", "g", "3/29/2026 2:05 PM"},
        {"en-US", "D", "Sunday, March 29, 2026"},
        {"", "G", "03/29/2026 14:05:09"},
        {"", "d", "03/29/2026"},
        {"de-DE", "G", "29.03.2026 14:05:09"},
        {"de-DE", "d", "29.03.2026"},
        {"de-DE", "D", "Sonntag, 29. M\xC3\xA4rz 2026"},
        {"fr-FR", "G", "29/03/2026 14:05:09"},
        {"fr-FR", "D", "dimanche 29 mars 2026"},
        {"es-ES", "G", "29/03/2026 14:05:09"},
        {"es-ES", "D", "domingo, 29 de marzo de 2026"},
        {"en-IN", "G", "29/03/2026 2:05:09 pm"},
        {"en-US", "o", "2026-03-29T14:05:09.0420000"},
        {"de-DE", "s", "2026-03-29T14:05:09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.culture) + " \"" + c.format + "\"");
        // The reading is the same for every row, so a difference can come only from the culture or
        // the format.
        EXPECT_EQ(FormatDateTime(kAfternoon, c.format, Named(c.culture)), c.expected);
    }
}

// A letter alone would be taken as a standard format, so "%" marks it as a custom specifier: "%d"
// gives 29, where "d" gives 3/29/2026.
TEST(FormatDateTime, CustomSpecifiersNamesQuotesAndEscapes) {
    const Culture& us = Named("en-US");
    struct Case {
        LocalTime reading;
        const char* format;
        const char* expected;
    };
    // The number of letters sets the width: year 5 under "yyyy" is 0005, and 2005 under "y" is 5,
    // the last two digits without a leading zero. The "f" letters keep trailing zeros, the "F"
    // letters drop them.
    const Case cases[] = {
        {kAfternoon, "yyyy-MM-dd", "2026-03-29"},
        {kAfternoon, "yyyy-MM-dd 00:00:00", "2026-03-29 00:00:00"},  // zeros are text in a date pattern
        {kAfternoon, "ddd, dd MMM yyyy", "Sun, 29 Mar 2026"},
        {kAfternoon, "dddd d MMMM yy", "Sunday 29 March 26"},
        {Lt(2005, 7, 4), "y/M/d", "5/7/4"},
        {Lt(5, 7, 4), "yyyy", "0005"},
        {kAfternoon, "%d", "29"},
        {kAfternoon, "%h", "2"},
        {kAfternoon, "%t", "P"},
        {kAfternoon, "'Day' d", "Day 29"},
        {kAfternoon, "\"at\" H\\h", "at 14h"},
        {kAfternoon, "\\d d", "d 29"},
        {kAfternoon, "ss.fffffff", "09.0420000"},
        {kAfternoon, "ss.FFF", "09.042"},
        {Lt(2026, 3, 29, 14, 5, 9), "ss.FFF", "09"},  // no fraction: the point goes too
        {kAfternoon, "H:m:s", "14:5:9"},
        {kAfternoon, "zzz K", " "},  // a reading without a zone has no offset to write
        {base::kMinLocalTime, "o", "0001-01-01T00:00:00.0000000"},
        {base::kMaxLocalTime, "o", "9999-12-31T23:59:59.9999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(c.reading, c.format, us), c.expected);
    }
    EXPECT_EQ(FormatDateTime(kAfternoon, "dd/MM/yyyy", Named("de-DE")), "29.03.2026");  // "/" is the culture's
    // The French short name of March is the full word, so "MMM" does not simply cut names to three
    // letters.
    EXPECT_EQ(FormatDateTime(kAfternoon, "MMM", Named("fr-FR")), "mars");
}

TEST(FormatDateTime, UtcAndZonedTimesWriteTheirOffsets) {
    const Culture& inv = Culture::Invariant();
    // This is the moment at which a clock in Berlin shows kAfternoon, 14:05:09.042, two hours
    // ahead of UTC.
    const UtcTime noon = Utc(2026, 3, 29, 12, 5, 9, 42);
    EXPECT_EQ(FormatDateTime(noon, "o", inv), "2026-03-29T12:05:09.0420000Z");
    EXPECT_EQ(FormatDateTime(noon, "u", inv), "2026-03-29 12:05:09Z");
    EXPECT_EQ(FormatDateTime(noon, "r", inv), "Sun, 29 Mar 2026 12:05:09 GMT");
    EXPECT_EQ(FormatDateTime(noon, "HH:mm zzz", inv), "12:05 +00:00");
    const base::TimeZone berlin = Zone("Europe/Berlin");
    EXPECT_EQ(FormatDateTime(noon, berlin, "o", inv), "2026-03-29T14:05:09.0420000+02:00");  // summer time began at 01:00Z
    // "u" always ends in Z, so the time goes back to UTC even though a zone is given: 12:05, not
    // 14:05.
    EXPECT_EQ(FormatDateTime(noon, berlin, "u", inv), "2026-03-29 12:05:09Z");
    // "z" writes the offset's hours without a leading zero, "zz" with two digits.
    EXPECT_EQ(FormatDateTime(noon, berlin, "HH z zz", inv), "14 +2 +02");
    // 12:05 plus 5:30 is 17:35, so the half hour must reach both the clock and the written offset.
    EXPECT_EQ(FormatDateTime(noon, Zone("Asia/Kolkata"), "hh:mm tt K", Named("en-US")), "05:35 PM +05:30");
    // A zone west of Greenwich: four hours are taken off and the sign is a minus.
    EXPECT_EQ(FormatDateTime(noon, Zone("America/New_York"), "HH:mm zzz", inv), "08:05 -04:00");
}

// A bad pattern still yields text. An open quote runs to the end of the pattern, and an unknown
// single letter falls back to the "G" form.
TEST(FormatDateTime, MalformedPatternsAreLoggedAndFormattedAsFarAsTheyGo) {
    // Has to exist before the two calls, or their warnings would be missed.
    base::LogCapture capture;
    EXPECT_EQ(FormatDateTime(kAfternoon, "HH 'open", Named("en-US")), "14 open");
    EXPECT_EQ(FormatDateTime(kAfternoon, "Q", Named("en-US")), "3/29/2026 2:05:09 PM");
    EXPECT_TRUE(capture.Contains("unterminated quoted text", base::LogLevel::Warning));
    EXPECT_TRUE(capture.Contains("unknown standard date-time format", base::LogLevel::Warning));
}

TEST(FormatDateTime, CompositeLogLinesAtAFixedReading) {
    // FormatText gets no culture below and takes the current one, so this scope decides on "PM"
    // and on the order of month and day.
    base::ScopedCulture us(Culture::Find("en-US"));
    const LocalTime socketClosed = Lt(2026, 12, 26, 14, 5, 9, 42);
    EXPECT_EQ(base::FormatText("\n{0:hh_mm_ss_fff tt} : {1}\n", socketClosed, "Socket closed"),
              "\n02_05_09_042 PM : Socket closed\n");
    // Line breaks inside an argument are kept: the one in the format and the two that open the
    // banner make three.
    EXPECT_EQ(base::FormatText("\n{0:MM_dd_yyyy hh_mm_ss_fff tt}\n{1}", socketClosed,
                               "\n\n---------------- Log File Started ----------------\n\n"),
              "\n12_26_2026 02_05_09_042 PM\n\n\n---------------- Log File Started ----------------\n\n");
    // A placeholder without a pattern writes the reading in the "G" form.
    EXPECT_EQ(base::FormatText("{0}", socketClosed), "12/26/2026 2:05:09 PM");
}

TEST(ParseExactDateTime, ReadsWhatThePatternWrites) {
    const Culture& us = Named("en-US");
    struct Case {
        const char* text;
        const char* format;
        LocalTime expected;
    };
    // Names and designators are read in any letter case, as "pm" and "march" show, and the
    // two-digit year 26 becomes 2026. On the 12-hour clock 12 AM turns into hour 0, while 12 PM
    // stays 12.
    const Case cases[] = {
        {"03_29_2026 02_05_09_042 PM", "MM_dd_yyyy hh_mm_ss_fff tt", kAfternoon},
        {"03_29_2026 02_05_09_042 pm", "MM_dd_yyyy hh_mm_ss_fff tt", kAfternoon},
        {"01_05_2026 12_00_00_000 AM", "MM_dd_yyyy hh_mm_ss_fff tt", Lt(2026, 1, 5, 0, 0, 0)},
        {"01_05_2026 12_00_00_000 PM", "MM_dd_yyyy hh_mm_ss_fff tt", Lt(2026, 1, 5, 12, 0, 0)},
        {"2026-03-29", "yyyy-MM-dd", Lt(2026, 3, 29)},
        {"Sun, 29 Mar 2026", "ddd, dd MMM yyyy", Lt(2026, 3, 29)},
        {"29 march 26", "d MMMM yy", Lt(2026, 3, 29)},
        {"14:05", "HH:mm", Lt(1, 1, 1, 14, 5)},  // fields the pattern lacks read as 0001-01-01 00:00
        {"09.0420000", "ss.fffffff", Lt(1, 1, 1, 0, 0, 9, 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.format);
        // An empty optional equals no reading, so a refused text fails here without a check of its
        // own.
        EXPECT_EQ(base::ParseExactDateTime(c.text, c.format, us), c.expected);
    }
    // The one-letter standard formats are accepted for reading too, with the culture's own order
    // and separators.
    EXPECT_EQ(base::ParseExactDateTime("29.03.2026 14:05:09", "G", Named("de-DE")), Lt(2026, 3, 29, 14, 5, 9));
    EXPECT_EQ(base::ParseExactDateTime("2026-03-29T14:05:09.0420000", "o", us), kAfternoon);
}

TEST(ParseExactDateTime, RejectsTextsThatDoNotFit) {
    const Culture& us = Named("en-US");
    // Each pair is a text and the pattern it must not fit. The pattern has to use up the whole
    // text, and the day is checked against its month, not just against 31.
    const char* const bad[][2] = {
        {"3_29_2026", "MM_dd_yyyy"},          // "MM" wants two digits
        {"02_30_2026", "MM_dd_yyyy"},         // 30 February
        {"13_01_2026", "MM_dd_yyyy"},         // month 13
        {"00_05 AM", "hh_mm tt"},             // the 12-hour clock has no hour 0
        {"14:00 AM", "HH:mm tt"},             // a 24-hour reading that contradicts its designator
        {"2026-03-29 extra", "yyyy-MM-dd"},   // text left over
        {"2026-03", "yyyy-MM-dd"},            // text missing
        {"", "yyyy"},
        {"10:00 +01:00", "HH:mm zzz"},        // offsets are read by ParseInstant
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c[0]) + " as " + c[1]);
        EXPECT_FALSE(base::ParseExactDateTime(c[0], c[1], us).has_value());
    }
}

TEST(ParseDateTime, ReadsBackTheDefaultTextOfEveryCulture) {
    const base::TimeZone utc = base::TimeZone::Utc();
    // Whole seconds only: "G" writes no fraction, so the 42 ms of kAfternoon would not come back.
    const LocalTime wholeSecond = Lt(2026, 3, 29, 14, 5, 9);
    // Day 26 cannot be a month, so a culture that mixed up day and month would fail here and not
    // pass with another date.
    const LocalTime morning = Lt(2026, 12, 26, 5, 0, 0);
    for (std::string_view name : Culture::BuiltInNames()) {
        SCOPED_TRACE(std::string(name));
        const Culture& culture = Named(name);
        // Midnight and 12:30 both show hour 12 in a culture with a 12-hour clock, so only the
        // designator can bring them back right.
        for (LocalTime t : {wholeSecond, morning, Lt(2026, 1, 1, 0, 0, 0), Lt(2026, 1, 1, 12, 30, 0)}) {
            const std::string text = FormatDateTime(t, "G", culture);
            EXPECT_EQ(base::ParseDateTime(text, culture, utc), t) << text;
        }
        // A date alone reads back as midnight, so the 05:00 of the morning reading is gone.
        EXPECT_EQ(base::ParseDateTime(FormatDateTime(morning, "d", culture), culture, utc), Lt(2026, 12, 26));
    }
    // The culture's short time, and blanks around the text, are accepted too.
    EXPECT_EQ(base::ParseDateTime("  3/29/2026 2:05 PM ", Named("en-US"), utc), Lt(2026, 3, 29, 14, 5));
    // Written in one culture, read in another: unreadable, or a different date; the caller decides.
    EXPECT_FALSE(base::ParseDateTime("3/29/2026 2:05:09 PM", Named("de-DE"), utc).has_value());
}

TEST(ParseDateTime, ReadsIsoTextsIntoTheZone) {
    const Culture& us = Named("en-US");
    const base::TimeZone kolkata = Zone("Asia/Kolkata");
    // Text with a Z is a point in time and is moved into the zone: 23:59:59 plus 5:30 is 05:29:59
    // on the next day. Text without an offset, as on the next line, is already a reading there and
    // stays as it is.
    EXPECT_EQ(base::ParseDateTime("2025-03-31T23:59:59Z", us, kolkata), Lt(2025, 4, 1, 5, 29, 59));
    EXPECT_EQ(base::ParseDateTime("2025-03-31T23:59:59", us, kolkata), Lt(2025, 3, 31, 23, 59, 59));
    // Besides empty text and junk, texts of the right shape are refused when they name no real
    // date or hour.
    for (const char* bad : {"", "garbage", "2/30/2026 1:00:00 AM", "13/01/2026", "3/29/2026 25:00:00 PM"}) {
        EXPECT_FALSE(base::ParseDateTime(bad, us, kolkata).has_value()) << bad;
    }
}

TEST(ParseInstant, ReadsServerDateTimesAsPointsInTime) {
    struct Case {
        const char* text;
        UtcTime expected;
    };
    // An offset is taken off to reach UTC: 23:59:59+05:30 is 18:29:59, and -04 adds four hours and
    // lands on the next day. Fraction digits after the seventh are cut, not rounded: .1234567890
    // gives 1,234,567 ticks, where rounding would give 1,234,568.
    const Case cases[] = {
        {"2025-03-31T23:59:59Z", Utc(2025, 3, 31, 23, 59, 59)},
        {"2025-03-31T23:59:59+05:30", Utc(2025, 3, 31, 18, 29, 59)},
        {"2025-03-31T23:59:59+0530", Utc(2025, 3, 31, 18, 29, 59)},
        {"2025-03-31T23:59:59-04", Utc(2025, 4, 1, 3, 59, 59)},
        {"2025-03-31T23:59:59.5Z", Utc(2025, 3, 31, 23, 59, 59, 500)},
        {"2025-03-31T23:59:59.1234567890Z", Utc(2025, 3, 31, 23, 59, 59) + Ticks{1'234'567}},
        {"2025-03-31 23:59Z", Utc(2025, 3, 31, 23, 59)},
        {"2025-03-31t23:59:59z", Utc(2025, 3, 31, 23, 59, 59)},
        {"2025-03-31T23:59:59", Utc(2025, 3, 31, 23, 59, 59)},  // no offset: the server writes UTC
        {"2025-03-31", Utc(2025, 3, 31)},
        {" 2024-01-01T00:00:00Z ", Utc(2024, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base::ParseInstant(c.text), c.expected);
    }
    // A time needs at least hours and minutes, an offset two-digit hours, a colon in it the
    // minutes, and a decimal point at least one digit. Hour 24 and second 60 are refused, not
    // carried over.
    for (const char* bad : {"", "2025-13-01T00:00:00Z", "2025-02-29T00:00:00Z", "2025-03-31T24:00:00Z",
                            "2025-03-31T23:60:00Z", "2025-03-31T23:59:60Z", "2025-03-31X", "2025-03-31T23",
                            "2025-03-31T23:59:59+5", "2025-03-31T23:59:59+05:", "2025-03-31T23:59:59.Z",
                            "2025-03-31T23:59:59Z junk", "31/03/2025", "Ended"}) {
        EXPECT_FALSE(base::ParseInstant(bad).has_value()) << bad;
    }
    // The zone applies to text without an offset. Berlin is two hours ahead in July, so 12:00
    // there is 10:00 in UTC.
    EXPECT_EQ(base::ParseInstant("2025-07-01T12:00:00", Zone("Europe/Berlin")), Utc(2025, 7, 1, 10, 0, 0));
}

// Fields out of range are refused and never carried over: hour 24 does not become the next day,
// nor 1000 ms the next second. Year 0 lies before the first year, 1.
TEST(Calendar, MakesOnlyRealDates) {
    EXPECT_TRUE(base::MakeLocalTime(2024, 2, 29).has_value());
    EXPECT_FALSE(base::MakeLocalTime(2026, 2, 29).has_value());
    EXPECT_FALSE(base::MakeLocalTime(2026, 4, 31).has_value());
    EXPECT_FALSE(base::MakeLocalTime(2026, 1, 1, 24).has_value());
    EXPECT_FALSE(base::MakeLocalTime(0, 1, 1).has_value());
    EXPECT_FALSE(base::MakeLocalTime(2026, 1, 1, 0, 0, 0, 1000).has_value());
    const base::DateTimeFields f = base::SplitDateTime(kAfternoon);
    EXPECT_EQ(f.year, 2026);
    EXPECT_EQ(f.month, 3);
    EXPECT_EQ(f.day, 29);
    EXPECT_EQ(f.hour, 14);
    EXPECT_EQ(f.Millisecond(), 42);
    // The week starts at 0 with Sunday.
    EXPECT_EQ(f.dayOfWeek, 0);
    EXPECT_EQ(base::StartOfDay(kAfternoon), Lt(2026, 3, 29));
    // Five hours after midnight reads 05:00 even on the day Europe skips an hour, because a
    // LocalTime knows no zone.
    EXPECT_EQ(base::StartOfDay(kAfternoon) + std::chrono::hours{5}, Lt(2026, 3, 29, 5));
}

TEST(Spans, ComponentsAreThoseACountdownShows) {
    // 75.25 is exact even as a float, so the parts come out as 1 minute, 15 seconds and 250 ms
    // with no rounding.
    const base::SpanParts full = base::SplitSpan(base::SpanFromSeconds(75.25f));
    EXPECT_EQ(base::FormatText("{0:00}:{1:00}:{2:00}", full.minutes, full.seconds, full.milliseconds), "01:15:250");
    // 3700 seconds are 1 hour, 1 minute and 40 seconds. The minutes part holds what is left after
    // the whole hours, so it is 1 and not 61.
    const base::SpanParts longer = base::SplitSpan(base::SpanFromSeconds(3700));
    EXPECT_EQ(base::FormatText("{0:00}:{1:00}", longer.minutes, longer.seconds), "01:40");  // hours are not shown
    // 86400 + 3600 + 60 + 1 + 0.5 seconds, so each part is one and half a second remains.
    const base::SpanParts days = base::SplitSpan(base::SpanFromSeconds(90061.5));
    EXPECT_EQ(days.days, 1);
    EXPECT_EQ(days.hours, 1);
    EXPECT_EQ(days.minutes, 1);
    EXPECT_EQ(days.seconds, 1);
    EXPECT_EQ(days.milliseconds, 500);
    // Each part carries the sign of the span: -90 seconds are -1 minute and -30 seconds, which add
    // up again.
    const base::SpanParts negative = base::SplitSpan(base::SpanFromSeconds(-90));
    EXPECT_EQ(negative.minutes, -1);
    EXPECT_EQ(negative.seconds, -30);
    EXPECT_DOUBLE_EQ(base::TotalSeconds(Utc(2026, 1, 2) - Utc(2026, 1, 1)), 86400.0);
    EXPECT_DOUBLE_EQ(base::TotalDays(Lt(2026, 1, 4, 12) - Lt(2026, 1, 1)), 3.5);
    // A plain conversion of NaN or a huge value to an integer is undefined, so NaN gives zero and
    // the others stop at the ends of the range.
    EXPECT_EQ(base::SpanFromSeconds(std::nan("")), Ticks{0});
    EXPECT_EQ(base::SpanFromSeconds(1e300), Ticks::max());
    EXPECT_EQ(base::SpanFromSeconds(-1e300), Ticks::min());
}

TEST(FileTime, CountsFrom1601) {
    // From 1601 to the Unix epoch are 134,774 days of 864,000,000,000 ticks, each tick 100 ns
    // long.
    EXPECT_EQ(base::ToFileTime(UtcTime{}), 116'444'736'000'000'000LL);
    EXPECT_EQ(base::FromFileTime(0), Utc(1601, 1, 1));
    const UtcTime t = Utc(2026, 3, 29, 12, 5, 9, 42);
    // Both sides count in 100 ns ticks, so the way there and back only shifts the starting point
    // and loses nothing.
    EXPECT_EQ(base::FromFileTime(base::ToFileTime(t)), t);
}

}  // namespace
