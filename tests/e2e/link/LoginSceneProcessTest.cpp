// The login scene and the avatar picker against the real squadfall-server, pressed through the
// pointer as a person would: guest sign-up, e-mail registration, the forgotten-password road
// and a mistyped login.
#include "LinkDevice.h"

#include <game/core/LevelScript/GameDataAsset.h>
#include <game/core/LevelScript/GameDataComponent.h>
#include <game/server/AssetBundleManager/AssetBundleManager.h>
#include <game/server/Login/ChooseAvatar.h>
#include <game/server/Login/LoginScene.h>
#include <game/server/Login/SignIn.h>

#include <engine/content/Scenes.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Pointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {
using namespace link_test;

// Plays the login scene against a real server process. Each test builds a device with NewDevice,
// opens the scene with OpenLogin, then presses, types and reads the screen through Press, Type and
// Screen, and checks the result in the UI dump, the captured log and the server's accounts table.
// Run starts and stops the app around its body, so a second run on the same data folder is a
// restart and a run on another folder is another device, both on the same server. A failed ASSERT
// inside a body or a void helper leaves only that lambda or helper; the code after it still runs.
class LoginSceneTest : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no device is started
    // without a server; the process output is printed as the reason.
    void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.Process().Output(); }
    /// A device whose content holds the shipped scenes too; its server entry names `url`
    /// (by default the test's server).
    Device NewDevice(const fs::path& data, const std::string& url = "") {
        // WriteContent copies only the Resources folder and the tags file, so the scenes have to
        // travel as extra files, or Scenes::Load would have no scene file in this content folder.
        // They are read in binary mode to keep their bytes unchanged.
        std::vector<std::pair<std::string, std::string>> scenes;
        for (const auto& entry : fs::directory_iterator(fs::path(SF_SOURCE_DIR) / "content/scenes")) {
            std::ifstream in(entry.path(), std::ios::binary);
            scenes.emplace_back("scenes/" + entry.path().filename().string(),
                                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        }
        // The key is the test server's even when `url` points elsewhere, so an offline device
        // differs from an online one in its address alone. The tests call Run on the returned
        // temporary; that works because Run joins its thread before it returns.
        Device device(data, url.empty() ? server_.Url() : url, server_.ApiKey(), scenes);
        device.appVersion = "0.1.0";  // the version the server's settings ask for: no update popup
        return device;
    }

    /// The objects the first scene leaves behind.
    static void Prepare(Device& device) {
        // Session clones the session template and returns the static instance, so an empty result
        // here means that the session object never came up.
        ASSERT_TRUE(device.Session());
        const auto bundles = engine::SceneObject::Create("AssetBundleManager")->AddComponent<game::AssetBundleManager>();
        // Both flags are set before another frame is pumped, so the component's first frame
        // already finds start-up initialisation switched off and the manager marked as
        // initialised.
        bundles->initOnStart = false;
        bundles->isInitialized = true;
        (void)engine::SceneObject::Create("GameData")->AddComponent<game::GameDataComponent>();
    }
    /// The objects the first scene leaves behind, then the login scene, started.
    static void OpenLogin(Device& device) {
        // The session, bundle and game data objects must exist before the scene loads. The scene
        // counts as up once its static instance is set; the further second of game time, about 50
        // frames, lets its start-up work run before a test presses anything.
        Prepare(device);
        ASSERT_TRUE(engine::Scenes::Load("Login"));
        ASSERT_TRUE(device.Pump([] { return static_cast<bool>(game::LoginScene::intance); }));
        device.Frames(1.0);
    }
    // Searches the dump of the whole UI for a piece of text, pumping frames for up to 20 s of real
    // time. The condition is tested before the first frame, so text still on screen from an
    // earlier step passes at once; callers must let old toasts go first.
    static bool Screen(Device& device, const std::string& text) {
        return device.Pump([&] { return ui::DumpUI().find(text) != std::string::npos; });
    }
    // Puts the whole text into the field in one step, without key presses, and replaces what was
    // there. A missing object or field fails the test but returns only from here, so the caller
    // goes on to its next check.
    static void Type(const std::string& path, const std::string& text) {
        const auto object = ui::Pointer::FindByPath(path);
        ASSERT_TRUE(object) << path;
        const auto field = object->Get<ui::TextField>();
        ASSERT_TRUE(field) << path;
        field->SetText(text);
    }
    // Gives an empty name while no scene is active, so a wait for a named scene simply keeps
    // pumping.
    static std::string ActiveScene() {
        const auto scene = engine::Scenes::Active();
        return scene ? scene->Name() : std::string();
    }
    // Reports a failed click with the UI dump as a non-fatal failure, because a fatal assertion
    // cannot be used in a function that returns a value. Callers wrap the call in ASSERT_TRUE to
    // stop their body there.
    static bool Press(Device& device, const std::string& path) {
        device.Frames(0.3);  // popups finish their opening animation
        const bool pressed = ui::Pointer::Click(path);
        if (!pressed) ADD_FAILURE() << "cannot press " << path << " on\n" << ui::DumpUI();
        return pressed;
    }

    // The framework builds a new fixture for each test, so each one has its own server object,
    // while the devices within a test share it. That is why an account outlives the device that
    // made it, and why the tests can count the whole accounts table.
    e2e::ServerProcess server_;
};

