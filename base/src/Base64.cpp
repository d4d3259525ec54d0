/*
 * Turns bytes into padded Base64 text and back. Encoding packs three bytes into 24 bits and writes
 * them as four symbols; decoding looks each symbol up in a table built at compile time from the
 * same alphabet, so the two directions cannot drift apart. Malformed text yields nullopt, while
 * empty input gives an empty result both ways.
 */
#include <base/Base64.h>

#include <array>

namespace base {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

constexpr bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::string Base64Encode(ByteView bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(kAlphabet[(n >> 18) & 63]);
        text.push_back(kAlphabet[(n >> 12) & 63]);
        text.push_back(kAlphabet[(n >> 6) & 63]);
        text.push_back(kAlphabet[n & 63]);
    }
    // One or two bytes may remain; their missing low bits count as zero and "=" fills the group,
    // so the single byte 0x41 becomes "QQ==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
        text.push_back(kAlphabet[(n >> 18) & 63]);
        text.push_back(kAlphabet[(n >> 12) & 63]);
        text.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

std::optional<Bytes> Base64Decode(std::string_view text, Base64Spaces spaces) {
    // Declared outside the branch because `text` may view it until decoding ends.
    std::string compact;
    if (spaces == Base64Spaces::Skip) {
        compact.reserve(text.size());
        for (char c : text) {
            if (!IsSpace(c)) compact.push_back(c);
        }
        text = compact;
    }
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The length is a nonzero multiple of 4 here, so reading the second-last character stays in
    // range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t symbols = text.size() - padding;

    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        const std::uint8_t value = kDecode[static_cast<unsigned char>(text[i])];
        if (value == kInvalid) return std::nullopt;  // also catches "=" before the end
        accumulator = (accumulator << 6) | value;
        bits += 6;
        // A byte leaves once 8 bits are gathered: "QQ==" supplies 12 bits, giving 0x41 and leaving
        // 4 padding bits that are dropped unchecked.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            accumulator &= (1u << bits) - 1;
        }
    }
    return bytes;
}

std::optional<std::string> Base64DecodeText(std::string_view text, Base64Spaces spaces) {
    auto bytes = Base64Decode(text, spaces);
    if (!bytes) return std::nullopt;
    return ToText(*bytes);
}

}  // namespace base
