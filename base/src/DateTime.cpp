/*
 * Turns tick-based times into text and back, using one-letter standard formats, custom patterns
 * and ISO-style text in the conventions of a culture. The formatting overloads pack their input
 * into a Reading, which FormatReading resolves to a pattern and FormatCustom writes out. Parsing
 * goes through ParseIso for ISO text and through PatternParser for culture patterns, where Run
 * must succeed before Result is used. Both directions meet in SplitDateTime and MakeLocalTime,
 * which convert between ticks and calendar fields. A bad format is logged and still written as far
 * as possible, while unreadable text yields nullopt.
 */
#include <base/DateTime.h>

#include <base/Log.h>
#include <base/TimeZone.h>

#include "FormatReport.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

namespace base {
namespace {

using std::chrono::days;
using std::chrono::local_days;

// A tick is 100 nanoseconds, so seven fraction digits describe any time exactly; the limit of
// seven in the formatter and the parsers comes from this.
constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;
// 1601-01-01 to 1970-01-01, in ticks.
constexpr std::int64_t kFileTimeEpochOffset = 11'644'473'600LL * kTicksPerSecond;

// What the formatter knows about the reading it writes.
struct Reading {
    LocalTime local;
    std::optional<std::chrono::seconds> offset;  // known for UTC and zoned times
    // Kept apart from a zero offset: 'K' writes "Z" only for UTC, while another zone that happens
    // to be at zero gets "+00:00".
    bool isUtc = false;
};

// Pulls a reading outside the supported range to the nearest bound, so that splitting it always
// yields fields the formatter can write.
LocalTime Clamp(LocalTime t) noexcept {
    if (t < kMinLocalTime) return kMinLocalTime;
    if (t > kMaxLocalTime) return kMaxLocalTime;
    return t;
}

// Pads the digits only, with the sign in front and not counted: 5 with a minimum of 2 gives "05",
// and -5 gives "-05". Longer numbers are never cut.
void AppendPadded(std::string& out, std::int64_t value, int minDigits) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const std::string digits = std::to_string(value);
    const int missing = minDigits - static_cast<int>(digits.size());
    if (missing > 0) out.append(static_cast<std::size_t>(missing), '0');
    out += digits;
}

// Length of the run of equal characters starting at i, which must be inside the format: "yyyy-MM"
// at 0 gives 4.
int RepeatCount(std::string_view format, std::size_t i) noexcept {
    std::size_t j = i;
    while (j < format.size() && format[j] == format[i]) ++j;
    return static_cast<int>(j - i);
}

// Takes in the continuation bytes (10xxxxxx) after the first byte, so a designator that starts
// with a non-ASCII letter is not cut in the middle of a character.
std::string_view FirstCodePoint(std::string_view text) noexcept {
    if (text.empty()) return text;
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return text.substr(0, length);
}

// The sign is written once and the rest works on the absolute minutes. An offset of -19800 seconds
// is -330 minutes and gives "-5" for a count of 1, "-05" for 2 and "-05:30" for 3.
void AppendOffset(std::string& out, std::chrono::seconds offset, int count) {
    std::int64_t minutes = offset.count() / 60;
    out += minutes < 0 ? '-' : '+';
    if (minutes < 0) minutes = -minutes;
    if (count == 1) {
        AppendPadded(out, minutes / 60, 1);
    } else {
        AppendPadded(out, minutes / 60, 2);
        if (count >= 3) {
            out += ':';
            AppendPadded(out, minutes % 60, 2);
        }
    }
}

// Separators are quoted so that ':' is written as it stands instead of as the culture's time
// separator. In the last pattern the quotes also keep the M of GMT from being read as a month.
constexpr std::string_view kRoundTripPattern = "yyyy'-'MM'-'dd'T'HH':'mm':'ss'.'fffffffK";
constexpr std::string_view kSortablePattern = "yyyy'-'MM'-'dd'T'HH':'mm':'ss";
constexpr std::string_view kUniversalPattern = "yyyy'-'MM'-'dd HH':'mm':'ss'Z'";
constexpr std::string_view kRfc1123Pattern = "ddd, dd MMM yyyy HH':'mm':'ss 'GMT'";

// The pattern of a one-letter standard format, and whether it is written in the invariant culture
// and in UTC.
struct StandardFormat {
    std::string pattern;
    bool invariant = false;
    bool toUtc = false;
};

// Case matters: 'd' is the short date and 'D' the long one. The combined formats join two culture
// patterns with one space, and ParseDateTime builds its own patterns the same way.
std::optional<StandardFormat> ExpandStandard(char letter, const Culture& culture) {
    switch (letter) {
        case 'd': return StandardFormat{culture.shortDatePattern};
        case 'D': return StandardFormat{culture.longDatePattern};
        case 't': return StandardFormat{culture.shortTimePattern};
        case 'T': return StandardFormat{culture.longTimePattern};
        case 'g': return StandardFormat{culture.shortDatePattern + " " + culture.shortTimePattern};
        case 'G': return StandardFormat{culture.shortDatePattern + " " + culture.longTimePattern};
        case 'f': return StandardFormat{culture.longDatePattern + " " + culture.shortTimePattern};
        case 'F': return StandardFormat{culture.longDatePattern + " " + culture.longTimePattern};
        case 'o':
        case 'O': return StandardFormat{std::string(kRoundTripPattern), true};
        case 's': return StandardFormat{std::string(kSortablePattern), true};
        case 'u': return StandardFormat{std::string(kUniversalPattern), true, true};
        case 'r':
        case 'R': return StandardFormat{std::string(kRfc1123Pattern), true, true};
        default: return std::nullopt;
    }
}

void FormatCustom(std::string& out, const Reading& reading, std::string_view format, const Culture& culture) {
    const DateTimeFields f = SplitDateTime(reading.local);
    std::size_t i = 0;
    bool reported = false;
    // Reports at most one problem per call, so a pattern with several mistakes does not produce a
    // burst of messages.
    auto problem = [&](std::string_view what) {
        if (!reported) detail::ReportFormatProblem(format, what);
        reported = true;
    };
    while (i < format.size()) {
        const char ch = format[i];
        int count = RepeatCount(format, i);
        switch (ch) {
            case 'd':
                if (count <= 2) {
                    AppendPadded(out, f.day, count);
                } else {
                    // Day tables start with Sunday at index 0, which matches the dayOfWeek that
                    // SplitDateTime fills in.
                    out += count == 3 ? culture.abbreviatedDayNames[static_cast<std::size_t>(f.dayOfWeek)]
                                      : culture.dayNames[static_cast<std::size_t>(f.dayOfWeek)];
                }
                break;
            case 'M':
                if (count <= 2) {
                    AppendPadded(out, f.month, count);
                } else {
                    // Months count from 1 but the name tables from 0.
                    out += count == 3 ? culture.abbreviatedMonthNames[static_cast<std::size_t>(f.month - 1)]
                                      : culture.monthNames[static_cast<std::size_t>(f.month - 1)];
                }
                break;
            case 'y':
                if (count <= 2) {
                    // One or two letters keep only the last two digits of the year: 2005 gives "5"
                    // for "y" and "05" for "yy".
                    AppendPadded(out, f.year % 100, count);
                } else {
                    AppendPadded(out, f.year, count);
                }
                break;
            case 'h': {
                // On the twelve-hour clock 0 and 12 both read as 12, so 00:30 becomes 12:30 and
                // 13:30 becomes 1:30.
                int hour12 = f.hour % 12;
                AppendPadded(out, hour12 == 0 ? 12 : hour12, count >= 2 ? 2 : 1);
                break;
            }
            case 'H': AppendPadded(out, f.hour, count >= 2 ? 2 : 1); break;
            case 'm': AppendPadded(out, f.minute, count >= 2 ? 2 : 1); break;
            case 's': AppendPadded(out, f.second, count >= 2 ? 2 : 1); break;
            case 'f':
            case 'F': {
                if (count > 7) {
                    problem("more than seven fraction digits");
                    count = 7;
                }
                std::int64_t fraction = f.fraction;
                // Cuts the seven-digit fraction down without rounding, since rounding could carry
                // into the seconds already written: 1234567 with "fff" becomes 123.
                for (int k = count; k < 7; ++k) fraction /= 10;
                if (ch == 'f') {
                    AppendPadded(out, fraction, count);
                } else {
                    int digits = count;
                    // 'F' drops trailing zeros but keeps leading ones through the padding: 0500000
                    // with "FFF" starts as 050, loses one zero and is written as "05".
                    while (digits > 0 && fraction % 10 == 0) {
                        fraction /= 10;
                        --digits;
                    }
                    if (digits > 0) {
                        AppendPadded(out, fraction, digits);
                    } else if (!out.empty() && out.back() == '.') {
                        out.pop_back();  // "ss.FFF" of a whole second reads "05", not "05."
                    }
                }
                break;
            }
            case 't': {
                const std::string& designator = f.hour < 12 ? culture.amDesignator : culture.pmDesignator;
                if (count == 1) {
                    // A single 't' writes only the first character of the designator, which is "A"
                    // for "AM".
                    out += FirstCodePoint(designator);
                } else {
                    out += designator;
                }
                break;
            }
            case 'z':
                // A plain local reading has no offset, so 'z' writes nothing for it instead of
                // inventing one.
                if (reading.offset) AppendOffset(out, *reading.offset, count > 3 ? 3 : count);
                break;
            case 'K':
                // Each 'K' stands alone, so a run of them is not read as a longer form the way
                // "zzz" is.
                count = 1;
                if (reading.isUtc) {
                    out += 'Z';
                } else if (reading.offset) {
                    AppendOffset(out, *reading.offset, 3);
                }
                break;
            case ':':
                count = 1;
                out += culture.timeSeparator;
                break;
            case '/':
                count = 1;
                out += culture.dateSeparator;
                break;
            case '\'':
            case '"': {
                std::size_t j = i + 1;
                while (j < format.size() && format[j] != ch) {
                    // A backslash inside quotes takes the next character literally, which is how
                    // the quote character itself can appear in quoted text.
                    if (format[j] == '\\' && j + 1 < format.size()) ++j;
                    out += format[j];
                    ++j;
                }
                if (j >= format.size()) problem("unterminated quoted text");
                // Covers both quotes and the text between them. When the closing quote is absent
                // this steps past the end of the format, which simply ends the loop.
                count = static_cast<int>(j + 1 - i);
                break;
            }
            case '%':
                // "%d" formats one specifier that would otherwise read as a standard format.
                count = 1;
                if (i + 1 >= format.size() || format[i + 1] == '%') problem("'%' without a specifier");
                break;
            case '\\':
                if (i + 1 < format.size()) {
                    // Copies one byte. The remaining bytes of a multi-byte character match no
                    // specifier and follow through the default case.
                    out += format[i + 1];
                    count = 2;
                } else {
                    problem("'\\' at the end");
                    count = 1;
                }
                break;
            default:
                count = 1;
                out += ch;
                break;
        }
        // A '%' consumed itself only; every other case consumed `count` characters.
        i += static_cast<std::size_t>(count);
    }
}

std::string FormatReading(const Reading& reading, std::string_view format, const Culture& culture) {
    std::string out;
    // An empty format means "G", the short date with the long time.
    if (format.empty()) format = "G";
    if (format.size() == 1) {
        std::optional<StandardFormat> standard = ExpandStandard(format[0], culture);
        if (!standard) {
            detail::ReportFormatProblem(format, "unknown standard date-time format; using \"G\"");
            standard = ExpandStandard('G', culture);
        }
        // Works on a copy because the UTC formats change the local time, the offset and the UTC
        // flag together.
        Reading r = reading;
        if (standard->toUtc && r.offset) {
            // Local time minus offset is UTC: 14:00 at +02:00 becomes 12:00. A reading without an
            // offset cannot be shifted and is written with its own digits.
            r.local -= Ticks{*r.offset};
            r.offset = std::chrono::seconds{0};
            r.isUtc = true;
        }
        // The expanded pattern goes straight to FormatCustom, so a culture pattern of a single
        // letter is not taken for a standard format again.
        FormatCustom(out, r, standard->pattern, standard->invariant ? Culture::Invariant() : culture);
        return out;
    }
    FormatCustom(out, reading, format, culture);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Parsing.

bool IsBlank(std::string_view text, std::size_t i, std::size_t* length) noexcept {
    // The index must be inside the text. The length is set only when a blank is found, in bytes,
    // so callers can step over the whole character.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') {
        *length = 1;
        return true;
    }
    if (text.substr(i, 2) == "\xC2\xA0") {
        *length = 2;
        return true;
    }
    if (text.substr(i, 3) == "\xE2\x80\xAF") {
        *length = 3;
        return true;
    }
    return false;
}

// Dates are read with the blanks cultures write in them: no-break spaces as well as ASCII ones.
std::string_view TrimDateBlanks(std::string_view text) noexcept {
    std::size_t length = 0;
    while (!text.empty() && IsBlank(text, 0, &length)) text.remove_prefix(length);
    // Trailing blanks are ASCII in practice; the multi-byte ones are checked from their first byte.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0") text.remove_suffix(2);
    return text;
}

// Folds ASCII letters only and ignores the C locale, so bytes of multi-byte characters pass
// through unchanged.
char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) noexcept {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
    }
    return true;
}

