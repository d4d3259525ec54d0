#pragma once

#include <base/TextCipher.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace game {

/// The game's text cipher, over base's TextCipher: AES-256-CBC-PKCS7, key = SHA-256 of the
/// pass text, one fixed IV, Base64 outside, text as UTF-8. It serves the "Data" envelope and
/// the encrypted preferences: each property is one string preference of this thread's store,
/// named Encrypt(keyPrefix + type tag + key), holding Encrypt(value text). Nothing is cached:
/// every read decrypts, every write stores at once.
class SecureEncryptor final {
public:
    using Iv = std::array<std::uint8_t, 16>;

    SecureEncryptor(std::string_view passText, const Iv& iv);

    /// Put before the type tag of every preference name; nothing sets it.
    std::string keyPrefix;

    static constexpr std::string_view kStringTag = "_String_";
    static constexpr std::string_view kIntTag = "_Int_";
    static constexpr std::string_view kLongTag = "_Long_";
    static constexpr std::string_view kFloatTag = "_Float_";
    static constexpr std::string_view kDoubleTag = "_Double_";

    /// Base64 cipher text; the empty text gives 24 characters.
    [[nodiscard]] std::string Encrypt(std::string_view plainText) const;
    [[nodiscard]] std::string Encrypt(const char* plainText) const { return Encrypt(std::string_view(plainText)); }
    [[nodiscard]] std::string Encrypt(std::int32_t value) const;
    [[nodiscard]] std::string Encrypt(std::int64_t value) const;
    [[nodiscard]] std::string Encrypt(float value) const;
    [[nodiscard]] std::string Encrypt(double value) const;

    /// Never fails towards the caller: a blank text answers `fallback` silently, one that
    /// does not decrypt logs two errors (why, then the cipher text) and answers `fallback`.
    [[nodiscard]] std::string Decrypt(std::string_view cipherText, std::string_view fallback) const;
    /// Decrypt with fallback "", parsed as the named type; 0 when it does not parse.
    [[nodiscard]] std::int32_t DecryptInt(std::string_view cipherText) const;
    [[nodiscard]] std::int64_t DecryptLong(std::string_view cipherText) const;
    [[nodiscard]] float DecryptFloat(std::string_view cipherText) const;
    [[nodiscard]] double DecryptDouble(std::string_view cipherText) const;

    /// Stored properties. A missing entry answers the default; an entry that is empty, not a
    /// number of the type or does not decrypt answers "" or 0.
    [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue) const;
    void SetString(std::string_view key, std::string_view value) const;
    [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue) const;
    void SetInt(std::string_view key, std::int32_t value) const;
    [[nodiscard]] std::int64_t GetLong(std::string_view key, std::int64_t defaultValue) const;
    void SetLong(std::string_view key, std::int64_t value) const;
    [[nodiscard]] float GetFloat(std::string_view key, float defaultValue) const;
    void SetFloat(std::string_view key, float value) const;
    [[nodiscard]] double GetDouble(std::string_view key, double defaultValue) const;
    void SetDouble(std::string_view key, double value) const;

    /// The stored entry's name for a tag and key.
    [[nodiscard]] std::string EntryName(std::string_view tag, std::string_view key) const;
    /// The value texts stored for numbers: decimal digits; floats the shortest text that
    /// reads back equal ("0.04", "1e+20").
    [[nodiscard]] static std::string NumberText(std::int64_t value);
    [[nodiscard]] static std::string NumberText(float value);
    [[nodiscard]] static std::string NumberText(double value);

    /// Stops reading and writing stored properties: reads answer their defaults, sets are
    /// dropped (logged once). For a key that did not open, so nothing is stored under a wrong key.
    void CloseStore() noexcept;
    [[nodiscard]] bool IsStoreClosed() const noexcept { return storeClosed_; }

    /// The underlying cipher (for the envelope codec).
    [[nodiscard]] const base::TextCipher& Cipher() const noexcept { return cipher_; }

private:
    /// The stored cipher text of an entry, or nothing when there is none.
    [[nodiscard]] bool ReadEntry(std::string_view tag, std::string_view key, std::string& stored) const;

    template <typename T>
    void Store(std::string_view tag, std::string_view key, T value) const;

    base::TextCipher cipher_;
    bool storeClosed_ = false;
    mutable bool refusalLogged_ = false;
};

}  // namespace game
