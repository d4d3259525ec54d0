/*
 * Gathers helpers for server messages, text, weighted choice, score sorting, navigation, UI and
 * textures. The UTF-8 functions at the top serve the naming and title functions further down, and
 * the four envelope functions share CurrentCipher. Input that cannot be used is mostly answered
 * with a fallback such as an empty text, zero, an empty optional or the unchanged position, in
 * some cases with a log line. The tween helpers start their tween themselves and return its id.
 */
#include <game/core/ExtentionMethods.h>

#include <game/core/GameManager.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Envelope.h>
#include <base/Format.h>
#include <base/Log.h>
#include <base/Utf8.h>
#include <engine/navigation/NavMesh.h>
#include <engine/platform/Display.h>
#include <engine/core/SceneObject.h>
#include <engine/anim/Tweens.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/core/Transform.h>

#include <algorithm>
#include <charconv>
#include <glm/geometric.hpp>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <vector>

namespace game {
namespace {

constexpr std::string_view kContext = "game.core";

// Answers null while the current server has isEncrepted off; the envelope functions pass that null
// on in place of a cipher.
const base::TextCipher* CurrentCipher() {
    // The switch is read anew at every call; the cipher is keyed once per client.
    if (!ServerManager::serverManager().currentServer().isEncrepted) return nullptr;
    return &GameManager::MyEncryptor().Cipher();
}

// "N0"/"N1" in the device's culture: its group and decimal signs.
std::string Grouped(double value, int decimals) { return base::FormatNumber(value, decimals == 0 ? "N0" : "N1"); }

// The cast drops the fraction toward zero, so 59.9 reads "59".
std::string IntegerText(float value) { return std::to_string(static_cast<std::int64_t>(value)); }

std::string TwoDigits(std::int64_t value) {
    char buffer[32];
    // The sign stands outside the two padded digits: -5 gives "-05", where padding the signed
    // number would give "-5". The caller passes remainders of 60, so the negation cannot overflow.
    std::snprintf(buffer, sizeof buffer, value < 0 ? "-%02lld" : "%02lld",
                  static_cast<long long>(value < 0 ? -value : value));
    return buffer;
}

// Neighbouring blanks yield empty words and an empty text yields one empty word, so joining the
// words with blanks restores the text. The views point into `text`, which must outlive them.
std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            words.push_back(text.substr(start));
            return words;
        }
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so a two-byte "é"
    // counts once.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::size_t FirstCharacterLength(std::string_view text) {
    // Starts at 1 without looking at the first byte, so the text must not be empty; ToTitleCase
    // skips empty words before calling.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return length;
}

// One UTF-8 sequence at `at`: its code point and length; a malformed byte reads as itself
// (length 1, code point -1), so text that is not UTF-8 passes through unchanged.
std::pair<std::int32_t, std::size_t> DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1};
    // Lead bytes 0xC2 to 0xDF start two bytes, 0xE0 to 0xEF three and 0xF0 to 0xF4 four. Bytes
    // from 0xF5 up also come out as 3 here and are refused by the next test, together with
    // sequences cut off by the end of the text.
    const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF5 || at + length > text.size()) return {-1, 1};
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // For E2 82 AC that leaves 2, and the loop adds six bits at a time to reach 0x20AC.
    std::int32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {-1, 1};
        cp = (cp << 6) | (next & 0x3F);
    }
    // Refuses a code point written in more bytes than it needs, such as E0 80 80 for 0, as well as
    // surrogates and values above 0x10FFFF.
    const std::int32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
    return {cp, length};
}

