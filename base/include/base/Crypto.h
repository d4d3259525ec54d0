#pragma once

#include <base/Bytes.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kAesBlockSize = 16;

enum class AesPadding { Pkcs7, None };

/// AES-256-CBC over the whole input in one pass. `key` must be 32 bytes and `iv` 16 bytes.
/// With PKCS7 the output is always 1 to 16 bytes longer than the input (the empty input gives
/// one block). With no padding the input must be a whole number of blocks.
/// Answers nullopt (and logs) on a wrong key or IV size, a bad length, or a cipher failure.
[[nodiscard]] std::optional<Bytes> AesCbcEncrypt(ByteView key, ByteView iv, ByteView plain,
                                                 AesPadding padding = AesPadding::Pkcs7);

/// The inverse of AesCbcEncrypt. Answers nullopt, without logging, when the input is not a
/// whole number of blocks or its padding is bad, so a caller that reads outside input decides
/// how to report it; a wrong key or IV size is logged.
[[nodiscard]] std::optional<Bytes> AesCbcDecrypt(ByteView key, ByteView iv, ByteView cipher,
                                                 AesPadding padding = AesPadding::Pkcs7);

/// SHA-256 digest, 32 bytes (empty only if the crypto library fails, which is logged).
[[nodiscard]] Bytes Sha256(ByteView data);
[[nodiscard]] inline Bytes Sha256(std::string_view text) {
    return Sha256(AsBytes(text));
}
/// SHA-256 as 64 hexadecimal digits.
[[nodiscard]] std::string Sha256Hex(std::string_view text, HexCase letters = HexCase::Lower);

/// MD5 digest, 16 bytes (empty only if the crypto library fails, which is logged).
[[nodiscard]] Bytes Md5(ByteView data);
[[nodiscard]] inline Bytes Md5(std::string_view text) {
    return Md5(AsBytes(text));
}
/// MD5 as 32 upper-case hexadecimal digits, the form cache file names use.
[[nodiscard]] std::string Md5HexUpper(std::string_view text);

}  // namespace base
