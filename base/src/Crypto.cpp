/*
 * Encrypts and decrypts whole messages with AES-256-CBC and computes SHA-256 and MD5 digests
 * through OpenSSL, with hex output for the digests. Both AES entry points check key, IV and block
 * sizes first and then share RunCipher, which assumes those checks are done. Failure is a return
 * value: nullopt from the cipher functions, an empty buffer from the digests.
 */
#include <base/Crypto.h>

#include <base/Log.h>

#include <openssl/evp.h>

#include <limits>
#include <memory>
#include <string>

namespace base {
namespace {

constexpr std::string_view kContext = "base.crypto";

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

enum class Direction { Decrypt = 0, Encrypt = 1 };

// One whole-message pass; the caller has checked key and IV sizes. A bad final block (wrong
// padding, expected for outside input) is not logged here: the caller knows what it read.
std::optional<Bytes> RunCipher(Direction direction, ByteView key, ByteView iv, ByteView input,
                               AesPadding padding) {
    // OpenSSL takes lengths as int. Keeping one block in reserve means the padded output length
    // still fits in an int as well.
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) - kAesBlockSize) {
        Log::Error(kContext, "AES input too large; refused");
        return std::nullopt;
    }
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        Log::Error(kContext, "AES context could not be allocated");
        return std::nullopt;
    }
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                          static_cast<int>(direction)) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), padding == AesPadding::Pkcs7 ? 1 : 0) != 1) {
        Log::Error(kContext, "AES-256-CBC could not be set up");
        return std::nullopt;
    }
    // Padding adds at most one block: 5 bytes become 16, and 16 bytes become 32 because a full
    // block of padding follows them.
    Bytes output(input.size() + kAesBlockSize);
    int written = 0;
    // Empty input skips the update, so its possibly null data pointer never reaches OpenSSL; the
    // final call still writes a padding block when encrypting with Pkcs7.
    if (!input.empty() && EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                                           static_cast<int>(input.size())) != 1) {
        return std::nullopt;
    }
    int finalWritten = 0;
    // Must follow the update and write behind its output: it emits the padding block when
    // encrypting, and checks and strips it when decrypting.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    output.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(finalWritten));
    return output;
}

bool SizesFit(ByteView key, ByteView iv) {
    if (key.size() != kAes256KeySize || iv.size() != kAesBlockSize) {
        Log::Error(kContext, "AES-256-CBC needs a 32-byte key and a 16-byte IV; got " +
                                 std::to_string(key.size()) + " and " + std::to_string(iv.size()));
        return false;
    }
    return true;
}

Bytes Digest(const EVP_MD* type, ByteView data, std::string_view name) {
    // Sized for the largest digest OpenSSL knows, then cut to the length reported in size, 32
    // bytes for SHA-256 and 16 for MD5.
    Bytes digest(static_cast<std::size_t>(EVP_MAX_MD_SIZE));
    unsigned int size = 0;
    if (type == nullptr ||
        EVP_Digest(data.data(), data.size(), digest.data(), &size, type, nullptr) != 1) {
        Log::Error(kContext, std::string(name) + " digest failed");
        return {};
    }
    digest.resize(size);
    return digest;
}

}  // namespace

std::string ToHex(ByteView bytes, HexCase letters) {
    const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High nibble first: 0xAF gives digits[10] and digits[15], so "af" or "AF".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::optional<Bytes> AesCbcEncrypt(ByteView key, ByteView iv, ByteView plain, AesPadding padding) {
    if (!SizesFit(key, iv)) return std::nullopt;
    if (padding == AesPadding::None && plain.size() % kAesBlockSize != 0) {
        Log::Error(kContext, "AES without padding needs whole 16-byte blocks; got " +
                                 std::to_string(plain.size()) + " bytes");
        return std::nullopt;
    }
    auto cipher = RunCipher(Direction::Encrypt, key, iv, plain, padding);
    if (!cipher) Log::Error(kContext, "AES-256-CBC encryption failed");
    return cipher;
}

std::optional<Bytes> AesCbcDecrypt(ByteView key, ByteView iv, ByteView cipher, AesPadding padding) {
    if (!SizesFit(key, iv)) return std::nullopt;
    // Refused without a log entry, as with bad padding. Empty input passes this test; with Pkcs7
    // the final step then rejects it, and without padding it decrypts to an empty buffer.
    if (cipher.size() % kAesBlockSize != 0) return std::nullopt;
    return RunCipher(Direction::Decrypt, key, iv, cipher, padding);
}

Bytes Sha256(ByteView data) {
    return Digest(EVP_sha256(), data, "SHA-256");
}

std::string Sha256Hex(std::string_view text, HexCase letters) {
    return ToHex(Sha256(text), letters);
}

Bytes Md5(ByteView data) {
    return Digest(EVP_md5(), data, "MD5");
}

std::string Md5HexUpper(std::string_view text) {
    return ToHex(Md5(text), HexCase::Upper);
}

}  // namespace base
