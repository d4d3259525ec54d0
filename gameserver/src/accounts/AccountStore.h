#pragma once

#include "Core.h"
#include "storage/Database.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gameserver::accounts {

enum class LoginType : int { Guest = 0, Facebook = 1, EmailPass = 2, Apple = 3 };
enum class EmailReward : int { None = 0, Available = 1, Granted = 2 };

struct Account {
    std::string userId;
    LoginType loginType = LoginType::Guest;
    std::optional<std::string> email;
    std::string passwordHash;
    std::string socialId;
    std::string name;
    int profileImageType = 0;
    std::string profileImage;
    std::string profileFrame;
    bool isAdsFree = false;
    bool isDeveloper = false;
    std::int64_t gold = 0;
    std::int64_t space = 0;
    std::optional<std::string> activeDevice;
    EmailReward emailReward = EmailReward::None;
    std::optional<std::int64_t> lastAdsGrantAt;
    std::string loginTokenHash;  ///< empty when no token is live
    std::string appVersion;      ///< as the client last reported it
};

/// A live (not deleted) account.
[[nodiscard]] std::optional<Account> Load(storage::Database& db, const std::string& userId);
/// The account when `identity` names a live account whose active device is the sender's and
/// whose live login token the request carries (ids alone name an account, they prove nothing).
[[nodiscard]] std::optional<Account> Authenticate(storage::Database& db, const Identity& identity);
/// The live guest whose login token is `token` on `deviceId`.
[[nodiscard]] std::optional<Account> FindGuestByToken(storage::Database& db, const std::string& token,
                                                      const std::string& deviceId);
[[nodiscard]] std::optional<Account> FindByEmail(storage::Database& db, const std::string& normalisedEmail);
[[nodiscard]] std::optional<Account> FindSocial(storage::Database& db, LoginType type, const std::string& socialId);
/// A fresh id: 10 digits, first 1-8 (bots use 9), unused.
[[nodiscard]] std::string NewUserId(storage::Database& db);
/// A fresh login token for the account; only its hash is stored, replacing (revoking) any
/// earlier one. Call inside the transaction that makes the device active.
[[nodiscard]] std::string IssueLoginToken(storage::Database& db, const std::string& userId);
/// The token a sign-in answers with: `sent` when it is already the account's live token on
/// `deviceId` (a sign-in never rotates a valid token, so a lost reply loses nothing), else a
/// fresh one.
[[nodiscard]] std::string KeepOrIssueLoginToken(storage::Database& db, const Account& account, const std::string& sent,
                                                const std::string& deviceId);
/// Revokes the account's login token.
void RevokeLoginToken(storage::Database& db, const std::string& userId);
/// True when `token` is the account's live token and `deviceId` its active device.
[[nodiscard]] bool LoginTokenMatches(const Account& account, const std::string& token, const std::string& deviceId);
/// The social id other players may see: a guest's is its device id, which is never shown.
[[nodiscard]] std::string PublicSocialId(const Account& account);
/// The "auth/login" reply content.
[[nodiscard]] Json LoginContent(const Account& account);

}  // namespace gameserver::accounts