// The defaults stand for whatever the pattern does not mention: "HH:mm" alone yields that time on
// 1 January of year 1. The value -1 marks a twelve-hour value or designator that was not read.
struct ParsedFields {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int hour12 = -1;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;
    int designator = -1;  // 0 AM, 1 PM
    bool hour24Seen = false;
};

// Walks a pattern and the text side by side. In lenient mode numbers may be shorter than the
// pattern says, names may be full or abbreviated, and blanks are flexible; strict mode wants the
// text just as the pattern writes it.
class PatternParser {
public:
    PatternParser(std::string_view text, const Culture& culture, bool lenient)
        : text_(text), culture_(culture), lenient_(lenient) {}

    bool Run(std::string_view format) {
        std::size_t i = 0;
        while (i < format.size()) {
            const char ch = format[i];
            int count = RepeatCount(format, i);
            bool ok = true;
            switch (ch) {
                case 'd':
                    if (count <= 2) {
                        // Strict "dd" needs two digits, while "d" or lenient mode is content with
                        // one. Both take two when they are there.
                        ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.day);
                    } else {
                        // The weekday name has to match, but the null index discards it: the date
                        // comes from the other fields and is not compared with the name.
                        ok = Name(count == 3 ? culture_.abbreviatedDayNames : culture_.dayNames,
                                  lenient_ ? (count == 3 ? &culture_.dayNames : &culture_.abbreviatedDayNames)
                                           : nullptr,
                                  nullptr);
                    }
                    break;
                case 'M':
                    if (count <= 2) {
                        ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.month);
                    } else {
                        int index = 0;
                        ok = Name(count == 3 ? culture_.abbreviatedMonthNames : culture_.monthNames,
                                  lenient_ ? (count == 3 ? &culture_.monthNames : &culture_.abbreviatedMonthNames)
                                           : nullptr,
                                  &index);
                        // On a failed match the index is still 0, but the check after the switch
                        // ends the run before that month could be used.
                        fields_.month = index + 1;
                    }
                    break;
                case 'y':
                    if (count <= 2) {
                        int year = 0;
                        ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &year);
                        // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
                        fields_.year = year < 50 ? 2000 + year : 1900 + year;
                    } else {
                        // Strict "yyyy" takes exactly four digits, and "yyy" takes three or four.
                        // Lenient mode accepts fewer digits and uses the number as the year
                        // itself, without adding a century.
                        ok = Number(lenient_ ? 1 : count, count > 4 ? count : 4, &fields_.year);
                    }
                    break;
                // Kept apart from the 24-hour field because its meaning depends on a designator
                // that may come later in the text; Result joins the two.
                case 'h': ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.hour12); break;
                case 'H':
                    ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.hour);
                    fields_.hour24Seen = true;
                    break;
                case 'm': ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.minute); break;
                case 's': ok = Number(count == 1 || lenient_ ? 1 : 2, 2, &fields_.second); break;
                case 'f':
                // Only a strict 'f' insists on its digit count. 'F' and lenient mode accept fewer
                // digits, even none.
                case 'F': ok = count <= 7 && Fraction(ch == 'f' && !lenient_ ? count : 0, count); break;
                case 't': ok = Designator(count == 1); break;
                case ':':
                    count = 1;
                    ok = Literal(culture_.timeSeparator);
                    break;
                case '/':
                    count = 1;
                    ok = Literal(culture_.dateSeparator);
                    break;
                case '\'':
                case '"': {
                    std::string quoted;
                    std::size_t j = i + 1;
                    while (j < format.size() && format[j] != ch) {
                        if (format[j] == '\\' && j + 1 < format.size()) ++j;
                        quoted += format[j];
                        ++j;
                    }
                    if (j >= format.size()) return false;
                    count = static_cast<int>(j + 1 - i);
                    ok = Literal(quoted);
                    break;
                }
                case '%':
                    // Matches no text; it only keeps the specifier after it from being taken as a
                    // standard format.
                    count = 1;
                    break;
                case '\\':
                    if (i + 1 >= format.size()) return false;
                    ok = Literal(format.substr(i + 1, 1));
                    count = 2;
                    break;
                case 'z':
                case 'K': return false;  // offsets belong to ParseInstant
                default:
                    count = 1;
                    ok = Literal(format.substr(i, 1));
                    break;
            }
            if (!ok) return false;
            i += static_cast<std::size_t>(count);
        }
        if (lenient_) SkipBlanks();
        // Leftover text is a failure. This is what lets ParseDateTime tell a date alone from a
        // date with a time by trying patterns in turn.
        return pos_ == text_.size();
    }

    // Meaningful only after Run returned true. A twelve-hour value takes precedence over a 24-hour
    // one when the pattern holds both.
    [[nodiscard]] std::optional<LocalTime> Result() const noexcept {
        ParsedFields f = fields_;
        if (f.hour12 >= 0) {
            if (f.hour12 < 1 || f.hour12 > 12) return std::nullopt;
            f.hour = f.hour12;
            // 12 AM is hour 0, 12 PM stays 12, and 3 PM becomes 15. Without a designator the hour
            // is used as written.
            if (f.designator == 0 && f.hour == 12) f.hour = 0;
            if (f.designator == 1 && f.hour < 12) f.hour += 12;
        } else if (f.hour24Seen && f.designator >= 0) {
            if ((f.designator == 0) != (f.hour < 12)) return std::nullopt;  // "14:00 AM"
        }
        // Field values are checked here rather than while reading, so a two-digit month of 13 gets
        // through Run and is refused at this point.
        std::optional<LocalTime> t = MakeLocalTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
        if (!t) return std::nullopt;
        return *t + Ticks{f.fraction};
    }

