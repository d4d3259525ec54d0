/*
 * Drives registration, sign-in, password, token, conversion and deletion requests through the
 * fixture's Web calls, checking both the reply code and the rows left in the database under dir_.
 * In a sign-in reply 200 means signed in, 201 that no account matched and the device should
 * register, 401 that the player is logged out. The fixture's tokens_ map follows the latest login
 * token of each device, so a test that needs an older token copies it before the next request that
 * issues one. Expiry and rate limits are tested by advancing clock_, not by sleeping.
 */
#include "ServerFixture.h"

#include <gameserver/Admin.h>

namespace gameserver::test {
namespace {

class Accounts : public ServerFixture {};

// Starts from the guest payload so the device fields stay those of an accepted request, then turns
// it into an e-mail registration. LoginType 2 selects e-mail and password. SocialId is blanked
// because only the guest form depends on it: a guest without one is refused with 400, as
// RegistrationValidatesItsFields shows.
Json EmailRegister(const std::string& email, const std::string& password, const std::string& device) {
    Json p = ServerFixture::GuestRegister(device, "Mailer");
    p["Email"] = email;
    p["Password"] = password;
    p["LoginType"] = 2;
    p["SocialId"] = "";
    return p;
}

// Sign-in counterpart of EmailRegister. A test that wants to sign in by token passes an empty
// password and adds LoginToken to the returned object afterwards.
Json EmailLogin(const std::string& email, const std::string& password, const std::string& device) {
    Json p = ServerFixture::GuestLogin(device);
    p["Email"] = email;
    p["Password"] = password;
    p["LoginType"] = 2;
    p["SocialId"] = "";
    return p;
}

// Follows one device through its first sign-in, its registration and two later sign-ins. The first
// request has to come before RegisterGuest, since 201 is the answer for a device whose request
// matches no account.
TEST_F(Accounts, GuestIsUnknownThenRegisteredThenLogsIn) {
    EXPECT_EQ(Web("auth/login", GuestLogin("dev_A")).statusCode, 201);
    const std::string userId = RegisterGuest("dev_A");
    // The size is asserted before the first character is read, so an empty id stops the test here
    // instead of being indexed. Ids have ten characters and never start with 0 or 9.
    ASSERT_EQ(userId.size(), 10u);
    EXPECT_TRUE(userId[0] >= '1' && userId[0] <= '8');
    const Reply login = Web("auth/login", TokenLogin("dev_A"));
    ASSERT_EQ(login.statusCode, 200) << login.message;
    EXPECT_FALSE(login.content.value("LoginToken", "").empty());
    const char* keys[] = {"UserId", "Name", "Email", "SocialId", "LoginType", "ProfileImageType", "ProfileImage",
                          "ProfileImageFrame", "IsAdsFree"};
    // Checks presence by key and prints the missing one. A key has to be sent even when its value
    // is empty, so contains is used rather than a comparison of values.
    for (const char* key : keys) EXPECT_TRUE(login.content.contains(key)) << key;
    EXPECT_EQ(login.content["UserId"], userId);
    EXPECT_TRUE(login.content["UserId"].is_string());
    EXPECT_EQ(login.content["LoginType"], 0);
    EXPECT_EQ(login.content["IsAdsFree"], 0);
    // A device that lost its guest's token (a wipe) registers a new guest; the first one is
    // still its token's.
    const std::string firstToken = tokens_["dev_A"];
    // The reply to this registration replaces the entry in tokens_, which is why the first guest's
    // token was copied just before.
    const Reply again = Web("auth/register", GuestRegister("dev_A"));
    const std::string secondToken = tokens_["dev_A"];
    ASSERT_EQ(again.statusCode, 200) << again.message;
    EXPECT_NE(again.content.value("UserId", ""), userId);
    Json first = GuestLogin("dev_A");
    first["LoginToken"] = firstToken;
    first["UserId"] = userId;
    // guests are found by their token, not by the device id they share
    EXPECT_EQ(Web("auth/login", first).content.value("UserId", ""), userId);
    Json second = GuestLogin("dev_A");
    second["LoginToken"] = secondToken;
    EXPECT_EQ(Web("auth/login", second).content.value("UserId", ""), again.content.value("UserId", ""));
}

// The balance and the ledger are stored separately, so the welcome gold must also appear as a
// ledger row. With 100 gold on the account, the deltas in coin_ledger have to add up to 100 as
// well.
TEST_F(Accounts, NewAccountHasWelcomeRewardAndLedgerMatchingBalance) {
    const std::string userId = RegisterGuest("dev_A");
    EXPECT_EQ(GoldOf(userId), 100);
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT SUM(delta_gold) FROM coin_ledger WHERE user_id = '" + userId + "'"), "100");
    // The four rows are the welcome items that a new account owns from the start.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM owned_assets WHERE user_id = '" + userId + "'"), "4");
}

// Each case takes a payload that would be accepted and spoils one field, so the code in the reply
// can be put down to that field alone.
TEST_F(Accounts, RegistrationValidatesItsFields) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::int64_t code;
    };
    // The padded name has six characters but only two once trimmed, so the length has to be judged
    // after trimming. At the other end 26 characters are too many. LoginType 1 is a known kind of
    // sign-in that is switched off, hence 403, while 9 is no known kind and gives 400.
    const Case cases[] = {
        {"short name", [](Json& p) { p["Name"] = "  ab  "; }, 400},
        {"long name", [](Json& p) { p["Name"] = std::string(26, 'x'); }, 400},
        {"paid picture", [](Json& p) { p["ProfileImage"] = "profileImage2"; }, 400},
        {"unknown frame", [](Json& p) { p["ProfileImageFrame"] = "nope"; }, 400},
        {"no social id", [](Json& p) { p["SocialId"] = ""; }, 400},
        {"social sign-in off", [](Json& p) { p["LoginType"] = 1; }, 403},
        {"bad login type", [](Json& p) { p["LoginType"] = 9; }, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json p = GuestRegister("dev_V");
        c.edit(p);
        EXPECT_EQ(Web("auth/register", p).statusCode, c.code);
    }
    // A refused request must leave nothing behind. The count covers all the cases above at once,
    // so no successful registration may be added to this test before it.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM accounts"), "0");
}

// The client sends its own idea of the player's look and progress. The server keeps the shape of
// that document but replaces what a new account can't have, so the stored look is read straight
// from player_data.
TEST_F(Accounts, RegisteredLookKeepsItsKeysAndDropsUnownedItems) {
    Json p = GuestRegister("dev_L");
    // Mixes a paid agent, an unowned hat and weapon skin, welcome clothes, empty slots and
    // invented progress, so that both the kept and the replaced values can be seen in one
    // document.
    p["PlayerData"] = Json{{"currentPlayerId", "Male_1"},  {"currentHeadGearId", "Head_4"}, {"currentSuitId", ""},
                           {"currentShirtId", "Shirt_0"},  {"currentPantId", "Pant_0"},     {"currentGloveId", ""},
                           {"currentXP", 5000},            {"currentXPLevelNo", 9},
                           {"storyModeWeapon", {{"primaryWeaponId", 2}, {"secondaryWeaponId", 0}}},
                           {"deathMatchWeapon", {{"primaryWeaponId", 0}, {"secondaryWeaponId", 1}}},
                           {"WeaponSkinData", {{"1", "Skin_M416_1"}, {"0", ""}}}};
    const std::string userId = Web("auth/register", p).content.value("UserId", "");
    ASSERT_FALSE(userId.empty());
    const Json look = Json::parse(Scalar(dir_.Path(), "SELECT look FROM player_data WHERE user_id = '" + userId + "'"));
    // The payload has eleven top-level keys and all of them survive: a refused value is replaced
    // by a default, not removed along with its key.
    EXPECT_EQ(look.size(), 11u);
    EXPECT_EQ(look["currentPlayerId"], "Male_0");       // a paid agent is not handed out at sign-up
    EXPECT_EQ(look["currentHeadGearId"], "");           // not owned
    EXPECT_EQ(look["currentShirtId"], "Shirt_0");       // welcome item
    // Experience and level are not taken from the client: the 5000 and 9 sent above become 0 and
    // 1, the start values of a new account.
    EXPECT_EQ(look["currentXP"], 0);
    EXPECT_EQ(look["currentXPLevelNo"], 1);
    EXPECT_EQ(look["storyModeWeapon"]["primaryWeaponId"], 2);
    EXPECT_EQ(look["deathMatchWeapon"]["primaryWeaponId"], 1);  // a pistol is no primary: default loadout
    // The skin is not owned, so weapon 1 keeps its entry but with no skin in it.
    EXPECT_EQ(look["WeaponSkinData"]["1"], "");
}

// The order matters here: the address is free until the registration with "123456" succeeds, and
// taken from then on. The refused attempt before it must not reserve the address, or the next one
// would get 409.
TEST_F(Accounts, EmailAccountRegistersLogsInAndRefusesWrongPasswords) {
    EXPECT_EQ(Web("auth/email/validate", Json{{"Email", "Ann@Example.com"}}).statusCode, 200);
    EXPECT_EQ(Web("auth/email/validate", Json{{"Email", "not-an-address"}}).statusCode, 400);
    // Five characters are one too few for a password; the same request with six is accepted on the
    // next line.
    EXPECT_EQ(Web("auth/register", EmailRegister("Ann@Example.com", "12345", "dev_E")).statusCode, 400);
    ASSERT_EQ(Web("auth/register", EmailRegister("Ann@Example.com", "123456", "dev_E")).statusCode, 200);
    EXPECT_EQ(Web("auth/email/validate", Json{{"Email", "ann@example.com"}}).statusCode, 409);
    EXPECT_EQ(Web("auth/register", EmailRegister("ann@example.com", "abcdef", "dev_F")).statusCode, 409);
    EXPECT_EQ(Web("auth/login", EmailLogin("ANN@example.com", "123456", "dev_E")).statusCode, 200);
    // A wrong password for a known address gives 400, whereas an unknown address gives 201 as for
    // any account that doesn't exist.
    EXPECT_EQ(Web("auth/login", EmailLogin("ann@example.com", "wrong1", "dev_E")).statusCode, 400);
    EXPECT_EQ(Web("auth/login", EmailLogin("bob@example.com", "123456", "dev_E")).statusCode, 201);
    // The stored hash is salted and slow, never the password.
    const std::string hash = Scalar(dir_.Path(), "SELECT password_hash FROM accounts WHERE email = 'ann@example.com'");
    // Calling rfind with position 0 can only match at the very start, so this is a test for the
    // prefix.
    EXPECT_EQ(hash.rfind("pbkdf2-sha256$1000$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("123456"), std::string::npos);
}

TEST_F(Accounts, ResetCodeGoesToTheOutboxAndChangesThePassword) {
    ASSERT_EQ(Web("auth/register", EmailRegister("cat@example.com", "oldpass", "dev_C")).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "cat@example.com"}}).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "nobody@example.com"}}).statusCode, 200);  // reveals nothing
    // Both mail requests got the same 200, so the outbox is where the difference must show: no
    // mail may be queued for the address without an account.
    const auto outbox = admin::ListOutbox(dir_.Path(), 10);
    ASSERT_TRUE(outbox.ok);
    EXPECT_EQ(outbox.output.find("nobody@example.com"), std::string::npos);
    const std::string body = Scalar(dir_.Path(), "SELECT body FROM mail_outbox WHERE to_address = 'cat@example.com'");
    // The marker "code is " has eight characters, so the six-character code starts at at + 8. The
    // assertion below guards the sum: npos + 8 wraps round to 7 and would cut a piece out of
    // unrelated text.
    const auto at = body.find("code is ");
    ASSERT_NE(at, std::string::npos) << body;
    const std::string code = body.substr(at + 8, 6);
    // Picks a code that is certain to be wrong, even in the case where the real one happens to be
    // 000000.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    auto reset = [&](const std::string& c, const std::string& password) {
        return Web("auth/password/reset", Json{{"Email", "cat@example.com"}, {"VerificationCode", c}, {"Password", password}});
    };
    // Neither a wrong code nor a password that is too short uses up the real code, which the third
    // call still redeems. Moving the successful reset earlier would make these two refusals prove
    // nothing, as the code would already be spent.
    EXPECT_EQ(reset(wrong, "newpass").statusCode, 400);
    EXPECT_EQ(reset(code, "short").statusCode, 400);
    const Reply ok = reset(code, "newpass");
    EXPECT_EQ(ok.statusCode, 200);
    EXPECT_EQ(ok.message, "Password changed. Please log in.");
    EXPECT_EQ(reset(code, "again12").statusCode, 400);  // a code works once
    EXPECT_EQ(Web("auth/login", EmailLogin("cat@example.com", "newpass", "dev_C")).statusCode, 200);
    // The reset replaces the password, so the old one has to stop working and not merely gain a
    // second one beside it.
    EXPECT_EQ(Web("auth/login", EmailLogin("cat@example.com", "oldpass", "dev_C")).statusCode, 400);
}

