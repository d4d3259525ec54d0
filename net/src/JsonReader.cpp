/*
 * Parses JSON by recursive descent in one forward pass, writing values straight into their place
 * in the result. ReadValue looks at the first character and picks the reader for that kind of
 * value; arrays and objects call back into it with a growing depth. All readers share the cursor
 * p_ and report failure by returning false, after which cursor and output are unspecified.
 * ReadJsonInto turns such a leftover into null, and ReadJson into an empty optional.
 */
#include "JsonReader.h"

#include <base/Utf8.h>

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

namespace net::sio::detail {

namespace {

using base::Json;

class Reader {
public:
    Reader(std::string_view text, int maxDepth) : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

    /// The whole text into `value`; false (`value` then left in any state) when it is not one
    /// valid document.
    bool ReadDocument(Json& value) {
        // a byte-order mark may open the text, as the general parser allows
        if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF) {
                return false;
            }
            p_ += 3;
        }
        if (!ReadValue(value, 0)) {
            return false;
        }
        // Space may follow the value, but anything else, as in "1 2", makes the document invalid.
        SkipSpace();
        return p_ == end_;
    }

private:
    void SkipSpace() noexcept {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // Compares the length first, so a text cut short such as "tru" is refused without reading past
    // the end.
    bool Literal(std::string_view word) noexcept {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // `depth` counts the containers around this value. With maxDepth 1, "[1]" passes, while the
    // inner array of "[[1]]" arrives at depth 2 and is refused; with 0 only scalars pass.
    bool ReadValue(Json& out, int depth) {
        SkipSpace();
        if (p_ == end_) {
            return false;
        }
        switch (*p_) {
            case '{':
                return ReadObject(out, depth + 1);
            case '[':
                return ReadArray(out, depth + 1);
            case '"':
                // Makes `out` an empty string first, so the characters are appended directly
                // inside the JSON value.
                out = Json::value_t::string;
                return ReadString(out.get_ref<std::string&>());
            case 't':
                out = true;
                return Literal("true");
            case 'f':
                out = false;
                return Literal("false");
            case 'n':
                out = nullptr;
                return Literal("null");
            default:
                // Any other character lands here, and ReadNumber refuses what is neither a digit
                // nor a minus sign.
                return ReadNumber(out);
        }
    }

    /// After an item of an array or object closed by `close`: 1 when another item follows
    /// (its comma taken), 0 at the end (the closer taken), -1 for anything else.
    int AfterItem(char close) noexcept {
        SkipSpace();
        if (p_ == end_) {
            return -1;
        }
        if (*p_ == ',') {
            ++p_;
            return 1;
        }
        if (*p_ == close) {
            ++p_;
            return 0;
        }
        return -1;
    }

    // Expects p_ on the opening bracket. The depth check comes before any recursion, which bounds
    // stack use on deeply nested input.
    bool ReadArray(Json& out, int depth) {
        if (depth > maxDepth_) {
            return false;
        }
        ++p_;  // '['
        out = Json(Json::value_t::array);
        SkipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(4);  // packets' argument lists are short
        for (;;) {
            // read in place: no item moved in and destroyed after
            if (!ReadValue(items.emplace_back(), depth)) {
                return false;
            }
            // After a comma the loop demands another value, so "[1,]" fails when ReadValue meets
            // the bracket.
            const int next = AfterItem(']');
            if (next <= 0) {
                return next == 0;
            }
        }
    }

    bool ReadObject(Json& out, int depth) {
        if (depth > maxDepth_) {
            return false;
        }
        ++p_;  // '{'
        out = Json(Json::value_t::object);
        SkipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            SkipSpace();
            std::string key;
            // ReadString skips its first character unchecked, so the quote has to be tested before
            // the call.
            if (p_ == end_ || *p_ != '"' || !ReadString(key)) {
                return false;
            }
            SkipSpace();
            if (p_ == end_ || *p_ != ':') {
                return false;
            }
            ++p_;
            // a repeated key keeps its first place and takes the last value, read in place
            if (!ReadValue(out[std::move(key)], depth)) {
                return false;
            }
            // A trailing comma, as in {"a":1,}, fails on the next round because a key must open
            // with a quote.
            const int next = AfterItem('}');
            if (next <= 0) {
                return next == 0;
            }
        }
    }

    static int HexDigit(char c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    /// Four hex digits after "\u"; -1 when they are not.
    long ReadHex4() noexcept {
        if (end_ - p_ < 4) {
            return -1;
        }
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(p_[i]);
            if (digit < 0) {
                return -1;
            }
            // "00e9" runs through 0, 0, 14 and 14 * 16 + 9 = 233. Four digits give at most 0xFFFF,
            // so -1 cannot be mistaken for a value.
            value = value * 16 + digit;
        }
        p_ += 4;
        return value;
    }

    /// Length of the well-formed UTF-8 sequence (RFC 3629) of two or more bytes at `p_`, or 0.
    std::size_t Utf8Sequence() const noexcept {
        const auto at = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
        const std::ptrdiff_t left = end_ - p_;
        const unsigned char lead = at(0);
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (in(lead, 0xC2, 0xDF)) {
            return left >= 2 && in(at(1), 0x80, 0xBF) ? 2 : 0;
        }
        if (in(lead, 0xE0, 0xEF)) {
            if (left < 3) return 0;
            // After 0xE0 a second byte below 0xA0 would be an overlong form of a shorter sequence.
            const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80;
            // After 0xED a second byte above 0x9F would encode a surrogate, U+D800 to U+DFFF,
            // which UTF-8 forbids.
            const unsigned char hi = lead == 0xED ? 0x9F : 0xBF;
            return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
        }
        if (in(lead, 0xF0, 0xF4)) {
            if (left < 4) return 0;
            // The lower bound again excludes overlong forms; the upper one keeps 0xF4 from going
            // beyond U+10FFFF.
            const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = lead == 0xF4 ? 0x8F : 0xBF;
            return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    /// A string from its opening quote; plain runs are copied at once.
    bool ReadString(std::string& out) {
        ++p_;  // '"'
        for (;;) {
            const char* run = p_;
            // PlainRun stops at a quote, a backslash, a control character, a byte from 0x80 on or
            // the end, and the tests below take those cases in turn.
            p_ += PlainRun(p_, end_);
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ == end_) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) {
                return false;  // control characters must be escaped
            }
            if (c >= 0x80) {
                const std::size_t length = Utf8Sequence();
                if (length == 0) {
                    return false;
                }
                out.append(p_, length);
                p_ += length;
                continue;
            }
            // an escape
            ++p_;
            if (p_ == end_) {
                return false;
            }
            const char e = *p_++;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    const long first = ReadHex4();
                    if (first < 0) {
                        return false;
                    }
                    unsigned long cp = static_cast<unsigned long>(first);
                    if (first >= 0xD800 && first <= 0xDBFF) {
                        // a high surrogate needs its low half next
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                            return false;
                        }
                        p_ += 2;
                        const long second = ReadHex4();
                        // Also catches the -1 of a failed ReadHex4, as it lies below 0xDC00.
                        if (second < 0xDC00 || second > 0xDFFF) {
                            return false;
                        }
                        cp = 0x10000 + ((static_cast<unsigned long>(first) - 0xD800) << 10) +
                             (static_cast<unsigned long>(second) - 0xDC00);
                    } else if (first >= 0xDC00 && first <= 0xDFFF) {
                        return false;  // a low surrogate alone
                    }
                    base::AppendUtf8(out, static_cast<std::uint32_t>(cp));
                    break;
                }
                default:
                    return false;
            }
        }
    }

    static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    // Walks the JSON grammar first and converts afterwards, because the library conversions accept
    // forms that JSON does not, such as "1." or "inf". Expects p_ before the end.
    bool ReadNumber(Json& out) {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_ || !IsDigit(*p_)) {
            return false;
        }
        // A leading zero stands alone: "01" reads as 0, and the caller then refuses the "1" left
        // behind.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && IsDigit(*p_)) ++p_;
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !IsDigit(*p_)) {
                return false;
            }
            while (p_ != end_ && IsDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !IsDigit(*p_)) {
                return false;
            }
            while (p_ != end_ && IsDigit(*p_)) ++p_;
        }
        if (integral) {
            if (negative) {
                // Signed only for negative numbers, so "-5" becomes a signed integer and "5" an
                // unsigned one.
                std::int64_t value = 0;
                const auto result = std::from_chars(start, p_, value);
                if (result.ec == std::errc() && result.ptr == p_) {
                    out = value;
                    return true;
                }
            } else {
                // 18446744073709551615 still fits; one more overflows, from_chars reports it, and
                // the token goes on to the double conversion.
                std::uint64_t value = 0;
                const auto result = std::from_chars(start, p_, value);
                if (result.ec == std::errc() && result.ptr == p_) {
                    out = value;
                    return true;
                }
            }
            // out of range: read as a double, as the general parser does
        }
        // As the general parser: the C library's conversion, with the locale's decimal point.
        std::string token(start, p_);
        // strtod expects the decimal point of the current locale, so where that is a comma "1.5"
        // must become "1,5" first.
        const char* point = std::localeconv()->decimal_point;
        if (point != nullptr && point[0] != '\0' && point[0] != '.' && point[1] == '\0') {
            for (char& c : token) {
                if (c == '.') c = point[0];
            }
        }
        // strtod needs a terminated string, which the token copy provides and the input view does
        // not promise.
        const double value = std::strtod(token.c_str(), nullptr);
        // "1e400" overflows to infinity and is refused, while a number too small for a double
        // comes out finite, at or near zero, and is kept.
        if (!std::isfinite(value)) {
            return false;  // out of range: refused, as the general parser refuses it
        }
        out = value;
        return true;
    }

    // Cursor and end point into the caller's text, which must outlive the Reader.
    const char* p_;
    const char* const end_;
    const int maxDepth_;
};

}  // namespace

std::optional<base::Json> ReadJson(std::string_view text, int maxDepth) {
    // Built in place so that the parser fills the value inside the optional that is returned.
    std::optional<base::Json> value(std::in_place);
    if (!ReadJsonInto(text, maxDepth, *value)) {
        return std::nullopt;
    }
    return value;
}

bool ReadJsonInto(std::string_view text, int maxDepth, base::Json& out) {
    Reader reader(text, maxDepth);
    if (!reader.ReadDocument(out)) {
        // A failed parse may have built part of the value; null keeps the caller from seeing it.
        out = nullptr;
        return false;
    }
    return true;
}

}  // namespace net::sio::detail