// Upper case of the scripts our cultures write (Latin with its accents, Greek, Cyrillic);
// other characters, "ß" among them, stay as they are.
std::int32_t UpperOf(std::int32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    // In this block capitals lie 0x20 below their small letters. 0xF7 is the division sign, which
    // has no case.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) return cp - 0x20;
    // The capital of "ÿ" lies outside the block, and the micro sign maps to the Greek capital mu.
    if (cp == 0xFF) return 0x178;
    if (cp == 0xB5) return 0x39C;
    if (cp >= 0x100 && cp <= 0x17F) {
        if (cp == 0x131) return 'I';
        if (cp == 0x17F) return 'S';
        // Here a capital sits directly before its small letter, but the parity differs by range:
        // 0x101 goes to 0x100, while 0x13A goes to 0x139. Code points outside both ranges, such as
        // 0x138, stay as they are.
        const bool oddLower = (cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177);
        const bool evenLower = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
        if (oddLower && (cp & 1) == 1) return cp - 1;
        if (evenLower && (cp & 1) == 0) return cp - 1;
        return cp;
    }
    // Final sigma is left out because 0x20 below it lies no letter; the next line sends it to the
    // ordinary capital sigma.
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) return cp - 0x20;
    if (cp == 0x3C2) return 0x3A3;
    // The accented letters follow their own offsets: 0x3AD to 0x3AF become 0x388 to 0x38A, and
    // 0x3AC stands apart.
    if (cp >= 0x3AC && cp <= 0x3AF) return cp == 0x3AC ? 0x386 : cp - 0x25;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    return cp;
}

// `count` characters of `text` upper-cased (all when count is npos).
std::string UpperText(std::string_view text, std::size_t count = std::string_view::npos) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t n = 0; at < text.size() && n < count; ++n) {
        const auto [cp, length] = DecodeAt(text, at);
        // A malformed byte is copied as it is and still counts as one character.
        if (cp < 0) out.append(text.substr(at, length));
        else base::AppendUtf8(out, static_cast<std::uint32_t>(UpperOf(cp)));
        at += length;
    }
    // Appends what lies beyond `count` unchanged; with npos nothing is left by now.
    out.append(text.substr(at));
    return out;
}