private:
    void SkipBlanks() noexcept {
        std::size_t length = 0;
        while (pos_ < text_.size() && IsBlank(text_, pos_, &length)) pos_ += length;
    }

    // Greedy up to maxDigits: the pattern "Md" reads "123" as month 12 and day 3. A failure leaves
    // pos_ moved, which is harmless because Run stops at once.
    bool Number(int minDigits, int maxDigits, int* value) noexcept {
        int digits = 0;
        int result = 0;
        while (digits < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            result = result * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits < minDigits) return false;
        *value = result;
        return true;
    }

    bool Fraction(int minDigits, int maxDigits) noexcept {
        int digits = 0;
        std::int64_t result = 0;
        while (digits < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            result = result * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits < minDigits) return false;
        // Scales what was read to ticks: "12" becomes 1200000, the same as ".1200000". No digits
        // at all give 0.
        for (int k = digits; k < 7; ++k) result *= 10;
        fields_.fraction = result;
        return true;
    }

    // Matches the longest of the names (and of the alternative names when lenient).
    bool Name(const std::array<std::string, 12>& names, const std::array<std::string, 12>* alternative,
              int* index) noexcept {
        return MatchLongest(names.data(), names.size(), alternative ? alternative->data() : nullptr, index);
    }
    bool Name(const std::array<std::string, 7>& names, const std::array<std::string, 7>* alternative,
              int* index) noexcept {
        return MatchLongest(names.data(), names.size(), alternative ? alternative->data() : nullptr, index);
    }

    // Both lists use the same index for the same month or day. The longest match has to win: with
    // the Spanish names "septiembre" also starts with "sept", and stopping there would leave
    // "iembre" unread. Case is ignored for ASCII letters only.
    bool MatchLongest(const std::string* names, std::size_t count, const std::string* alternative,
                      int* index) noexcept {
        std::size_t best = 0;
        int bestIndex = -1;
        std::string_view rest = text_.substr(pos_);
        for (const std::string* list : {names, alternative}) {
            if (list == nullptr) continue;
            for (std::size_t k = 0; k < count; ++k) {
                if (!list[k].empty() && list[k].size() > best && StartsWithNoCase(rest, list[k])) {
                    best = list[k].size();
                    bestIndex = static_cast<int>(k);
                }
            }
        }
        if (bestIndex < 0) return false;
        pos_ += best;
        // Callers that only need to step over the name, as for weekdays, pass null.
        if (index != nullptr) *index = bestIndex;
        return true;
    }

    bool Designator(bool firstOnly) noexcept {
        std::string_view am = culture_.amDesignator;
        std::string_view pm = culture_.pmDesignator;
        if (firstOnly) {
            am = FirstCodePoint(am);
            pm = FirstCodePoint(pm);
        }
        if (am.empty() && pm.empty()) return true;  // a culture without designators writes none
        std::string_view rest = text_.substr(pos_);
        const bool isAm = !am.empty() && StartsWithNoCase(rest, am);
        const bool isPm = !pm.empty() && StartsWithNoCase(rest, pm);
        // If both designators fit, the longer one wins, so one being the start of the other does
        // no harm; equal lengths go to AM.
        if (isAm && (!isPm || am.size() >= pm.size())) {
            pos_ += am.size();
            fields_.designator = 0;
            return true;
        }
        if (isPm) {
            pos_ += pm.size();
            fields_.designator = 1;
            return true;
        }
        return false;
    }

    bool Literal(std::string_view literal) noexcept {
        std::size_t length = 0;
        // The longest blank known to IsBlank is three bytes, so longer literals skip the test. The
        // length comparison below then makes sure that the literal is that one blank and nothing
        // more.
        const bool isBlank = !literal.empty() && literal.size() <= 3 && IsBlank(literal, 0, &length);
        if (lenient_ && isBlank && length == literal.size()) {
            // The run may also be empty, so a blank in the pattern does not require one in the
            // text.
            SkipBlanks();  // one blank of the pattern matches any run of blanks
            return true;
        }
        if (text_.substr(pos_, literal.size()) != literal) return false;
        pos_ += literal.size();
        return true;
    }

    // The text is a view and the culture a reference, so both must outlive the parser;
    // ParsePattern uses it within one call.
    std::string_view text_;
    const Culture& culture_;
    bool lenient_;
    // Never passes the end of the text, since each step first checks what it consumes. The substr
    // calls in noexcept methods rely on this.
    std::size_t pos_ = 0;
    ParsedFields fields_;
};