// The form prefixes end in a slash because At joins prefix and name without adding a separator.
constexpr std::string_view kLoginForm = "LoginCanvas/MainLoginSignupPopup/LoginPopup/";
constexpr std::string_view kRegisterForm = "LoginCanvas/MainLoginSignupPopup/RegisterPopup/";
constexpr std::string_view kPicker = "AvatarCanvas/ChooseAvatar/";

// Both parts become strings first, since two string views cannot be added. At(kPicker, "Name")
// gives "AvatarCanvas/ChooseAvatar/Name".
std::string At(std::string_view form, std::string_view name) { return std::string(form) + std::string(name); }

}  // namespace

TEST_F(LoginSceneTest, AGuestWithoutAnAccountSignsUpThroughThePickerWithFreeItemsOnly) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        OpenLogin(device);
        // The capture starts once the scene is open, so the log checks below concern the sign-up
        // and not the start of the scene.
        base::LogCapture capture;
        ASSERT_TRUE(Press(device, "LoginCanvas/GuestButton"));
        ASSERT_TRUE(Screen(device, "Login with Guest")) << ui::DumpUI();
        // Only free items are offered to a new account.
        EXPECT_TRUE(ui::Pointer::FindByPath(At(kPicker, "ImageList/Content/profileImage1")));
        EXPECT_FALSE(ui::Pointer::FindByPath(At(kPicker, "ImageList/Content/profileImage2")));
        EXPECT_FALSE(ui::Pointer::FindByPath(At(kPicker, "ImageList/Content/SocialPicture")));
        ASSERT_TRUE(Press(device, At(kPicker, "ImageList/Content/profileImage1")));

        // Five characters as typed but two without the spaces, so the toast appears only if the
        // minimum of three is measured on the trimmed name. The empty accounts table then shows
        // that the refusal came before any account was made.
        Type(At(kPicker, "Name"), "  Al ");
        ASSERT_TRUE(Press(device, At(kPicker, "ContinueButton")));
        EXPECT_TRUE(Screen(device, "Enter Minimum 3 characters."));
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "0");

        Type(At(kPicker, "Name"), "  Nova Rider ");
        ASSERT_TRUE(Press(device, At(kPicker, "ContinueButton")));
        // The limit is real time, while each pumped frame moves the game clock by 20 ms; the
        // registration and the scene change both have to finish within it.
        ASSERT_TRUE(device.Pump([] { return ActiveScene() == "TutorialLevel"; }, 60s)) << ActiveScene();
        EXPECT_TRUE(capture.Contains("GuestSignup_Completed"));
        EXPECT_TRUE(GameManager::isLogin());
        // The row shows what was really sent: the name without its outer spaces, the picture
        // pressed in the picker, and login type 0, the value used for guests throughout these
        // tests.
        EXPECT_EQ(server_.Scalar("SELECT name || '|' || profile_image || '|' || login_type FROM accounts"),
                  "Nova Rider|profileImage1|0");
    });
}

