#pragma once

#include <string>
#include <string_view>

namespace gameserver::accounts {

/// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>": a salted slow hash; the iteration
/// count travels with the hash so it can be raised later without breaking old accounts.
[[nodiscard]] std::string HashPassword(std::string_view password, int iterations);
/// Constant-time check of a password against a stored hash; false for a malformed hash.
[[nodiscard]] bool VerifyPassword(std::string_view password, std::string_view stored);
/// SHA-256 of the bytes, lower-case hex.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);
/// `count` decimal digits from the system's secure random source.
[[nodiscard]] std::string RandomDigits(int count);
/// Constant-time equality of two texts (the length may leak, the content does not).
[[nodiscard]] bool SecretEquals(std::string_view a, std::string_view b);

}  // namespace gameserver::accounts
