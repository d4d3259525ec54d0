/*
 * Turns text into Base64 of AES-CBC cipher text and back, using the key and IV the object holds. A
 * pass text becomes the key through SHA-256. The byte methods do the cipher work, and the text
 * methods wrap them in Base64. Decrypt answers a failure with nullopt, while DecryptOr logs the
 * cause and returns the caller's fallback.
 */
#include <base/TextCipher.h>

#include <base/Base64.h>
#include <base/Crypto.h>
#include <base/Log.h>

#include <algorithm>

namespace base {
namespace {

constexpr std::string_view kContext = "base.cipher";
// A cipher text that fails is logged whole up to this size; beyond it, a head and the length,
// so one bad multi-megabyte body cannot flood the log.
constexpr std::size_t kLoggedCipherTextLimit = 1024;

bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

}  // namespace

TextCipher::TextCipher(std::string_view passText, const Iv& iv) : iv_(iv) {
    const Bytes digest = Sha256(passText);
    // Copied only when the digest fills the key exactly, so a digest of another size cannot
    // overrun the array.
    if (digest.size() == key_.size()) std::copy(digest.begin(), digest.end(), key_.begin());
}

TextCipher TextCipher::FromKey(const Key& key, const Iv& iv) {
    return TextCipher(FromKeyTag{}, key, iv);
}

Bytes TextCipher::EncryptBytes(ByteView plain) const {
    auto cipher = AesCbcEncrypt(key_, iv_, plain);
    // Empty stands for failure. It cannot be mistaken for a result, because padding makes even an
    // empty text one whole block.
    return cipher ? std::move(*cipher) : Bytes{};
}

std::optional<Bytes> TextCipher::DecryptBytes(ByteView cipher) const {
    return AesCbcDecrypt(key_, iv_, cipher);
}

std::string TextCipher::Encrypt(std::string_view plainText) const {
    const Bytes cipher = EncryptBytes(AsBytes(plainText));
    return cipher.empty() ? std::string() : Base64Encode(cipher);
}

std::optional<std::string> TextCipher::Decrypt(std::string_view cipherText) const {
    const auto cipher = Base64Decode(cipherText, Base64Spaces::Skip);
    if (!cipher) return std::nullopt;
    auto plain = DecryptBytes(*cipher);
    if (!plain) return std::nullopt;
    return ToText(*plain);
}

std::string TextCipher::DecryptOr(std::string_view cipherText, std::string_view fallback) const {
    // Blank text counts as no value at all, so the fallback goes back without a log line.
    if (IsBlank(cipherText)) return std::string(fallback);
    // Repeats the steps of Decrypt one by one, because its nullopt would not tell which of them
    // failed.
    const auto cipher = Base64Decode(cipherText, Base64Spaces::Skip);
    std::string why;
    if (!cipher) {
        why = "the text is not Base64";
    } else if (cipher->empty() || cipher->size() % kAesBlockSize != 0) {
        // Padded cipher text has at least one block, so 0 bytes are refused like 15, while 32 go
        // on to decryption.
        why = "the cipher text is " + std::to_string(cipher->size()) +
              " bytes, not a whole number of 16-byte blocks";
    } else if (auto plain = DecryptBytes(*cipher)) {
        return ToText(*plain);
    } else {
        why = "the padding is invalid (wrong key or damaged text)";
    }
    Log::Error(kContext, "Decryption failed: " + why);
    if (cipherText.size() <= kLoggedCipherTextLimit) {
        Log::Error(kContext, cipherText);
    } else {
        Log::Error(kContext, std::string(cipherText.substr(0, kLoggedCipherTextLimit)) + "... (" +
                                 std::to_string(cipherText.size()) + " characters)");
    }
    return std::string(fallback);
}

}  // namespace base