std::optional<LocalTime> ParsePattern(std::string_view text, std::string_view format, const Culture& culture,
                                      bool lenient) {
    PatternParser parser(text, culture, lenient);
    if (!parser.Run(format)) return std::nullopt;
    return parser.Result();
}

struct IsoReading {
    LocalTime local;
    std::optional<std::chrono::seconds> offset;
};

// Reads exactly count digits, neither fewer nor more, and sets the value only on success. The
// position may have moved on failure, so callers give up at that point.
bool Digits(std::string_view text, std::size_t& pos, int count, int* value) noexcept {
    int result = 0;
    for (int k = 0; k < count; ++k) {
        if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
        result = result * 10 + (text[pos] - '0');
        ++pos;
    }
    *value = result;
    return true;
}

// Accepts yyyy-MM-dd, optionally followed by 'T' or a space and HH:mm, then optional seconds,
// fraction and offset. A missing time means midnight. A missing offset stays empty so that each
// caller can decide which zone applies.
std::optional<IsoReading> ParseIso(std::string_view text) noexcept {
    text = TrimDateBlanks(text);
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The chain relies on left-to-right evaluation: each part moves pos for the next one, and
    // every bounds check comes before the read it protects.
    if (!Digits(text, pos, 4, &year) || pos >= text.size() || text[pos++] != '-' || !Digits(text, pos, 2, &month) ||
        pos >= text.size() || text[pos++] != '-' || !Digits(text, pos, 2, &day)) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    std::optional<std::chrono::seconds> offset;
    if (pos < text.size()) {
        const char separator = text[pos++];
        if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
        if (!Digits(text, pos, 2, &hour) || pos >= text.size() || text[pos++] != ':' ||
            !Digits(text, pos, 2, &minute)) {
            return std::nullopt;
        }
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, &second)) return std::nullopt;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                int digits = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    // Digits after the seventh are read but dropped without rounding. Shorter
                    // fractions are scaled afterwards, so ".5" becomes 5000000 ticks.
                    if (digits < 7) fraction = fraction * 10 + (text[pos] - '0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                for (int k = digits; k < 7; ++k) fraction *= 10;
            }
        }
        if (pos < text.size()) {
            const char sign = text[pos++];
            if (sign == 'Z' || sign == 'z') {
                offset = std::chrono::seconds{0};
            } else if (sign == '+' || sign == '-') {
                int offsetHours = 0, offsetMinutes = 0;
                if (!Digits(text, pos, 2, &offsetHours)) return std::nullopt;
                // Offsets may be written +05, +0530 or +05:30; the last two both give 330 minutes,
                // or 19800 seconds.
                if (pos < text.size() && text[pos] == ':') {
                    ++pos;
                    if (!Digits(text, pos, 2, &offsetMinutes)) return std::nullopt;
                } else if (pos < text.size() && !Digits(text, pos, 2, &offsetMinutes)) {
                    return std::nullopt;
                }
                if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
                std::chrono::seconds value{(offsetHours * 60 + offsetMinutes) * 60};
                // The sign applies to hours and minutes together, so -05:30 is minus 330 minutes.
                offset = sign == '-' ? -value : value;
            } else {
                return std::nullopt;
            }
        }
        // Anything after the offset makes the whole text invalid.
        if (pos != text.size()) return std::nullopt;
    }
    std::optional<LocalTime> local = MakeLocalTime(year, month, day, hour, minute, second);
    if (!local) return std::nullopt;
    return IsoReading{*local + Ticks{fraction}, offset};
}

}  // namespace

