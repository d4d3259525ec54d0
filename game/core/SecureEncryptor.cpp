/*
 * Turns typed values into encrypted text and back, and keeps them as encrypted entries in the
 * preferences. A set goes through Store, which encrypts both the entry's name and the value's
 * text; a get goes through ReadEntry, which finds the entry by that same encrypted name, then
 * decrypts and parses it. Both paths first check the flag raised by CloseStore. Numbers travel as
 * plain decimal text inside the cipher, so NumberText and ParseNumber must stay able to read each
 * other's form.
 */
#include <game/core/SecureEncryptor.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/platform/Preferences.h>

#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace game {
namespace {

// Numbers are read as the platform's number parsers read them: surrounding blanks and a
// leading "+" allowed, nothing else around the digits.
template <typename T>
T ParseNumber(std::string_view text) {
    text = base::Trim(text);
    // The sign is dropped because from_chars rejects a leading plus: "+5" gives 5. In "+-5" it
    // stays, so the parse fails and gives 0 instead of -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed and fit the type: "12a" gives 0, and so does "3000000000"
    // read as a 32-bit integer.
    if (ec != std::errc() || ptr != end) return T{};
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars accepts "inf" and "nan" as floating-point numbers; they count as unparsable
        // here.
        if (!std::isfinite(value)) return T{};
    }
    return value;
}

template <typename T>
std::string ShortestText(T value) {
    char buffer[64];
    // Without a format or precision, to_chars picks the shortest digits that restore the exact
    // value. It writes no terminator, so the string is built from the pointer range.
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

}  // namespace

SecureEncryptor::SecureEncryptor(std::string_view passText, const Iv& iv) : cipher_(passText, iv) {}

std::string SecureEncryptor::Encrypt(std::string_view plainText) const { return cipher_.Encrypt(plainText); }
// Widened explicitly, since a 32-bit argument would be ambiguous between the NumberText overloads.
std::string SecureEncryptor::Encrypt(std::int32_t value) const { return Encrypt(NumberText(std::int64_t{value})); }
std::string SecureEncryptor::Encrypt(std::int64_t value) const { return Encrypt(NumberText(value)); }
std::string SecureEncryptor::Encrypt(float value) const { return Encrypt(NumberText(value)); }
std::string SecureEncryptor::Encrypt(double value) const { return Encrypt(NumberText(value)); }

std::string SecureEncryptor::Decrypt(std::string_view cipherText, std::string_view fallback) const {
    return cipher_.DecryptOr(cipherText, fallback);
}

std::int32_t SecureEncryptor::DecryptInt(std::string_view cipherText) const {
    // A failed decryption yields "", which does not parse, so it ends as 0.
    return ParseNumber<std::int32_t>(Decrypt(cipherText, ""));
}
std::int64_t SecureEncryptor::DecryptLong(std::string_view cipherText) const {
    return ParseNumber<std::int64_t>(Decrypt(cipherText, ""));
}
float SecureEncryptor::DecryptFloat(std::string_view cipherText) const {
    return ParseNumber<float>(Decrypt(cipherText, ""));
}
double SecureEncryptor::DecryptDouble(std::string_view cipherText) const {
    return ParseNumber<double>(Decrypt(cipherText, ""));
}

std::string SecureEncryptor::NumberText(std::int64_t value) { return std::to_string(value); }
std::string SecureEncryptor::NumberText(float value) { return ShortestText(value); }
std::string SecureEncryptor::NumberText(double value) { return ShortestText(value); }

// The fixed IV makes encryption repeatable, so the same prefix, tag and key give the same name on
// every call; lookups depend on this. Changing any of the three, or the pass text, leaves existing
// entries unreachable.
std::string SecureEncryptor::EntryName(std::string_view tag, std::string_view key) const {
    std::string plain = keyPrefix;
    plain += tag;
    plain += key;
    return Encrypt(plain);
}

// Nothing in this class reopens the store. Encrypt and Decrypt keep working afterwards.
void SecureEncryptor::CloseStore() noexcept { storeClosed_ = true; }

// T selects the Encrypt overload, so the setter's parameter type decides the text form and must
// match the tag it passes.
template <typename T>
void SecureEncryptor::Store(std::string_view tag, std::string_view key, T value) const {
    if (storeClosed_) {
        if (!refusalLogged_) {
            base::Log::Error("game.prefs", "the preferences are closed (no usable key): \"" + std::string(key) +
                                               "\" and every later set are not stored");
            // Set once per object, so only the first refused key is logged; the flag is mutable
            // because the setters are const.
            refusalLogged_ = true;
        }
        return;
    }
    engine::Preferences::SetString(EntryName(tag, key), Encrypt(value));
}

// On false, `stored` is left untouched and the caller answers its own default. On true it may
// still hold text that does not decrypt.
bool SecureEncryptor::ReadEntry(std::string_view tag, std::string_view key, std::string& stored) const {
    if (storeClosed_) return false;
    const std::string name = EntryName(tag, key);
    // An absent entry reads as the default itself: encrypting the default's text and
    // decrypting it again would give the same value.
    if (!engine::Preferences::HasKey(name)) return false;
    stored = engine::Preferences::GetString(name, "");
    return true;
}

std::string SecureEncryptor::GetString(std::string_view key, std::string_view defaultValue) const {
    std::string stored;
    if (!ReadEntry(kStringTag, key, stored)) return std::string(defaultValue);
    return Decrypt(stored, "");
}
void SecureEncryptor::SetString(std::string_view key, std::string_view value) const {
    Store(kStringTag, key, value);
}

// The default covers only a missing entry or a closed store. With a default of 5, an absent entry
// gives 5 but a damaged one gives 0. The tag is part of the name, so a value written by SetInt is
// not seen by GetLong under the same key.
std::int32_t SecureEncryptor::GetInt(std::string_view key, std::int32_t defaultValue) const {
    std::string stored;
    if (!ReadEntry(kIntTag, key, stored)) return defaultValue;
    return DecryptInt(stored);
}
void SecureEncryptor::SetInt(std::string_view key, std::int32_t value) const {
    Store(kIntTag, key, value);
}

std::int64_t SecureEncryptor::GetLong(std::string_view key, std::int64_t defaultValue) const {
    std::string stored;
    if (!ReadEntry(kLongTag, key, stored)) return defaultValue;
    return DecryptLong(stored);
}
void SecureEncryptor::SetLong(std::string_view key, std::int64_t value) const {
    Store(kLongTag, key, value);
}

float SecureEncryptor::GetFloat(std::string_view key, float defaultValue) const {
    std::string stored;
    if (!ReadEntry(kFloatTag, key, stored)) return defaultValue;
    return DecryptFloat(stored);
}
void SecureEncryptor::SetFloat(std::string_view key, float value) const {
    Store(kFloatTag, key, value);
}

double SecureEncryptor::GetDouble(std::string_view key, double defaultValue) const {
    std::string stored;
    if (!ReadEntry(kDoubleTag, key, stored)) return defaultValue;
    return DecryptDouble(stored);
}
void SecureEncryptor::SetDouble(std::string_view key, double value) const {
    Store(kDoubleTag, key, value);
}

}  // namespace game
