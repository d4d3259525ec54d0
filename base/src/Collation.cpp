#include <base/Collation.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point from `text` at `at`, which moves past it.
char32_t Next(std::string_view text, std::size_t& at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, cp = lead & 0x07;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(at + i);
        if ((c & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += length;
    return cp;
}

// What one character weighs at each level. Primary 0 is ignorable (until the byte order).
struct Weight {
    std::uint32_t primary = 0;
    std::uint8_t accent = 0;
    std::uint8_t upper = 0;
};

// Base letters of U+00C0..U+00FF ('*' for the two signs among them). Letters without a base of
// their own (æ, ð, þ, ß) sort with the nearest Latin letter, as accented forms of it.
constexpr std::string_view kLatin1Base = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
// Accent ranks: acute 1, grave 2, circumflex 3, ring 4, diaeresis 5, tilde 6, cedilla 7,
// stroke 8, and the letters sorted with a base letter: æ 9, ð 10, þ 11, ß 12.
constexpr std::array<std::uint8_t, 64> kLatin1Accent = {
    2, 1, 3, 6, 5, 4, 9, 7, 2, 1, 3, 5, 2, 1, 3, 5,    // ÀÁÂÃÄÅÆÇ ÈÉÊË ÌÍÎÏ
    10, 6, 2, 1, 3, 6, 5, 0, 8, 2, 1, 3, 5, 1, 11, 12,  // ÐÑÒÓÔÕÖ× ØÙÚÛÜÝÞß
    2, 1, 3, 6, 5, 4, 9, 7, 2, 1, 3, 5, 2, 1, 3, 5,    // àáâãäåæç èéêë ìíîï
    10, 6, 2, 1, 3, 6, 5, 0, 8, 2, 1, 3, 5, 1, 11, 5,   // ðñòóôõö÷ øùúûüýþÿ
};

constexpr std::uint32_t kPunctuation = 0x100;
constexpr std::uint32_t kDigits = 0x1000;
constexpr std::uint32_t kLetters = 0x2000;
constexpr std::uint32_t kOther = 0x10000;

Weight LetterWeight(char base, std::uint8_t accent, bool upper) {
    const auto letter = static_cast<std::uint32_t>((base | 0x20) - 'a');
    return Weight{kLetters + letter * 2, accent, static_cast<std::uint8_t>(upper ? 1 : 0)};
}

Weight WeightOf(char32_t cp, const Culture& culture) {
    if (cp == U'-' || cp == U'\'' || cp == 0xAD || cp == 0x2019) return {};  // word sort: ignored
    if (cp < 0x80) {
        const char c = static_cast<char>(cp);
        if (c >= '0' && c <= '9') return {kDigits + static_cast<std::uint32_t>(c - '0')};
        if (c >= 'a' && c <= 'z') return LetterWeight(c, 0, false);
        if (c >= 'A' && c <= 'Z') return LetterWeight(c, 0, true);
        return {kPunctuation + static_cast<std::uint32_t>(cp)};
    }
    if (cp >= 0xC0 && cp <= 0xFF && kLatin1Base[cp - 0xC0] != '*') {
        const char base = kLatin1Base[cp - 0xC0];
        const bool upper = cp < 0xE0 && cp != 0xDF;
        const char32_t lower = upper ? cp + 0x20 : cp;
        Weight w = LetterWeight(base, kLatin1Accent[cp - 0xC0], upper);
        if (culture.separateLetters.find(lower) != std::u32string::npos) {
            w.primary += 1;  // its own letter, between its base and the next one
            w.accent = 0;
        }
        return w;
    }
    if (cp < 0xC0) return {kPunctuation + static_cast<std::uint32_t>(cp)};  // Latin-1 signs
    return {kOther + static_cast<std::uint32_t>(cp)};
}

// Compares one level of both texts, skipping characters ignorable at the primary level.
template <class Level>
int CompareLevel(std::string_view a, std::string_view b, const Culture& culture, Level level) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        Weight wa;
        Weight wb;
        while (i < a.size() && (wa = WeightOf(Next(a, i), culture)).primary == 0) {}
        while (j < b.size() && (wb = WeightOf(Next(b, j), culture)).primary == 0) {}
        const bool endA = wa.primary == 0;
        const bool endB = wb.primary == 0;
        if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
        const std::uint32_t x = level(wa);
        const std::uint32_t y = level(wb);
        if (x != y) return x < y ? -1 : 1;
    }
}

}  // namespace

int CompareText(std::string_view a, std::string_view b, const Culture& culture) {
    if (int c = CompareLevel(a, b, culture, [](const Weight& w) -> std::uint32_t { return w.primary; })) return c;
    if (int c = CompareLevel(a, b, culture, [](const Weight& w) -> std::uint32_t { return w.accent; })) return c;
    if (int c = CompareLevel(a, b, culture, [](const Weight& w) -> std::uint32_t { return w.upper; })) return c;
    const int bytes = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareText(std::string_view a, std::string_view b) { return CompareText(a, b, Culture::Current()); }

std::uint64_t Utf16UnitSum(std::string_view utf8) noexcept {
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t cp = Next(utf8, at);
        if (cp < 0x10000) {
            sum += cp;
        } else {
            const char32_t v = cp - 0x10000;
            sum += 0xD800 + (v >> 10);
            sum += 0xDC00 + (v & 0x3FF);
        }
    }
    return sum;
}

}  // namespace base
