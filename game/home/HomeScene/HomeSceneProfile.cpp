// The hub controller's profile side: the profile popup with statistics and balances, the
// profile editor, and the two account changes the server makes (a guest connected to an
// e-mail address, a changed password).
#include <game/home/HomeScene/HomeScene.h>

#include <game/core/ExtentionMethods.h>
#include <game/core/GameManager.h>
#include <game/core/LevelScript/PlayerLevelXPInfo.h>
#include <game/home/SettingScreen.h>
#include <game/home/WebReply.h>
#include <game/server/GeneralFunction.h>
#include <game/server/Login/ChooseAvatar.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Format.h>
#include <base/Log.h>
#include <base/Text.h>
#include <engine/content/Archive.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

namespace game {

namespace {

constexpr std::string_view kLog = "game.home";
// Both password forms share this minimum. It is compared with std::string::size, which counts
// bytes: "abcde" (5) is refused and "abcdef" (6) passes.
constexpr std::size_t kMinPassword = 6;

// Labels are scene references that may be unset, so an absent one is skipped and the rest of the
// popup still fills in.
void Show(const engine::Ref<ui::Label>& label, const std::string& text) {
    if (label) label->SetText(text);
}

// The "00" pattern pads to two digits, so 7 reads "07" while 123 keeps all three.
std::string TwoDigits(std::int64_t value) { return base::FormatNumber(value, "00"); }

// Anything unreadable counts as 0: a non-object, a missing key or a value that is not an integer.
// The is_object test comes first so that Find only ever sees an object.
std::int64_t IntOf(const base::Json& object, const char* key) {
    const base::Json* value = object.is_object() ? base::json::Find(object, key) : nullptr;
    return value ? base::json::AsInt64(*value).value_or(0) : 0;
}

// An unset field reads as empty text, which the checks in the OnContinue methods then refuse with
// a toast.
std::string TextOf(const engine::Ref<ui::TextField>& field) { return field ? field->Text() : std::string(); }

void Clear(const engine::Ref<ui::TextField>& field) {
    if (field) field->SetText("");
}

}  // namespace

// The strings are the keys the archive works with, odd spellings such as "OpenProfiePopup"
// included. Renaming a C++ member leaves them alone, but changing a string breaks the match with
// whatever was stored or bound under the old key.
void HomeScene::SerializeProfile(engine::Archive& archive) {
    archive.Field("musicManager", musicManager);
    archive.Field("playerProfilePopup", playerProfilePopup);
    archive.Field("S_MyDpFullView", S_MyDpFullView);
    archive.Field("S_playerNameTxt", S_playerNameTxt);
    archive.Field("S_xpNameTxt", S_xpNameTxt);
    archive.Field("S_xpValueTxt", S_xpValueTxt);
    archive.Field("S_playerSpaceCoinTxt", S_playerSpaceCoinTxt);
    archive.Field("S_playerGoldCoinTxt", S_playerGoldCoinTxt);
    archive.Field("S_playerMineralTxt", S_playerMineralTxt);
    archive.Field("S_xpSlider", S_xpSlider);
    archive.Field("S_MissionModeGamePlayed", S_MissionModeGamePlayed);
    archive.Field("S_MissionModeGameWon", S_MissionModeGameWon);
    archive.Field("S_MissionModeEnemyKills", S_MissionModeEnemyKills);
    archive.Field("S_MissionModeDeathCount", S_MissionModeDeathCount);
    archive.Field("S_MissionModeCreatureKills", S_MissionModeCreatureKills);
    archive.Field("S_MissionModeMineralCollected", S_MissionModeMineralCollected);
    archive.Field("S_DeathModeGamePlayed", S_DeathModeGamePlayed);
    archive.Field("S_DeathModeGameWon", S_DeathModeGameWon);
    archive.Field("S_DeathModeEnemyKills", S_DeathModeEnemyKills);
    archive.Field("S_DeathModeDeathCount", S_DeathModeDeathCount);
    archive.Field("S_SurvivalGamePlayed", S_SurvivalGamePlayed);
    archive.Field("S_SurvivalGameWon", S_SurvivalGameWon);
    archive.Field("S_SurvivalEnemyKills", S_SurvivalEnemyKills);
    archive.Field("S_SurvivalDeathCount", S_SurvivalDeathCount);
    archive.Field("S_MineralModeGamePlayed", S_MineralModeGamePlayed);
    archive.Field("S_MineralModeGameWon", S_MineralModeGameWon);
    archive.Field("S_MineralModeEnemyKills", S_MineralModeEnemyKills);
    archive.Field("S_MineralModeDeathCount", S_MineralModeDeathCount);
    archive.Field("connectWithEmailPopup", connectWithEmailPopup);
    archive.Field("CWEP_Email", CWEP_Email);
    archive.Field("CWEP_Password", CWEP_Password);
    archive.Field("CWEP_CPassword", CWEP_CPassword);
    archive.Field("changePasswordPopup", changePasswordPopup);
    archive.Field("CPP_CurrentPassword", CPP_CurrentPassword);
    archive.Field("CPP_NewPassword", CPP_NewPassword);
    archive.Field("CPP_CNewPassword", CPP_CNewPassword);
    archive.Method("OpenProfiePopup", &HomeScene::OpenProfiePopup);
    archive.Method("CloseProfiePopup", &HomeScene::CloseProfiePopup);
    archive.Method("OnEditProfile", &HomeScene::OnEditProfile);
    archive.Method("OpenConnectWithEmailPopup", &HomeScene::OpenConnectWithEmailPopup);
    archive.Method("OnContinueConnectWithEmail", &HomeScene::OnContinueConnectWithEmail);
    archive.Method("OpenChangePasswordPopup", &HomeScene::OpenChangePasswordPopup);
    archive.Method("OnContinueChangePassword", &HomeScene::OnContinueChangePassword);
    archive.Method("ShowSetitngPopup", &HomeScene::ShowSetitngPopup);
    archive.Method("ShowFeedbackPopup", &HomeScene::ShowFeedbackPopup);
}

// Subscribes the two coin labels to their balances. StopProfile is the counterpart and has to run,
// because the stored handlers own a reference to this controller.
void HomeScene::StartProfile() {
    const engine::Ref<HomeScene> self(this);
    const auto alive = [self] { return static_cast<bool>(self); };
    // The handlers are kept in members rather than passed as temporaries, since StopProfile must
    // hand the same ones back to unsubscribe.
    goldWatch_ = ChangeHandler<std::int64_t>(
        [self](const std::int64_t& balance) {
            if (self) self->OnGoldCoinChange(balance);
        },
        alive);
    spaceWatch_ = ChangeHandler<std::int64_t>(
        [self](const std::int64_t& balance) {
            if (self) self->OnSpaceCoinChange(balance);
        },
        alive);
    GameManager::GoldCoins.AddOnChange(goldWatch_);
    GameManager::SpaceCoins.AddOnChange(spaceWatch_);
}

void HomeScene::StopProfile() {
    // Unsubscribing comes before the members are reset, because RemoveOnChange needs the original
    // handlers to know what to remove.
    GameManager::GoldCoins.RemoveOnChange(goldWatch_);
    GameManager::SpaceCoins.RemoveOnChange(spaceWatch_);
    // The handlers hold this controller: dropped, or neither is ever freed.
    goldWatch_ = {};
    spaceWatch_ = {};
}

void HomeScene::OnGoldCoinChange(std::int64_t balance) { Show(S_playerGoldCoinTxt, base::FormatNumber(balance, "0")); }

void HomeScene::OnSpaceCoinChange(std::int64_t balance) { Show(S_playerSpaceCoinTxt, base::FormatNumber(balance, "0")); }

void HomeScene::OpenProfiePopup() { StartRoutine(OpenPopupWainMainAnim(playerProfilePopup)); }

void HomeScene::CloseProfiePopup() { StartRoutine(ClosePopupWithMainAnim(playerProfilePopup)); }

void HomeScene::ShowSetitngPopup() {
    if (SettingScreen::instance) SettingScreen::instance->OpenSettingPopup();
    // The event is reported for each press, even when no setting screen exists to open.
    GameManager::ReportEvent("Dashboard_Setting_Button_Clicked", "");
}

void HomeScene::ShowFeedbackPopup() {
    if (SettingScreen::instance) SettingScreen::instance->OpenShareFeedBack();
}

// Redraws the popup from the values GameManager holds at the time of the call, so it has to be
// called again after they change. The gold and space coin labels are not touched here; the two
// change handlers write those.
void HomeScene::UpdateProfilePopup() {
    const PlayerLevelXPInfo row = GameManager::currentXPLevelInfo();
    Show(S_playerNameTxt, GameManager::PlayerName());
    Show(S_xpNameTxt, row.levelName);
    // With 150 XP on a level that needs 400 this reads "150/400", and the slider below shows the
    // same two numbers.
    Show(S_xpValueTxt, std::to_string(GameManager::currentXP) + "/" + std::to_string(row.totalRequiredXP));
    if (S_xpSlider) {
        // The range is set before the value, so that the value is placed against this level's
        // limit and not the previous one's.
        S_xpSlider->model.SetRange(0, static_cast<float>(row.totalRequiredXP));
        // A redraw is not player input, so the value is set without telling the slider's
        // listeners.
        S_xpSlider->SetValueWithoutNotify(static_cast<float>(GameManager::currentXP));
    }
    if (S_MyDpFullView) {
        S_MyDpFullView->Setup(GameManager::profileImageType(), GameManager::profileImageId(), GameManager::profileFrameId(),
                              GameManager::UserSocialId());
    }
    const base::Json& statistics = GameManager::StatisticsData;
    // Name, XP and picture are already drawn by now. Without a statistics object the remaining
    // labels keep the text they had.
    if (!statistics.is_object()) return;
    // Looks up one game mode's block by its key. A mode without a block gives an empty object, so
    // the lookups below find nothing and show "00" instead of needing their own null tests.
    const auto mode = [&statistics](const char* key) -> const base::Json& {
        // Static because the lambda returns a reference: a local object would be gone before the
        // caller could read it.
        static const base::Json none = base::Json::object();
        const base::Json* found = base::json::Find(statistics, key);
        return found && found->is_object() ? *found : none;
    };
    // Ties a mode's key in the statistics to the labels that show it. The rows below are filled by
    // position, so the label order there must follow played, won, kills, deaths.
    struct Row {
        const char* mode;
        engine::Ref<ui::Label> played, won, kills, deaths;
    };
    const Row rows[] = {
        {"0", S_MissionModeGamePlayed, S_MissionModeGameWon, S_MissionModeEnemyKills, S_MissionModeDeathCount},
        {"1", S_DeathModeGamePlayed, S_DeathModeGameWon, S_DeathModeEnemyKills, S_DeathModeDeathCount},
        {"2", S_SurvivalGamePlayed, S_SurvivalGameWon, S_SurvivalEnemyKills, S_SurvivalDeathCount},
        {"3", S_MineralModeGamePlayed, S_MineralModeGameWon, S_MineralModeEnemyKills, S_MineralModeDeathCount},
    };
    // The four modes share the same field names, so one loop serves them all. A new mode with
    // these fields needs only another row in the table.
    for (const Row& r : rows) {
        const base::Json& data = mode(r.mode);
        Show(r.played, TwoDigits(IntOf(data, "TotalGames")));
        Show(r.won, TwoDigits(IntOf(data, "GamesWon")));
        Show(r.kills, TwoDigits(IntOf(data, "EnemyKill")));
        Show(r.deaths, TwoDigits(IntOf(data, "DeathCount")));
    }
    // Creatures and minerals are read from the mission block alone, key "0", which is why they
    // stay outside the table.
    const base::Json& story = mode("0");
    std::int64_t creatures = 0;
    if (const base::Json* list = base::json::Find(story, "Creatures"); list && list->is_array()) {
        // Adds up the kills over all entries: two entries with Kill 3 and 4 give 7, shown as "07".
        // An entry without a Kill value adds nothing.
        for (const base::Json& entry : *list) creatures += IntOf(entry, "Kill");
    }
    std::int64_t minerals = 0;
    if (const base::Json* counts = base::json::Find(story, "Minerals"); counts && counts->is_object()) {
        // Minerals is an object and not an array. Its keys are ignored and its values summed, so
        // counts of 5 and 12 give 17.
        for (auto it = counts->begin(); it != counts->end(); ++it) minerals += base::json::AsInt64(it.value()).value_or(0);
    }
    Show(S_MissionModeCreatureKills, TwoDigits(creatures));
    Show(S_MissionModeMineralCollected, TwoDigits(minerals));
    // The balance area repeats the mission total computed above; there is no separate mineral
    // balance in this method.
    Show(S_playerMineralTxt, TwoDigits(minerals));
}

// ---- Profile editor ---------------------------------------------------------------------

void HomeScene::OnEditProfile() {
    // The picker is a shared instance that may not exist, so it is tested before use and the
    // failure is logged rather than shown.
    const engine::Ref<ChooseAvatar> picker = ChooseAvatar::intance;
    if (!picker) {
        base::Log::Error(kLog, "no avatar picker: the profile cannot be edited");
        return;
    }
    // The callback runs later, when the player confirms, so it captures a Ref and tests it instead
    // of relying on a bare this.
    const engine::Ref<HomeScene> self(this);
    picker->ShowAvatarPopup(
        "Edit Profile",
        [self](std::string name, ProfileImageType type, std::string imageId, std::string frameId) {
            if (self) self->OnAvatarSuccess(std::move(name), type, std::move(imageId), std::move(frameId));
        },
        nullptr, false, false);
}

void HomeScene::OnAvatarSuccess(std::string name, ProfileImageType type, std::string imageId, std::string frameId) {
    // The loading view goes up here, before the routine starts; UpdateProfileWebService takes it
    // down at its end. Another caller of that routine would have to raise it too.
    HubLoading(true);
    StartRoutine(UpdateProfileWebService(std::move(name), type, std::move(imageId), std::move(frameId)));
}

// The strings are taken by value because the routine is suspended while the request runs.
// References to the caller's strings could dangle by the time the reply is handled.
engine::Routine HomeScene::UpdateProfileWebService(std::string name, ProfileImageType type, std::string imageId,
                                                   std::string frameId) {
    // The values are copied into the body, not moved, as they are needed again once the server
    // accepts them. The image type travels as its enum number, so reordering ProfileImageType
    // would change what the server receives.
    const base::Json body{{"UserId", GameManager::UserId()},
                          {"Name", name},
                          {"ProfileImageType", static_cast<int>(type)},
                          {"ProfileImage", imageId},
                          {"ProfileImageFrame", frameId},
                          {"DeviceId", GameManager::DeviceId()}};
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::UpdateProfileURL, body);
    co_await request->Send();
    // A transport failure leaves no reply worth parsing, so the response is read only past this
    // test.
    if (!ToastTransportFailure(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() == 200) {
            // The local profile changes only after a 200, so a refused edit leaves the old name
            // and picture in place. These GameManager functions read when called without an
            // argument and write when given one.
            GameManager::PlayerName(name);
            GameManager::profileImageType(type);
            GameManager::profileImageId(imageId);
            GameManager::profileFrameId(frameId);
            // Comes after the four writes, so that whatever is redrawn from GameManager shows the
            // new profile.
            UpdateUI();
            if (GeneralFunction::intance) GeneralFunction::intance->UpdateUserDetail();
            // The picker is closed from here only on success; after a refusal the player sees the
            // server's message instead.
            if (ChooseAvatar::intance && ChooseAvatar::intance->popup) ChooseAvatar::intance->popup->Close();
        } else {
            HubToast(reply.Message());
        }
    }
    // There is no early exit above, so success, refusal and transport failure all arrive here and
    // the loading view cannot stay up.
    HubLoading(false);
}