// Covers two time limits with one account. The code is read while it is still fresh, and the clock
// is moved before it is used.
TEST_F(Accounts, ResetCodeExpiresAndMailsAreRateLimited) {
    ASSERT_EQ(Web("auth/register", EmailRegister("dan@example.com", "oldpass", "dev_D")).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "dan@example.com"}}).statusCode, 200);
    const std::string body = Scalar(dir_.Path(), "SELECT body FROM mail_outbox ORDER BY id DESC LIMIT 1");
    const std::string code = body.substr(body.find("code is ") + 8, 6);
    // Sixteen minutes do two things: they outlast the reset code, and they push the first mail out
    // of the 15-minute window. The three requests that follow therefore fit the limit again, and
    // only the fourth of them is refused.
    clock_->Advance(std::chrono::minutes(16));
    EXPECT_EQ(Web("auth/password/reset", Json{{"Email", "dan@example.com"}, {"VerificationCode", code},
                                              {"Password", "newpass"}}).statusCode, 400);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "dan@example.com"}}).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "dan@example.com"}}).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "dan@example.com"}}).statusCode, 200);
    EXPECT_EQ(Web("auth/password/email", Json{{"Email", "dan@example.com"}}).statusCode, 429);  // 4th in 15 min
}

// Conversion attaches an address and a password to an existing guest. The user id stays the same,
// so whatever is stored under it stays with the player.
TEST_F(Accounts, GuestConvertsToEmailAndChangesPassword) {
    const std::string userId = RegisterGuest("dev_G");
    Json convert{{"UserId", userId}, {"Email", "gus@example.com"}, {"Password", "secret1"}, {"LoginType", 2},
                 {"DeviceType", 0}, {"DeviceId", "dev_G"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"}};
    ASSERT_EQ(Web("auth/convert/account", convert).statusCode, 200);
    // Sending the identical request again is a conflict: the address now belongs to an account,
    // and the user is no longer a guest.
    EXPECT_EQ(Web("auth/convert/account", convert).statusCode, 409);
    EXPECT_EQ(Web("auth/login", EmailLogin("gus@example.com", "secret1", "dev_G")).content.value("UserId", ""), userId);
    Json change{{"UserId", userId}, {"DeviceId", "dev_G"}, {"CurrentPassword", "nope12"}, {"NewPassword", "secret2"}};
    EXPECT_EQ(Web("auth/password/change", change).statusCode, 400);
    // The refused change left the password alone, so the original one is still the right answer
    // here.
    change["CurrentPassword"] = "secret1";
    EXPECT_EQ(Web("auth/password/change", change).statusCode, 200);
    EXPECT_EQ(Web("auth/login", EmailLogin("gus@example.com", "secret2", "dev_G")).statusCode, 200);
}

// Covers the two ways a guest leaves. Log-out ends the live connection but keeps the token, while
// deletion clears the token and the name, so that nobody can sign in to that account again.
TEST_F(Accounts, LogoutEndsTheSessionAndDeletionForgetsTheAccount) {
    const std::string userId = RegisterGuest("dev_O");
    const ConnectionId connection{1};
    ASSERT_EQ(Login(connection, userId, "dev_O").statusCode, 200);
    Json logout{{"UserId", userId}, {"DeviceType", 0}, {"DeviceId", "dev_O"}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    EXPECT_EQ(Web("auth/logout", logout).statusCode, 200);
    // The HTTP log-out also has to reach the player's open socket. The fixture's pushes_ records
    // which connections the server asked to close.
    ASSERT_EQ(pushes_->disconnected.size(), 1u);
    EXPECT_EQ(pushes_->disconnected[0], connection);
    // Recording the request closes nothing by itself, so the test reports the disconnect on its
    // own and then opens a second connection that has not logged in.
    server_->OnDisconnect(connection);
    server_->OnConnect(ConnectionId{2}, "127.0.0.1");
    EXPECT_EQ(Socket(ConnectionId{2}, "GET_PROFILE", Json::object(), userId, "dev_O").statusCode, 401);  // not bound
    // A guest's log-out keeps its token (it has no other way back): the token signs it in
    // again, with the same token; the device id alone signs nobody in.
    const std::string kept = tokens_["dev_O"];
    const Reply back = Web("auth/login", TokenLogin("dev_O"));
    EXPECT_EQ(back.statusCode, 200);
    EXPECT_EQ(back.content.value("UserId", ""), userId);
    EXPECT_EQ(back.content.value("LoginToken", ""), kept);
    EXPECT_EQ(Web("auth/login", GuestLogin("dev_O")).statusCode, 201);
    // COUNT of a column skips NULLs, so 1 means the hash is still there after the log-out.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(login_token_hash) FROM accounts WHERE user_id = '" + userId + "'"), "1");
    // Deleting an account frees its device for a new guest.
    const std::string other = RegisterGuest("dev_P");
    Json remove{{"UserId", other}, {"DeviceType", 0}, {"DeviceId", "dev_P"}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    EXPECT_EQ(Web("users/account/delete", remove).statusCode, 200);
    EXPECT_EQ(Web("auth/login", TokenLogin("dev_P")).statusCode, 201);
    // The row survives deletion with its name overwritten. Joining the name and the count of
    // non-null hashes checks both in one value: "Deleted" followed by 0.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT name || COUNT(login_token_hash) FROM accounts WHERE user_id = '" + other + "'"),
              "Deleted0");
}

// A sign-in answers with the device's valid token, or a fresh one bound to the device; each
// revocation path ends it.
TEST_F(Accounts, LoginTokensAreIssuedHashedAndRevoked) {
    settings_.signInRequestsPerMinute = 1000;  // many sign-ins from one address here
    // The server is built from settings_, so the raised limit takes effect only after a restart,
    // and it has to happen before the first sign-in.
    Restart();
    // Guests: the device id alone no longer signs in, the token does (once per issue).
    const std::string guest = RegisterGuest("dev_T");
    const std::string first = tokens_["dev_T"];
    ASSERT_EQ(first.size(), 48u);
    // Searching the hash column for the raw token must find nothing, as only a hash of it is
    // stored.
    EXPECT_EQ(Scalar(dir_.Path(), "SELECT COUNT(*) FROM accounts WHERE login_token_hash = '" + first + "'"), "0");
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::int64_t code;
    };
    const Case guestCases[] = {
        // no live guest holds these: the device registers a new guest (201), it is not logged out
        {"no token", [](Json& p) { p.erase("LoginToken"); }, 201},
        {"empty token", [](Json& p) { p["LoginToken"] = ""; }, 201},
        {"wrong token", [](Json& p) { p["LoginToken"] = std::string(48, '1'); }, 201},
        {"token on another device", [](Json& p) { p["DeviceId"] = "dev_X"; }, 201},
        {"the right token", [](Json&) {}, 200},
    };
    // The case with the right token comes last on purpose: its 200 shows that the four failed
    // attempts before it did not revoke the token.
    for (const Case& c : guestCases) {
        SCOPED_TRACE(c.what);
        Json p = TokenLogin("dev_T");
        c.edit(p);
        EXPECT_EQ(Web("auth/login", p).statusCode, c.code);
    }
    EXPECT_EQ(tokens_["dev_T"], first);  // never rotated: a lost reply loses nothing
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Web("auth/login", TokenLogin("dev_T")).content.value("LoginToken", ""), first);

    // Conversion hands out a token that signs the e-mail account in without a password.
    Json convert{{"UserId", guest}, {"Email", "tia@example.com"}, {"Password", "secret1"}, {"LoginType", 2},
                 {"DeviceType", 0}, {"DeviceId", "dev_T"}, {"NotificationId", "t"}, {"AppVersion", "1.4.12"}};
    const Reply converted = Web("auth/convert/account", convert);
    ASSERT_EQ(converted.statusCode, 200) << converted.message;
    // The password is empty, so a 200 can only come from the token. The lambda reads tokens_ on
    // each call and so follows every replacement, which also means that it sends a revoked token
    // if that is the last one the device was given.
    auto tokenLogin = [&](const std::string& device) {
        Json p = EmailLogin("tia@example.com", "", device);
        p["LoginToken"] = tokens_[device];
        return Web("auth/login", p);
    };
    EXPECT_EQ(tokenLogin("dev_T").statusCode, 200);
    const std::string converted_token = tokens_["dev_T"];
    EXPECT_EQ(tokenLogin("dev_T").content.value("LoginToken", ""), converted_token);
    // A password sign-in on the device that holds the valid token answers with that token.
    Json withToken = EmailLogin("tia@example.com", "secret1", "dev_T");
    withToken["LoginToken"] = converted_token;
    EXPECT_EQ(Web("auth/login", withToken).content.value("LoginToken", ""), converted_token);
    // A revoked or unknown token of a live e-mail account is a log-out (401), not a new account.
    Json unknown = EmailLogin("tia@example.com", "", "dev_T");
    // Has the 48 characters of a real token, so it is refused for being unknown and not for its
    // length.
    unknown["LoginToken"] = std::string(48, '7');
    EXPECT_EQ(Web("auth/login", unknown).statusCode, 401);
    // A password change revokes the old token and returns a new one.
    const std::string beforeChange = tokens_["dev_T"];
    Json change{{"UserId", guest}, {"DeviceId", "dev_T"}, {"CurrentPassword", "secret1"}, {"NewPassword", "secret2"}};
    const Reply changed = Web("auth/password/change", change);
    ASSERT_EQ(changed.statusCode, 200);
    EXPECT_NE(changed.content.value("LoginToken", ""), beforeChange);
    Json old = EmailLogin("tia@example.com", "", "dev_T");
    old["LoginToken"] = beforeChange;
    EXPECT_EQ(Web("auth/login", old).statusCode, 401);
    EXPECT_EQ(tokenLogin("dev_T").statusCode, 200);
    // A sign-in on another device revokes this device's token.
    ASSERT_EQ(Web("auth/login", EmailLogin("tia@example.com", "secret2", "dev_U")).statusCode, 200);
    EXPECT_FALSE(tokens_["dev_U"].empty());
    // An e-mail account has one valid token at a time. The entry for dev_T still holds the token
    // from the password change, which the sign-in on dev_U has just ended.
    EXPECT_EQ(tokenLogin("dev_T").statusCode, 401);
    EXPECT_EQ(tokenLogin("dev_U").statusCode, 200);
    // Log-out revokes it.
    Json logout{{"UserId", guest}, {"DeviceType", 0}, {"DeviceId", "dev_U"}, {"NotificationId", "t"}, {"AppVersion", "1"}};
    EXPECT_EQ(Web("auth/logout", logout).statusCode, 200);
    // Unlike a guest, an e-mail account loses its token on log-out, because its owner can come
    // back with the password.
    EXPECT_EQ(tokenLogin("dev_U").statusCode, 401);
    // The password still works, and the register reply carries a token too.
    EXPECT_EQ(Web("auth/login", EmailLogin("tia@example.com", "secret2", "dev_U")).statusCode, 200);
    EXPECT_FALSE(Web("auth/register", GuestRegister("dev_V")).content.value("LoginToken", "").empty());
}

// Ten sign-ins from one address pass and the eleventh gets 429. Requests count even when they
// match no account, and a second address has its own allowance.
TEST_F(Accounts, SignInPathsAreRateLimitedPerAddress) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Web("auth/login", GuestLogin("dev_R"), "10.0.0.1").statusCode, 201);
    EXPECT_EQ(Web("auth/login", GuestLogin("dev_R"), "10.0.0.1").statusCode, 429);
    EXPECT_EQ(Web("auth/login", GuestLogin("dev_R"), "10.0.0.2").statusCode, 201);
    // Ten requests a minute are one every six seconds, so after this step the blocked address may
    // send one more without waiting for the full minute.
    clock_->Advance(std::chrono::seconds(6));
    EXPECT_EQ(Web("auth/login", GuestLogin("dev_R"), "10.0.0.1").statusCode, 201);
}

