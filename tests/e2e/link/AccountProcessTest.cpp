// The hub's account side against the real server process: a guest connected to an e-mail
// address through the profile's popup (rewarded once, then signed in with it on a second
// device), a changed password that signs the old login token out everywhere but keeps this
// device signed in, a profile edit the server keeps, and a bug report stored with the device's
// redacted log.
#include "LinkPlayer.h"

#include <game/core/AnimPopup/AnimPopup.h>
#include <game/home/HomeScene/HomeScene.h>
#include <game/core/QXLogFileManager.h>
#include <game/home/SettingScreen.h>
#include <game/server/Login/SignIn.h>
#include <game/server/ServerManager/WebRequest.h>

#include <base/Base64.h>
#include <base/Log.h>
#include <base/Text.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>

#include <gtest/gtest.h>

namespace {

using engine::Ref;
using engine::SceneObject;
using game::GameManager;
using game::GeneralFunction;
using game::HomeScene;
using link_test::Device;
using namespace std::chrono_literals;

std::vector<std::pair<std::string, std::string>> HubContent() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(SF_SOURCE_DIR) / "content/scenes")) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back("scenes/" + entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return files;
}

std::string Toast() {
    const auto toast = GeneralFunction::intance->toastView;
    const auto label = toast ? toast->FindInChildren<ui::Label>(true) : Ref<ui::Label>();
    return label ? std::string(base::Trim(label->ReadableText())) : std::string();
}

/// An "auth/login" of an e-mail account from `device`, with a password or a token; its status.
std::int64_t Login(Device& d, const std::string& email, const std::string& password, const std::string& token,
                   const std::string& device) {
    const base::Json body{{"UserId", "-1"},      {"Email", email},        {"Password", password}, {"LoginType", 2},
                          {"SocialId", ""},      {"DeviceType", 0},        {"DeviceId", device},   {"NotificationId", ""},
                          {"AppVersion", GameManager::AppVersion()}, {"LoginToken", token}};
    const auto request = game::WebRequest::Create(game::APIName::LoginURL, body, false);
    engine::StartRoutine(request->Send());
    if (!d.Pump([&] { return request->isDone(); })) return -1;
    return request->responseJson().StatusCode();
}

/// The guest at the hub becomes an e-mail account through the profile's popup.
bool Connect(Device& d, const std::string& email, const std::string& password) {
    const Ref<HomeScene> hub = HomeScene::instance;
    hub->OpenConnectWithEmailPopup();
    hub->CWEP_Email->SetText(email);
    hub->CWEP_Password->SetText(password);
    hub->CWEP_CPassword->SetText(password);
    hub->OnContinueConnectWithEmail();
    return d.Pump([] { return GameManager::UserLoginType() == game::LoginType::EmailPass; }, 30s);
}

class AccountProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start({"--config", std::string(SF_SOURCE_DIR) + "/content/server/test-settings.json",
                                   "--socket-requests-per-second", "1000", "--sign-in-requests-per-minute", "1000"}))
            << server_.Process().Output();
    }

    net::IoThread io_;
    e2e::ServerProcess server_;
};

TEST_F(AccountProcess, AConnectedGuestIsRewardedOnceAndSignsInWithItsAddressOnASecondDevice) {
    link_test::Player ann("Ann", server_, io_, HubContent());
    ann.Run([&](Device& d) {
        const Ref<HomeScene> hub = HomeScene::instance;
        const std::string guestToken = GameManager::GuestLoginToken();
        ASSERT_FALSE(guestToken.empty());
        const std::string before = server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + ann.userId + "'");

        // The popup's checks come first: nothing reaches the server.
        hub->OpenConnectWithEmailPopup();
        hub->CWEP_Email->SetText("   ");
        hub->OnContinueConnectWithEmail();
        EXPECT_EQ(Toast(), "Enter Valid Email");
        hub->CWEP_Email->SetText("ann@example.com");
        hub->CWEP_Password->SetText("abcde");
        hub->OnContinueConnectWithEmail();
        EXPECT_EQ(Toast(), "Enter Valid Password");

        ASSERT_TRUE(Connect(d, "ann@example.com", "ann-secret"));
        EXPECT_TRUE(d.Pump([] { return Toast() == "Connect with Email Successfully!"; }));
        EXPECT_EQ(GameManager::UserEmail(), "ann@example.com");
        EXPECT_FALSE(GameManager::LoginToken().empty());
        EXPECT_NE(GameManager::LoginToken(), guestToken) << "the e-mail account has a token of its own";
        EXPECT_TRUE(GameManager::GuestLoginToken().empty()) << "the guest is no more";
        EXPECT_EQ(server_.Scalar("SELECT login_type FROM accounts WHERE user_id = '" + ann.userId + "'"), "2");
        const std::string rewarded = std::to_string(std::stoll(before) + 1000);
        EXPECT_TRUE(d.Pump([&] { return server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + ann.userId + "'") == rewarded; }));
        EXPECT_TRUE(d.Pump([&] { return GameManager::GoldCoins.Value() == std::stoll(rewarded); })) << "the server's balance";

        // Asked again, the reward is refused: it belongs to the conversion, once.
        bool answered = false;
        GeneralFunction::intance->GiveRewards("Connect with Email Rewards", [&](const base::Json&) { answered = true; }, {}, 0, 1000);
        d.Frames(2.0);
        EXPECT_FALSE(answered);
        EXPECT_EQ(server_.Scalar("SELECT gold FROM accounts WHERE user_id = '" + ann.userId + "'"), rewarded);

        // A second device signs in with the address and password.
        EXPECT_EQ(Login(d, "ann@example.com", "ann-secret", "", "annes-tablet"), 200);
    });
    ann.Join();
    EXPECT_TRUE(ann.done);
}