// ---- A guest connected to an e-mail address ---------------------------------------------

void HomeScene::OpenConnectWithEmailPopup() {
    // Cleared at opening, so that an address or password typed during an earlier visit does not
    // reappear.
    Clear(CWEP_Email);
    Clear(CWEP_Password);
    Clear(CWEP_CPassword);
    if (connectWithEmailPopup) connectWithEmailPopup->Open();
}

// Checks the form from top to bottom and stops at the first problem, so the player gets one toast
// at a time. Nothing is sent until all three checks pass.
void HomeScene::OnContinueConnectWithEmail() {
    const std::string email = TextOf(CWEP_Email);
    const std::string password = TextOf(CWEP_Password);
    // Trim serves only the test for a blank field; the address itself goes on as typed.
    if (base::Trim(email).empty() || !ExtentionMethods::IsValidEmail(email)) {
        HubToast("Enter Valid Email");
        return;
    }
    if (password.empty() || password.size() < kMinPassword) {
        HubToast("Enter Valid Password");
        return;
    }
    // The confirmation is compared here and then dropped; only the password itself is passed on to
    // the request.
    if (password != TextOf(CWEP_CPassword)) {
        HubToast("Password and Confirm Password must same");
        return;
    }
    StartRoutine(EmitConnectWithEmailWebservice(email, password));
}