namespace detail {

// Logs each pair of format and problem once per thread, so a bad format in a loop does not flood
// the log. The set being thread_local, no lock is needed.
void ReportFormatProblem(std::string_view format, std::string_view what) {
    thread_local std::unordered_set<std::string> reported;
    constexpr std::size_t kMaxRemembered = 256;
    // The control character between the parts keeps different pairs from joining into the same
    // key.
    std::string key = std::string(format) + '\x1F' + std::string(what);
    if (reported.contains(key)) return;
    // The cap bounds memory when formats are built at run time. Once 256 pairs are remembered, new
    // ones are still logged, but every time they occur.
    if (reported.size() < kMaxRemembered) reported.insert(std::move(key));
    Log::Warning("base.format", "bad format \"" + std::string(format) + "\": " + std::string(what));
}

}  // namespace detail

DateTimeFields SplitDateTime(LocalTime reading) noexcept {
    reading = Clamp(reading);
    // Floor rather than truncation keeps the rest of the day from going negative before 1970: one
    // tick before the epoch gives 31 December 1969, 23:59:59.9999999.
    const local_days day = std::chrono::floor<days>(reading);
    const std::chrono::year_month_day ymd{day};
    std::int64_t rest = (reading - day).count();
    DateTimeFields f;
    f.year = static_cast<int>(ymd.year());
    f.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    f.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    f.hour = static_cast<int>(rest / kTicksPerHour);
    rest %= kTicksPerHour;
    f.minute = static_cast<int>(rest / kTicksPerMinute);
    rest %= kTicksPerMinute;
    f.second = static_cast<int>(rest / kTicksPerSecond);
    f.fraction = static_cast<int>(rest % kTicksPerSecond);
    // c_encoding counts from Sunday as 0, the order of the cultures' day tables.
    f.dayOfWeek = static_cast<int>(std::chrono::weekday{day}.c_encoding());
    return f;
}