// White space as the Unicode standard counts it: the ASCII blanks and the wide, narrow and
// no-break spaces, line and paragraph separators.
bool IsWhiteSpace(std::int32_t cp) {
    // The zero-width space 0x200B is not in the set, so it does not end a short name.
    return cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

// API messages use the Web form and event messages the Socket form; a reply must be unwrapped in
// the form it was wrapped in.
base::Json ExtentionMethods::EncryptAPISendJson(const base::Json& payload) {
    return base::Envelope::Wrap(payload, base::EnvelopeForm::Web, CurrentCipher());
}

base::Json ExtentionMethods::EncryptEventSendJson(const base::Json& payload) {
    return base::Envelope::Wrap(payload, base::EnvelopeForm::Socket, CurrentCipher());
}

// The cipher is chosen again here, so a reply is read under the setting in force now, not the one
// its request was sent with.
base::Json ExtentionMethods::DecryptAPIResponceJson(const base::Json& reply) {
    return base::Envelope::Unwrap(reply, base::EnvelopeForm::Web, CurrentCipher());
}

base::Json ExtentionMethods::DecryptEventResponceJson(const base::Json& reply) {
    return base::Envelope::Unwrap(reply, base::EnvelopeForm::Socket, CurrentCipher());
}

std::string ExtentionMethods::JsonObjectToBase64(const base::Json& value) { return base::json::ToBase64(value); }

base::Json ExtentionMethods::Base64ToJsonObject(std::string_view base64) { return base::json::FromBase64(base64); }

std::string ExtentionMethods::ToShortAmount(std::int64_t amount) {
    float x = 0;
    std::string_view suffix;
    // The thresholds go from large to small, so the first match gives the largest unit. Amounts
    // below 100,000, negative ones included, are written in full with group signs.
    if (amount >= 10'000'000) {
        x = static_cast<float>(amount) / 10'000'000.0f;
        suffix = " Cr";
    } else if (amount >= 100'000) {
        x = static_cast<float>(amount) / 100'000.0f;
        suffix = " L";
    } else {
        return Grouped(static_cast<double>(amount), 0);
    }
    // The fraction is judged after rounding to the one decimal shown, so 99.99999 reads
    // "100 L", never "100.0 L".
    const double shown = std::round(static_cast<double>(x) * 10.0) / 10.0;
    // Decides whether the decimal is written: 200,000 reads "2 L", while 250,000 keeps its one
    // decimal.
    const bool whole = shown == std::floor(shown);
    return Grouped(static_cast<double>(x), whole ? 0 : 1) + std::string(suffix);
}

// Each unit appears once the whole span reaches it, even when its own part is zero: 90,061 seconds
// give "1d 1h 1m 1s" and 86,400 give "1d 0h 0m 0s". Zero and negative spans give an empty text.
// Without seconds the text ends in a blank.
std::string ExtentionMethods::TimeString(std::int64_t sec, bool isSecondsInclude) {
    const float s = static_cast<float>(sec);
    std::string text;
    const float days = std::floor(s / 86400.0f);
    if (days > 0) text += IntegerText(days) + "d ";
    const float hours = std::floor(s / 3600.0f);
    if (hours > 0) text += IntegerText(std::fmod(hours, 24.0f)) + "h ";
    if (s >= 60) text += IntegerText(std::fmod(std::floor(s / 60.0f), 60.0f)) + "m ";
    if (s > 0 && isSecondsInclude) text += IntegerText(std::fmod(s, 60.0f)) + "s";
    return text;
}

std::string ExtentionMethods::TimeString(double sec, bool isSecondsInclude) {
    if (!std::isfinite(sec)) return {};
    // Casting a double outside the 64-bit range is undefined, so it is clamped just inside first;
    // NaN and infinities have already returned an empty text.
    return TimeString(static_cast<std::int64_t>(std::clamp(sec, -9.2e18, 9.2e18)), isSecondsInclude);
}

// Writes minutes and seconds within the hour and drops whole hours, so 3,725 gives "02:05". A
// value that is not finite counts as zero, and ignoreNagetive holds negative values at "00:00".
std::string ExtentionMethods::TimeOnlyString(double t, bool ignoreNagetive) {
    if (!std::isfinite(t)) t = 0;
    if (ignoreNagetive && t < 0) t = 0;
    const auto s = static_cast<std::int64_t>(std::clamp(t, -9.2e18, 9.2e18));
    return TwoDigits((s / 60) % 60) + ":" + TwoDigits(s % 60);
}

std::string ExtentionMethods::TimeAgo(std::chrono::system_clock::time_point time) {
    // Reads the clock once and leaves the wording to the other overload, which depends on its
    // arguments alone.
    return TimeAgo(time, std::chrono::system_clock::now());
}

std::string ExtentionMethods::TimeAgo(std::chrono::system_clock::time_point time,
                                      std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // The full span picks the wording, while the parts below are remainders within the next larger
    // unit, days excepted. Divisions round down: 150 seconds read "about 2 minutes ago", 36 hours
    // "yesterday" and 75 days "about 2 months ago".
    const auto span = now - time;
    const auto totalSeconds = duration_cast<seconds>(span).count();
    const std::int64_t secondsPart = totalSeconds % 60;
    const std::int64_t minutesPart = (totalSeconds / 60) % 60;
    const std::int64_t hoursPart = (totalSeconds / 3600) % 24;
    const std::int64_t days = totalSeconds / 86400;
    if (span <= seconds(60)) return std::to_string(secondsPart) + " seconds ago";
    if (span <= minutes(60)) {
        return minutesPart < 2 ? "about a minute ago" : "about " + std::to_string(minutesPart) + " minutes ago";
    }
    if (span <= hours(24)) {
        return hoursPart < 2 ? "about an hour ago" : "about " + std::to_string(hoursPart) + " hours ago";
    }
    if (span <= hours(24 * 30)) return days < 2 ? "yesterday" : "about " + std::to_string(days) + " days ago";
    if (span <= hours(24 * 365)) {
        return days <= 30 ? "about a month ago" : "about " + std::to_string(days / 30) + " months ago";
    }
    return days <= 365 ? "about a year ago" : "about " + std::to_string(days / 365) + " years ago";
}

std::string ExtentionMethods::WrapText(std::string_view sentence, int columnWidth) {
    std::string result;
    std::string line;
    for (const std::string_view word : SplitAtBlanks(sentence)) {
        // Lengths are in characters, not bytes, and the line's includes the blank after each word.
        // At width 5, "aa bb cc" breaks before "cc": "aa " plus "bb" makes exactly 5, then "aa bb
        // " plus "cc" makes 8. Words are never split.
        if (static_cast<std::int64_t>(CodePoints(line) + CodePoints(word)) > columnWidth) {
            result += line;
            result += '\n';
            line.clear();
        }
        line += word;
        line += ' ';
    }
    if (!line.empty()) result += line;
    return result;
}

std::string ExtentionMethods::ToFirstUpper(std::string_view s) {
    // Just the first character changes, so "élan" becomes "Élan" and the rest keeps its case.
    return UpperText(s, 1);
}

std::string ExtentionMethods::ToTitleCase(std::string_view text, int sizePercent) {
    std::string result;
    bool first = true;
    for (const std::string_view word : SplitAtBlanks(text)) {
        if (!first) result += ' ';
        first = false;
        // The blank before an empty word is already written, so runs of blanks survive.
        if (word.empty()) continue;
        const std::string upper = UpperText(word);
        // Measured after the case change, because that can alter the byte length: the dotless i
        // takes two bytes, its capital one.
        const std::size_t head = FirstCharacterLength(upper);
        result += "<size=" + std::to_string(sizePercent) + "%>" + upper.substr(0, head) + "</size>" + upper.substr(head);
    }
    return result;
}

// Returns the ending alone, without the number. The last two digits are tested first because 11 to
// 13 break the pattern of the last digit: 112 gives "th", 121 gives "st".
std::string ExtentionMethods::ToOrdinal(std::int64_t value) {
    const std::int64_t n = value % 100;
    if (n >= 11 && n <= 13) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

std::string ExtentionMethods::getShortName(std::string_view name) {
    std::size_t end = 0;
    while (end < name.size()) {
        const auto [cp, length] = DecodeAt(name, end);
        // A malformed byte decodes to -1 and counts as part of the name. A name that starts with
        // white space gives an empty result.
        if (cp >= 0 && IsWhiteSpace(cp)) break;
        end += length;
    }
    return std::string(name.substr(0, end));
}

bool ExtentionMethods::IsEnglish(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The range from ',' to '=' also takes in '-', '/', ':', ';' and '<'. Every byte of a
        // non-ASCII character is refused, as are signs such as '!' and '_'. An empty text passes.
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                             c == '.' || (c >= ',' && c <= '=') || c == '+' || c == '(' || c == ')' || c == '{' ||
                             c == '}' || c == '[' || c == ']' || c == '\\';
        if (!allowed) return false;
    }
    return true;
}

std::string ExtentionMethods::GetEnglish(std::string_view text) {
    // All or nothing: one refused character empties the whole result.
    return IsEnglish(text) ? std::string(text) : std::string();
}

bool ExtentionMethods::IsValidEmail(std::string_view email) {
    // An address is at most 254 characters; a longer text is refused before the pattern,
    // whose nested repetitions would otherwise cost far too much on long input.
    constexpr std::size_t kMaxAddress = 254;
    if (email.empty() || email.size() > kMaxAddress) return false;
    // Compiled on the first call and kept. The part before the sign is dotted words, a single
    // letter or at least two word characters, so a lone digit fails. The host is four numbers from
    // 0 to 255 or dotted names whose last label has two to four letters.
    static const std::regex pattern(
        R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$)",
        std::regex::ECMAScript | std::regex::optimize);
    try {
        return std::regex_match(email.begin(), email.end(), pattern);
    } catch (const std::regex_error&) {
        return false;  // the matcher gave up (too complex): not an address we can accept
    }
}