// Turns the current guest account into an e-mail account. Both strings are by value so that they
// survive the wait for the server.
engine::Routine HomeScene::EmitConnectWithEmailWebservice(std::string email, std::string password) {
    HubLoading(true);
    // UserId names the account being converted, so it is the guest's own id that is sent along
    // with the new credentials.
    const base::Json body{{"UserId", GameManager::UserId()},
                          {"Email", email},
                          {"Password", password},
                          {"LoginType", static_cast<int>(LoginType::EmailPass)},
                          {"DeviceType", GameManager::DeviceType()},
                          {"DeviceId", GameManager::DeviceId()},
                          {"NotificationId", GameManager::NotificationToken()},
                          {"AppVersion", GameManager::AppVersion()}};
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::CovertAccountToEmailPasswordURL, body, false);
    co_await request->Send();
    if (!ToastTransportFailure(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() == 200) {
            // The device keeps the new account's token, never the password; the guest is no more.
            GameManager::isLogin(true);
            GameManager::UserEmail(email);
            // The token comes from the reply's content, and it has to be stored before
            // RefreshSocketAuth below, so that the refresh finds the new login and not the
            // guest's.
            GameManager::LoginToken(base::json::GetValueText(reply.Content(), "LoginToken"));
            GameManager::GuestLoginToken("");
            GameManager::UserLoginType(LoginType::EmailPass);
            // Called after the token, guest token and login type are all in place, so it never
            // works from a half-changed login.
            GeneralFunction::RefreshSocketAuth();
            GameManager::ReportEvent("ConnectWithEmail_Completed", "");
            if (connectWithEmailPopup) connectWithEmailPopup->Close();
            HubToast("Connect with Email Successfully!");
            // The reward is requested only once the account change is stored. The callback does
            // nothing but log, so the outcome of the conversion does not depend on it.
            if (GeneralFunction::intance) {
                GeneralFunction::intance->GiveRewards(
                    "Connect with Email Rewards",
                    [](const base::Json&) { base::Log::Info(kLog, "the e-mail connection reward was granted"); }, {},
                    0, 1000);
            }
        } else {
            // A refusal changes no stored login data and leaves the popup open, so the player can
            // correct the form and try again.
            HubToast(reply.Message());
        }
    }
    HubLoading(false);
}