std::optional<LocalTime> MakeLocalTime(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond) noexcept {
    // Tested before the chrono types are built, since month and day are stored in narrow types and
    // a large value might not survive the conversion.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    if (millisecond < 0 || millisecond > 999) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                          std::chrono::day{static_cast<unsigned>(day)}};
    // Catches days that the month lacks: 29 February passes in 2024 and is refused in 2023.
    if (!ymd.ok()) return std::nullopt;
    return LocalTime{local_days{ymd}} +
           Ticks{hour * kTicksPerHour + minute * kTicksPerMinute + second * kTicksPerSecond +
                 millisecond * kTicksPerMillisecond};
}

// Floor also works before 1970, where truncating toward zero would give the following midnight.
LocalTime StartOfDay(LocalTime reading) noexcept { return LocalTime{std::chrono::floor<days>(reading)}; }

std::string FormatDateTime(LocalTime reading, std::string_view format, const Culture& culture) {
    // Without an offset 'z' and 'K' write nothing, and the formats 'u' and 'r' do not shift the
    // time.
    return FormatReading(Reading{reading, std::nullopt, false}, format, culture);
}

std::string FormatDateTime(UtcTime time, std::string_view format, const Culture& culture) {
    // The UTC tick count is reinterpreted as a local reading with offset zero, so the same code
    // path writes it unchanged.
    return FormatReading(Reading{LocalTime{time.time_since_epoch()}, std::chrono::seconds{0}, true}, format, culture);
}