float ExtentionMethods::ConvertToNum(std::string_view text) {
    // The leading zero lets a text without digits read as 0 and ".5" as 0.5. Everything but digits
    // and the first point is dropped: "1,234.50" gives 1234.5 and "-5" gives 5.
    std::string number = "0";
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' && !point) {
            number += c;
            point = true;
        }
    }
    float value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value);
    // Letters are already filtered out, so what fails here is a number out of range, such as forty
    // nines in a row, which exceeds a float.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) {
        base::Log::Error(kContext, "Convert To Num Failed : " + std::string(text));
        return 0;
    }
    return value;
}

std::optional<CollectableItemCollectionInfo> ExtentionMethods::GetRandomWithPriority(
    const std::vector<CollectableItemCollectionInfo>& list) {
    return GetRandomWithPriority(list, engine::Random::Shared());
}

std::optional<CollectableItemCollectionInfo> ExtentionMethods::GetRandomWithPriority(
    const std::vector<CollectableItemCollectionInfo>& list, engine::Random& random) {
    // The same draw as a pool holding index i `priority` times, without building the pool.
    std::int64_t total = 0;
    // Negative priorities weigh nothing, and the 64-bit sum holds many large priorities without
    // overflow.
    for (const CollectableItemCollectionInfo& option : list) total += std::max(option.priority, 0);
    // An empty list, or one without a positive priority, has nothing to draw.
    if (total <= 0) return std::nullopt;
    std::int64_t pick = 0;
    // Range takes int bounds, so a larger total draws 64 random bits and reduces them to a number
    // below the total.
    if (total <= std::numeric_limits<int>::max()) {
        pick = random.Range(0, static_cast<int>(total));
    } else {
        pick = static_cast<std::int64_t>(random.NextUInt64() % static_cast<std::uint64_t>(total));
    }
    // Walks the weights until the pick falls inside one. With priorities 2, 0 and 3, picks 0 and 1
    // take the first option and 2 to 4 the third; a weight of zero can never match.
    for (const CollectableItemCollectionInfo& option : list) {
        const std::int64_t weight = std::max(option.priority, 0);
        if (pick < weight) return option;
        pick -= weight;
    }
    return std::nullopt;
}