TEST_F(AccountProcess, AChangedPasswordSignsTheOldTokenOutAndKeepsThisDeviceSignedIn) {
    link_test::Player bob("Bob", server_, io_, HubContent());
    bob.Run([&](Device& d) {
        const Ref<HomeScene> hub = HomeScene::instance;
        ASSERT_TRUE(Connect(d, "bob@example.com", "bob-secret"));
        const std::string oldToken = GameManager::LoginToken();

        // The checks in their order: new = current comes before the confirmation.
        hub->OpenChangePasswordPopup();
        hub->CPP_CurrentPassword->SetText("bob-secret");
        hub->CPP_NewPassword->SetText("bob-secret");
        hub->CPP_CNewPassword->SetText("other-one");
        hub->OnContinueChangePassword();
        EXPECT_EQ(Toast(), "Current Password and New Password must be Different");

        // A wrong current password is refused by the server; nothing changes.
        hub->CPP_CurrentPassword->SetText("not-bobs");
        hub->CPP_NewPassword->SetText("bob-secret-2");
        hub->CPP_CNewPassword->SetText("bob-secret-2");
        hub->OnContinueChangePassword();
        EXPECT_TRUE(d.Pump([] { return Toast() == "Current password is wrong"; }));
        EXPECT_EQ(GameManager::LoginToken(), oldToken);

        hub->CPP_CurrentPassword->SetText("bob-secret");
        hub->OnContinueChangePassword();
        ASSERT_TRUE(d.Pump([&] { return GameManager::LoginToken() != oldToken; }, 30s));
        EXPECT_FALSE(hub->changePasswordPopup->isOpen && !hub->changePasswordPopup->isPlaying());
        const std::string newToken = GameManager::LoginToken();
        EXPECT_FALSE(newToken.empty());
        // A device still holding the old token cannot sign in with it; this one's new token works.
        EXPECT_EQ(Login(d, "bob@example.com", "", oldToken, GameManager::DeviceId()), 401);
        EXPECT_EQ(Login(d, "bob@example.com", "", newToken, GameManager::DeviceId()), 200);
        EXPECT_EQ(Login(d, "bob@example.com", "bob-secret", "", "bobs-laptop"), 400) << "the old password is gone";
        EXPECT_EQ(Login(d, "bob@example.com", "bob-secret-2", "", "bobs-laptop"), 200);
    });
    bob.Join();
    EXPECT_TRUE(bob.done);
}

TEST_F(AccountProcess, AnEditedProfileIsKeptByTheServerAndABugReportCarriesTheRedactedLog) {
    link_test::Player cy("Cy", server_, io_, HubContent());
    cy.Run([&](Device& d) {
        const Ref<HomeScene> hub = HomeScene::instance;
        hub->OnAvatarSuccess("Cyrano", game::ProfileImageType::DefaultProfile, "profileImage1", "profileFrame0");
        ASSERT_TRUE(d.Pump([] { return GameManager::PlayerName() == "Cyrano"; }, 30s));
        EXPECT_EQ(hub->playerNameTxt->Text(), "Cyrano");
        EXPECT_EQ(server_.Scalar("SELECT name FROM accounts WHERE user_id = '" + cy.userId + "'"), "Cyrano");
        EXPECT_EQ(GameManager::profileImageId(), "profileImage1");

        // The settings screen's bug report (the session's overlays hold the screen), with the
        // newest log attached: the log file as the first scene keeps it.
        const Ref<game::SettingScreen> screen = game::SettingScreen::instance;
        ASSERT_TRUE(screen);
        (void)SceneObject::Create("QXLogFileManager")->AddComponent<game::QXLogFileManager>();
        d.Frames(0.5);
        base::Log::Info("test", "a line of the log with LoginToken=" + GameManager::LoginToken());
        screen->OnReportBug();
        screen->RB_email->SetText("cy@example.com");
        screen->RB_description->SetText("the map froze");
        screen->OnSubmitReportBug();
        ASSERT_TRUE(d.Pump([] { return Toast() == "Thank you! Your report was sent."; }, 30s)) << Toast();
        EXPECT_EQ(server_.Scalar("SELECT description FROM bug_reports WHERE user_id = '" + cy.userId + "'"), "the map froze");
        const std::string attached = server_.Scalar("SELECT file_data FROM bug_reports WHERE user_id = '" + cy.userId + "'");
        ASSERT_FALSE(attached.empty());
        const std::string log = base::Base64DecodeText(attached).value_or("");
        EXPECT_NE(log.find("a line of the log"), std::string::npos);
        EXPECT_EQ(log.find(GameManager::LoginToken()), std::string::npos) << "no token in the attached log";
    });
    cy.Join();
    EXPECT_TRUE(cy.done);
}

}  // namespace
