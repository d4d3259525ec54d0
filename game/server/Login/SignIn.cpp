/*
 * Builds the bodies of the login and registration requests from the account stored in GameManager,
 * sends them, and writes a successful reply back into that same store. PrepareGuest or
 * UseEmailAccount comes first, since it sets the login type, social id or e-mail that both
 * payloads read. WaitForStartUp and Send are coroutines, and Send hands its result to a callback.
 * ApplyLogin and ApplyRegistration then take the reply content, and both keep the new token
 * through KeepToken before storing the user id.
 */
#include <game/server/Login/SignIn.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Log.h>

#include <random>

namespace game {

std::string SignIn::StoredToken() {
    if (GameManager::UserLoginType() != LoginType::Guest) return GameManager::LoginToken();
    // A guest signs in with its own token, which outlives log-outs; an older install kept it
    // only as the signed-in token.
    const std::string guest = GameManager::GuestLoginToken();
    return guest.empty() ? GameManager::LoginToken() : guest;
}

// Building this has a side effect: with no typed password the stored one is taken out of
// GameManager, so build the payload once per request. With a typed password the stored one is not
// touched.
base::Json SignIn::LoginPayload(std::string_view typedPassword) {
    // The device keeps no password: it signs in with the token of its last sign-in. A password
    // an older install stored is sent once, to obtain a token, and is gone from the device after.
    // A password sign-in sends the device's token too: a valid one is answered unchanged.
    return base::Json{{"UserId", GameManager::UserId()},
                      {"Email", GameManager::UserEmail()},
                      {"Password", typedPassword.empty() ? GameManager::TakeStoredPassword() : std::string(typedPassword)},
                      {"LoginToken", StoredToken()},
                      {"LoginType", static_cast<int>(GameManager::UserLoginType())},
                      {"SocialId", GameManager::UserSocialId()},
                      {"DeviceType", GameManager::DeviceType()},
                      {"DeviceId", GameManager::DeviceId()},
                      {"NotificationId", GameManager::NotificationToken()},
                      {"AppVersion", GameManager::AppVersion()}};
}

// Reads the login type, name and picture from GameManager, so these must be set before the call.
// ValidatePlayerData gets an empty object and so supplies the look itself; the same look is what
// ApplyRegistration expects as sentLook.
base::Json SignIn::RegisterPayload(std::string_view password) {
    return base::Json{{"Name", GameManager::PlayerName()},
                      {"Email", GameManager::UserEmail()},
                      {"Password", std::string(password)},
                      {"LoginType", static_cast<int>(GameManager::UserLoginType())},
                      {"SocialId", GameManager::UserSocialId()},
                      {"ProfileImageType", static_cast<int>(GameManager::profileImageType())},
                      {"ProfileImage", GameManager::profileImageId()},
                      {"ProfileImageFrame", GameManager::profileFrameId()},
                      {"DeviceType", GameManager::DeviceType()},
                      {"DeviceId", GameManager::DeviceId()},
                      {"NotificationId", GameManager::NotificationToken()},
                      {"AppVersion", GameManager::AppVersion()},
                      {"PlayerData", GameData::intance().ValidatePlayerData(base::Json::object())}};
}

void SignIn::KeepToken(const base::Json& content, LoginType type) {
    const std::string token = base::json::GetValueText(content, "LoginToken");
    // A reply without a token leaves the stored tokens and the socket's credentials as they were.
    if (token.empty()) return;
    GameManager::LoginToken(token);
    // Written for guests alone, so an e-mail login on the same device leaves the guest's token in
    // place for a later guest sign-in.
    if (type == LoginType::Guest) GameManager::GuestLoginToken(token);
    // Comes after the stores, so anything the refresh reads from GameManager is already the new
    // token.
    GeneralFunction::RefreshSocketAuth();
}

void SignIn::ApplyLogin(const base::Json& content) {
    GameManager::isLogin(true);
    static const base::Json absent;
    const base::Json* signedInType = base::json::Find(content, "LoginType");
    // The type comes from the reply because the stored type still describes the previous account
    // here; it is replaced further down. A reply without a type counts as a guest's.
    KeepToken(content, ExtentionMethods::ToEnum<LoginType>(signedInType ? *signedInType : absent, LoginType::Guest));
    // Id and name fall back on the stored values when the reply omits them; e-mail and social id
    // below have no such fallback.
    GameManager::UserId(base::json::GetValueText(content, "UserId", GameManager::UserId()));
    GameManager::PlayerName(base::json::GetValueText(content, "Name", GameManager::PlayerName()));
    GameManager::UserEmail(base::json::GetValueText(content, "Email"));
    GameManager::UserSocialId(base::json::GetValueText(content, "SocialId"));
    static const base::Json none;
    const base::Json* type = base::json::Find(content, "LoginType");
    const LoginType loginType = ExtentionMethods::ToEnum<LoginType>(type ? *type : none, LoginType::Guest);
    GameManager::UserLoginType(loginType);
    const base::Json* imageType = base::json::Find(content, "ProfileImageType");
    GameManager::profileImageType(
        ExtentionMethods::ToEnum<ProfileImageType>(imageType ? *imageType : none, ProfileImageType::DefaultProfile));
    GameManager::profileImageId(base::json::GetValueText(content, "ProfileImage"));
    GameManager::profileFrameId(base::json::GetValueText(content, "ProfileImageFrame"));
    GameManager::isRemoveAds(base::json::GetInt(content, "IsAdsFree", 0) == 1);
    if (loginType == LoginType::EmailPass) GameManager::ReportEvent("EmailLogin_Completed", "");
    if (loginType == LoginType::Guest) GameManager::ReportEvent("GuestLogin_Completed", "");
    GameManager::SetAnalyticsUserID();
    GameManager::HomeSceneVisitCount(GameManager::HomeSceneVisitCount() + 1);
}

void SignIn::ApplyRegistration(const base::Json& content, const base::Json& sentLook) {
    GameManager::isLogin(true);
    // Uses the stored type, unlike ApplyLogin: it is the one RegisterPayload sent, so it must not
    // change while the request is under way.
    KeepToken(content, GameManager::UserLoginType());
    GameManager::isWelcomeBonusAvailable = true;
    GameManager::UserId(base::json::GetValueText(content, "UserId"));
    GameData::intance().SetMyPlayerData(sentLook);
    GameManager::ReportEvent(GameManager::UserLoginType() == LoginType::EmailPass ? "EmailSignup_Completed" : "GuestSignup_Completed", "");
    GameManager::SetAnalyticsUserID();
}

std::string SignIn::NewGuestName() {
    thread_local std::mt19937 random{std::random_device{}()};
    // The upper bound has six digits, so the padding count below cannot go under zero. A draw of
    // 42 gives four zeros and "Guest000042".
    std::uniform_int_distribution<int> digits(0, 999998);
    std::string name;
    // Draws again if the result equals the current name, so a caller asking for a new name sees a
    // change. Other players' names are not checked here.
    do {
        std::string number = std::to_string(digits(random));
        name = "Guest" + std::string(6 - number.size(), '0') + number;
    } while (name == GameManager::PlayerName());
    return name;
}

// Leaves the player name alone; NewGuestName supplies one separately. With the signed-in token
// cleared at the end, StoredToken returns the guest token or, if there is none, an empty text.
void SignIn::PrepareGuest() {
    GameManager::UserLoginType(LoginType::Guest);
    GameManager::UserSocialId(GameManager::DeviceId());
    GameManager::profileImageId("profileImage0");
    GameManager::profileFrameId("profileFrame0");
    GameManager::UserEmail("");
    // An e-mail account's token must not sign the guest in; the guest's own token stays.
    GameManager::LoginToken("");
}

void SignIn::UseEmailAccount(std::string_view email) {
    GameManager::UserEmail(email);
    GameManager::LoginToken("");  // another account's token must not sign this one in
    GameManager::UserLoginType(LoginType::EmailPass);
}

// The two waits run one after the other: the region search is looked at only once the bundles are
// ready. Neither has a time limit, so a caller stays suspended as long as a condition is unmet.
engine::Routine SignIn::WaitForStartUp() {
    auto bundlesReady = engine::Until([] {
        // Fetched anew at each check, as the manager may not exist yet when the wait begins.
        const engine::Ref<AssetBundleManager> manager = AssetBundleManager::intance();
        return manager && manager->isInitialized;
    });
    co_await std::move(bundlesReady);
    auto regionFound = engine::While([] { return MyRealtimeManager::IsFindingBestRegion(); });
    co_await std::move(regionFound);
}

// The parameters are taken by value so that they live in the coroutine's frame; references to a
// caller's temporaries could dangle after the first suspension.
engine::Routine SignIn::Send(std::string apiName, base::Json payload, std::function<void(const Outcome&)> done) {
    const engine::Ref<WebRequest> request = WebRequest::Create(apiName, payload);
    co_await request->Send();
    Outcome outcome;
    // On a transport error status stays 0 and content stays empty, so callers must test
    // transportError before reading either. A reply that did arrive may still carry a refusal in
    // status.
    outcome.transportError = request->isHttpError() || request->isNetworkError();
    if (outcome.transportError) {
        outcome.message = request->isHttpError() ? request->error() : "No netwrok!";
    } else {
        const ServiceResponse reply = request->responseJson();
        outcome.status = reply.StatusCode();
        outcome.message = reply.Message();
        outcome.content = reply.Content();
    }
    if (done) done(outcome);
}

}  // namespace game