void ExtentionMethods::AddEnum(base::Json& object, std::string_view key, std::string_view number) {
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be a number: an empty one, "12x" or a value beyond 32 bits is logged,
    // and the key is still written, with 0.
    if (ec != std::errc() || ptr != number.data() + number.size()) {
        base::Log::Error(kContext, "AddEnum: \"" + std::string(number) + "\" is not a 32-bit number; 0 added");
        value = 0;
    }
    object[std::string(key)] = value;
}

void ExtentionMethods::LogNoMember(std::string_view text) {
    base::Log::Error(kContext, '"' + std::string(text) + "\" names no member of the enumeration");
}

namespace {

// A record carries its minerals either as a list of ids, whose length counts, or as a number
// inside "Extra".
std::int64_t Minerals(const base::Json& record, bool asIds) {
    if (asIds) return static_cast<std::int64_t>(base::json::GetArray(record, "MineralPointIds").size());
    return base::json::GetInt64(base::json::GetObject(record, "Extra"), "MineralPointCount");
}

// A negative result puts the larger value first. Comparing instead of subtracting avoids overflow
// for distant values.
int Descending(std::int64_t a, std::int64_t b) { return a > b ? -1 : (a < b ? 1 : 0); }

}  // namespace

int ExtentionMethods::ComparisonDeathMatchData(const base::Json& a, const base::Json& b) {
    const int kills = Descending(base::json::GetInt64(a, "EnemyKill"), base::json::GetInt64(b, "EnemyKill"));
    if (kills != 0) return kills;
    // Negated so that fewer deaths come first: at equal kills, 2 deaths against 4 give -1 and `a`
    // leads.
    return -Descending(base::json::GetInt64(a, "DeathCount"), base::json::GetInt64(b, "DeathCount"));
}