// ---- A changed password -----------------------------------------------------------------

void HomeScene::OpenChangePasswordPopup() {
    // All three fields are emptied before the popup shows, so no password from an earlier visit is
    // left in them.
    Clear(CPP_CurrentPassword);
    Clear(CPP_NewPassword);
    Clear(CPP_CNewPassword);
    if (changePasswordPopup) changePasswordPopup->Open();
}

// The order of the checks decides which message appears. With "abc" as both current and new
// password the player is told they must differ, not that the new one is too short.
void HomeScene::OnContinueChangePassword() {
    const std::string current = TextOf(CPP_CurrentPassword);
    const std::string next = TextOf(CPP_NewPassword);
    // The current password only has to be non-blank here; whether it is right is for the server to
    // decide. No minimum length is applied to it.
    if (base::Trim(current).empty()) {
        HubToast("Enter Valid Current Password");
        return;
    }
    if (next == current) {
        HubToast("Current Password and New Password must be Different");
        return;
    }
    if (next.empty() || next.size() < kMinPassword) {
        HubToast("Enter Valid New Password");
        return;
    }
    // Checked last, so a mismatch is reported only for a new password that is otherwise
    // acceptable.
    if (TextOf(CPP_CNewPassword) != next) {
        HubToast("Password and Confirm Password must same");
        return;
    }
    StartRoutine(EmitChangePassword(current, next));
}

