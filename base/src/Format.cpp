/*
 * Turns numbers into text under a format string and a culture, and fills "{0,6:N2}" style
 * templates. Each finite number first becomes a Decimal, so rounding and layout work on digit
 * strings and not on binary floating point. FormatDecimal then picks the default text, a standard
 * format (a letter with an optional precision) or a custom pattern. FormatComposite parses a
 * template and hands each item to FormatArg::Format, which chooses the formatter by the argument's
 * type. Format problems are reported and answered with substitute text.
 */
#include <base/Format.h>

#include "FormatReport.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace base {
namespace {

// Kept beside the Decimal, which no longer shows its source type: 'D' takes integers only, and the
// default text depends on the kind.
enum class NumberKind { Integer, Double, Float };

// A number as decimal digits: value = 0.d1d2d3... x 10^scale. `digits` has no leading or trailing
// zeros; empty means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Place of the decimal point, counted from the front of the digits: 1234.5 is "12345" with
    // scale 4, 0.05 is "5" with scale -1.
    int scale = 0;
};

constexpr int kMaxPrecision = 100;  // keeps "F999999" from allocating a megabyte

// Puts `fill` before (or after) `text` until it is `width` characters long.
void PadTo(std::string& text, int width, bool before = true, char fill = '0') {
    // A negative width, such as the -1 of an absent precision, leaves here, before the unsigned
    // subtraction could wrap.
    if (width <= static_cast<int>(text.size())) return;
    const std::size_t count = static_cast<std::size_t>(width) - text.size();
    if (before) {
        text.insert(0, count, fill);
    } else {
        text.append(count, fill);
    }
}