int ExtentionMethods::ComparisonMineralHuntData(const base::Json& a, const base::Json& b) {
    // The form is read from `b` and applied to both records, which presumes that they share it.
    const bool asIds = base::json::Has(b, "MineralPointIds");
    const int minerals = Descending(Minerals(a, asIds), Minerals(b, asIds));
    if (minerals != 0) return minerals;
    // Equal minerals are ranked by kills, then by deaths.
    return ComparisonDeathMatchData(a, b);
}

glm::vec3 ExtentionMethods::GetNearestPointOnNavMesh(glm::vec3 position, float maxDistance) {
    constexpr int walkableMask = 1;
    if (const std::optional<engine::NavMeshHit> hit = engine::NavMesh::SamplePosition(position, maxDistance, walkableMask)) {
        return hit->position;
    }
    char where[128];
    std::snprintf(where, sizeof where, "(%.2f, %.2f, %.2f)", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z));
    base::Log::Info(kContext, "No NavMesh found near " + std::string(where) + ". Consider increasing the maxDistance.");
    // A miss returns the input position, so the caller cannot tell it from a hit at that very
    // point; only the log does.
    return position;
}

std::vector<glm::vec3> ExtentionMethods::GetArcPath(glm::vec3 start, glm::vec3 end, float height, int count) {
    count = std::max(count, 2);  // one point cannot hold both ends
    const glm::vec3 mid = (start + end) * 0.5f;
    // The cross product with the z axis gives a direction in the xy plane at right angles to the
    // line between the ends. From (0,0,0) to (10,0,0) with height 4 the control point becomes
    // (5,4,0).
    glm::vec3 side = glm::cross(mid - end, glm::vec3(0, 0, 1));
    const float length = glm::length(side);
    // When the ends coincide or differ only in z there is no such direction; a zero side avoids
    // dividing by zero and leaves a straight path.
    side = length > 1e-5f ? side / length : glm::vec3(0);
    const glm::vec3 control = mid + side * height;
    std::vector<glm::vec3> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = std::clamp(static_cast<float>(i) / static_cast<float>(count - 1), 0.0f, 1.0f);
        // Two interpolations blended by a third trace a quadratic curve. It passes halfway to the
        // control point, so a height of 4 bows the path by 2.
        const glm::vec3 a = start + (control - start) * t;
        const glm::vec3 b = control + (end - control) * t;
        points.push_back(a + (b - a) * t);
    }
    // The ends are exact, whatever the rounding of the curve.
    points.front() = start;
    points.back() = end;
    return points;
}

void ExtentionMethods::DestroyAllChild(const engine::Transform* transform) {
    if (transform == nullptr) return;
    // A copy of the list, so the loop does not depend on what destruction does to the transform's
    // own children. They go last to first.
    const std::vector<engine::Ref<engine::SceneObject>> children = transform->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) engine::Destroy(*it);
}

void ExtentionMethods::DestroyImidateAllChild(const engine::Transform* transform) {
    if (transform == nullptr) return;
    // The copy matters here as well, since children are destroyed while the loop still runs.
    const std::vector<engine::Ref<engine::SceneObject>> children = transform->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) engine::DestroyNow(*it);
}

namespace {

std::vector<engine::Ref<ui::Graphic>> ActiveGraphics(const engine::Ref<engine::SceneObject>& object) {
    std::vector<engine::Ref<ui::Graphic>> graphics;
    if (!object) return graphics;
    for (const engine::Ref<ui::Graphic>& graphic : object->FindAllInChildren<ui::Graphic>(false)) {
        if (graphic) graphics.push_back(graphic);
    }
    return graphics;
}

}  // namespace