TEST_F(LoginSceneTest, EmailRegistrationChecksTheFieldsAndTheAddressThenRegistersThroughThePicker) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        OpenLogin(device);
        // Started after the scene has opened, so a request line found later was caused by the
        // form, and before any password is typed, so the check for a leaked password covers the
        // whole registration.
        base::LogCapture capture;
        ASSERT_TRUE(Press(device, "LoginCanvas/EmailButton"));
        ASSERT_TRUE(Press(device, At(kLoginForm, "RegisterButton")));
        struct Case {
            std::string email, password, confirm, toast;
        };
        // Each case breaks one rule and keeps the others, so its toast tells which check refused
        // it. The empty and the five-letter passwords are confirmed correctly, for example, and
        // can fail only on the password itself.
        const std::vector<Case> refused = {
            {"   ", "secret1", "secret1", "Enter Valid Email"},
            {"not-an-address", "secret1", "secret1", "Enter Valid Email"},
            {"ann@example.com", "", "", "Enter Valid Password"},
            {"ann@example.com", "five5", "five5", "Enter Valid Password"},
            {"ann@example.com", "secret1", "secret2", "Password and Confirm Password must same"},
        };
        for (const Case& c : refused) {
            Type(At(kRegisterForm, "Email"), c.email);
            Type(At(kRegisterForm, "Password"), c.password);
            Type(At(kRegisterForm, "ConfirmPassword"), c.confirm);
            ASSERT_TRUE(Press(device, At(kRegisterForm, "ContinueButton")));
            EXPECT_TRUE(Screen(device, c.toast)) << c.email << " / " << c.password;
            // The first two cases expect the same words. If the first toast were still up, Screen
            // would find it and the second case would pass without being checked.
            device.Frames(3.0);  // the toast goes before the next case
        }
        // None of the five refusals may reach the server: the fields are checked on the device
        // before any account request is sent.
        EXPECT_FALSE(capture.Contains("API : auth/"));

        Type(At(kRegisterForm, "Email"), "ann@example.com");
        // Together with the refused "five5" this pins the limit from both sides: five characters
        // fail and six pass.
        Type(At(kRegisterForm, "Password"), "six666");  // exactly the shortest password
        Type(At(kRegisterForm, "ConfirmPassword"), "six666");
        ASSERT_TRUE(Press(device, At(kRegisterForm, "ContinueButton")));
        ASSERT_TRUE(Screen(device, "Register with Email")) << ui::DumpUI();
        // The address is checked with the server before the picker opens, so a taken address is
        // reported before the player has chosen a name and a picture.
        EXPECT_TRUE(capture.Contains("API : auth/email/validate"));
        Type(At(kPicker, "Name"), "Ann of the Fall");
        ASSERT_TRUE(Press(device, At(kPicker, "ContinueButton")));
        ASSERT_TRUE(device.Pump([] { return ActiveScene() == "TutorialLevel"; }, 60s)) << ActiveScene();
        EXPECT_TRUE(capture.Contains("EmailSignup_Completed"));
        // The password has gone through the form and into the registration by now, so this also
        // covers the log lines written for the requests.
        EXPECT_FALSE(capture.Contains("six666"));
        // Login type 2 marks an e-mail account, in contrast to 0 for the guest.
        EXPECT_EQ(server_.Scalar("SELECT email || '|' || name || '|' || login_type FROM accounts"),
                  "ann@example.com|Ann of the Fall|2");
    });

    // A second device: the address is taken now, so the check refuses it with the server's word.
    Folder other;
    // A new data folder but the same server, so this device knows nothing of Ann while her account
    // is still in the table.
    NewDevice(other.path).Run([&](Device& device) {
        OpenLogin(device);
        ASSERT_TRUE(Press(device, "LoginCanvas/EmailButton"));
        ASSERT_TRUE(Press(device, At(kLoginForm, "RegisterButton")));
        Type(At(kRegisterForm, "Email"), "ann@example.com");
        Type(At(kRegisterForm, "Password"), "another1");
        Type(At(kRegisterForm, "ConfirmPassword"), "another1");
        ASSERT_TRUE(Press(device, At(kRegisterForm, "ContinueButton")));
        EXPECT_TRUE(Screen(device, "Email already registered"));
        // Absence cannot be waited for, so the dump is read once, after the toast has shown that
        // the server's answer was handled. A picker opened in spite of the refusal would show this
        // title.
        EXPECT_EQ(ui::DumpUI().find("Register with Email"), std::string::npos);
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
    });
}

