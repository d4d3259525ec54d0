/*
 * Reads accounts from the database and manages the login token that ties an account to one device.
 * The lookups select the same column list and turn the row into an Account through one reader, and
 * they skip deleted accounts. The token itself goes to the client while the table holds its
 * SHA-256 hash, so checking means hashing what was sent and comparing. Sign-in and request
 * authentication share that one check, which also requires the active device.
 */
#include "accounts/AccountStore.h"

#include "accounts/Passwords.h"

namespace gameserver::accounts {
namespace {

// The order is a contract with Read, which fetches by position: add new columns at the end, or
// renumber there. COALESCE turns a NULL hash into "", so Read needs no null test for it.
constexpr const char* Columns =
    "user_id, login_type, email, COALESCE(password_hash, ''), social_id, name, profile_image_type, profile_image, "
    "profile_frame, is_ads_free, is_developer, gold, space, active_device_id, email_reward_state, last_ads_grant_at, "
    "COALESCE(login_token_hash, ''), app_version";

Account Read(const storage::Statement& row) {
    Account a;
    a.userId = row.Text(0);
    a.loginType = static_cast<LoginType>(row.Int(1));
    // Email, active device and last grant time keep NULL apart from a real value: they stay
    // nullopt instead of becoming "" or 0.
    if (!row.IsNull(2)) a.email = row.Text(2);
    a.passwordHash = row.Text(3);
    a.socialId = row.Text(4);
    a.name = row.Text(5);
    a.profileImageType = static_cast<int>(row.Int(6));
    a.profileImage = row.Text(7);
    a.profileFrame = row.Text(8);
    a.isAdsFree = row.Int(9) != 0;
    a.isDeveloper = row.Int(10) != 0;
    a.gold = row.Int(11);
    a.space = row.Int(12);
    if (!row.IsNull(13)) a.activeDevice = row.Text(13);
    a.emailReward = static_cast<EmailReward>(row.Int(14));
    if (!row.IsNull(15)) a.lastAdsGrantAt = row.Int(15);
    a.loginTokenHash = row.Text(16);
    a.appVersion = row.Text(17);
    return a;
}

// Steps once and takes the first row, so a query that can match several must order them itself.
std::optional<Account> One(storage::Statement& query) {
    if (!query.Step()) return std::nullopt;
    return Read(query);
}

}  // namespace

std::optional<Account> Load(storage::Database& db, const std::string& userId) {
    // Built once: every request authenticates through this lookup.
    static const std::string sql = std::string("SELECT ") + Columns + " FROM accounts WHERE user_id = ?1 AND deleted_at IS NULL";
    storage::Statement query(db, sql);
    query.Bind(1, userId);
    return One(query);
}

std::optional<Account> Authenticate(storage::Database& db, const Identity& identity) {
    // An incomplete identity is refused before it costs a query.
    if (identity.userId.empty() || identity.deviceId.empty() || identity.loginToken.empty()) return std::nullopt;
    auto account = Load(db, identity.userId);
    // An unknown user, a wrong token and a wrong device give the same nullopt, so the caller
    // cannot tell which one failed.
    if (!account || !LoginTokenMatches(*account, identity.loginToken, identity.deviceId)) return std::nullopt;
    return account;
}

std::optional<Account> FindGuestByToken(storage::Database& db, const std::string& token, const std::string& deviceId) {
    if (token.empty()) return std::nullopt;
    static const std::string sql = std::string("SELECT ") + Columns +
                                   " FROM accounts WHERE login_token_hash = ?1 AND login_type = ?2 AND deleted_at IS NULL";
    storage::Statement query(db, sql);
    // The token is hashed first because the column holds hashes. The query finds the account by
    // token alone; the check below adds the device.
    query.Bind(1, Sha256Hex(token)).Bind(2, static_cast<int>(LoginType::Guest));
    auto account = One(query);
    if (!account || !LoginTokenMatches(*account, token, deviceId)) return std::nullopt;
    return account;
}

std::optional<Account> FindByEmail(storage::Database& db, const std::string& normalisedEmail) {
    static const std::string sql = std::string("SELECT ") + Columns + " FROM accounts WHERE email = ?1 AND deleted_at IS NULL";
    storage::Statement query(db, sql);
    query.Bind(1, normalisedEmail);
    return One(query);
}

std::optional<Account> FindSocial(storage::Database& db, LoginType type, const std::string& socialId) {
    // Several accounts may share a social id within a login type; the oldest wins, so repeated
    // sign-ins reach the same one.
    static const std::string sql = std::string("SELECT ") + Columns +
                                   " FROM accounts WHERE login_type = ?1 AND social_id = ?2 AND deleted_at IS NULL"
                                   " ORDER BY created_at LIMIT 1";
    storage::Statement query(db, sql);
    query.Bind(1, static_cast<int>(type)).Bind(2, socialId);
    return One(query);
}

std::string NewUserId(storage::Database& db) {
    for (;;) {
        std::string digits = RandomDigits(10);
        // Maps the first digit into 1-8: '0' becomes '1', '7' becomes '8', '8' wraps to '1' and
        // '9' becomes '2'.
        digits[0] = static_cast<char>('1' + (digits[0] - '0') % 8);
        // Deleted accounts are not filtered out, so their ids are never handed out again. Nothing
        // is reserved here: the id is free only until another insert takes it, so insert it in the
        // same transaction.
        storage::Statement query(db, "SELECT 1 FROM accounts WHERE user_id = ?1");
        query.Bind(1, digits);
        if (!query.Step()) return digits;
    }
}

std::string IssueLoginToken(storage::Database& db, const std::string& userId) {
    // This return value is the one chance to pass the token on, since it cannot be recovered from
    // the stored hash.
    const std::string token = RandomDigits(48);  // about 159 bits
    storage::Statement update(db, "UPDATE accounts SET login_token_hash = ?2 WHERE user_id = ?1");
    update.Bind(1, userId).Bind(2, Sha256Hex(token)).Run();
    return token;
}

std::string KeepOrIssueLoginToken(storage::Database& db, const Account& account, const std::string& sent,
                                  const std::string& deviceId) {
    // Judged on the account as the caller loaded it. If device A is active and B signs in with A's
    // token, the check fails and B gets a new one, whose hash replaces the old, so A's token stops
    // working.
    if (LoginTokenMatches(account, sent, deviceId)) return sent;
    return IssueLoginToken(db, account.userId);
}

void RevokeLoginToken(storage::Database& db, const std::string& userId) {
    // NULL is read back as an empty hash, which LoginTokenMatches refuses.
    storage::Statement update(db, "UPDATE accounts SET login_token_hash = NULL WHERE user_id = ?1");
    update.Bind(1, userId).Run();
}

bool LoginTokenMatches(const Account& account, const std::string& token, const std::string& deviceId) {
    // An empty hash means no live token and a missing device means nobody is signed in; both must
    // fail before the device is dereferenced below.
    if (token.empty() || account.loginTokenHash.empty() || !account.activeDevice || deviceId.empty()) return false;
    // Both comparisons run before they are combined, so a wrong token does not skip the device
    // check and shorten the answer time.
    const bool tokenOk = SecretEquals(account.loginTokenHash, Sha256Hex(token));
    const bool deviceOk = SecretEquals(*account.activeDevice, deviceId);
    return tokenOk && deviceOk;
}

std::string PublicSocialId(const Account& account) {
    return account.loginType == LoginType::Guest ? std::string() : account.socialId;
}

Json LoginContent(const Account& a) {
    Json content = Json::object();
    content["UserId"] = a.userId;
    content["Name"] = a.name;
    content["Email"] = a.email.value_or("");
    // This is the raw id, meant for the account's owner; for a guest PublicSocialId blanks it.
    content["SocialId"] = a.socialId;
    content["LoginType"] = static_cast<int>(a.loginType);
    content["ProfileImageType"] = a.profileImageType;
    content["ProfileImage"] = a.profileImage;
    content["ProfileImageFrame"] = a.profileFrame;
    // Sent as the number 1 or 0, not as a JSON boolean.
    content["IsAdsFree"] = a.isAdsFree ? 1 : 0;
    return content;
}

}  // namespace gameserver::accounts