void ExtentionMethods::SetUIAlpha(const engine::Ref<engine::SceneObject>& object, float alpha, bool withChildren) {
    if (!object) return;
    if (withChildren) {
        for (const engine::Ref<ui::Graphic>& graphic : ActiveGraphics(object)) {
            // Red, green and blue are kept; every graphic gets the same alpha, whatever it had
            // before.
            graphic->SetColor(graphic->GetColor().WithAlpha(alpha));
        }
        return;
    }
    if (const engine::Ref<ui::Graphic> graphic = object->Get<ui::Graphic>()) {
        graphic->SetColor(graphic->GetColor().WithAlpha(alpha));
    }
}

std::optional<engine::TweenId> ExtentionMethods::UIAlphaTween(const engine::Ref<engine::SceneObject>& object,
                                                              float alpha, float duration, bool withChildren) {
    if (!object) return std::nullopt;
    if (withChildren) {
        // One tween from 0 to 1 drives all graphics, each from its own recorded alpha, so they
        // arrive together. Fading 0.2 and 1.0 to 0 passes 0.1 and 0.5 halfway.
        std::vector<std::pair<engine::Ref<ui::Graphic>, float>> starts;
        for (const engine::Ref<ui::Graphic>& graphic : ActiveGraphics(object)) starts.emplace_back(graphic, graphic->GetColor().a);
        if (starts.empty()) return std::nullopt;
        return engine::Tweens::Start(engine::Tweens::Value(object, 0.0f, 1.0f, duration, [starts, alpha](float t) {
            // Keeps alpha between start and target should the tween's value leave the range from 0
            // to 1.
            t = std::clamp(t, 0.0f, 1.0f);
            for (const auto& [graphic, start] : starts) {
                // A graphic destroyed during the fade is skipped. The colour is read anew at each
                // step, so a tint changed meanwhile is not overwritten.
                if (graphic) graphic->SetColor(graphic->GetColor().WithAlpha(start + t * (alpha - start)));
            }
        }));
    }
    const engine::Ref<ui::Graphic> graphic = object->Get<ui::Graphic>();
    if (!graphic) return std::nullopt;
    // With a single graphic the tweened value is the alpha itself.
    return engine::Tweens::Start(engine::Tweens::Value(object, graphic->GetColor().a, alpha, duration, [graphic](float a) {
        if (graphic) graphic->SetColor(graphic->GetColor().WithAlpha(a));
    }));
}

std::optional<engine::TweenId> ExtentionMethods::UIColorTween(const engine::Ref<engine::SceneObject>& object,
                                                              engine::Color color, float duration) {
    if (!object) return std::nullopt;
    const engine::Ref<ui::Graphic> graphic = object->Get<ui::Graphic>();
    if (!graphic) return std::nullopt;
    return engine::Tweens::Start(engine::Tweens::ColorTo(graphic, color, duration));
}

engine::TweenId ExtentionMethods::SetValueWithAnim(const engine::Ref<ui::Slider>& slider, float value, float duration) {
    // Without a slider the tween runs from `value` to `value` and has no owner, so the caller
    // still receives an id.
    const float from = slider ? slider->Value() : value;
    const engine::Ref<engine::SceneObject> owner = slider ? slider->Owner() : engine::Ref<engine::SceneObject>();
    return engine::Tweens::Start(engine::Tweens::Value(owner, from, value, duration, [slider](float v) {
        if (slider) slider->SetValue(v);
    }));
}

glm::vec4 ExtentionMethods::getWorldRect(const engine::Ref<ui::Rect>& rect) {
    if (!rect) return glm::vec4(0);
    const engine::Transform& transform = rect->GetTransform();
    const glm::vec3 position = transform.Position();
    const glm::vec3 scale = transform.LossyScale();
    const glm::vec2 size = rect->Size();
    const glm::vec2 pivot = rect->Pivot();
    const float width = size.x * scale.x;
    const float height = size.y * scale.y;
    // Returns left, top, width and height, with y turned from counting upward to counting down
    // from the display's top. A rectangle of 80 by 40 at (100, 200), with scale 1, a centred pivot
    // and a display height of 1080, gives (60, 860, 80, 40).
    return {position.x - width * pivot.x, static_cast<float>(engine::Display::Height()) - position.y - height * (1.0f - pivot.y),
            width, height};
}