std::string FormatDateTime(UtcTime time, const TimeZone& zone, std::string_view format, const Culture& culture) {
    // The offset is taken at this very instant, because a zone's offset can differ between summer
    // and winter.
    return FormatReading(Reading{zone.ToLocal(time), zone.OffsetAt(time), zone.IsUtc()}, format, culture);
}

std::optional<LocalTime> ParseExactDateTime(std::string_view text, std::string_view format, const Culture& culture) {
    if (format.size() == 1) {
        std::optional<StandardFormat> standard = ExpandStandard(format[0], culture);
        // Unlike formatting, parsing does not fall back to "G" for an unknown letter. The UTC
        // formats are refused because the result is a local time without a zone.
        if (!standard || standard->toUtc) return std::nullopt;
        // The round-trip pattern ends in 'K', which PatternParser rejects, so this format is read
        // by ParseIso. Text with an offset is refused, as a LocalTime could not keep it.
        if (format[0] == 'o' || format[0] == 'O') {
            std::optional<IsoReading> iso = ParseIso(text);
            if (!iso || iso->offset) return std::nullopt;
            return iso->local;
        }
        return ParsePattern(text, standard->pattern, standard->invariant ? Culture::Invariant() : culture, false);
    }
    return ParsePattern(text, format, culture, false);
}

