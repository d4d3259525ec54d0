#pragma once

#include <base/Culture.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class TimeZone;

/// 100-nanosecond ticks: wide enough for every date from year 1 to 9999 and for file times.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
/// A point in time (UTC). Subtracting a `LocalTime` from it does not compile, on purpose.
using UtcTime = std::chrono::sys_time<Ticks>;
/// A wall-clock reading of some zone, without the zone: what a clock on the wall shows.
using LocalTime = std::chrono::local_time<Ticks>;

/// The earliest and latest readings the formatter and the parsers handle (0001-01-01 00:00:00 and
/// 9999-12-31 23:59:59.9999999). `kMinLocalTime` is what an unreadable stored date reads as.
inline constexpr LocalTime kMinLocalTime{std::chrono::local_days{std::chrono::year{1} / 1 / 1}};
inline constexpr LocalTime kMaxLocalTime{std::chrono::local_days{std::chrono::year{10000} / 1 / 1} - Ticks{1}};

/// The calendar fields of a reading (proleptic Gregorian calendar).
struct DateTimeFields {
    int year = 1;
    int month = 1;        ///< 1-12
    int day = 1;          ///< 1-31
    int hour = 0;         ///< 0-23
    int minute = 0;       ///< 0-59
    int second = 0;       ///< 0-59
    int fraction = 0;     ///< ticks within the second, 0-9,999,999
    int dayOfWeek = 1;    ///< 0 = Sunday
    [[nodiscard]] int Millisecond() const noexcept { return fraction / 10'000; }
};

[[nodiscard]] DateTimeFields SplitDateTime(LocalTime reading) noexcept;

/// A reading from calendar fields; nullopt when a field is out of range (month 13, 30 February, hour 24).
[[nodiscard]] std::optional<LocalTime> MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                                                     int second = 0, int millisecond = 0) noexcept;

/// Midnight at the start of the reading's day.
[[nodiscard]] LocalTime StartOfDay(LocalTime reading) noexcept;

// ---------------------------------------------------------------------------------------------
// Formatting. A format of one letter is a standard format of the culture: "d" short date, "D" long
// date, "t" short time, "T" long time, "g" and "G" short date with short or long time ("G" is the
// default text, also for an empty format), "f" and "F" long date with short or long time, "o"
// round trip (yyyy-MM-ddTHH:mm:ss.fffffff plus the zone), "s" sortable, "u" universal sortable,
// "r" RFC 1123. Anything else is a custom pattern: d dd ddd dddd, M MM MMM MMMM, y yy yyy yyyy,
// h hh (12-hour clock: 0 and 12 both show as 12), H HH, m mm, s ss, f..fffffff (truncated),
// F..FFFFFFF (trailing zeros dropped), t tt (designator), z zz zzz and K (offset; written only when
// the reading's offset is known), ":" and "/" (the culture's separators), '...' and "..." quoted
// text, \x one escaped character, %x one specifier alone; every other character is copied.
// A malformed pattern is logged once per thread and formatted as far as it can be. Formatting and
// parsing are pure and safe on any thread.

/// Formats a reading whose zone is not known (z and K write nothing).
[[nodiscard]] std::string FormatDateTime(LocalTime reading, std::string_view format,
                                         const Culture& culture = Culture::Current());
/// Formats the UTC reading of a point in time (K writes "Z", zzz "+00:00").
[[nodiscard]] std::string FormatDateTime(UtcTime time, std::string_view format,
                                         const Culture& culture = Culture::Current());
/// Formats the reading of a point in time in `zone`, with that zone's offset for z and K.
[[nodiscard]] std::string FormatDateTime(UtcTime time, const TimeZone& zone, std::string_view format,
                                         const Culture& culture = Culture::Current());

// ---------------------------------------------------------------------------------------------
// Parsing. Failures answer nullopt, never throw, and log nothing: the caller knows whether an
// unreadable text is an error (server data) or expected (a preference written by another culture).

/// Reads `text` exactly as `format` (a custom pattern or a one-letter standard format) writes it
/// in `culture`. Names and designators match case-insensitively; "yy" reads 00-49 as 20xx. Offsets
/// (z, K) are not accepted here.
[[nodiscard]] std::optional<LocalTime> ParseExactDateTime(std::string_view text, std::string_view format,
                                                          const Culture& culture = Culture::Current());

/// Reads a date-time text the way a device reads back its own texts: the culture's default text
/// ("G"), its short date and time ("g"), its short date alone ("d"), then ISO 8601. Single and
/// double digit fields are both accepted and surrounding blanks are ignored. An ISO text with an
/// offset or "Z" is converted to a reading of `zone`.
[[nodiscard]] std::optional<LocalTime> ParseDateTime(std::string_view text, const Culture& culture,
                                                     const TimeZone& zone);
/// As above, in this thread's culture and time zone.
[[nodiscard]] std::optional<LocalTime> ParseDateTime(std::string_view text);

/// Reads an ISO 8601 text as a point in time: yyyy-MM-dd, then optionally "T" (or a blank) and
/// HH:mm, :ss, a fraction of any length (kept to 100 ns), and "Z" or an offset (+HH, +HHMM, +HH:MM).
/// A text without an offset is a reading of `zoneWithoutOffset`. This is how server date-time texts
/// ("EndTime", "StartTime", "LastUpdatedAt") are read.
[[nodiscard]] std::optional<UtcTime> ParseInstant(std::string_view text, const TimeZone& zoneWithoutOffset);
/// As above; a text without an offset is read as UTC, which is what the server sends.
[[nodiscard]] std::optional<UtcTime> ParseInstant(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Spans. Durations are plain `Ticks`; these helpers give the components a countdown shows.

/// The components of a span, each truncated toward zero: a negative span has negative components.
struct SpanParts {
    std::int64_t days = 0;
    int hours = 0;         ///< -23..23
    int minutes = 0;       ///< -59..59
    int seconds = 0;       ///< -59..59
    int milliseconds = 0;  ///< -999..999
};

[[nodiscard]] SpanParts SplitSpan(Ticks span) noexcept;
[[nodiscard]] double TotalSeconds(Ticks span) noexcept;
[[nodiscard]] double TotalDays(Ticks span) noexcept;
/// A span of `seconds`, rounded to the nearest tick; NaN gives 0 and the infinities saturate.
[[nodiscard]] Ticks SpanFromSeconds(double seconds) noexcept;

// ---------------------------------------------------------------------------------------------
// File times: 100-nanosecond ticks since 1601-01-01 00:00:00 UTC.

[[nodiscard]] std::int64_t ToFileTime(UtcTime time) noexcept;
[[nodiscard]] UtcTime FromFileTime(std::int64_t fileTime) noexcept;

}  // namespace base
