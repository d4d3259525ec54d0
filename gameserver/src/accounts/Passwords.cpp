/*
 * Stores and checks passwords as salted PBKDF2-HMAC-SHA256 records, and supplies the digests,
 * random digits and constant-time comparison used for other secrets. HashPassword draws a fresh
 * salt, derives a key and joins scheme, iteration count, salt and key with '$'; VerifyPassword
 * splits that text, repeats the derivation with the stored count and salt, and compares. No state
 * is kept between calls. A failure while producing a value throws, while a check that cannot be
 * completed answers false.
 */
#include "accounts/Passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace gameserver::accounts {
namespace {

constexpr int SaltBytes = 16;
// VerifyPassword demands exactly this length, so changing it makes records hashed earlier fail.
// SaltBytes can change freely, because the salt's length comes from the record.
constexpr int HashBytes = 32;

std::string Hex(const unsigned char* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// On false, out may already hold the bytes decoded before the bad pair.
bool Unhex(std::string_view text, std::vector<unsigned char>& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Both characters must be consumed: "1g" parses as 1 but stops early, so it is rejected.
        if (ec != std::errc() || end != text.data() + i + 2) return false;
        out.push_back(static_cast<unsigned char>(value));
    }
    return true;
}

void SecureRandom(unsigned char* data, int size) {
    if (RAND_bytes(data, size) != 1) throw std::runtime_error("secure random source failed");
}

bool Derive(std::string_view password, const std::vector<unsigned char>& salt, int iterations, unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(), HashBytes, out) == 1;
}

}  // namespace

std::string HashPassword(std::string_view password, int iterations) {
    std::vector<unsigned char> salt(SaltBytes);
    SecureRandom(salt.data(), SaltBytes);
    unsigned char hash[HashBytes];
    if (!Derive(password, salt, iterations, hash)) throw std::runtime_error("password hashing failed");
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + Hex(salt.data(), salt.size()) + "$" +
           Hex(hash, HashBytes);
}

bool VerifyPassword(std::string_view password, std::string_view stored) {
    constexpr std::string_view prefix = "pbkdf2-sha256$";
    if (stored.substr(0, prefix.size()) != prefix) return false;
    stored.remove_prefix(prefix.size());
    const auto first = stored.find('$');
    // When no first '$' exists the search starts at npos and also finds nothing, so the next line
    // rejects the text.
    const auto second = stored.find('$', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    int iterations = 0;
    auto [end, ec] = std::from_chars(stored.data(), stored.data() + first, iterations);
    // The upper bound limits how much work one stored record can demand.
    if (ec != std::errc() || end != stored.data() + first || iterations < 1 || iterations > 10'000'000) return false;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> expected;
    if (!Unhex(stored.substr(first + 1, second - first - 1), salt) || !Unhex(stored.substr(second + 1), expected) ||
        expected.size() != HashBytes) {
        return false;
    }
    unsigned char hash[HashBytes];
    if (!Derive(password, salt, iterations, hash)) return false;
    return CRYPTO_memcmp(hash, expected.data(), HashBytes) == 0;
}

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha-256 failed");
    }
    return Hex(digest, size);
}

std::string RandomDigits(int count) {
    std::string out;
    while (static_cast<int>(out.size()) < count) {
        unsigned char byte = 0;
        SecureRandom(&byte, 1);
        // 250 is 25 full runs of ten. Bytes 250 to 255 would favour the digits 0 to 5, so they are
        // dropped and the loop draws again.
        if (byte < 250) out.push_back(static_cast<char>('0' + byte % 10));  // no modulo bias
    }
    return out;
}

bool SecretEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace gameserver::accounts
