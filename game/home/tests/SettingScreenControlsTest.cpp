// The shipped settings screen on real widgets and frames: the one-time sensitivity reset, the
// sliders driving their labels and the camera states, the first-run quality by memory, the
// frame rates, where it opens (hub, level, elsewhere), the tabs, and the forms' checks.
#include "../../tests/TestClient.h"

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>
#include <game/hud/LevelUI.h>
#include <game/hud/SetupGameControls.h>
#include <game/match/GameScene/LevelManager.h>

#include <base/Log.h>
#include <character/ThirdPersonCamera.h>
#include <engine/content/Builtin.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/App.h>
#include <engine/platform/Device.h>
#include <engine/platform/Display.h>
#include <engine/platform/Preferences.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

/// The shipped screen, woken as the overlays wake it.
Ref<SettingScreen> ShippedScreen() {
    // The test works on a clone, so the widgets it changes are its own copy's.
    const Ref<SceneObject> screen = engine::Clone(engine::Builtin::Load<SceneObject>("UI/SettingScreen"));
    // An empty Ref is handed on for the caller to assert on.
    return screen ? screen->Get<SettingScreen>() : Ref<SettingScreen>();
}

// Looks the state up by name among the mission states. A missing state gives -1, which no expected
// sensitivity equals, so the check fails instead of reading through null.
float Sensitivity(const SettingScreen& screen, std::string_view state) {
    const kit::CameraState* found = screen.missionCameraState->Find(state);
    return found ? found->xMouseSensitivity : -1;
}

// Runs the reset once with an outdated version and once with the applied one, destroying the
// screen in between, to show that values the player sets later survive the next wake.
TEST(SettingScreenControls, TheSensitivityResetRunsOncePerVersionAndTheSlidersDriveLabelsAndCameraStates) {
    RunGameClient([](engine::Client& client) {
        // 80 and 70 differ from the reset's 50 and 40, so the checks below can pass only if the
        // reset has overwritten them.
        GameManager::Camera3rdPValue(80);
        GameManager::Scope3xValue(70);
        // Version 0 makes the reset due; afterwards the key holds 2, which is what stops the
        // second run.
        engine::Preferences::SetInt(SettingScreen::ResetVersionKey, 0);
        base::LogCapture log;
        Ref<SettingScreen> screen = ShippedScreen();
        ASSERT_TRUE(screen);
        // The instance is already set when the clone returns, before a frame has run.
        ASSERT_EQ(SettingScreen::instance, screen);
        client.Advance(0.02);
        EXPECT_TRUE(log.Contains("ReportEvent: AutoResetAllCameraSensitivity_2"));
        EXPECT_EQ(engine::Preferences::GetInt(SettingScreen::ResetVersionKey), 2);
        EXPECT_EQ(GameManager::Camera3rdPValue(), 50);
        EXPECT_EQ(GameManager::Scope3xValue(), 40);
        EXPECT_EQ(GameManager::Scope8xValue(), 6);
        EXPECT_EQ(GameManager::ScopeRedDotValue(), 30);
        EXPECT_FLOAT_EQ(GameManager::GyroSensitivity().Value(), 20);
        EXPECT_FLOAT_EQ(GameManager::CameraSpeedAcceleration().Value(), 0.04f);
        EXPECT_EQ(screen->camera3rdPersonText->Text(), "50%");
        // The gyro label is a share of the slider's 20, not the raw value: 20 shows as 100%.
        EXPECT_EQ(screen->gyroSensitivityText->Text(), "100%");
        // Third-person value 50 becomes 0.1 on these five states, a factor of 0.002. One axis is
        // read from the mission states and the other from the multiplayer states, so both sets are
        // covered.
        for (const char* state : {"Aiming", "Strafing", "Crouch", "Default", "CrouchingAiming"}) {
            EXPECT_FLOAT_EQ(Sensitivity(*screen, state), 0.1f) << state;
            EXPECT_FLOAT_EQ(screen->multiplayerCameraState->Find(state)->yMouseSensitivity, 0.1f) << state;
        }

        // A slider moved: its value is kept (truncated), shown and put on its states.
        screen->camera3rdPerson->SetValue(73);
        EXPECT_EQ(GameManager::Camera3rdPValue(), 73);
        EXPECT_EQ(screen->camera3rdPersonText->Text(), "73%");
        // 73 * 0.002 = 0.146.
        EXPECT_NEAR(Sensitivity(*screen, "Aiming"), 0.146f, 1e-5);
        // A value between whole numbers is kept truncated.
        screen->OnSensivity3xChange(41.9f);
        EXPECT_EQ(GameManager::Scope3xValue(), 41);
        EXPECT_EQ(screen->scope3xText->Text(), "41%");
        screen->gyroSensitivitySlider->SetValue(7.5f);
        // 7.5 of 20 is 37.5%, and the label cuts the fraction off.
        EXPECT_EQ(screen->gyroSensitivityText->Text(), "37%");

        // The next wake with the version applied changes nothing.
        engine::DestroyNow(screen->Owner());
        // The instance must be empty again before the next screen wakes, since a later copy does
        // not replace a living one.
        EXPECT_FALSE(SettingScreen::instance);
        log.Clear();
        screen = ShippedScreen();
        client.Advance(0.02);
        EXPECT_FALSE(log.Contains("AutoResetAllCameraSensitivity"));
        EXPECT_EQ(GameManager::Camera3rdPValue(), 73);
        // The new screen's slider takes its position from the stored value, so it shows 73 and not
        // the reset's 50.
        EXPECT_FLOAT_EQ(screen->camera3rdPerson->Value(), 73);
    });
}