TEST_F(LoginSceneTest, AForgottenPasswordIsResetWithTheMailedCodeAndTheNewOneSignsIn) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        ASSERT_TRUE(device.Session());
        // The account is made by a direct request under another device id, and its reply is never
        // applied to GameManager. This device therefore holds no login from it, and the login form
        // can be tested with the new password.
        const base::Json account{{"Name", "Cat"},
                                 {"Email", "cat@example.com"},
                                 {"Password", "old-secret"},
                                 {"LoginType", 2},
                                 {"SocialId", ""},
                                 {"ProfileImageType", 0},
                                 {"ProfileImage", "profileImage0"},
                                 {"ProfileImageFrame", "profileFrame0"},
                                 {"DeviceType", 0},
                                 {"DeviceId", "other-device"},
                                 {"NotificationId", ""},
                                 {"AppVersion", GameManager::AppVersion()},
                                 {"PlayerData", base::Json::object()}};
        const auto made = game::WebRequest::Create(game::APIName::SignUpURL, account);
        engine::StartRoutine(made->Send());
        // The request is a routine that moves on with the frames, so frames must be pumped until
        // it is done before its reply is read.
        ASSERT_TRUE(device.Pump([&] { return made->isDone(); }));
        ASSERT_EQ(made->responseJson().StatusCode(), 200);

        OpenLogin(device);
        base::LogCapture capture;
        ASSERT_TRUE(Press(device, "LoginCanvas/EmailButton"));
        ASSERT_TRUE(Press(device, At(kLoginForm, "ForgotPasswordButton")));
        // The refused address leaves the popup open, so the same field takes the right address
        // next.
        Type("LoginCanvas/MainLoginSignupPopup/ResetPasswordSendEmailPopup/Email", "bad address");
        ASSERT_TRUE(Press(device, "LoginCanvas/MainLoginSignupPopup/ResetPasswordSendEmailPopup/ContinueButton"));
        EXPECT_TRUE(Screen(device, "Enter Valid Email"));
        Type("LoginCanvas/MainLoginSignupPopup/ResetPasswordSendEmailPopup/Email", "cat@example.com");
        ASSERT_TRUE(Press(device, "LoginCanvas/MainLoginSignupPopup/ResetPasswordSendEmailPopup/ContinueButton"));
        ASSERT_TRUE(Screen(device, "Set a new password"));

        std::smatch found;
        // The code is read from the server's own outbox table, which stands in for the player's
        // mailbox.
        const std::string mail = server_.Scalar("SELECT body FROM mail_outbox WHERE to_address = 'cat@example.com'");
        // The match results point into `mail` rather than holding copies, so that string has to
        // stay alive and unchanged while found[1], the six digits, is used below.
        ASSERT_TRUE(std::regex_search(mail, found, std::regex("code is ([0-9]{6})"))) << mail;
        const std::string final = "LoginCanvas/MainLoginSignupPopup/ResetPasswordFinalPopup/";
        struct Case {
            std::string code, password, confirm, toast;
        };
        // A blank code, a password one character short, and a confirmation that differs only in
        // the case of its last letter, which shows that the comparison is case-sensitive. The last
        // two use the real code, so the code cannot be what stops them.
        for (const Case& c : std::vector<Case>{{"  ", "new-secret", "new-secret", "Enter Valid Varification Code"},
                                               {found[1], "five5", "five5", "Enter Valid Password"},
                                               {found[1], "new-secret", "new-secreT", "Password and Confirm Password must same"}}) {
            Type(final + "Code", c.code);
            Type(final + "Password", c.password);
            Type(final + "ConfirmPassword", c.confirm);
            ASSERT_TRUE(Press(device, final + "ContinueButton"));
            EXPECT_TRUE(Screen(device, c.toast)) << c.code << " / " << c.password;
            device.Frames(3.0);
        }
        // The three refusals sent no reset request, so the mailed code has not been used yet when
        // the valid attempt follows.
        EXPECT_FALSE(capture.Contains("API : auth/password/reset"));
        Type(final + "Code", found[1]);
        Type(final + "Password", "new-secret");
        Type(final + "ConfirmPassword", "new-secret");
        ASSERT_TRUE(Press(device, final + "ContinueButton"));
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("ResetPassword_Completed"); }));
        // It ends on the emptied login form with the server's message.
        EXPECT_TRUE(Screen(device, "Sign in with e-mail"));
        const auto email = ui::Pointer::FindByPath(At(kLoginForm, "Email"));
        ASSERT_TRUE(email);
        // The form must not keep the old entry; the address and the new password are typed again
        // below.
        EXPECT_EQ(email->Get<ui::TextField>()->Text(), "");
        EXPECT_FALSE(capture.Contains("new-secret"));

        Type(At(kLoginForm, "Email"), "cat@example.com");
        Type(At(kLoginForm, "Password"), "new-secret");
        ASSERT_TRUE(Press(device, At(kLoginForm, "ContinueButton")));
        ASSERT_TRUE(device.Pump([] { return GameManager::isLogin(); }, 60s));
        EXPECT_TRUE(capture.Contains("Email_Signin"));
        // The login flag is already set at this point, but the log line of the socket login can
        // come later and needs its own wait.
        EXPECT_TRUE(device.Pump([&] { return capture.Contains("EmitLoginWebService"); }));
        // Only the address and the password were typed on this device, so the name can have come
        // only from the server's account.
        EXPECT_EQ(GameManager::PlayerName(), "Cat");
    });
}

