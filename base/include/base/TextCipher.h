#pragma once

#include <base/Bytes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

/// The text cipher of stored preferences and of the "Data" envelope: AES-256-CBC with PKCS7
/// padding, key = SHA-256 of the pass text's bytes, one fixed IV (zeros unless given), Base64 as
/// the outer form. Text is taken and given back as UTF-8 bytes. Key and IV never change, so the
/// same text always gives the same cipher text; this is a wire and storage format, not a
/// security boundary. Immutable after construction: safe to share between threads.
class TextCipher final {
public:
    using Key = std::array<std::uint8_t, 32>;
    using Iv = std::array<std::uint8_t, 16>;

    /// Derives the key from `passText` (SHA-256 of its bytes).
    explicit TextCipher(std::string_view passText, const Iv& iv = Iv{});
    /// A cipher over a key given as bytes.
    [[nodiscard]] static TextCipher FromKey(const Key& key, const Iv& iv = Iv{});

    /// Base64 of the cipher bytes of `plainText`. The empty text gives 24 characters (one
    /// padding block). "" only if the crypto library fails, which is logged.
    [[nodiscard]] std::string Encrypt(std::string_view plainText) const;

    /// The plain text of a Base64 cipher text; white space inside the Base64 is ignored.
    /// nullopt when the text is not Base64, not a whole number of blocks, or badly padded.
    /// Logs nothing. The bytes are given back as they are (no UTF-8 check).
    [[nodiscard]] std::optional<std::string> Decrypt(std::string_view cipherText) const;

    /// Decrypt that never fails towards the caller: a blank text (empty or white space only)
    /// answers `fallback` silently; a text that does not decrypt logs two errors (why it
    /// failed, then the cipher text itself) and answers `fallback`.
    [[nodiscard]] std::string DecryptOr(std::string_view cipherText,
                                        std::string_view fallback) const;

    /// Raw forms, for keys stored as cipher bytes: no Base64 on either side.
    [[nodiscard]] Bytes EncryptBytes(ByteView plain) const;
    [[nodiscard]] std::optional<Bytes> DecryptBytes(ByteView cipher) const;

private:
    struct FromKeyTag {};
    TextCipher(FromKeyTag, const Key& key, const Iv& iv) : key_(key), iv_(iv) {}

    Key key_{};
    Iv iv_{};
};

}  // namespace base