// Checks the delayed first choice for three memory sizes, then that the player's own toggles
// override it.
TEST(SettingScreenControls, TheFirstRunPicksQualityAndFrameRateByMemoryFiveSecondsAfterWaking) {
    struct Case {
        int megabytes;
        GameQualitySettings quality;
        int fps;
        double fixedStep;
    };
    // The fixed step is one frame at the chosen rate, for example 1 / 45 = 0.02222222. The first
    // two sizes share a quality and differ in frame rate, so the two choices are checked apart.
    for (const Case& c : {Case{8192, GameQualitySettings::Medium, 60, 0.01666667},
                          Case{7168, GameQualitySettings::Medium, 45, 0.02222222},
                          Case{4096, GameQualitySettings::Low, 30, 0.03333334}}) {
        RunGameClient([&c](engine::Client& client) {
            // Set before the screen wakes, so the delayed choice finds this size.
            engine::Device::SetSystemMemorySize(c.megabytes);
            const Ref<SettingScreen> screen = ShippedScreen();
            client.Advance(0.02);
            // With the first frame this makes 4.52 s, still short of the 5 s; the next second
            // brings it to 5.52 s.
            Play(client, 4.5);
            EXPECT_FALSE(GameManager::isQualitySettingUpdated()) << "not before 5 s";
            Play(client, 1.0);
            EXPECT_TRUE(GameManager::isQualitySettingUpdated());
            EXPECT_EQ(GameManager::gameQualitySetting(), c.quality) << c.megabytes;
            EXPECT_EQ(engine::App::TargetFrameRate(), c.fps) << c.megabytes;
            EXPECT_NEAR(engine::Clock::Current().FixedStep(), c.fixedStep, 1e-7) << c.megabytes;
            // The enum's number serves both as the display's quality level and as the index into
            // QualityToggles, so its order must match both.
            EXPECT_EQ(engine::Display::QualityLevel(), static_cast<int>(c.quality));
            EXPECT_TRUE(screen->QualityToggles[static_cast<std::size_t>(c.quality)]->IsOn());
            EXPECT_FALSE(screen->ShadowsButtonsObject->IsActiveSelf()) << "shadows only at the highest quality";

            // A frame-rate and a quality toggle switched by the player.
            screen->FPSToggles[2]->SetIsOn(true);
            EXPECT_EQ(GameManager::gameFPSSetting(), GameFPSSettings::High);
            // The first case already ran at 60; the rise from 45 and from 30 in the other two
            // shows that the toggle takes effect.
            EXPECT_EQ(engine::App::TargetFrameRate(), 60);
            screen->QualityToggles[2]->SetIsOn(true);
            EXPECT_EQ(GameManager::gameQualitySetting(), GameQualitySettings::High);
            EXPECT_TRUE(screen->ShadowsButtonsObject->IsActiveSelf());
        });
    }
}