// An operator may let new accounts start past the first levels (the roads start at the first
// mission after the tutorial); the value is capped at the last level, and the default is 0.
TEST_F(Accounts, ANewAccountStartsWithTheConfiguredStoryLevelUnlocked) {
    struct Case {
        std::int64_t setting;
        const char* device;
        const char* unlocked;
    };
    // The level is set when the account is created, so each setting needs a restart and a new
    // device. The values 0 and 1 are stored as they are, while 1000 is cut down to 9, the last
    // level.
    for (const Case c : {Case{0, "dev_U0", "0"}, Case{1, "dev_U1", "1"}, Case{1000, "dev_U2", "9"}}) {
        SCOPED_TRACE(c.setting);
        settings_.startUnlockedStoryLevel = c.setting;
        Restart();
        const std::string userId = RegisterGuest(c.device);
        EXPECT_EQ(Scalar(dir_.Path(), "SELECT unlocked_story_level FROM selection WHERE user_id = '" + userId + "'"), c.unlocked);
    }
    // A value that is too high is capped, but a negative one is refused outright. ValidateSettings
    // reports problems as text, so a non-empty result means refusal.
    ServerSettings refused = TestSettings(dir_.Path());
    refused.startUnlockedStoryLevel = -1;
    EXPECT_FALSE(ValidateSettings(refused).empty());
}

}  // namespace
}  // namespace gameserver::test