// ISO text is tried first, whatever the culture. A time with an offset is converted to the given
// zone; one without is returned as read.
std::optional<LocalTime> ParseDateTime(std::string_view text, const Culture& culture, const TimeZone& zone) {
    text = TrimDateBlanks(text);
    if (std::optional<IsoReading> iso = ParseIso(text)) {
        if (!iso->offset) return iso->local;
        return zone.ToLocal(UtcTime{iso->local.time_since_epoch() - Ticks{*iso->offset}});
    }
    // Every pattern must use up the whole text, so the short date comes last for text without a
    // time. In de-DE "5.3.2024" fits "dd.MM.yyyy" because lenient numbers need only one digit.
    for (const std::string& pattern : {culture.shortDatePattern + " " + culture.longTimePattern,
                                       culture.shortDatePattern + " " + culture.shortTimePattern,
                                       culture.shortDatePattern}) {
        if (std::optional<LocalTime> t = ParsePattern(text, pattern, culture, true)) return t;
    }
    return std::nullopt;
}

std::optional<LocalTime> ParseDateTime(std::string_view text) {
    return ParseDateTime(text, Culture::Current(), TimeZone::Current());
}

// Reads ISO text only, since culture patterns cannot carry an offset. An offset in the text wins
// over the zone argument: 14:00+02:00 is 12:00 UTC whatever zone is passed.
std::optional<UtcTime> ParseInstant(std::string_view text, const TimeZone& zoneWithoutOffset) {
    std::optional<IsoReading> iso = ParseIso(text);
    if (!iso) return std::nullopt;
    if (!iso->offset) return zoneWithoutOffset.ToUtc(iso->local);
    return UtcTime{iso->local.time_since_epoch() - Ticks{*iso->offset}};
}

std::optional<UtcTime> ParseInstant(std::string_view text) { return ParseInstant(text, TimeZone::Utc()); }

// Division truncates toward zero, so in a negative span no part is positive: minus 90 minutes
// gives hours -1 and minutes -30. Ticks below a millisecond are dropped.
SpanParts SplitSpan(Ticks span) noexcept {
    const std::int64_t total = span.count();
    SpanParts parts;
    parts.days = total / kTicksPerDay;
    std::int64_t rest = total % kTicksPerDay;
    parts.hours = static_cast<int>(rest / kTicksPerHour);
    rest %= kTicksPerHour;
    parts.minutes = static_cast<int>(rest / kTicksPerMinute);
    rest %= kTicksPerMinute;
    parts.seconds = static_cast<int>(rest / kTicksPerSecond);
    rest %= kTicksPerSecond;
    parts.milliseconds = static_cast<int>(rest / kTicksPerMillisecond);
    return parts;
}

double TotalSeconds(Ticks span) noexcept { return static_cast<double>(span.count()) / kTicksPerSecond; }

double TotalDays(Ticks span) noexcept { return static_cast<double>(span.count()) / kTicksPerDay; }

Ticks SpanFromSeconds(double seconds) noexcept {
    // NaN would pass both limit tests below, as comparisons with it are false, and llround has no
    // defined result for it.
    if (std::isnan(seconds)) return Ticks{0};
    const double ticks = seconds * kTicksPerSecond;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9'223'372'036'854'775'808.0;
    if (ticks >= kLimit) return Ticks::max();
    if (ticks <= -kLimit) return Ticks::min();
    // Rounds to the nearest tick, halves away from zero, so 1.5 seconds is 15000000 ticks and
    // binary fractions such as 0.1 do not lose a tick.
    return Ticks{std::llround(ticks)};
}

// Shifts the count from 1970 to 1601, so the 1970 epoch becomes 116444736000000000. The offset is
// positive, so only the upper end can overflow, and there the result saturates.
std::int64_t ToFileTime(UtcTime time) noexcept {
    const std::int64_t ticks = time.time_since_epoch().count();
    if (ticks > std::numeric_limits<std::int64_t>::max() - kFileTimeEpochOffset) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return ticks + kFileTimeEpochOffset;
}

UtcTime FromFileTime(std::int64_t fileTime) noexcept {
    // The mirror case: subtracting the offset can only overflow downward. The bound is computed by
    // addition, so the test itself cannot overflow.
    if (fileTime < std::numeric_limits<std::int64_t>::min() + kFileTimeEpochOffset) return UtcTime{Ticks::min()};
    return UtcTime{Ticks{fileTime - kFileTimeEpochOffset}};
}

}  // namespace base