// Stores one value above the options and one below them, and expects both to be replaced by Low in
// the settings and on the toggles.
TEST(SettingScreenControls, AStoredQualityOrFrameRateWithoutAnOptionFallsBackToLow) {
    RunGameClient([](engine::Client& client) {
        // Marks the first-run choice as already made, so the stored values are the ones applied,
        // not a choice by memory.
        GameManager::isQualitySettingUpdated(true);
        GameManager::gameQualitySetting(static_cast<GameQualitySettings>(9));
        GameManager::gameFPSSetting(static_cast<GameFPSSettings>(-4));
        const Ref<SettingScreen> screen = ShippedScreen();
        client.Advance(0.02);
        base::LogCapture log;
        // Runs past the 5 s mark, because the stored values are applied on the same delay as the
        // first-run choice.
        Play(client, 5.2);
        // One match satisfies this check, so the quality and the frame rate are each verified
        // below.
        EXPECT_TRUE(log.Contains("has no option", base::LogLevel::Error));
        EXPECT_EQ(GameManager::gameQualitySetting(), GameQualitySettings::Low);
        EXPECT_EQ(GameManager::gameFPSSetting(), GameFPSSettings::Low);
        EXPECT_TRUE(screen->QualityToggles[0]->IsOn());
        EXPECT_TRUE(screen->FPSToggles[0]->IsOn());
    });
}

// Follows switches in both directions, from widget to setting and from setting to widget, and then
// goes through the tabs.
TEST(SettingScreenControls, SwitchesAreStoredAndTheTabsShowOnePageEach) {
    RunGameClient([](engine::Client& client) {
        // Stored before the screen wakes, so the toggle's first state can be compared with it.
        GameManager::IsAutoShoot().Value(true);
        const Ref<SettingScreen> screen = ShippedScreen();
        client.Advance(0.02);
        EXPECT_TRUE(screen->autoShootToggle->IsOn());
        screen->autoShootToggle->SetIsOn(false);
        EXPECT_FALSE(GameManager::IsAutoShoot().Value());
        // A change made elsewhere shows here without running the handler again.
        GameManager::IsAutoShoot().Value(true);
        EXPECT_TRUE(screen->autoShootToggle->IsOn());
        screen->gyroEnableToggle->SetIsOn(true);
        EXPECT_TRUE(GameManager::IsGyroEnable().Value());
        screen->ShadowsToggle->SetIsOn(false);
        EXPECT_FALSE(GameManager::isShadows());
        screen->musicToggle->SetIsOn(false);
        EXPECT_FALSE(GameManager::isBGMusic());
        screen->sfxToggle->SetIsOn(false);
        EXPECT_FALSE(GameManager::isSfxEffects());

        // Tab and page are paired by index. The inner loop visits all pages for each tab, so a
        // page left open by the previous tab would fail too.
        for (std::size_t tab = 0; tab < screen->HeaderToggles.size(); ++tab) {
            screen->HeaderToggles[tab]->SetIsOn(true);
            for (std::size_t page = 0; page < screen->ContentArea.size(); ++page) {
                EXPECT_EQ(screen->ContentArea[page]->IsActiveSelf(), page == tab) << tab << " " << page;
            }
        }
    });
}

// Opens the same screen first with neither a hub nor a level, then with a level in place, and
// compares what is shown. The level part also checks that closing puts the stored touch layout on
// the buttons.
TEST(SettingScreenControls, WhereItOpensDecidesWhatItShowsAndClosingInALevelReloadsTheTouchLayout) {
    RunGameClient([](engine::Client& client) {
        const Ref<SettingScreen> screen = ShippedScreen();
        client.Advance(0.02);
        // Elsewhere (no hub, no level): no hub-only objects, no account entries.
        GameManager::UserLoginType(LoginType::Guest);
        screen->OpenSettingPopup();
        EXPECT_FALSE(screen->connectToEmailObject->IsActiveSelf());
        EXPECT_FALSE(screen->changePasswordObject->IsActiveSelf());
        for (const auto& object : screen->showOnlyInHomeScene) EXPECT_FALSE(object->IsActiveSelf());
        EXPECT_TRUE(screen->DisableQualityButtonsObject->IsActiveSelf());
        EXPECT_TRUE(screen->TutorialButtonsObject->IsActiveSelf());
        Play(client, 0.3);
        EXPECT_TRUE(screen->popup->isOpen);

        // In a level: the quality options and the tutorial are hidden; closing applies the layout.
        const Ref<SceneObject> levelObject = SceneObject::Create("Level");
        // The level and the HUD stay inactive and their instances are assigned by hand: the screen
        // needs to find them, while their own start-up would need a whole match scene.
        levelObject->SetActive(false);
        LevelManager::instance = levelObject->AddComponent<LevelManager>();
        const Ref<SceneObject> hudObject = SceneObject::Create("HUD");
        hudObject->SetActive(false);
        LevelUI::instance = hudObject->AddComponent<LevelUI>();
        // The object's name must equal the ButtonName stored below, because the layout finds its
        // button by it.
        const Ref<SceneObject> fire = SceneObject::Create("Shoot");
        const Ref<ui::Rect> fireRect = fire->AddComponent<ui::Rect>();
        const Ref<SetupGameControls> controls = SceneObject::Create("Controls")->AddComponent<SetupGameControls>();
        controls->Buttons = {fireRect};
        LevelUI::instance->gameControls = controls;
        // The controls get their first frame before the layout is stored, so the position and
        // scale checked below cannot come from their own start.
        client.Advance(0.02);
        CoustomizeButtons layout;
        CoustomButton entry;
        entry.ButtonName = "Shoot";
        entry.CurPositions = {12, 34};
        entry.btnScale = 1.5f;
        layout.CoustomButtonData = {entry};
        layout.Store();
        screen->OpenSettingPopup();
        EXPECT_FALSE(screen->DisableQualityButtonsObject->IsActiveSelf());
        EXPECT_FALSE(screen->TutorialButtonsObject->IsActiveSelf());
        screen->CloseSettingPopup();
        // Read before another frame runs: the layout is applied within the close call, while
        // isOpen is checked after 0.3 s more.
        EXPECT_EQ(fireRect->AnchoredPosition(), glm::vec2(12, 34));
        EXPECT_FLOAT_EQ(fire->GetTransform().LocalScale().x, 1.5f);
        Play(client, 0.3);
        EXPECT_FALSE(screen->popup->isOpen);
        // The instances are static and would outlast this test, so they are emptied for the tests
        // that follow.
        LevelManager::instance = {};
        LevelUI::instance = {};
    });
}