TEST_F(LoginSceneTest, AMistypedEmailLoginOffersTheSignUpFormAndMakesNoAccount) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        OpenLogin(device);
        ASSERT_TRUE(Press(device, "LoginCanvas/EmailButton"));
        // The second address has an @ but no dot in its domain and still counts as invalid. The
        // third is well formed, so only the empty password can stop it.
        for (const auto& [email, password, toast] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"", "whatever", "Enter Valid Email"}, {"dan@example", "whatever", "Enter Valid Email"},
                 {"dan@example.com", "", "Enter Valid Password"}}) {
            Type(At(kLoginForm, "Email"), email);
            Type(At(kLoginForm, "Password"), password);
            ASSERT_TRUE(Press(device, At(kLoginForm, "ContinueButton")));
            EXPECT_TRUE(Screen(device, toast)) << email;
            device.Frames(3.0);
        }
        // Now both fields pass the device's checks, so the server has to answer, and it knows no
        // such address.
        Type(At(kLoginForm, "Email"), "dan@example.com");
        Type(At(kLoginForm, "Password"), "typo-pass");
        ASSERT_TRUE(Press(device, At(kLoginForm, "ContinueButton")));
        ASSERT_TRUE(Screen(device, "Sign up with e-mail")) << ui::DumpUI();
        EXPECT_TRUE(Screen(device, "No account"));
        EXPECT_EQ(ui::DumpUI().find("Login with Apple"), std::string::npos);
        const auto email = ui::Pointer::FindByPath(At(kRegisterForm, "Email"));
        ASSERT_TRUE(email);
        // The typed address is carried over into the sign-up form, so a player who does want an
        // account need not enter it again.
        EXPECT_EQ(email->Get<ui::TextField>()->Text(), "dan@example.com");
        // Being offered the sign-up form must not register anything by itself, nor count as signed
        // in.
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "0");
        EXPECT_FALSE(GameManager::isLogin());
    });
}

TEST_F(LoginSceneTest, AStoredLoginSignsInByItselfAndOtherwiseTheSessionStopsAndTheViewGoes) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        ASSERT_TRUE(device.Session());
        // A guest account made on this device earlier, as the splash makes it.
        game::SignIn::PrepareGuest();
        // Set between PrepareGuest and RegisterPayload: the payload call takes no name, so it has
        // to be in GameManager by then.
        GameManager::PlayerName("Stored Guest");
        const base::Json payload = game::SignIn::RegisterPayload();
        const auto made = game::WebRequest::Create(game::APIName::SignUpURL, payload);
        engine::StartRoutine(made->Send());
        ASSERT_TRUE(device.Pump([&] { return made->isDone(); }));
        ASSERT_EQ(made->responseJson().StatusCode(), 200);
        // Stores the new account on the device, together with the player data that was sent. The
        // two assertions below confirm the state the login scene needs to sign in by itself.
        game::SignIn::ApplyRegistration(made->responseJson().Content(), base::json::GetObject(payload, "PlayerData"));
        ASSERT_TRUE(GameManager::isLogin());
        ASSERT_FALSE(GameManager::LoginToken().empty());
        // Started after the registration, so the login request found below was sent by the opening
        // scene.
        base::LogCapture capture;
        OpenLogin(device);
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("EmitLoginWebService"); }, 60s));
        EXPECT_TRUE(capture.Contains("API : auth/login"));
        EXPECT_FALSE(capture.Contains("DisconnectFromRoomService Login Scene"));
        EXPECT_TRUE(capture.Contains("Login_Scene_Loaded"));
        EXPECT_TRUE(GameManager::isLogin());
        EXPECT_EQ(GameManager::PlayerName(), "Stored Guest");
    });
    // An empty folder holds no stored login, so the scene has to take its other path here.
    Folder fresh;
    NewDevice(fresh.path).Run([&](Device& device) {
        const auto session = device.Session();
        ASSERT_TRUE(session);
        device.Frames(0.5);
        // Opened by hand, as an earlier scene would leave it, so that the login scene has a view
        // to close. Without it the check for its absence would prove nothing.
        session->SetLoadingView(true, "Loading...", "");
        base::LogCapture capture;
        OpenLogin(device);
        EXPECT_TRUE(device.Pump([&] { return capture.Contains("Login_Scene_Loaded"); }));
        device.Frames(1.0);
        EXPECT_EQ(ui::DumpUI().find("LoadingView"), std::string::npos) << ui::DumpUI();
        // With nothing stored, the scene must wait for the player and send no login request of its
        // own.
        EXPECT_FALSE(capture.Contains("API : auth/login"));
    });
}