Decimal FromInteger(std::uint64_t magnitude, bool negative) {
    Decimal d;
    // Zero keeps the empty digits, scale 0 and no sign, the form the other functions test for.
    if (magnitude == 0) return d;
    d.negative = negative;
    d.digits = std::to_string(magnitude);
    // Taken before the trailing zeros go, so 1200 becomes "12" with scale 4 and keeps its size.
    d.scale = static_cast<int>(d.digits.size());
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The shortest digits that read back to the value in its own type.
template <class Float>
Decimal FromFloatingPoint(Float value) {
    Decimal d;
    // Negative zero compares equal to 0 too, so it loses its sign here.
    if (value == 0) return d;
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back exactly; for a double
    // that is at most 24 characters, well within the buffer.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    // Copies the mantissa without its decimal point, which the scale will stand for.
    for (char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') d.digits += c;
    }
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a leading '-' but not a '+', so the plus sign has to go first.
    if (!exponentText.empty() && exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Scientific text has one digit before the point, while a Decimal has none, hence the extra
    // one: 1.25e+02 gives "125" with scale 3.
    d.scale = exponent + 1;
    return d;
}

// Keeps `pos` significant digits, rounding half away from zero (the sign is kept apart).
void Round(Decimal& d, int pos) {
    std::string& dig = d.digits;
    const int size = static_cast<int>(dig.size());
    // pos may lie past the digits, which changes nothing, or be negative, which leaves no digits
    // and so zero: 0.05 without decimals asks for -1 digits.
    int i = 0;
    while (i < pos && i < size) ++i;
    // Only the first dropped digit decides. A run of nines before it is dropped as the carry moves
    // left: 9.96 to two digits finds '6', passes both nines and becomes "1" with the scale raised
    // from 1 to 2, which is 10.
    if (i == pos && i < size && dig[static_cast<std::size_t>(i)] >= '5') {
        while (i > 0 && dig[static_cast<std::size_t>(i - 1)] == '9') --i;
        if (i > 0) {
            ++dig[static_cast<std::size_t>(i - 1)];
        } else {
            ++d.scale;
            dig.assign(1, '1');  // not `= "1"`: gcc 12 at -O3 warns of a memcpy overlap it imagines (-Wrestrict)
            i = 1;
        }
    } else {
        while (i > 0 && dig[static_cast<std::size_t>(i - 1)] == '0') --i;
    }
    // Both branches leave i just after a nonzero digit or at 0, so the cut keeps the rule of no
    // trailing zeros: "104" cut to two digits ends as "1".
    dig.resize(static_cast<std::size_t>(std::max(i, 0)));
    if (dig.empty()) {
        d.scale = 0;
        d.negative = false;  // a value that rounds to zero is written without a sign
    }
}

std::string Sign(const Decimal& d, const Culture& culture) {
    return d.negative && !d.digits.empty() ? culture.negativeSign : std::string();
}

// Walks from the lowest digit upwards and builds the text backwards. The last group size repeats,
// and a size of zero or less ends the grouping: sizes 3 and 2 turn 1234567 into 12,34,567.
std::string Grouped(const std::string& integerDigits, const Culture& culture) {
    const std::vector<int>& sizes = culture.groupSizes;
    if (sizes.empty() || sizes[0] <= 0) return integerDigits;
    std::string reversed;
    std::size_t groupIndex = 0;
    int groupSize = sizes[0];
    int inGroup = 0;
    // The whole result is reversed at the end, so a separator of several bytes goes in backwards
    // to come out right.
    const std::string reversedSeparator(culture.groupSeparator.rbegin(), culture.groupSeparator.rend());
    for (std::size_t k = integerDigits.size(); k-- > 0;) {
        // Tested before a digit is added, so a full group gets a separator only if another digit
        // follows and "123" gets none in front.
        if (groupSize > 0 && inGroup == groupSize) {
            reversed += reversedSeparator;
            inGroup = 0;
            if (groupIndex + 1 < sizes.size()) groupSize = sizes[++groupIndex];
        }
        reversed += integerDigits[k];
        ++inGroup;
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

// Fixed point with `decimals` digits after the point, after rounding.
std::string FormatFixed(Decimal d, int decimals, bool grouping, const Culture& culture) {
    // The scale counts the integer digits, so this keeps those plus the decimals: 1234.567 with 2
    // decimals keeps 4 + 2 digits and becomes 1234.57.
    Round(d, d.scale + decimals);
    std::string integer;
    if (d.scale > 0) {
        for (int k = 0; k < d.scale; ++k) {
            // Integer zeros missing from the digits come back here: "12" with scale 4 is written
            // 1200.
            integer += k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] : '0';
        }
    } else {
        integer = "0";
    }
    std::string out = Sign(d, culture) + (grouping ? Grouped(integer, culture) : integer);
    if (decimals > 0) {
        out += culture.decimalSeparator;
        for (int k = 0; k < decimals; ++k) {
            // Negative for the zeros right after the point: 0.05 has scale -1, so its two decimals
            // use indexes -1 and 0 and give '0' and '5'.
            const int index = d.scale + k;
            out += index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)]
                                                                             : '0';
        }
    }
    return out;
}

// minDigits pads but does not cut: exponent 5 with two digits and a plus sign gives E+05, while
// 123 keeps its three digits.
void AppendExponent(std::string& out, int exponent, char letter, int minDigits, bool positiveSign,
                    const Culture& culture) {
    out += letter;
    if (exponent < 0) {
        out += culture.negativeSign;
        exponent = -exponent;
    } else if (positiveSign) {
        out += '+';
    }
    std::string digits = std::to_string(exponent);
    PadTo(digits, minDigits);
    out += digits;
}

// Plain notation while the exponent fits `maxDigits`, else d.dddE+XX.
std::string FormatGeneral(const Decimal& d, int maxDigits, char exponentLetter, const Culture& culture) {
    // Also needed below, where a number without digits would be written from its scale alone.
    if (d.digits.empty()) return "0";
    std::string out = Sign(d, culture);
    int digPos = d.scale;
    bool scientific = false;
    // Small numbers stay plain down to scale -3: 0.0001 is written out, while 0.00001 has scale -4
    // and becomes 1E-05. In scientific notation one digit goes before the point.
    if (digPos > maxDigits || digPos < -3) {
        digPos = 1;
        scientific = true;
    }
    std::size_t p = 0;
    if (digPos > 0) {
        do {
            // An integer part longer than the digits is filled with zeros, as for 1200 held as
            // "12".
            out += p < d.digits.size() ? d.digits[p++] : '0';
        } while (--digPos > 0);
    } else {
        out += '0';
    }
    if (p < d.digits.size() || digPos < 0) {
        out += culture.decimalSeparator;
        while (digPos < 0) {
            out += '0';
            ++digPos;
        }
        while (p < d.digits.size()) out += d.digits[p++];
    }
    // One digit now stands before the point where the Decimal has none, so the exponent is one
    // less than the scale.
    if (scientific) AppendExponent(out, d.scale - 1, exponentLetter, 2, true, culture);
    return out;
}

int DefaultTextDigits(NumberKind kind) noexcept { return kind == NumberKind::Float ? 7 : 15; }

std::string DefaultText(const Decimal& d, NumberKind kind, const Culture& culture) {
    // No scale exceeds INT_MAX, so integers are not written with an exponent.
    if (kind == NumberKind::Integer) return FormatGeneral(d, INT_MAX, 'E', culture);
    // The limit chooses the notation and rounds nothing; it is at least the digit count, so it
    // covers 17 digits as well. For a double, 1e14 has scale 15 and is written out, while 1e15 has
    // scale 16 and becomes 1E+15.
    return FormatGeneral(d, std::max(static_cast<int>(d.digits.size()), DefaultTextDigits(kind)), 'E', culture);
}

// "N2", "f0", "G": a letter and up to nine digits. Anything else is a custom format.
bool ParseStandard(std::string_view format, char* letter, int* precision) noexcept {
    // Ten characters leave at most nine digits of precision, so the value built below stays under
    // 1,000,000,000 and fits an int.
    if (format.empty() || format.size() > 10) return false;
    const char c = format[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    // Stays -1 when no digits follow the letter, which lets the formats tell "F" from "F0".
    int value = -1;
    if (format.size() > 1) {
        value = 0;
        for (char digit : format.substr(1)) {
            if (digit < '0' || digit > '9') return false;
            value = value * 10 + (digit - '0');
        }
    }
    *letter = c;
    *precision = value;
    return true;
}

// Returns nullopt for an unknown letter or one that does not suit the kind; FormatDecimal then
// reports it and uses the default text.
std::optional<std::string> FormatStandard(Decimal d, char letter, int precision, NumberKind kind,
                                          const Culture& culture) {
    if (precision > kMaxPrecision) precision = kMaxPrecision;
    switch (letter) {
        case 'D':
        case 'd': {
            if (kind != NumberKind::Integer) return std::nullopt;
            std::string digits = d.digits.empty() ? "0" : d.digits;
            PadTo(digits, d.scale, false);  // trailing zeros of the integer
            // Runs after the trailing zeros are back, so the precision counts the full integer:
            // 1200 under D6 goes from "12" to "1200" to "001200". The sign is put in front
            // afterwards and does not count, so -5 under D3 is -005.
            PadTo(digits, precision);
            return Sign(d, culture) + digits;
        }
        case 'F':
        case 'f': return FormatFixed(std::move(d), precision < 0 ? 2 : precision, false, culture);
        case 'N':
        case 'n': return FormatFixed(std::move(d), precision < 0 ? 2 : precision, true, culture);
        case 'G':
        case 'g': {
            const char exponentLetter = letter == 'g' ? 'e' : 'E';
            // "G0" counts as "G": all digits are kept and only the choice of notation depends on
            // the kind.
            if (precision <= 0) {
                if (kind == NumberKind::Integer) return FormatGeneral(d, INT_MAX, exponentLetter, culture);
                return FormatGeneral(d, std::max(static_cast<int>(d.digits.size()), DefaultTextDigits(kind)),
                                     exponentLetter, culture);
            }
            // Here the precision both rounds and limits plain notation: 1234.5 under G3 becomes
            // "123" with scale 4, which exceeds 3, so the text is 1.23E+03.
            Round(d, precision);
            return FormatGeneral(d, precision, exponentLetter, culture);
        }
        case 'R':
        case 'r': return DefaultText(d, kind, culture);
        default: return std::nullopt;
    }
}

// Gives the offset where a section of a ';' separated pattern starts. In "0;(0);-" section 1
// starts at 2 and section 2 at 6. A missing or empty section gives 0, so the first one serves
// instead.
std::size_t FindSection(std::string_view format, int section) noexcept {
    if (section == 0) return 0;
    std::size_t src = 0;
    while (true) {
        if (src >= format.size()) return 0;
        const char ch = format[src++];
        switch (ch) {
            case '\'':
            case '"':
                // A ';' inside quotes or after a backslash is text and does not end a section; an
                // unclosed quote runs to the end of the pattern.
                while (src < format.size() && format[src++] != ch) {
                }
                break;
            case '\\':
                if (src < format.size()) ++src;
                break;
            case ';':
                // This break leaves only the switch, so the scan goes on to the next separator.
                if (--section != 0) break;
                if (src < format.size() && format[src] != ';') return src;
                return 0;
            default: break;
        }
    }
}

// Works in two passes over one section of the pattern: the first counts places and rounds the
// number, the second writes text. Between them the counts are turned into positions relative to
// the decimal point.
std::string FormatCustom(Decimal d, std::string_view format, const Culture& culture) {
    const int n = static_cast<int>(format.size());
    auto at = [format](int k) { return format[static_cast<std::size_t>(k)]; };
    // Sections are in the order positive, negative, zero. A missing one falls back to 0, which
    // also brings back the automatic minus sign below.
    std::size_t section = FindSection(format, d.digits.empty() ? 2 : (d.negative ? 1 : 0));
    int digitCount = 0, decimalPos = -1, firstDigit = INT_MAX, lastDigit = 0, thousandPos = -1, thousandCount = 0;
    int scaleAdjust = 0;
    bool scientific = false, thousandSeps = false;
    // Runs a second time only when rounding leaves zero and the pattern has a section of its own
    // for that, so the counts must start afresh. The digits are empty by then, so the second round
    // ends the loop.
    while (true) {
        digitCount = 0;
        decimalPos = -1;
        firstDigit = INT_MAX;
        lastDigit = 0;
        scientific = false;
        thousandPos = -1;
        thousandCount = 0;
        thousandSeps = false;
        scaleAdjust = 0;
        int src = static_cast<int>(section);
        while (src < n && at(src) != ';') {
            const char ch = at(src++);
            switch (ch) {
                case '#': ++digitCount; break;
                case '0':
                    // Counts the places before the first '0'; lastDigit counts those up to and
                    // including the last '0'. Places between them are always filled.
                    if (firstDigit == INT_MAX) firstDigit = digitCount;
                    ++digitCount;
                    lastDigit = digitCount;
                    break;
                case '.':
                    if (decimalPos < 0) decimalPos = digitCount;
                    break;
                case ',':
                    // A comma counts only after a digit place and before the point. Commas at the
                    // same place add up, while one at a later place proves that the earlier comma
                    // stood between digits and so asks for group separators.
                    if (digitCount > 0 && decimalPos < 0) {
                        if (thousandPos >= 0) {
                            if (thousandPos == digitCount) {
                                ++thousandCount;
                                break;
                            }
                            thousandSeps = true;
                        }
                        thousandPos = digitCount;
                        thousandCount = 1;
                    }
                    break;
                // Two places up is times a hundred: 0.25 under "0%" is written 25%.
                case '%': scaleAdjust += 2; break;
                case '\'':
                case '"':
                    while (src < n && at(src++) != ch) {
                    }
                    break;
                case '\\':
                    if (src < n) ++src;
                    break;
                case 'E':
                case 'e':
                    // An 'E' is an exponent only with a zero after it or after its sign; otherwise
                    // it is plain text. Its zeros are skipped here so they do not count as digit
                    // places.
                    if ((src < n && at(src) == '0') ||
                        (src + 1 < n &&
                         (at(src) == '+' || at(src) == '-') &&
                         at(src + 1) == '0')) {
                        while (++src < n && at(src) == '0') {
                        }
                        scientific = true;
                    }
                    break;
                default: break;
            }
        }
        if (decimalPos < 0) decimalPos = digitCount;
        if (thousandPos >= 0) {
            // Commas right before the point, or at the end of the integer places, scale the
            // number: 1234567 under "0,," loses six places and gives 1. Elsewhere, as in "#,##0",
            // they ask for grouping.
            if (thousandPos == decimalPos) {
                scaleAdjust -= thousandCount * 3;  // "0," divides by a thousand
            } else {
                thousandSeps = true;
            }
        }
        if (!d.digits.empty()) {
            d.scale += scaleAdjust;
            // Scientific patterns keep one digit for each place. Others keep the integer digits
            // plus the places after the point: 1234.567 under "0.00" keeps 4 + 3 - 1 = 6 digits.
            Round(d, scientific ? digitCount : d.scale + digitCount - decimalPos);
            if (d.digits.empty()) {
                // A small number can round to zero only now, after its section was chosen: 0.001
                // under "0.0;-0.0;none" moves to the third section and gives "none".
                const std::size_t zeroSection = FindSection(format, 2);
                if (zeroSection != section) {
                    section = zeroSection;
                    continue;
                }
            }
        } else {
            d.scale = 0;
        }
        break;
    }

    // From here firstDigit is the number of integer places that must be filled and lastDigit minus
    // the number of decimals that must be: "#,##0.00" gives 1 and -2.
    firstDigit = firstDigit < decimalPos ? decimalPos - firstDigit : 0;
    lastDigit = lastDigit > decimalPos ? decimalPos - lastDigit : 0;
    int digPos = 0, adjust = 0;
    if (scientific) {
        digPos = decimalPos;
        adjust = 0;
    } else {
        // digPos is the place of the next digit: 1 for the units, 0 for the first decimal. adjust
        // is how many integer digits the number has beyond the pattern's places, or below zero how
        // many places it leaves unused.
        digPos = std::max(d.scale, decimalPos);
        adjust = d.scale - decimalPos;
    }

    // Where group separators go, counted in digits left of the decimal point.
    std::vector<int> separatorPositions;
    if (thousandSeps && !culture.groupSizes.empty()) {
        const std::vector<int>& sizes = culture.groupSizes;
        std::size_t groupIndex = 0;
        int groupSize = sizes[0];
        int groupTotal = groupSize;
        // A negative adjust takes the unused places off again, leaving the number's own integer
        // digits; firstDigit then adds the zeros that must be shown, since these are grouped too.
        const int totalDigits = digPos + (adjust < 0 ? adjust : 0);
        const int numDigits = std::max(firstDigit, totalDigits);
        // The strict comparison keeps a separator from standing before the first digit: seven
        // digits in groups of three give positions 3 and 6, six digits only 3.
        while (numDigits > groupTotal && groupSize > 0) {
            separatorPositions.push_back(groupTotal);
            if (groupIndex + 1 < sizes.size()) groupSize = sizes[++groupIndex];
            groupTotal += groupSize;
        }
    }
    // Digits are written from the left, so the highest position is used first.
    int separatorIndex = static_cast<int>(separatorPositions.size()) - 1;

    std::string out;
    // A negative section writes its own marks, so -5 under "0;(0)" gives (5) without a minus sign.
    if (d.negative && section == 0 && !d.digits.empty()) out += culture.negativeSign;
    std::size_t p = 0;
    const std::size_t size = d.digits.size();
    bool decimalWritten = false;
    // Must run before digPos is lowered, while it still names the digit just written: in 1,234 the
    // '1' has place 4, one above the position 3.
    auto separatorAfterDigit = [&] {
        if (thousandSeps && digPos > 1 && separatorIndex >= 0 &&
            digPos == separatorPositions[static_cast<std::size_t>(separatorIndex)] + 1) {
            out += culture.groupSeparator;
            --separatorIndex;
        }
    };
    int src = static_cast<int>(section);
    while (src < n && at(src) != ';') {
        const char ch = at(src++);
        // The surplus goes out at the first place of the pattern, so text between later places
        // stays where it is: 12345 under "#-##" writes 12 first and gives 123-45.
        if (adjust > 0 && (ch == '#' || ch == '0' || ch == '.')) {
            // The number has more integer digits than the format has places: write them all.
            while (adjust > 0) {
                out += p < size ? d.digits[p++] : '0';
                separatorAfterDigit();
                --digPos;
                --adjust;
            }
        }
        switch (ch) {
            case '#':
            case '0': {
                char digit = 0;
                if (adjust < 0) {
                    ++adjust;
                    // The number has no digit for this place, so it shows '0' only from the
                    // leftmost '0' on: 5 under "#00" gives 05. Zero under "#" gives no text at
                    // all.
                    digit = digPos <= firstDigit ? '0' : 0;
                } else {
                    // Once the digits run out, zeros follow only as far as the last '0' of the
                    // pattern: 1.5 under "0.00#" gives 1.50.
                    digit = p < size ? d.digits[p++] : (digPos > lastDigit ? '0' : 0);
                }
                if (digit != 0) {
                    out += digit;
                    separatorAfterDigit();
                }
                --digPos;
                break;
            }
            case '.':
                if (digPos != 0 || decimalWritten) break;
                // The point is written only if a decimal follows, either a required one or a digit
                // still left, so 3 under "0.##" gives 3.
                if (lastDigit < 0 || (decimalPos < digitCount && p < size)) {
                    out += culture.decimalSeparator;
                    decimalWritten = true;
                }
                break;
            case '%': out += culture.percentSymbol; break;
            case ',': break;
            case '\'':
            case '"':
                while (src < n && at(src) != ch) out += at(src++);
                if (src < n) ++src;
                break;
            case '\\':
                if (src < n) out += at(src++);
                break;
            case 'E':
            case 'e': {
                bool positiveSign = false;
                int minDigits = 0;
                if (scientific) {
                    // "E0" and "E-0" show a sign only for a negative exponent, "E+0" for the
                    // others as well. An 'E' that starts none of these is copied as text.
                    if (src < n && at(src) == '0') {
                        ++minDigits;
                    } else if (src + 1 < n && at(src) == '+' &&
                               at(src + 1) == '0') {
                        positiveSign = true;
                    } else if (!(src + 1 < n && at(src) == '-' &&
                                 at(src + 1) == '0')) {
                        out += ch;
                        break;
                    }
                    while (++src < n && at(src) == '0') ++minDigits;
                    minDigits = std::min(minDigits, 10);
                    // The pattern's integer places take up part of the size, and the exponent
                    // holds the rest: 1234 under "0.00E+00" has scale 4 and one such place, which
                    // gives 1.23E+03.
                    AppendExponent(out, d.digits.empty() ? 0 : d.scale - decimalPos, ch, minDigits, positiveSign,
                                   culture);
                    // Only the first exponent is filled in; a later one is copied as text.
                    scientific = false;
                } else {
                    // The first pass may have left these zeros out of its count, so they are
                    // copied here and do not reach the digit places above.
                    out += ch;
                    if (src < n && (at(src) == '+' || at(src) == '-')) {
                        out += at(src++);
                    }
                    while (src < n && at(src) == '0') out += at(src++);
                }
                break;
            }
            default: out += ch; break;
        }
    }
    return out;
}

std::string FormatDecimal(Decimal d, std::string_view format, NumberKind kind, const Culture& culture) {
    if (format.empty()) return DefaultText(d, kind, culture);
    char letter = 0;
    int precision = -1;
    // A pattern such as "0.00" does not start with a letter and goes on to FormatCustom.
    if (ParseStandard(format, &letter, &precision)) {
        if (precision > kMaxPrecision) detail::ReportFormatProblem(format, "precision above 100; using 100");
        // FormatStandard gets its own copy of d, so the default text below still starts from the
        // unrounded digits.
        if (std::optional<std::string> text = FormatStandard(d, letter, precision, kind, culture)) return *text;
        detail::ReportFormatProblem(format, kind == NumberKind::Integer
                                                ? "unsupported numeric format; using the default text"
                                                : "not a format for fractional numbers; using the default text");
        return DefaultText(d, kind, culture);
    }
    return FormatCustom(std::move(d), format, culture);
}

template <class Float>
std::string FormatFloatingPoint(Float value, std::string_view format, NumberKind kind, const Culture& culture) {
    // NaN and the infinities have no digits to lay out, so they leave before the conversion and
    // ignore the format.
    if (std::isnan(value)) return culture.nanSymbol;
    if (std::isinf(value)) return value > 0 ? culture.positiveInfinitySymbol : culture.negativeInfinitySymbol;
    return FormatDecimal(FromFloatingPoint(value), format, kind, culture);
}

std::size_t CodePoints(std::string_view text) noexcept {
    // Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so a two-byte letter such
    // as é counts once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

std::string FormatNumber(std::int64_t value, std::string_view format, const Culture& culture) {
    // Negated in unsigned arithmetic, so the most negative value has a magnitude too.
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = value < 0 ? ~bits + 1 : bits;
    return FormatDecimal(FromInteger(magnitude, value < 0), format, NumberKind::Integer, culture);
}

std::string FormatNumber(std::uint64_t value, std::string_view format, const Culture& culture) {
    return FormatDecimal(FromInteger(value, false), format, NumberKind::Integer, culture);
}

std::string FormatNumber(double value, std::string_view format, const Culture& culture) {
    return FormatFloatingPoint(value, format, NumberKind::Double, culture);
}

// Stays a float down to to_chars, so 0.1f gives 0.1 and not the longer digits of its double value.
std::string FormatNumber(float value, std::string_view format, const Culture& culture) {
    return FormatFloatingPoint(value, format, NumberKind::Float, culture);
}

std::string ToText(double value, const Culture& culture) { return FormatNumber(value, "", culture); }

std::string ToText(float value, const Culture& culture) { return FormatNumber(value, "", culture); }

// Booleans and text ignore the format; times and numbers pass it on to their own formatter.
std::string FormatArg::Format(std::string_view format, const Culture& culture) const {
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                return value ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                return std::string(value);
            } else if constexpr (std::is_same_v<T, LocalTime> || std::is_same_v<T, UtcTime>) {
                return FormatDateTime(value, format, culture);
            } else {
                return FormatNumber(value, format, culture);
            }
        },
        value_);
}