// Submits forms with a blank field and expects no request, then a complete one and expects exactly
// one. Running routines are counted because a request runs as a routine of the screen.
TEST(SettingScreenControls, TheFormsRefuseEmptyFieldsInTheirOrderAndSendNothing) {
    RunGameClient([](engine::Client& client) {
        const Ref<SettingScreen> screen = ShippedScreen();
        client.Advance(0.02);
        struct Case {
            std::string email, description;
            const char* refusal;
        };
        screen->OnReportBug();
        // Each case leaves one field blank and fills the other. Spaces and tabs count as empty.
        for (const Case& c : {Case{"  ", "it broke", "Please Enter Your Email"},
                              Case{"a@b.co", " \t", "Please Enter Bug Description"}}) {
            screen->RB_email->SetText(c.email);
            screen->RB_description->SetText(c.description);
            // A new capture per case keeps one submission's log out of the next check.
            base::LogCapture log;
            screen->OnSubmitReportBug();
            // Two seconds of frames give a wrongly started request the time to show up in the log.
            client.Advance(2.0);
            EXPECT_FALSE(log.Contains("users/reportbug")) << c.refusal;
            EXPECT_EQ(screen->RunningRoutineCount(), 0u) << c.refusal;
        }
        struct Feedback {
            std::string name, email, description;
        };
        screen->OpenShareFeedBack();
        // Opening the form fills in the player's name, so the cases below must overwrite it to
        // test a blank one.
        EXPECT_EQ(screen->SF_name->Text(), GameManager::PlayerName());
        for (const Feedback& f : {Feedback{"", "", "hi"}, Feedback{" ", "a@b.co", "hi"}, Feedback{"Ann", "a@b.co", ""}}) {
            screen->SF_name->SetText(f.name);
            screen->SF_email->SetText(f.email);
            screen->SF_description->SetText(f.description);
            screen->OnShareFeedback();
            // No frame is needed first: the accepted form below shows its routine directly after
            // the call.
            EXPECT_EQ(screen->RunningRoutineCount(), 0u);
        }
        // Filled in, the form goes out (to no server here: the transport fails and nothing stays open).
        screen->SF_name->SetText("Ann");
        screen->SF_email->SetText("a@b.co");
        screen->SF_description->SetText("hi");
        screen->OnShareFeedback();
        EXPECT_EQ(screen->RunningRoutineCount(), 1u);
        // The transfer fails in real time: frames run until it has (bounded generously).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The wait ends when the routine does; the 60 s limit keeps a stuck request from hanging
        // the test run. It is measured on the steady clock because game time moves only with
        // Advance.
        while (screen->RunningRoutineCount() > 0 && std::chrono::steady_clock::now() < until) {
            client.Advance(0.05);
            // The pause gives the transfer real time to finish, which stepping the frames alone
            // would not.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(screen->RunningRoutineCount(), 0u) << "a failed transport ends the request";
    });
}

}  // namespace
}  // namespace game::test