TEST_F(LoginSceneTest, ARefusedRegistrationKeepsThePickerOpenAndContinueSendsItAgain) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        OpenLogin(device);
        ASSERT_TRUE(Press(device, "LoginCanvas/EmailButton"));
        ASSERT_TRUE(Press(device, At(kLoginForm, "RegisterButton")));
        Type(At(kRegisterForm, "Email"), "eve@example.com");
        Type(At(kRegisterForm, "Password"), "secret1");
        Type(At(kRegisterForm, "ConfirmPassword"), "secret1");
        ASSERT_TRUE(Press(device, At(kRegisterForm, "ContinueButton")));
        // The address was still free when it was checked, so the picker is open; the registration
        // itself is what fails later.
        ASSERT_TRUE(Screen(device, "Register with Email"));

        // Someone else takes the address while the player picks a look.
        const base::Json other{{"Name", "Other Eve"}, {"Email", "eve@example.com"}, {"Password", "another1"}, {"LoginType", 2},
                               {"SocialId", ""}, {"ProfileImageType", 0}, {"ProfileImage", "profileImage0"},
                               {"ProfileImageFrame", "profileFrame0"}, {"DeviceType", 0}, {"DeviceId", "someone-else"},
                               {"NotificationId", ""}, {"AppVersion", GameManager::AppVersion()}, {"PlayerData", base::Json::object()}};
        // Sent only now because an earlier registration would already be refused by the address
        // check, and the picker would never open.
        const auto taken = game::WebRequest::Create(game::APIName::SignUpURL, other);
        engine::StartRoutine(taken->Send());
        ASSERT_TRUE(device.Pump([&] { return taken->isDone(); }));
        ASSERT_EQ(taken->responseJson().StatusCode(), 200);

        // Starts after the other registration has finished, so its request line is not counted
        // among the attempts below.
        base::LogCapture capture;
        Type(At(kPicker, "Name"), "Eve");
        for (int attempt = 1; attempt <= 2; ++attempt) {
            ASSERT_TRUE(Press(device, At(kPicker, "ContinueButton")));
            ASSERT_TRUE(device.Pump([&] {
                std::size_t sent = 0;
                for (const auto& line : capture.Lines()) {
                    // A comparison adds 0 or 1, so this counts the lines that have both texts, one
                    // for each registration sent.
                    sent += line.text.find("API : auth/register") != std::string::npos &&
                            line.text.find("Send Data") != std::string::npos;
                }
                // The count must match exactly: 1 after the first press and 2 after the second. A
                // press that sent nothing, or sent twice, makes the wait run out. The toast of the
                // first attempt has gone by the second, so each refusal has to show its own.
                return sent == static_cast<std::size_t>(attempt) && ui::DumpUI().find("Email already registered") != std::string::npos;
            })) << "attempt " << attempt << "\n" << ui::DumpUI();
            EXPECT_NE(ui::DumpUI().find("Register with Email"), std::string::npos) << "attempt " << attempt;
            device.Frames(3.0);
        }
        EXPECT_EQ(ActiveScene(), "Login");
        EXPECT_FALSE(GameManager::isLogin());
        // The one account is the other player's; neither attempt left a second row.
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
    });
}

namespace {

/// A guest made on this device through the game's own sign-up, as the splash makes it; its id.
std::string MakeGuest(Device& device, const std::string& name) {
    // The order matters: the guest identity and the name are put in place first, then the payload
    // is built from them.
    game::SignIn::PrepareGuest();
    GameManager::PlayerName(name);
    const base::Json payload = game::SignIn::RegisterPayload();
    const auto made = game::WebRequest::Create(game::APIName::SignUpURL, payload);
    engine::StartRoutine(made->Send());
    // The reply is read only if the wait succeeded. A timeout and a refusal both give an empty id,
    // which callers must check before they go on.
    if (!device.Pump([&] { return made->isDone(); }) || made->responseJson().StatusCode() != 200) return "";
    game::SignIn::ApplyRegistration(made->responseJson().Content(), base::json::GetObject(payload, "PlayerData"));
    return GameManager::UserId();
}

}  // namespace

