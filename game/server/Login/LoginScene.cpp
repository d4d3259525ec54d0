/*
 * Takes a player from the login screen into the game as a guest, by e-mail or with an account
 * already stored. Button handlers check the fields, store the account and start a routine; each
 * routine sends one request and branches on its reply. LoginRoutine goes home on 200 and to
 * sign-up on 201, where the avatar picker leads through OnAvatarSuccess to RegistrationRoutine.
 * The password travels between these steps in typedPassword_, which has to be set before a routine
 * builds its payload and is cleared once it has served. Password reset is a separate two-step path
 * joined by varificationEmail.
 */
#include <game/server/Login/LoginScene.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/GeneralFunction.h>
#include <game/server/Login/ChooseAvatar.h>
#include <game/server/Login/SignIn.h>
#include <game/server/QXSocketIOComponent.h>
#include <game/server/ServerManager/WebSeviceData.h>
#include <game/social/FriendsAndParty/Party/PartyManager.h>

#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Archive.h>
#include <engine/platform/App.h>

#include <functional>

namespace game {

namespace {

// BadNewPassword compares this with size(), so it counts bytes.
constexpr std::size_t kMinimumPasswordLength = 6;
constexpr float kToastTime = 2.5f;
// Named, not literal: gcc 12 miscompiles string literals used as call arguments in coroutines.
constexpr std::string_view kGuestTitle = "Login with Guest";
constexpr std::string_view kFacebookTitle = "Login with Facebook";
constexpr std::string_view kOtherTitle = "Login with Apple";
constexpr std::string_view kEmailTitle = "Register with Email";
constexpr std::string_view kNoAccount = "No account matches this e-mail";

void Toast(std::string_view text) {
    if (GeneralFunction::intance) GeneralFunction::intance->ShowToast(text, kToastTime, true);
}

void Loading(std::string_view details) {
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(true, "Loading...", details);
}

void HideLoading() {
    if (GeneralFunction::intance) GeneralFunction::intance->SetLoadingView(false, "Loading...", "");
}

// A field missing from the scene reads as empty text, so it fails the form's check like one left
// blank.
std::string Typed(const engine::Ref<ui::TextField>& field) { return field ? field->Text() : std::string(); }

void Empty(const engine::Ref<ui::TextField>& field) {
    if (field) field->SetText("");
}

void Open(const engine::Ref<AnimPopup>& popup) {
    if (popup) popup->Open();
}

void Close(const engine::Ref<AnimPopup>& popup) {
    if (popup) popup->Close();
}

/// Blank after trimming, or not an address: the field check of every e-mail field.
bool BadEmail(const std::string& typed) {
    // Trimming serves only the blank test. The address check and the request both get the text as
    // it was typed.
    return base::Trim(typed).empty() || !ExtentionMethods::IsValidEmail(typed);
}

// "12345" is refused and "123456" accepted. Only registration and reset use this rule; signing in
// just needs some password.
bool BadNewPassword(const std::string& typed) { return typed.empty() || typed.size() < kMinimumPasswordLength; }

base::Json EmailPayload(const std::string& email) { return base::Json{{"Email", email}}; }

base::Json ResetPayload(const std::string& email, const std::string& code, const std::string& password) {
    return base::Json{{"Email", email}, {"VerificationCode", code}, {"Password", password}};
}

/// The reply handling every request of the scene shares when its own step does not apply.
void CommonFailure(const SignIn::Outcome& outcome) {
    Toast(outcome.message);
    HideLoading();
}

}  // namespace

void LoginScene::Serialize(engine::Archive& a) {
    a.Field("mainLoginSignupPopup", mainLoginSignupPopup);
    a.Field("loginPopup", loginPopup);
    a.Field("registerPopup", registerPopup);
    a.Field("resetPasswordSendEmailPopup", resetPasswordSendEmailPopup);
    a.Field("resetPasswordFinalPopup", resetPasswordFinalPopup);
    a.Field("LP_Email", LP_Email);
    a.Field("LP_Password", LP_Password);
    a.Field("RP_Email", RP_Email);
    a.Field("RP_Password", RP_Password);
    a.Field("RP_CPassword", RP_CPassword);
    a.Field("RPSE_Email", RPSE_Email);
    a.Field("RPF_VarificationCode", RPF_VarificationCode);
    a.Field("RPF_Password", RPF_Password);
    a.Field("RPF_CPassword", RPF_CPassword);
    a.Method("OpenGuestLoginPopup", &LoginScene::OpenGuestLoginPopup);
    a.Method("OpenEmailLoginPopup", &LoginScene::OpenEmailLoginPopup);
    a.Method("OpenEmailRegisterPopup", &LoginScene::OpenEmailRegisterPopup);
    a.Method("OpenResetPasswordSendEmailPopup", &LoginScene::OpenResetPasswordSendEmailPopup);
    a.Method("OnLoginWithEmail", &LoginScene::OnLoginWithEmail);
    a.Method("OnRegisterWithEmail", &LoginScene::OnRegisterWithEmail);
    a.Method("OnContinue_RPSE", &LoginScene::OnContinue_RPSE);
    a.Method("OnContinue_RPF", &LoginScene::OnContinue_RPF);
    a.Method("OpenPrivacyPolicy", &LoginScene::OpenPrivacyPolicy);
    a.Method("OpenTermsOfService", &LoginScene::OpenTermsOfService);
}

void LoginScene::OnStart() { StartRoutine(StartUp()); }

void LoginScene::OnDestroyed() {
    // The slot is cleared only by the scene that holds it, so a later scene that has already taken
    // it keeps it.
    if (intance.Get() == this) intance = {};
}

engine::Routine LoginScene::StartUp() {
    // The scene is not published through intance until start-up is done, and the stored login is
    // not examined before then.
    co_await SignIn::WaitForStartUp();
    intance = engine::Ref<LoginScene>(this);
    if (GameManager::isLogin()) {
        // Started separately and not awaited, so the event at the end reports that the scene
        // loaded, not that the login succeeded.
        StartRoutine(LoginRoutine());
    } else {
        const engine::Ref<GeneralFunction> session = GeneralFunction::intance;
        // With nobody signed in, connections still open from an earlier session are closed before
        // the forms can be used.
        if (session && session->socketIo && session->socketIo->IsConnected()) session->StopSocket();
        if (MyRealtimeManager::IsConnected()) MyRealtimeManager::DisconnectFromRoomService("Login Scene");
        // The loading view stays up for another half second after the disconnect calls, then
        // uncovers the login choices.
        co_await engine::Seconds{0.5};
        HideLoading();
    }
    GameManager::ReportEvent("Login_Scene_Loaded", "");
}

void LoginScene::OpenGuestLoginPopup() {
    SignIn::PrepareGuest();
    // A password left from an earlier e-mail attempt would otherwise go into the guest's login
    // payload.
    typedPassword_.clear();
    GameManager::profileImageType(ProfileImageType::DefaultProfile);
    // Stored before the request because a new guest gets reply 201, and the picker then opens with
    // this name already filled in.
    GameManager::PlayerName(SignIn::NewGuestName());
    StartRoutine(LoginRoutine());
}

void LoginScene::OpenEmailLoginPopup() {
    Open(mainLoginSignupPopup);
    Open(loginPopup);
    // Emptied at each opening, so nothing typed on an earlier visit, the password above all, is
    // still there.
    Empty(LP_Email);
    Empty(LP_Password);
}

void LoginScene::OpenEmailRegisterPopup() {
    Close(loginPopup);
    Open(registerPopup);
    // Emptying comes with opening, so a caller that wants an address filled in, as LoginRoutine
    // does, must set it after this call.
    Empty(RP_Email);
    Empty(RP_Password);
    Empty(RP_CPassword);
}

void LoginScene::OpenResetPasswordSendEmailPopup() {
    Close(loginPopup);
    Open(resetPasswordSendEmailPopup);
    Empty(RPSE_Email);
}

void LoginScene::OnLoginWithEmail() {
    const std::string email = Typed(LP_Email);
    const std::string password = Typed(LP_Password);
    if (BadEmail(email)) return Toast("Enter Valid Email");
    // No length rule here: that applies to passwords being created, and the server decides whether
    // this one matches.
    if (password.empty()) return Toast("Enter Valid Password");
    SignIn::UseEmailAccount(email);
    // Kept in the member because LoginRoutine takes no arguments and reads it when it builds the
    // payload.
    typedPassword_ = password;
    GameManager::ReportEvent("Email_Signin", "");
    StartRoutine(LoginRoutine());
}

void LoginScene::OnRegisterWithEmail() {
    const std::string email = Typed(RP_Email);
    const std::string password = Typed(RP_Password);
    if (BadEmail(email)) return Toast("Enter Valid Email");
    if (BadNewPassword(password)) return Toast("Enter Valid Password");
    if (password != Typed(RP_CPassword)) return Toast("Password and Confirm Password must same");
    SignIn::UseEmailAccount(email);
    typedPassword_ = password;
    // The picker reads its starting choice from the stored profile, so a new account begins on
    // these defaults and not on what an earlier player left. If a default is not on offer, the
    // picker falls back to its first shown tile.
    GameManager::profileImageType(ProfileImageType::DefaultProfile);
    GameManager::profileImageId("profileImage0");
    GameManager::profileFrameId("profileFrame0");
    // Only the address is checked at this stage. The account is created by RegistrationRoutine,
    // after the player has finished with the picker.
    StartRoutine(EmailCheckRoutine());
}

void LoginScene::OnContinue_RPSE() {
    const std::string email = Typed(RPSE_Email);
    if (BadEmail(email)) return Toast("Enter Valid Email");
    StartRoutine(SendResetCode(email));
}

void LoginScene::OnContinue_RPF() {
    const std::string code = Typed(RPF_VarificationCode);
    const std::string password = Typed(RPF_Password);
    if (base::Trim(code).empty()) return Toast("Enter Valid Varification Code");
    if (BadNewPassword(password)) return Toast("Enter Valid Password");
    if (password != Typed(RPF_CPassword)) return Toast("Password and Confirm Password must same");
    // The final form has no e-mail field. The address is the one SendResetCode recorded when the
    // code was sent, so code and address belong together.
    StartRoutine(ResetPassword(varificationEmail, code, password));
}

void LoginScene::OpenPrivacyPolicy() {
    GameManager::ReportEvent("LoginScreen_OpenPrivacyPolicy", "");
    engine::App::OpenUrl(GameManager::PrivacyPolicyURL());
}

void LoginScene::OpenTermsOfService() {
    GameManager::ReportEvent("LoginScreen_OpenTermsOfService", "");
    engine::App::OpenUrl(GameManager::TermsConditionURL());
}

void LoginScene::OnAvatarSuccess(std::string name, ProfileImageType type, std::string imageId, std::string frameId) {
    // The choice is stored before the routine starts, since RegisterPayload is handed nothing but
    // the password. After a failed registration the picker is still open, and each further
    // continue comes through here and overwrites the stored values.
    GameManager::PlayerName(name);
    GameManager::profileImageType(type);
    GameManager::profileImageId(imageId);
    GameManager::profileFrameId(frameId);
    StartRoutine(RegistrationRoutine());
}

void LoginScene::OnAvatarSuccessEmail(std::string name, ProfileImageType type, std::string imageId, std::string frameId) {
    OnAvatarSuccess(std::move(name), type, std::move(imageId), std::move(frameId));
}

namespace {

/// Opens the picker for a new account, free items only, staying open after its continue.
void OpenPicker(std::string_view title, const engine::Ref<LoginScene>& scene) {
    const engine::Ref<ChooseAvatar> picker = ChooseAvatar::intance;
    if (!picker) {
        base::Log::Error("game.login", "no avatar picker in the login scene");
        return;
    }
    // The picker can outlive the scene, so the callback holds a reference and does nothing once
    // the scene is gone.
    ChooseAvatar::SuccessAction chosen = [scene](std::string name, ProfileImageType type, std::string image, std::string frame) {
        if (scene) scene->OnAvatarSuccess(std::move(name), type, std::move(image), std::move(frame));
    };
    // The null failure callback matters: RegistrationRoutine calls ClosePopup after a success, and
    // a callback here would report that as giving up.
    picker->ShowAvatarPopup(title, std::move(chosen), nullptr, false, true);
}

}  // namespace

// Signs in with whatever account is stored, so guest, e-mail and returning players share it. The
// reply reaches the routine through keep, which copies it into the local outcome. These locals
// live in the coroutine's frame, so the captured reference stays valid while Send is awaited, and
// the same pattern serves the other routines.
engine::Routine LoginScene::LoginRoutine() {
    Loading(GameManager::LoadingMessage1LoginAPI);
    SignIn::Outcome outcome;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
    const base::Json payload = SignIn::LoginPayload(typedPassword_);
    co_await SignIn::Send(std::string(APIName::LoginURL), payload, keep);
    // Handled before the status is looked at, so a request that failed on the way is not taken for
    // an answer about the account.
    if (outcome.transportError) co_return CommonFailure(outcome);
    if (outcome.status == 200) {
        typedPassword_.clear();
        SignIn::ApplyLogin(outcome.content);
        // The loading view is not hidden on this path: its message changes and it stays up while
        // the home scene loads.
        Loading(GameManager::LoadingMessage2HomeSceneLoad);
        if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("EmitLoginWebService");
        co_return;
    }
    // Here 201 means that the server knows no such account. The loading view is lowered first
    // because each way on from here needs the player's input.
    if (outcome.status == 201) {
        HideLoading();
        const LoginType type = GameManager::UserLoginType();
        if (type == LoginType::EmailPass) {
            // No account has this address: a mistyped login must not become a new account
            // that skips the address check and the password rules, so offer the sign-up form.
            typedPassword_.clear();
            Toast(outcome.message.empty() ? std::string(kNoAccount) : outcome.message);
            // The address typed for login is carried over to the sign-up form. It is set only
            // after OpenEmailRegisterPopup, which empties that field.
            const std::string email = Typed(LP_Email);
            OpenEmailRegisterPopup();
            if (RP_Email) RP_Email->SetText(email);
            co_return;
        }
        // E-mail accounts have returned by now. Guest and Facebook get their own titles, and any
        // remaining type gets the last one.
        OpenPicker(type == LoginType::Guest ? kGuestTitle : type == LoginType::Facebook ? kFacebookTitle : kOtherTitle,
                   engine::Ref<LoginScene>(this));
        co_return;
    }
    CommonFailure(outcome);
}

engine::Routine LoginScene::EmailCheckRoutine() {
    Loading("");
    SignIn::Outcome outcome;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
    // The address comes from the stored account, which OnRegisterWithEmail set just before it
    // started this routine, so later edits to the field do not matter.
    const base::Json payload = EmailPayload(GameManager::UserEmail());
    co_await SignIn::Send(std::string(APIName::ValidateEmailSendURL), payload, keep);
    // Only a 200 opens the picker. Any other reply shows its message, and no account is created.
    if (!outcome.transportError && outcome.status == 200) {
        OpenPicker(kEmailTitle, engine::Ref<LoginScene>(this));
        HideLoading();
        co_return;
    }
    CommonFailure(outcome);
}

// Creates the account from the stored profile and the held password, then goes on to the home
// scene or, for a player who has not done it yet, the tutorial.
engine::Routine LoginScene::RegistrationRoutine() {
    Loading(GameManager::LoadingMessage1LoginAPI);
    const base::Json payload = SignIn::RegisterPayload(typedPassword_);
    SignIn::Outcome outcome;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
    co_await SignIn::Send(std::string(APIName::SignUpURL), payload, keep);
    // The password is kept on this path too, because the next continue in the picker builds its
    // payload from it again.
    if (outcome.transportError || outcome.status != 200) co_return CommonFailure(outcome);  // the picker stays open for a retry
    typedPassword_.clear();
    // The PlayerData that was sent is applied together with the reply, so the payload has to be
    // kept until after the request.
    SignIn::ApplyRegistration(outcome.content, base::json::GetObject(payload, "PlayerData"));
    if (ChooseAvatar::intance) ChooseAvatar::intance->ClosePopup();
    if (GameManager::isTutorialPlayed()) {
        Loading(GameManager::LoadingMessage2HomeSceneLoad);
        if (GeneralFunction::intance) GeneralFunction::intance->LoadHomeScene("EmitSignUpWebservice");
    } else {
        PartyManager::StartTutorialLevel();
    }
}

// The address is taken by value because the routine goes on after the handler that started it has
// returned. The same holds for the arguments of ResetPassword.
engine::Routine LoginScene::SendResetCode(std::string email) {
    Loading("");
    SignIn::Outcome outcome;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
    const base::Json payload = EmailPayload(email);
    co_await SignIn::Send(std::string(APIName::ForgotPasswordEmailSendURL), payload, keep);
    if (outcome.transportError || outcome.status != 200) co_return CommonFailure(outcome);
    Close(resetPasswordSendEmailPopup);
    // Recorded only once the server has accepted the request, so a failed attempt does not change
    // the address used by the final form.
    varificationEmail = email;
    Empty(RPF_VarificationCode);
    Empty(RPF_Password);
    Empty(RPF_CPassword);
    Open(resetPasswordFinalPopup);
    HideLoading();
}

engine::Routine LoginScene::ResetPassword(std::string email, std::string code, std::string password) {
    Loading("");
    SignIn::Outcome outcome;
    std::function<void(const SignIn::Outcome&)> keep = [&outcome](const SignIn::Outcome& o) { outcome = o; };
    const base::Json payload = ResetPayload(email, code, password);
    co_await SignIn::Send(std::string(APIName::ResetPasswordURL), payload, keep);
    // A refusal leaves the final popup open with its fields untouched, so a mistyped code can be
    // corrected without asking for a new one.
    if (outcome.transportError || outcome.status != 200) co_return CommonFailure(outcome);
    Close(resetPasswordFinalPopup);
    // A reset does not sign the player in. The login form opens empty, and the new password has to
    // be typed there.
    OpenEmailLoginPopup();
    Toast(outcome.message);
    HideLoading();
    GameManager::ReportEvent("ResetPassword_Completed", "");
}

}  // namespace game