std::shared_ptr<engine::Texture> ExtentionMethods::CropCenterSqure(const engine::Texture& texture) {
    const int side = std::min(texture.Width(), texture.Height());
    // Half of the surplus is cut from each side, rounded down: 300 by 200 gives a square of 200
    // starting at x 50. The source texture is only read.
    const int x = (texture.Width() - side) / 2;
    const int y = (texture.Height() - side) / 2;
    auto square = std::make_shared<engine::Texture>(side, side);
    square->SetPixels(0, 0, side, side, texture.GetPixels(x, y, side, side));
    square->Apply();
    return square;
}

std::optional<engine::Sprite> ExtentionMethods::ToSprite(std::shared_ptr<engine::Texture> texture) {
    if (!texture) return std::nullopt;
    return engine::Sprite::FromTexture(std::move(texture));
}

std::shared_ptr<engine::Texture> ExtentionMethods::AlphaBlend(std::span<const std::shared_ptr<engine::Texture>> layers) {
    if (layers.empty() || !layers.front()) return nullptr;
    // The first layer is the bottom one and is painted in place, so the caller's texture changes
    // and is also the one returned.
    const std::shared_ptr<engine::Texture>& result = layers.front();
    for (std::size_t i = 1; i < layers.size(); ++i) {
        const std::shared_ptr<engine::Texture>& layer = layers[i];
        if (!layer || layer->Width() != result->Width() || layer->Height() != result->Height()) {
            base::Log::Error(kContext, "AlphaBlend: layer " + std::to_string(i) + " is missing or of another size; skipped");
            continue;
        }
        // Works on a copy of the pixels, which goes back in one piece once the layer is blended.
        std::vector<engine::Color32> pixels(result->Pixels().begin(), result->Pixels().end());
        const std::span<const engine::Color32> over = layer->Pixels();
        for (std::size_t p = 0; p < pixels.size(); ++p) {
            const float c = over[p].a / 255.0f;
            const float d = pixels[p].a / 255.0f;
            // Combined opacity: the lower layer shows only through what the upper one leaves open.
            const float a = c + d * (1.0f - c);
            // Both pixels are fully transparent; without this the mix below would divide by zero.
            if (a <= 0.0f) {
                pixels[p] = engine::Color32{0, 0, 0, 0};
                continue;
            }
            const auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
                // Weights each colour by its share of the opacity and divides by the total, since
                // colours are stored unmultiplied. At half opacity, 200 over an opaque 100 gives
                // 150.
                const float value = (top * c + bottom * d * (1.0f - c)) / a;
                return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            };
            pixels[p] = engine::Color32{mix(over[p].r, pixels[p].r), mix(over[p].g, pixels[p].g), mix(over[p].b, pixels[p].b),
                                        static_cast<std::uint8_t>(std::clamp(std::lround(a * 255.0f), 0L, 255L))};
        }
        // Written back before the next layer, which reads its lower pixels from the result.
        result->SetPixels(0, 0, result->Width(), result->Height(), pixels);
        result->Apply();
    }
    return result;
}

std::string PlainRichText(const std::string& text) {
    std::string clean = text;
    // Removes closing noparse tags, ten characters each, so that the text cannot end the block it
    // is put in. The search restarts from the beginning because an erasure can join its neighbours
    // into a new tag.
    for (std::size_t at = clean.find("</noparse>"); at != std::string::npos; at = clean.find("</noparse>")) clean.erase(at, 10);
    return "<noparse>" + clean + "</noparse>";
}

}  // namespace game