// Takes copies for the same reason as the other requests: the routine outlives the call that
// started it.
engine::Routine HomeScene::EmitChangePassword(std::string currentPassword, std::string newPassword) {
    HubLoading(true);
    const base::Json body{{"UserId", GameManager::UserId()},
                          {"DeviceId", GameManager::DeviceId()},
                          {"CurrentPassword", currentPassword},
                          {"NewPassword", newPassword}};
    const engine::Ref<WebRequest> request = WebRequest::Create(APIName::ChangePasswordURL, body, false);
    co_await request->Send();
    if (!ToastTransportFailure(*request)) {
        const ServiceResponse reply = request->responseJson();
        if (reply.StatusCode() == 200) {
            // Every other holder of the old token is signed out; this device keeps the new one.
            GameManager::LoginToken(base::json::GetValueText(reply.Content(), "LoginToken"));
            // Follows the token write, because the socket's login has to be renewed with the token
            // just received.
            GeneralFunction::RefreshSocketAuth();
            if (changePasswordPopup) changePasswordPopup->Close();
            HubToast(reply.Message());
            GameManager::ReportEvent("ChangePassword_Completed", "");
        } else {
            // A refusal, such as for a wrong current password, shows the server's text and keeps
            // the popup open with the stored token unchanged.
            HubToast(reply.Message());
        }
    }
    HubLoading(false);
}

}  // namespace game