// Copies the template and replaces its items; "{{" and "}}" give single braces. An item that
// cannot be used is reported and copied as written, so the rest of the text still comes out.
std::string FormatComposite(std::string_view format, std::initializer_list<FormatArg> args, const Culture& culture) {
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        const char ch = format[i];
        if (ch == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            detail::ReportFormatProblem(format, "unmatched '}'");
            out += ch;
            ++i;
            continue;
        }
        if (ch != '{') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // The first '}' ends the item, so an item's own format cannot contain one.
        const std::size_t close = format.find('}', i + 1);
        if (close == std::string_view::npos) {
            detail::ReportFormatProblem(format, "'{' without '}'");
            out.append(format.substr(i));
            break;
        }
        const std::string_view item = format.substr(i + 1, close - i - 1);
        const std::string_view whole = format.substr(i, close - i + 1);
        // Moved on before the item is parsed, so a rejected item is passed over as well and the
        // loop advances.
        i = close + 1;

        // index[,alignment][:format]
        std::size_t k = 0;
        std::size_t index = 0;
        bool ok = k < item.size() && item[k] >= '0' && item[k] <= '9';
        // Stops once the index reaches a million, so it cannot overflow. Digits left over are
        // neither ',' nor ':' and make the item malformed: 12345678 stops at 1234567 and leaves
        // the '8'.
        while (k < item.size() && item[k] >= '0' && item[k] <= '9' && index < 1'000'000) {
            index = index * 10 + static_cast<std::size_t>(item[k++] - '0');
        }
        int width = 0;
        bool leftAlign = false;
        while (k < item.size() && item[k] == ' ') ++k;
        if (ok && k < item.size() && item[k] == ',') {
            ++k;
            while (k < item.size() && item[k] == ' ') ++k;
            if (k < item.size() && item[k] == '-') {
                leftAlign = true;
                ++k;
            }
            ok = k < item.size() && item[k] >= '0' && item[k] <= '9';
            // The same kind of stop bounds the width, and with it the padding an item can ask for.
            while (k < item.size() && item[k] >= '0' && item[k] <= '9' && width < 100'000) {
                width = width * 10 + (item[k++] - '0');
            }
            while (k < item.size() && item[k] == ' ') ++k;
        }
        std::string_view itemFormat;
        if (ok && k < item.size()) {
            if (item[k] == ':') {
                // Taken as it stands, spaces included; "{0:}" gives an empty format and so the
                // default text.
                itemFormat = item.substr(k + 1);
            } else {
                ok = false;
            }
        }
        if (!ok || index >= args.size()) {
            detail::ReportFormatProblem(format, ok ? "an item names a missing argument" : "malformed item");
            out.append(whole);
            continue;
        }
        std::string text = (args.begin() + index)->Format(itemFormat, culture);
        const std::size_t length = CodePoints(text);
        // The width is a minimum: longer text is not cut, and the comparison keeps the unsigned
        // subtraction from wrapping. "{0,6}" with 42 gets four spaces in front, "{0,-6}" four
        // behind.
        const std::size_t pad = static_cast<std::size_t>(width) > length ? static_cast<std::size_t>(width) - length : 0;
        if (!leftAlign) out.append(pad, ' ');
        out += text;
        if (leftAlign) out.append(pad, ' ');
    }
    return out;
}

}  // namespace base
