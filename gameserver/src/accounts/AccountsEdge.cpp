// Edges of the accounts domain: sign-in, sign-up, passwords, log-out and deletion. Each
// decodes and validates on the logic strand, then runs one storage transaction that
// authenticates and applies the change; follow-ups (pushes, unbinding) run on the strand.
#include "Core.h"
#include "Wire.h"
#include "accounts/AccountStore.h"
#include "accounts/Passwords.h"
#include "customroom/RoomStore.h"
#include "documents/Documents.h"
#include "economy/Ledger.h"
#include "play/Flow.h"
#include "profile/Look.h"
#include "profile/Snapshot.h"

#include <base/Log.h>
#include <base/Text.h>

namespace gameserver {
namespace {

using accounts::Account;
using accounts::LoginType;
using storage::Database;

// Tag handed to the log with the two lines this code writes, a registration and a deletion.
constexpr const char* Context = "gameserver.accounts";
// Compared with std::string::size(), so it counts bytes, not characters: "abcde" has 5 and is
// refused, "abcdef" has 6 and passes. Sign-in does not apply it, so raising it leaves existing
// shorter passwords usable.
constexpr std::size_t MinPassword = 6;
// Comes to 900 and is added to env.Now() when a code is stored. The mail text spells out "15
// minutes" by hand, so the two have to be changed together.
constexpr std::int64_t ResetCodeSeconds = 15 * 60;
// Wrong guesses allowed per stored code. The count is read before the code is compared, so after
// five wrong guesses the row holds 5 and the sixth try is refused even with the right code.
constexpr int ResetCodeAttempts = 5;

// One answer for every request whose session or token does not hold, so the client can treat them
// all as an expired session.
Outcome Unauthorised() { return Outcome::Fail(status::Unauthorised, SessionExpired); }

/// A sign-in's follow-up: the device that now holds the account.
struct SignedInDevice {
    // Compared with the device of the bound connection to decide whether that connection loses the
    // account or just takes over the new token.
    std::string deviceId;
};
using SignInResult = With<SignedInDevice>;
using SignInJob = std::function<SignInResult(Database&, const Env&)>;

/// An e-mail account's stored hash, read on the worker and checked on the CPU pool.
struct StoredPassword {
    std::string userId;
    // Carried through the check on the CPU pool and compared again in the last transaction, which
    // is how a password change in between is noticed.
    std::string hash;
};

/// The account whose session a log-out or deletion ended, when there was one, and the custom
/// rooms a deletion changed.
struct EndedSession {
    // Empty when the request's session did not authenticate. The follow-ups on the strand test
    // this rather than the reply, because a log-out answers success in both cases.
    std::optional<std::string> userId;
    customroom::LeftRooms rooms;
};

// Accepts the type as one of four exact, case-sensitive names or as an integer. A string that is
// none of the names is still tried as an integer below, and nullopt means the type is missing or
// unusable.
std::optional<LoginType> LoginTypeOf(const Json& payload) {
    if (payload.contains("LoginType") && payload["LoginType"].is_string()) {
        const std::string name = payload["LoginType"].get<std::string>();
        if (name == "Guest") return LoginType::Guest;
        if (name == "Facebook") return LoginType::Facebook;
        if (name == "EmailPass") return LoginType::EmailPass;
        if (name == "Apple") return LoginType::Apple;
    }
    const auto value = wire::Integer(payload, "LoginType");
    // The cast below does no checking of its own, so this range has to stay in step with the
    // values of LoginType. With it, 3 is accepted while 4 and -1 give nullopt.
    if (!value || *value < 0 || *value > 3) return std::nullopt;
    return static_cast<LoginType>(*value);
}

// The address is hashed along with the code, so equal codes sent to two addresses give different
// hashes. Storing and checking must both pass the normalised address, or a correct code would not
// match.
std::string ResetCodeHash(const std::string& email, const std::string& code) {
    return accounts::Sha256Hex(email + "\n" + code);
}

/// Tells the connection bound on another device that it lost the account, and unbinds it.
void DisplaceOtherDevice(GameServer::Core& state, const std::string& userId, const std::string& deviceId) {
    auto connection = state.sessions.ConnectionOf(userId);
    if (!connection) return;
    Sessions::Connection* bound = state.sessions.Find(*connection);
    // A connection of the same device is left bound, because that player merely signed in again;
    // RenewBoundToken then gives it the new token.
    if (bound == nullptr || bound->deviceId == deviceId) return;
    Json data = Json::object();
    data["StatusCode"] = status::Unauthorised;
    data["Message"] = "Your account was signed in on another device.";
    // The push goes out while the connection is still bound to the account; the unbinding follows
    // it.
    state.Push(*connection, "ON_UNAUTHORISED_LOGIN", data);
    state.sessions.Unbind(*connection, state.Now());
}

/// The socket of `deviceId` proves its account with the token it connected with: when this
/// device is handed a new token (a conversion, a password change, a fresh sign-in), the
/// connection goes on with the new one instead of being refused from now on.
void RenewBoundToken(GameServer::Core& state, const std::string& userId, const std::string& deviceId, const Reply& reply) {
    // Replies without a LoginToken, or whose content is not an object, leave the connection as it
    // is.
    const std::string token = reply.content.is_object() ? wire::Text(reply.content, "LoginToken").value_or("") : "";
    if (token.empty()) return;
    auto connection = state.sessions.ConnectionOf(userId);
    if (!connection) return;
    Sessions::Connection* bound = state.sessions.Find(*connection);
    // The device must match, since the token belongs to the device that made the request. A
    // connection bound on another device keeps its old token, which the new one has replaced.
    if (bound != nullptr && accounts::SecretEquals(bound->deviceId, deviceId)) bound->loginToken = token;
}

// Unbinds and drops the account's socket. A non-empty `deviceId` limits this to a socket of that
// device, as log-out needs; an empty one matches whichever device is bound, as deletion needs.
void DisconnectDevice(GameServer::Core& state, const std::string& userId, const std::string& deviceId) {
    auto connection = state.sessions.ConnectionOf(userId);
    if (!connection) return;
    Sessions::Connection* bound = state.sessions.Find(*connection);
    if (bound == nullptr || (!deviceId.empty() && bound->deviceId != deviceId)) return;
    state.sessions.Unbind(*connection, state.Now());
    // `pushes` may be null, so the account is unbound in any case and the socket is dropped when
    // there is something to drop it with.
    if (state.pushes) state.pushes->Disconnect(*connection);
}

/// Makes the request's device the account's active one and returns the login token to answer
/// with: with `signedIn` (the account as it was before this sign-in), the request's own token
/// when it is still that account's live token on this device, else a fresh one, which replaces
/// (revokes) the one held by any earlier device.
std::string SetActiveDevice(Database& db, const Env& env, const std::string& userId, const Json& p,
                            const Account* signedIn = nullptr) {
    // Does not commit: the caller's transaction must be open and commit afterwards, so the active
    // device and the token change together. Fields missing from the payload are stored as empty
    // text and overwrite the earlier values.
    storage::Statement update(db,
                              "UPDATE accounts SET active_device_id = ?2, notification_id = ?3, app_version = ?4, "
                              "last_login_at = ?5 WHERE user_id = ?1");
    update.Bind(1, userId)
        .Bind(2, wire::Text(p, "DeviceId").value_or(""))
        .Bind(3, wire::Text(p, "NotificationId").value_or(""))
        .Bind(4, wire::Text(p, "AppVersion").value_or(""))
        .Bind(5, env.Now())
        .Run();
    // Signing in again on the same device with a live token can keep that token. Registration and
    // conversion pass no account and so get a fresh one whatever token the request carried.
    if (signedIn != nullptr) {
        return accounts::KeepOrIssueLoginToken(db, *signedIn, wire::Text(p, "LoginToken").value_or(""),
                                               wire::Text(p, "DeviceId").value_or(""));
    }
    return accounts::IssueLoginToken(db, userId);
}

Json WithToken(Json content, const std::string& token) {
    // A key can be set on a JSON object but not on text or an array, so content of another kind is
    // replaced by an empty object before the token goes in.
    if (!content.is_object()) content = Json::object();
    content["LoginToken"] = token;
    return content;
}

SignInResult SignedIn(const Account& account, const std::string& deviceId, Reply reply) {
    Outcome outcome = Outcome::Of(std::move(reply));
    // RunSignIn does its follow-up on connections for outcomes that name an actor, so a successful
    // sign-in without this line would leave another device's socket bound.
    outcome.actor = account.userId;
    return SignInResult(std::move(outcome), SignedInDevice{deviceId});
}

// ---- auth/login ----
SignInResult Login(Database& db, const Env& env, const Json& p) {
    const auto type = LoginTypeOf(p);
    const std::string deviceId = wire::Text(p, "DeviceId").value_or("");
    // A device id is required for every sign-in type, because it becomes the account's active
    // device and is what later requests and sockets are matched against.
    if (!type || deviceId.empty()) return Outcome::Fail(status::BadRequest, "Bad request");
    storage::Transaction transaction(db);
    std::optional<Account> account;
    switch (*type) {
    case LoginType::Guest: {
        // A guest is found by its token: a device id is no credential (other players may have
        // seen it), and several guests of one device share it. No token, or one no live guest
        // holds on this device (a wiped or reinstalled app), answers 201 so a new guest registers.
        account = accounts::FindGuestByToken(db, wire::Text(p, "LoginToken").value_or(""), deviceId);
        // The UserId is an optional cross-check on the token, with "-1" or empty text standing for
        // "not known". If the token finds account "17", a UserId of "17", "-1" or "" is accepted,
        // while "18" drops the match and answers as if no account was found.
        const std::string userId = wire::Text(p, "UserId").value_or("-1");
        if (account && userId != "-1" && !userId.empty() && account->userId != userId) account.reset();
        break;
    }
    case LoginType::EmailPass:
        return Outcome::Fail(status::Internal, InternalErrorText);  // handled by LoginLookup
    case LoginType::Facebook:
    case LoginType::Apple: {
        if (!env.settings.socialLogin) return Outcome::Fail(status::Forbidden, "This sign-in method is not available");
        const std::string socialId = wire::Text(p, "SocialId").value_or("");
        // Without this check an empty id would go into the lookup, and guests or deleted accounts
        // may hold an empty social id in the same column.
        if (socialId.empty()) return Outcome::Fail(status::BadRequest, "Bad request");
        account = accounts::FindSocial(db, *type, socialId);
        break;
    }
    }
    if (!account) return Outcome::Fail(status::NoAccount, "No account found");
    // The account is passed as it was loaded, before the update inside changes the active device.
    // Whether the token may be kept has to be judged from that earlier state.
    const std::string token = SetActiveDevice(db, env, account->userId, p, &*account);
    transaction.Commit();
    return SignedIn(*account, deviceId,
                    Reply::Success("Login successful.", WithToken(accounts::LoginContent(*account), token)));
}

/// E-mail sign-in with the token an earlier sign-in of this device received.
SignInResult LoginWithToken(Database& db, const Env& env, const Json& p, const std::string& email) {
    const std::string deviceId = wire::Text(p, "DeviceId").value_or("");
    storage::Transaction transaction(db);
    auto account = accounts::FindByEmail(db, email);
    if (!account) return Outcome::Fail(status::NoAccount, "No account found");
    // Both conditions give the same answer. The token has to match together with the device id, so
    // a token copied to another device does not sign in there. The client then has to send the
    // password.
    if (account->loginType != LoginType::EmailPass ||
        !accounts::LoginTokenMatches(*account, wire::Text(p, "LoginToken").value_or(""), deviceId)) {
        return Unauthorised();
    }
    const std::string token = SetActiveDevice(db, env, account->userId, p, &*account);
    transaction.Commit();
    return SignedIn(*account, deviceId,
                    Reply::Success("Login successful.", WithToken(accounts::LoginContent(*account), token)));
}

constexpr const char* WrongPassword = "Invalid e-mail or password";

/// E-mail sign-in, first step: the account and its stored hash (checked off the worker).
With<StoredPassword> LoginLookup(Database& db, const std::string& email) {
    auto account = accounts::FindByEmail(db, email);
    if (!account) return Outcome::Fail(status::NoAccount, "No account found");
    // An address that belongs to another kind of account has no password to check, so it gets the
    // same text as a wrong password.
    if (account->loginType != LoginType::EmailPass) return Outcome::Fail(status::BadRequest, WrongPassword);
    // This step just reads, so it opens no transaction. Nothing is locked in for the later steps,
    // which is why LoginFinish loads the account again.
    return With<StoredPassword>(Outcome::Of(Reply::Success()), StoredPassword{account->userId, account->passwordHash});
}

/// E-mail sign-in, last step: the password matched the hash read before, unless it changed since.
SignInResult LoginFinish(Database& db, const Env& env, const Json& p, const std::string& userId, const std::string& hash) {
    storage::Transaction transaction(db);
    auto account = accounts::Load(db, userId);
    // The check on the CPU pool ran between two storage jobs. If hash A was verified but a reset
    // stored B meanwhile, A no longer equals the stored hash and the old password is refused.
    if (!account || account->passwordHash != hash) return Outcome::Fail(status::BadRequest, WrongPassword);
    const std::string token = SetActiveDevice(db, env, account->userId, p, &*account);
    transaction.Commit();
    return SignedIn(*account, wire::Text(p, "DeviceId").value_or(""),
                    Reply::Success("Login successful.", WithToken(accounts::LoginContent(*account), token)));
}

// ---- auth/register ----
SignInResult Register(Database& db, const Env& env, const Json& p, const std::string& newHash) {
    // The name is trimmed first and then measured in code points, so "  Al " counts as 2 and is
    // refused, while a three-letter name with accents counts as 3 and passes. The trimmed form is
    // what gets stored.
    const std::string name(base::Trim(wire::Text(p, "Name").value_or("")));
    if (wire::CodePoints(name) < 3) return Outcome::Fail(status::BadRequest, "Enter Minimum 3 characters.");
    if (wire::CodePoints(name) > 25) return Outcome::Fail(status::BadRequest, "Name cannot exceed 25 characters.");
    const auto type = LoginTypeOf(p);
    const std::string deviceId = wire::Text(p, "DeviceId").value_or("");
    if (!type || deviceId.empty()) return Outcome::Fail(status::BadRequest, "Bad request");
    const std::string socialId = wire::Text(p, "SocialId").value_or("");
    const std::string password = wire::Text(p, "Password").value_or("");
    std::optional<std::string> email;
    std::string passwordHash;

    // Opened before the checks for an existing address or social id, so those checks and the
    // insert belong to one transaction. The returns below leave without a commit.
    storage::Transaction transaction(db);
    switch (*type) {
    case LoginType::Guest:
        // A device that lost its guest's token registers a new guest: the old one is not
        // found by the device id, which proves nothing.
        if (socialId.empty()) return Outcome::Fail(status::BadRequest, "Bad request");
        // The social id is required of a guest but not looked up, so several guests may carry the
        // same one.
        break;
    case LoginType::EmailPass:
        // `email` is set for this type alone. For the others it stays an empty optional and is
        // bound as such in the insert.
        email = wire::NormaliseEmail(wire::Text(p, "Email").value_or(""));
        if (!wire::IsValidEmail(*email)) return Outcome::Fail(status::BadRequest, "Enter Valid Email");
        if (password.size() < MinPassword) return Outcome::Fail(status::BadRequest, "Enter Valid Password");
        if (accounts::FindByEmail(db, *email)) return Outcome::Fail(status::Conflict, "Email already registered");
        // The hash is computed before this job starts. OnRegister passes an empty one for the
        // other types, so an e-mail account must not be created from it.
        if (newHash.empty()) return Outcome::Fail(status::Internal, InternalErrorText);
        passwordHash = newHash;
        break;
    case LoginType::Facebook:
    case LoginType::Apple:
        if (!env.settings.socialLogin) return Outcome::Fail(status::Forbidden, "This sign-in method is not available");
        if (socialId.empty()) return Outcome::Fail(status::BadRequest, "Bad request");
        if (accounts::FindSocial(db, *type, socialId)) return Outcome::Fail(status::Conflict, "Account already exists");
        break;
    }
    const auto imageType = wire::Integer(p, "ProfileImageType").value_or(0);
    const std::string image = wire::Text(p, "ProfileImage").value_or("");
    const std::string frame = wire::Text(p, "ProfileImageFrame").value_or("");
    // The asset must exist, be free, be active and be of the wanted kind. The kind matters because
    // a free frame would otherwise be accepted as a picture, and the reverse.
    auto freeOfType = [&](const std::string& id, catalogue::AssetType kind) {
        const auto row = documents::FindAsset(db, id);
        return row && row->isFree && row->isActive && row->assetType == static_cast<int>(kind);
    };
    // Type 1 is accepted for a Facebook account alone, and its picture value is then stored
    // without a catalogue lookup. A guest sending type 1 is refused, and a Facebook account
    // sending type 0 must name a free picture like everyone else.
    const bool facebookPicture = imageType == 1 && *type == LoginType::Facebook;
    if (!facebookPicture && (imageType != 0 || !freeOfType(image, catalogue::AssetType::DPImage2D))) {
        return Outcome::Fail(status::BadRequest, "Choose a free profile picture");
    }
    if (!freeOfType(frame, catalogue::AssetType::DPBorder2d)) return Outcome::Fail(status::BadRequest, "Choose a free profile frame");

    const catalogue::Catalogue& catalogue = *env.catalogue;
    // What a new account may wear: free items, the welcome reward, the default agent's outfit.
    std::vector<std::string> granted = catalogue.WelcomeAssetIds();
    // The catalogue may hold no item for the default agent; the new account then starts with the
    // welcome items alone.
    if (const catalogue::CatalogueItem* agent = catalogue.Find(catalogue.DefaultAgentId())) {
        granted.push_back(agent->AssetId);
        for (const auto& cloth : agent->defaultClothes) {
            if (!cloth.empty()) granted.push_back(cloth);
        }
    }
    // Granted items are tested first because they need not be free and are not yet owned: the
    // grants are written further down. Without this test a look wearing the welcome reward would
    // be judged as using items the player lacks.
    auto usable = [&](const std::string& id) {
        if (std::find(granted.begin(), granted.end(), id) != granted.end()) return true;
        const auto row = documents::FindAsset(db, id);
        return row && row->isFree && row->isActive;
    };
    // A new account's look has exactly the eleven keys: the sent values where valid, else defaults.
    Json look = profile::DefaultLook(catalogue);
    if (p.contains("PlayerData") && p["PlayerData"].is_object()) {
        // The overlay starts from the defaults and takes over just the keys already there, so the
        // client can replace values but cannot add keys.
        Json overlay = look;
        for (const auto& [key, value] : p["PlayerData"].items()) {
            if (overlay.contains(key)) overlay[key] = value;
        }
        // When RepairLook returns nothing, `look` still holds the defaults, so a bad PlayerData
        // does not make the registration fail.
        if (auto repaired = profile::RepairLook(overlay, catalogue, usable)) look = std::move(*repaired);
    }
    // These come after the overlay on purpose, since the client could have sent its own XP and
    // level in PlayerData.
    if (look.contains("currentXP")) look["currentXP"] = 0;  // a new account has played nothing
    if (look.contains("currentXPLevelNo")) look["currentXPLevelNo"] = 1;

    const std::string userId = accounts::NewUserId(db);
    const std::int64_t now = env.Now();
    storage::Statement insert(db,
                              "INSERT INTO accounts (user_id, login_type, email, password_hash, social_id, name, "
                              "profile_image_type, profile_image, profile_frame, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    insert.Bind(1, userId).Bind(2, static_cast<int>(*type)).Bind(3, email);
    // Accounts without a password store NULL rather than empty text.
    if (passwordHash.empty()) insert.BindNull(4);
    else insert.Bind(4, passwordHash);
    insert.Bind(5, socialId).Bind(6, name).Bind(7, imageType).Bind(8, image).Bind(9, frame).Bind(10, now).Run();
    // The account row is inserted first, because the balance, the grants and the profile rows all
    // refer to its user id. They share its transaction, so a failure on the way leaves no
    // half-made account committed.
    economy::ChangeCoins(db, userId, env.settings.startGold, env.settings.startSpace, "StartBalance", "", now);
    for (const auto& id : granted) {
        // An id with no asset row is not skipped: it goes on to GrantAsset just like an item that
        // has to be owned.
        const auto row = documents::FindAsset(db, id);
        if (row && row->isFree) continue;  // free items need no grant
        economy::GrantAsset(db, userId, id, "WelcomeReward", "", now);
    }
    // Booked apart from the start balance, so the ledger shows each sum under its own reason.
    economy::ChangeCoins(db, userId, catalogue.WelcomeGold(), 0, "WelcomeReward", "", now);
    profile::CreateProfileRows(db, userId, look);
    if (env.settings.startUnlockedStoryLevel > 0) {
        // Levels count from 0, so the highest is the count minus one. With 10 levels, a setting of
        // 50 unlocks up to 9 and a setting of 3 stays 3; with no levels the limit is 0 rather than
        // -1.
        const std::int64_t last = std::max<std::int64_t>(0, catalogue.StoryLevelCount() - 1);
        // An UPDATE changes only rows that already exist, so this has to follow CreateProfileRows.
        storage::Statement unlock(db, "UPDATE selection SET unlocked_story_level = ?2 WHERE user_id = ?1");
        unlock.Bind(1, userId).Bind(2, std::min(env.settings.startUnlockedStoryLevel, last)).Run();
    }
    const std::string token = SetActiveDevice(db, env, userId, p);
    transaction.Commit();
    base::Log::Info(Context, "registered user " + userId);
    Json content = Json::object();
    content["UserId"] = userId;
    content["LoginToken"] = token;
    // SignedIn reads nothing but the user id, so the new row need not be loaded back.
    Account account;
    account.userId = userId;
    return SignedIn(account, deviceId, Reply::Success("Registration successful.", std::move(content)));
}

// ---- auth/email/validate ----
Outcome ValidateEmail(Database& db, const Json& p) {
    const std::string email = wire::NormaliseEmail(wire::Text(p, "Email").value_or(""));
    if (!wire::IsValidEmail(email)) return Outcome::Fail(status::BadRequest, "Enter Valid Email");
    // The answer holds for this moment only. Another player can take the address before the form
    // is sent, so Register checks it again in its own transaction.
    if (accounts::FindByEmail(db, email)) return Outcome::Fail(status::Conflict, "Email already registered");
    return Outcome::Of(Reply::Success("Email is available."));
}

// ---- auth/password/email ----
Outcome SendResetCode(Database& db, const Env& env, const std::string& email) {
    storage::Transaction transaction(db);
    auto account = accounts::FindByEmail(db, email);
    // The same answer for every well-formed address, so the reply reveals no accounts.
    if (account && account->loginType == LoginType::EmailPass) {
        // The plain code goes into the mail text, while the reset row gets its hash.
        const std::string code = accounts::RandomDigits(6);
        const std::int64_t now = env.Now();
        // There is one row per address. Asking again overwrites the hash, so an earlier mail's
        // code stops working, and the expiry and the count of wrong guesses start afresh.
        storage::Statement store(db,
                                 "INSERT INTO password_resets (email, code_hash, expires_at, attempts) "
                                 "VALUES (?1, ?2, ?3, 0) ON CONFLICT (email) DO UPDATE SET "
                                 "code_hash = excluded.code_hash, expires_at = excluded.expires_at, attempts = 0");
        store.Bind(1, email).Bind(2, ResetCodeHash(email, code)).Bind(3, now + ResetCodeSeconds).Run();
        // The mail is queued in the same transaction as the hash, so a code is not stored without
        // its mail, nor a mail queued for a code that was not stored.
        storage::Statement mail(db,
                                "INSERT INTO mail_outbox (to_address, subject, body, created_at) VALUES (?1, ?2, ?3, ?4)");
        mail.Bind(1, email)
            .Bind(2, "Your Squadfall verification code")
            .Bind(3, "Hello " + account->name + ",\n\nyour verification code is " + code +
                         ". It is valid for 15 minutes.\n\nIf you did not ask for it, ignore this mail.")
            .Bind(4, now)
            .Run();
    }
    transaction.Commit();
    return Outcome::Of(Reply::Success("A verification code was sent to your e-mail."));
}

// ---- auth/password/reset ----
Outcome ResetPassword(Database& db, const Env& env, const Json& p, const std::string& newHash) {
    const std::string email = wire::NormaliseEmail(wire::Text(p, "Email").value_or(""));
    const std::string code(base::Trim(wire::Text(p, "VerificationCode").value_or("")));
    const std::string password = wire::Text(p, "Password").value_or("");
    if (password.size() < MinPassword) return Outcome::Fail(status::BadRequest, "Enter Valid Password");
    storage::Transaction transaction(db);
    storage::Statement q(db, "SELECT code_hash, expires_at, attempts FROM password_resets WHERE email = ?1");
    q.Bind(1, email);
    // Shared by every refusal about the code: no request, expired, too many guesses, wrong code or
    // no account. The reply does not tell the caller which it was.
    const Outcome invalid = Outcome::Fail(status::BadRequest, "Invalid or expired code");
    if (!q.Step()) return invalid;
    const std::string hash = q.Text(0);
    const std::int64_t expiresAt = q.Int(1);
    const std::int64_t attempts = q.Int(2);
    // The end is exclusive: a code stored at 1000 expires at 1900, works at 1899 and is refused at
    // 1900.
    if (expiresAt <= env.Now() || attempts >= ResetCodeAttempts) return invalid;
    if (!accounts::SecretEquals(hash, ResetCodeHash(email, code))) {
        storage::Statement count(db, "UPDATE password_resets SET attempts = attempts + 1 WHERE email = ?1");
        count.Bind(1, email).Run();
        // A refusal that has to commit. Leaving without it would lose the raised count, and the
        // limit on guesses would have no effect.
        transaction.Commit();
        return invalid;
    }
    auto account = accounts::FindByEmail(db, email);
    if (!account) return invalid;
    storage::Statement update(db, "UPDATE accounts SET password_hash = ?2 WHERE user_id = ?1");
    update.Bind(1, account->userId).Bind(2, newHash).Run();
    // Tokens issued under the old password must stop working. No new one is issued, so every
    // device has to sign in again with the new password.
    accounts::RevokeLoginToken(db, account->userId);
    // Removing the row makes the code good for one use; a second request with it finds nothing.
    storage::Statement used(db, "DELETE FROM password_resets WHERE email = ?1");
    used.Bind(1, email).Run();
    transaction.Commit();
    return Outcome::Of(Reply::Success("Password changed. Please log in."));
}

// ---- auth/convert/account ----
SignInResult ConvertAccount(Database& db, const Env& env, const Identity& identity, const Json& p,
                            const std::string& newHash) {
    const std::string email = wire::NormaliseEmail(wire::Text(p, "Email").value_or(""));
    const std::string password = wire::Text(p, "Password").value_or("");
    storage::Transaction transaction(db);
    // The session is checked before the fields, so a stale device hears that its session is over
    // whatever it sent.
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    if (account->loginType != LoginType::Guest) {
        return Outcome::Fail(status::Conflict, "This account is already connected");
    }
    if (!wire::IsValidEmail(email)) return Outcome::Fail(status::BadRequest, "Enter Valid Email");
    if (password.size() < MinPassword) return Outcome::Fail(status::BadRequest, "Enter Valid Password");
    if (accounts::FindByEmail(db, email)) return Outcome::Fail(status::Conflict, "Email already registered");
    storage::Statement update(db,
                              "UPDATE accounts SET login_type = ?2, email = ?3, password_hash = ?4, "
                              "email_reward_state = ?5 WHERE user_id = ?1");
    // The row keeps its user id, so everything the guest owns stays with the account. A reward
    // already granted stays Granted and any other state becomes Available, so converting cannot
    // offer the reward a second time.
    update.Bind(1, account->userId)
        .Bind(2, static_cast<int>(LoginType::EmailPass))
        .Bind(3, email)
        .Bind(4, newHash)
        .Bind(5, static_cast<int>(account->emailReward == accounts::EmailReward::Granted
                                      ? accounts::EmailReward::Granted
                                      : accounts::EmailReward::Available))
        .Run();
    // The guest's token is replaced, and RunSignIn then hands the new one to this device's open
    // socket.
    const std::string token = SetActiveDevice(db, env, account->userId, p);
    transaction.Commit();
    return SignedIn(*account, identity.deviceId, Reply::Success("Account connected.", WithToken(Json::object(), token)));
}

// ---- auth/password/change ----
/// First step: the account's stored hash, for the check off the worker.
With<StoredPassword> PasswordOf(Database& db, const Identity& identity) {
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    Outcome outcome = Outcome::Of(Reply::Success());
    // Set before the check on the account type, so even the refusal names the player who asked.
    outcome.actor = account->userId;
    if (account->loginType != LoginType::EmailPass) {
        outcome.reply = Reply::Failure(status::Forbidden, "This account has no password");
        return outcome;
    }
    return With<StoredPassword>(std::move(outcome), StoredPassword{account->userId, account->passwordHash});
}

/// Last step: store the new hash, unless the session or the password changed meanwhile.
Outcome ChangePassword(Database& db, const Identity& identity, const std::string& oldHash, const std::string& newHash) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    if (!account) return Unauthorised();
    // Two changes may both have been verified against hash A. The first stores B; the second then
    // finds B instead of A and is refused, so it does not overwrite the newer password.
    if (account->passwordHash != oldHash) return Outcome::Fail(status::BadRequest, "Current password is wrong");
    storage::Statement update(db, "UPDATE accounts SET password_hash = ?2 WHERE user_id = ?1");
    update.Bind(1, account->userId).Bind(2, newHash).Run();
    // The new token replaces the old one, so every other holder of the old one is signed out.
    const std::string token = accounts::IssueLoginToken(db, account->userId);
    transaction.Commit();
    Outcome outcome = Outcome::Of(Reply::Success("Password changed.", WithToken(Json::object(), token)));
    // OnPasswordChange needs the actor to find the connection that goes on with the new token.
    outcome.actor = account->userId;
    return outcome;
}

// ---- auth/logout ----
With<EndedSession> Logout(Database& db, const Identity& identity) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    // Success is the answer from the start: a client whose session is already gone has nothing
    // left to end and should not see an error.
    With<EndedSession> outcome(Outcome::Of(Reply::Success("Logged out.")));
    if (account) {
        // Only the active device can end the session; a stale device's log-out changes nothing.
        // A guest has no other way back into its account: its token stays valid on this device.
        const bool guest = account->loginType == LoginType::Guest;
        // Both forms clear the notification id. For other accounts the token and the active device
        // go too, so they must sign in again.
        storage::Statement update(db, guest ? "UPDATE accounts SET notification_id = '' WHERE user_id = ?1"
                                            : "UPDATE accounts SET active_device_id = NULL, notification_id = '', "
                                              "login_token_hash = NULL WHERE user_id = ?1");
        update.Bind(1, account->userId).Run();
        outcome.data.userId = account->userId;
    }
    transaction.Commit();
    return outcome;
}

// ---- users/account/delete ----
With<EndedSession> DeleteAccount(Database& db, const Env& env, const Identity& identity) {
    storage::Transaction transaction(db);
    auto account = accounts::Authenticate(db, identity);
    // Unlike a log-out, a deletion without a valid session is an error, because success would
    // claim that the account is gone.
    if (!account) return Unauthorised();
    // The row stays (ledgers refer to it) but nothing identifies the player any more.
    storage::Statement update(db,
                              "UPDATE accounts SET deleted_at = ?2, email = NULL, password_hash = NULL, social_id = '', "
                              "name = 'Deleted', active_device_id = NULL, notification_id = '', login_token_hash = NULL "
                              "WHERE user_id = ?1");
    // `account` was loaded before this update and keeps its old values, so the address is still at
    // hand below for removing its reset code after the row itself has been cleared.
    update.Bind(1, account->userId).Bind(2, env.Now()).Run();
    storage::Statement friends(db, "DELETE FROM friendships WHERE user_a = ?1 OR user_b = ?1");
    friends.Bind(1, account->userId).Run();
    storage::Statement resets(db, "DELETE FROM password_resets WHERE email = ?1");
    resets.Bind(1, account->email.value_or("")).Run();
    // The rooms are changed in the same transaction as the account. The returned list travels to
    // the strand, where the follow-up runs once the commit is done.
    customroom::LeftRooms rooms = customroom::RemoveFromRooms(db, env.Now(), account->userId);
    transaction.Commit();
    base::Log::Info(Context, "deleted user " + account->userId);
    return With<EndedSession>(Outcome::Of(Reply::Success("Account deleted.")), EndedSession{account->userId, std::move(rooms)});
}

/// Runs a sign-in job; on success the device becomes the active one, so a socket bound on
/// another device loses the account.
void RunSignIn(GameServer::Core& state, SignInJob job, Done done) {
    state.RunStorageWith<SignedInDevice>(std::move(job), [done = std::move(done)](GameServer::Core& self,
                                                                                   SignInResult result) {
        // A failed sign-in leaves the present connection untouched. On success another device's
        // socket is displaced first, and a socket of the same device stays bound and receives the
        // token. Both happen before the client gets its answer.
        if (result.outcome.reply.IsOk() && result.outcome.actor) {
            DisplaceOtherDevice(self, *result.outcome.actor, result.data.deviceId);
            RenewBoundToken(self, *result.outcome.actor, result.data.deviceId, result.outcome.reply);
        }
        done(std::move(result.outcome));
    });
}

/// Hashes a new password on the CPU pool, then runs the storage job `make(hash)` builds.
void HashThen(GameServer::Core& state, const std::string& password,
              std::function<SignInJob(const std::string&)> make, Done done,
              bool signsIn) {
    // Read here on the strand and copied into the job, so the CPU pool does not touch the core's
    // state.
    const int iterations = state.env->settings.passwordIterations;
    state.RunCpu<std::string>([password, iterations] { return accounts::HashPassword(password, iterations); },
                              std::string(), [make = std::move(make), done = std::move(done), signsIn](
                                                 GameServer::Core& self, std::string hash) mutable {
        // An empty hash means hashing failed. Stopping here keeps it from being stored as a
        // password.
        if (hash.empty()) return done(Outcome::Fail(status::Internal, InternalErrorText));
        if (signsIn) return RunSignIn(self, make(hash), std::move(done));
        // For jobs that sign no device in: the device part of the result is dropped and no
        // connection is displaced or renewed.
        self.RunStorage([job = make(hash)](Database& db, const Env& env) { return job(db, env).outcome; }, std::move(done));
    });
}

// ---- the edges: decode and check on the strand, then the storage and CPU steps above ----
using Core = GameServer::Core;

void OnLogin(Core& s, Request r, Done done) {
    // A missing or unknown type also compares unequal and goes this way; Login then answers it
    // with a bad request.
    if (LoginTypeOf(r.payload) != LoginType::EmailPass) {
        RunSignIn(s, [p = r.payload](Database& db, const Env& env) { return Login(db, env, p); }, std::move(done));
        return;
    }
    const std::string email = wire::NormaliseEmail(wire::Text(r.payload, "Email").value_or(""));
    if (!wire::IsValidEmail(email)) return done(Outcome::Fail(status::BadRequest, "Enter Valid Email"));
    if (wire::Text(r.payload, "DeviceId").value_or("").empty()) return done(Outcome::Fail(status::BadRequest, "Bad request"));
    // The token counts only when no password was sent. With both present the password decides, so
    // a client holding an outdated token can still get in.
    if (wire::Text(r.payload, "Password").value_or("").empty() &&
        !wire::Text(r.payload, "LoginToken").value_or("").empty()) {
        RunSignIn(s, [p = r.payload, email](Database& db, const Env& env) { return LoginWithToken(db, env, p, email); },
                  std::move(done));
        return;
    }
    // Look up, check the password on the CPU pool, then sign in: the slow hash never
    // holds up the storage worker.
    s.RunStorageWith<StoredPassword>(
        [email](Database& db, const Env&) { return LoginLookup(db, email); },
        [p = r.payload, done = std::move(done)](Core& self, With<StoredPassword> found) mutable {
            // `done` is moved from step to step, and each path either answers at once and returns
            // or hands it on, so the request is answered once.
            if (!found.outcome.reply.IsOk()) return done(std::move(found.outcome));
            const std::string userId = found.data.userId;
            const std::string hash = found.data.hash;
            self.RunCpu<bool>([password = wire::Text(p, "Password").value_or(""), hash] {
                return accounts::VerifyPassword(password, hash);
            }, false, [p, userId, hash, done = std::move(done)](Core& me, bool matches) mutable {
                if (!matches) return done(Outcome::Fail(status::BadRequest, WrongPassword));
                // The hash that was verified goes along, not just the user id, because LoginFinish
                // compares it with the one stored by then.
                RunSignIn(me, [p, userId, hash](Database& db, const Env& env) {
                    return LoginFinish(db, env, p, userId, hash);
                }, std::move(done));
            });
        });
}

void OnRegister(Core& s, Request r, Done done) {
    // These types have no password, so the CPU step is skipped and the empty hash tells Register
    // so.
    if (LoginTypeOf(r.payload) != LoginType::EmailPass) {
        RunSignIn(s, [p = r.payload](Database& db, const Env& env) { return Register(db, env, p, ""); },
                  std::move(done));
        return;
    }
    const std::string password = wire::Text(r.payload, "Password").value_or("");
    // Cheap refusals come before the costly hash. Register repeats both checks inside its
    // transaction, where it also looks for an existing account.
    if (!wire::IsValidEmail(wire::Text(r.payload, "Email").value_or(""))) {
        return done(Outcome::Fail(status::BadRequest, "Enter Valid Email"));
    }
    if (password.size() < MinPassword) return done(Outcome::Fail(status::BadRequest, "Enter Valid Password"));
    HashThen(s, password, [p = r.payload](const std::string& hash) -> SignInJob {
        return [p, hash](Database& db, const Env& env) { return Register(db, env, p, hash); };
    }, std::move(done), true);
}

void OnValidateEmail(Core& s, Request r, Done done) {
    s.RunStorage([p = r.payload](Database& db, const Env&) { return ValidateEmail(db, p); }, std::move(done));
}

void OnPasswordEmail(Core& s, Request r, Done done) {
    const std::string email = wire::NormaliseEmail(wire::Text(r.payload, "Email").value_or(""));
    if (!wire::IsValidEmail(email)) return done(Outcome::Fail(status::BadRequest, "Enter Valid Email"));
    // Counted per normalised address, so different spellings of one address share a limit. It is
    // asked before any lookup, so a refusal says nothing about whether the account exists.
    if (!s.passwordMail.Allow(email, s.Now())) {
        return done(Outcome::Fail(status::TooManyRequests, "Too many requests. Please try again later."));
    }
    s.RunStorage([email](Database& db, const Env& env) { return SendResetCode(db, env, email); }, std::move(done));
}

void OnPasswordReset(Core& s, Request r, Done done) {
    const std::string password = wire::Text(r.payload, "Password").value_or("");
    if (password.size() < MinPassword) return done(Outcome::Fail(status::BadRequest, "Enter Valid Password"));
    // ResetPassword gives a plain Outcome, which is wrapped to fit the job type. The device stays
    // empty, which does no harm because the final `false` keeps this off the sign-in path.
    HashThen(s, password, [p = r.payload](const std::string& hash) -> SignInJob {
        return [p, hash](Database& db, const Env& env) -> SignInResult { return ResetPassword(db, env, p, hash); };
    }, std::move(done), false);
}

void OnConvertAccount(Core& s, Request r, Done done) {
    const std::string password = wire::Text(r.payload, "Password").value_or("");
    if (password.size() < MinPassword) {
        // Refused before hashing; the session is still checked so a stale device hears 401.
        s.RunStorage([identity = r.identity](Database& db, const Env&) {
            if (!accounts::Authenticate(db, identity)) return Unauthorised();
            return Outcome::Fail(status::BadRequest, "Enter Valid Password");
        }, std::move(done));
        return;
    }
    // Identity and payload are copied into the job, because it runs after this function has
    // returned.
    HashThen(s, password, [identity = r.identity, p = r.payload](const std::string& hash) -> SignInJob {
        return [identity, p, hash](Database& db, const Env& env) { return ConvertAccount(db, env, identity, p, hash); };
    }, std::move(done), true);
}

void OnPasswordChange(Core& s, Request r, Done done) {
    s.RunStorageWith<StoredPassword>(
        [identity = r.identity](Database& db, const Env&) { return PasswordOf(db, identity); },
        [identity = r.identity, p = r.payload, done = std::move(done)](Core& self, With<StoredPassword> found) mutable {
            if (!found.outcome.reply.IsOk()) return done(std::move(found.outcome));
            const std::string oldHash = found.data.hash;
            // Brings the outcome of the CPU step back as a number, since the answer is sent from
            // the strand. A default-made value has verdict 0, so a job that yields no result is
            // reported as an internal error.
            struct Checked {
                int verdict = 0;  // 0 failed, 1 wrong current password, 2 too short, 3 ok
                std::string newHash;
            };
            const int iterations = self.env->settings.passwordIterations;
            self.RunCpu<Checked>([current = wire::Text(p, "CurrentPassword").value_or(""),
                                  next = wire::Text(p, "NewPassword").value_or(""), oldHash, iterations] {
                // The current password is checked first: a wrong one together with a too short new
                // one is reported as wrong. The new password is hashed only after both checks
                // pass.
                if (!accounts::VerifyPassword(current, oldHash)) return Checked{1, {}};
                if (next.size() < MinPassword) return Checked{2, {}};
                return Checked{3, accounts::HashPassword(next, iterations)};
            }, Checked{}, [identity, oldHash, done = std::move(done)](Core& me, Checked checked) mutable {
                if (checked.verdict == 1) return done(Outcome::Fail(status::BadRequest, "Current password is wrong"));
                if (checked.verdict == 2) return done(Outcome::Fail(status::BadRequest, "Enter Valid Password"));
                if (checked.verdict != 3) return done(Outcome::Fail(status::Internal, InternalErrorText));
                me.RunStorage([identity, oldHash, hash = checked.newHash](Database& db, const Env&) {
                    return ChangePassword(db, identity, oldHash, hash);
                }, [identity, done = std::move(done)](Core& again, Outcome outcome) {
                    // The change replaced the token this device's socket was bound with, so the
                    // socket gets the new one before the answer goes out.
                    if (outcome.reply.IsOk() && outcome.actor) RenewBoundToken(again, *outcome.actor, identity.deviceId, outcome.reply);
                    done(std::move(outcome));
                });
            });
        });
}

void OnLogout(Core& s, Request r, Done done) {
    s.RunStorageWith<EndedSession>(
        [identity = r.identity](Database& db, const Env&) { return Logout(db, identity); },
        [identity = r.identity, done = std::move(done)](Core& self, With<EndedSession> result) {
            // A stale device's log-out also answers success but carries no user id, so the
            // connection and any play of the device that now holds the account are left alone.
            if (result.data.userId) {
                DisconnectDevice(self, identity.userId, identity.deviceId);
                play::OnSignedOut(self, *result.data.userId);
            }
            done(std::move(result.outcome));
        });
}

void OnDeleteAccount(Core& s, Request r, Done done) {
    s.RunStorageWith<EndedSession>(
        [identity = r.identity](Database& db, const Env& env) { return DeleteAccount(db, env, identity); },
        [identity = r.identity, done = std::move(done)](Core& self, With<EndedSession> result) {
            if (result.data.userId) {
                // The empty device id drops the account's socket wherever it is bound, since no
                // device may go on with a deleted account.
                DisconnectDevice(self, identity.userId, "");
                play::OnSignedOut(self, *result.data.userId);
                // Comes after the transaction has committed, so what the rooms are told agrees
                // with what is stored.
                customroom::OnAccountDeleted(self, result.data.rooms);
            }
            done(std::move(result.outcome));
        });
}

}  // namespace

// Ties each path to its edge. The handlers take the core by reference and read its state directly,
// so they must be called on the logic strand.
void RegisterAccounts(GameServer::Core& state) {
    state.web["auth/login"] = OnLogin;
    state.web["auth/register"] = OnRegister;
    state.web["auth/email/validate"] = OnValidateEmail;
    state.web["auth/password/email"] = OnPasswordEmail;
    state.web["auth/password/reset"] = OnPasswordReset;
    state.web["auth/convert/account"] = OnConvertAccount;
    state.web["auth/password/change"] = OnPasswordChange;
    state.web["auth/logout"] = OnLogout;
    state.web["users/account/delete"] = OnDeleteAccount;
}

}  // namespace gameserver
