// The JSON reader of the Socket.IO codec: every packet's payload passes through it.
#pragma once

#include <base/Json.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace net::sio::detail {

/// How many bytes from `p` on a JSON string carries as they are: printable ASCII (and DEL)
/// other than the quote and the backslash. Sixteen bytes at a time where the processor has
/// the instructions for it, eight otherwise: packets are mostly such runs.
inline std::size_t PlainRun(const char* p, const char* end) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const char* const start = p;
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // compared as signed bytes, those from 0x80 on are below 0x20 too
        const __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) {
            return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        p += 16;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t quote = w ^ (kOnes * '"');
        const std::uint64_t backslash = w ^ (kOnes * '\\');
        // a borrow only runs towards later bytes, so the first flagged byte is a true one
        const std::uint64_t special = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                                       ((backslash - kOnes) & ~backslash)) &
                                      kHighs;
        if (special != 0) {
            return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctzll(special) / 8);
        }
        p += 8;
    }
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return static_cast<std::size_t>(p - start);
}

/// Reads one JSON text (RFC 8259, an optional UTF-8 byte-order mark first) into the value the
/// general parser would build from it: the same types (negative integers signed, others
/// unsigned, integers out of range and anything with a fraction or exponent as doubles),
/// strings checked to be UTF-8, a repeated key keeping its first place and its last value.
/// Refuses invalid text, doubles out of range and arrays or objects nested deeper than
/// `maxDepth`. One pass over the text, the strings copied in runs; never throws
/// for bad input.
[[nodiscard]] std::optional<base::Json> ReadJson(std::string_view text, int maxDepth);
/// `ReadJson` into `out`, for a caller that keeps the value where it is read; on refusal
/// false and `out` null.
[[nodiscard]] bool ReadJsonInto(std::string_view text, int maxDepth, base::Json& out);

}  // namespace net::sio::detail