// A guest has no password: whatever happened to the device in between, the guest button
// returns to the same account as long as the device kept its guest token.
TEST_F(LoginSceneTest, AnOfflineStartThenGuestSignsInTheSameGuest) {
    // Declared outside the runs, so all three starts use the same stored data, and `guest` carries
    // the id from the first run to the last.
    Folder data;
    std::string guest;
    NewDevice(data.path).Run([&](Device& device) {
        ASSERT_TRUE(device.Session());
        guest = MakeGuest(device, "Offline Guest");
        ASSERT_FALSE(guest.empty());
    });
    // The next start finds no server: the stored sign-in fails and the player presses "Guest".
    NewDevice(data.path, "http://127.0.0.1:" + std::to_string(FreePort())).Run([&](Device& device) {
        // Nothing listens on the chosen port, so the stored sign-in cannot reach a server. The two
        // seconds of game time after this give it room to fail before the button is pressed.
        OpenLogin(device);
        device.Frames(2.0);
        ASSERT_TRUE(Press(device, "LoginCanvas/GuestButton"));
        device.Frames(2.0);
        EXPECT_FALSE(GameManager::GuestLoginToken().empty()) << "the guest button erased the guest's token";
    });
    // The network is back and the player, still on the login scene, presses "Guest" again.
    NewDevice(data.path).Run([&](Device& device) {
        // Must come before the scene opens. With the stored login still marked as signed in, the
        // scene would sign in by itself and the guest button would not be tested.
        GameManager::isLogin(false);  // the login scene as the failed start left it, no sign-in of its own
        OpenLogin(device);
        base::LogCapture capture;
        ASSERT_TRUE(Press(device, "LoginCanvas/GuestButton"));
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("EmitLoginWebService"); }, 60s)) << ui::DumpUI();
        EXPECT_EQ(GameManager::UserId(), guest);
        // Still one row: the button found the old account instead of registering another guest.
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
    });
}

TEST_F(LoginSceneTest, ALogOutThenGuestReturnsToTheSameGuest) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        // Only the surrounding objects, not the login scene: the log-out below has to bring that
        // scene up itself.
        Prepare(device);
        const auto session = GeneralFunction::intance;
        ASSERT_TRUE(session);
        const std::string guest = MakeGuest(device, "Returning Guest");
        ASSERT_FALSE(guest.empty());
        ASSERT_TRUE(device.SignIn(session));
        session->Logout();
        ASSERT_TRUE(device.Pump([] { return static_cast<bool>(game::LoginScene::intance); }, 30s));
        EXPECT_FALSE(GameManager::isLogin());
        device.Frames(1.0);
        // The first sign-in may have written the same log line, so the capture starts after the
        // log-out and sees only the guest button's sign-in.
        base::LogCapture capture;
        ASSERT_TRUE(Press(device, "LoginCanvas/GuestButton"));
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("EmitLoginWebService"); }, 60s)) << ui::DumpUI();
        EXPECT_EQ(GameManager::UserId(), guest);
        EXPECT_TRUE(GameManager::isLogin());
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
    });
}

TEST_F(LoginSceneTest, ALostSignInReplyThenARestartSignsInTheSameGuest) {
    Folder data;
    std::string guest;
    NewDevice(data.path).Run([&](Device& device) {
        ASSERT_TRUE(device.Session());
        guest = MakeGuest(device, "Patient Guest");
        ASSERT_FALSE(guest.empty());
        // A sign-in whose reply never reaches the app (killed before it stored it).
        const auto lost = game::WebRequest::Create(game::APIName::LoginURL, game::SignIn::LoginPayload());
        // The server completes this sign-in, but the reply is dropped without being applied. The
        // device keeps just what the registration stored, and the restart below must still be
        // accepted with that.
        engine::StartRoutine(lost->Send());
        ASSERT_TRUE(device.Pump([&] { return lost->isDone(); }));
        ASSERT_EQ(lost->responseJson().StatusCode(), 200);
    });
    NewDevice(data.path).Run([&](Device& device) {
        base::LogCapture capture;
        OpenLogin(device);  // a stored sign-in signs in by itself
        ASSERT_TRUE(device.Pump([&] { return capture.Contains("EmitLoginWebService"); }, 60s)) << ui::DumpUI();
        // The same id and a single row show that the lost reply cost the player neither the
        // account nor the stored login.
        EXPECT_EQ(GameManager::UserId(), guest);
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts"), "1");
    });
}

TEST_F(LoginSceneTest, AWipedDataFolderThenGuestMakesANewGuest) {
    Folder data;
    std::string first;
    NewDevice(data.path).Run([&](Device& device) {
        ASSERT_TRUE(device.Session());
        first = MakeGuest(device, "First Guest");
        ASSERT_FALSE(first.empty());
    });
    Folder wiped;  // the same device, its app data gone
    NewDevice(wiped.path).Run([&](Device& device) {
        OpenLogin(device);
        ASSERT_TRUE(Press(device, "LoginCanvas/GuestButton"));
        ASSERT_TRUE(Screen(device, "Login with Guest")) << ui::DumpUI();  // "no account matches": the picker
        ASSERT_TRUE(Press(device, At(kPicker, "ImageList/Content/profileImage1")));
        Type(At(kPicker, "Name"), "Second Guest");
        ASSERT_TRUE(Press(device, At(kPicker, "ContinueButton")));
        ASSERT_TRUE(device.Pump([] { return ActiveScene() == "TutorialLevel"; }, 60s)) << ActiveScene() << ui::DumpUI();
        EXPECT_TRUE(GameManager::isLogin());
        // The new guest has an id of its own, and the count of two accounts not marked as deleted
        // shows that the first guest was left in place.
        EXPECT_NE(GameManager::UserId(), first);
        EXPECT_FALSE(GameManager::GuestLoginToken().empty());
        EXPECT_EQ(server_.Scalar("SELECT COUNT(*) FROM accounts WHERE deleted_at IS NULL"), "2");
    });
}

TEST_F(LoginSceneTest, ATokenRevokedWhileTheDeviceWasAwayEndsOnTheLoginSceneAtTheReconnect) {
    Folder data;
    NewDevice(data.path).Run([&](Device& device) {
        Prepare(device);
        const auto session = GeneralFunction::intance;
        ASSERT_TRUE(session);
        // an e-mail account of this device, signed in with its socket open
        game::SignIn::UseEmailAccount("away@example.com");
        // No picker runs in this test, so the name, picture and frame it would have chosen are set
        // by hand before the payload is built.
        GameManager::PlayerName("Away");
        GameManager::profileImageId("profileImage0");
        GameManager::profileFrameId("profileFrame0");
        // An e-mail account needs a password, so it is passed here; the guest payloads are built
        // without one.
        const base::Json payload = game::SignIn::RegisterPayload("secret1");
        const auto made = game::WebRequest::Create(game::APIName::SignUpURL, payload);
        engine::StartRoutine(made->Send());
        ASSERT_TRUE(device.Pump([&] { return made->isDone(); }));
        ASSERT_EQ(made->responseJson().StatusCode(), 200);
        game::SignIn::ApplyRegistration(made->responseJson().Content(), base::json::GetObject(payload, "PlayerData"));
        ASSERT_TRUE(device.SignIn(session));
        // The socket is closed before the other sign-in, so this device can learn of its revoked
        // token only when it connects again.
        session->StopSocket();  // the device goes away

        // meanwhile the account signs in on another device, which revokes this one's token
        const base::Json elsewhere{{"UserId", "-1"}, {"Email", "away@example.com"}, {"Password", "secret1"},
                                   {"LoginType", 2}, {"SocialId", ""}, {"DeviceType", 0}, {"DeviceId", "another-phone"},
                                   {"NotificationId", ""}, {"AppVersion", GameManager::AppVersion()}};
        // The reply is checked but not applied, so this device still holds the old token when it
        // reconnects.
        const auto other = game::WebRequest::Create(game::APIName::LoginURL, elsewhere);
        engine::StartRoutine(other->Send());
        ASSERT_TRUE(device.Pump([&] { return other->isDone(); }));
        ASSERT_EQ(other->responseJson().StatusCode(), 200);

        base::LogCapture capture;
        session->StartSocket();  // back: the connect is refused, and that is a log-out
        // The test never loads the login scene itself, so reaching it shows that the refused
        // connect led there.
        ASSERT_TRUE(device.Pump([&] { return ActiveScene() == "Login"; }, 30s)) << ActiveScene();
        EXPECT_FALSE(GameManager::isLogin());
        EXPECT_TRUE(capture.Contains("OnConnectError"));
        const auto refusals = [&] {
            // Held in a local so that the begin and end of the count belong to the same list.
            const auto lines = capture.Lines();
            return std::count_if(lines.begin(), lines.end(),
                                 [](const base::LogLine& l) { return l.text.find("refused namespace") != std::string::npos; });
        };
        const auto before = refusals();
        device.Frames(12.0);  // two reconnect delays: the refused socket does not try again
        // Compared with the earlier count, not with zero, because the refused connect may already
        // have logged its line.
        EXPECT_EQ(refusals(), before);
    });
}
