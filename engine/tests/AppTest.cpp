/*
 * Checks the platform layer as a headless client sees it: reading flags, choosing folders, and
 * what App, Device, Display, Clipboard and Preferences answer between a start and a stop. Most
 * tests hold a StartedApp, whose constructor calls App::Start and whose destructor calls
 * App::Stop. The state belongs to the thread that started the app. A restart forgets recorded
 * requests, while the device id and the preferences come back from the data folder. Restart tests
 * therefore put the first app in a block of its own, so that it stops before the second one
 * starts.
 */
#include <engine/platform/App.h>

#include <base/Executor.h>
#include <base/Log.h>
#include <engine/platform/Clipboard.h>
#include <engine/platform/Device.h>
#include <engine/platform/Display.h>
#include <engine/platform/Files.h>
#include <engine/platform/Preferences.h>

#include "PlatformTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using engine::App;
using engine::AppOptions;
using engine::Clipboard;
using engine::Device;
using engine::Display;
using engine::Files;
using engine::Preferences;
using engine::test::PlatformTestFolder;

namespace {

// Starts this thread's client on a data folder of its own, and stops it after.
class StartedApp final {
public:
    // A failed start is reported without ending the test, as ASSERT macros cannot be used in a
    // constructor. Declare the test folder before this object: locals are destroyed in reverse
    // order, so the app then stops while the folder object still exists.
    explicit StartedApp(const fs::path& dataFolder, std::string model = "TestPhone") {
        AppOptions options;
        options.dataFolder = dataFolder;
        options.version = "1.2.3";
        options.deviceModel = std::move(model);
        EXPECT_TRUE(App::Start(options));
    }
    // Runs on an early return too, so a failed ASSERT does not leave the app started for the next
    // test.
    ~StartedApp() { App::Stop(); }
    StartedApp(const StartedApp&) = delete;
    StartedApp& operator=(const StartedApp&) = delete;
};

}  // namespace

TEST(App, CommandLineFlagsAreTakenOutOfTheArguments) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string dataFolder;
        std::string contentFolder;
        std::vector<std::string> rest;
    };
    // A value may follow its flag as the next argument or after an equals sign, and the arguments
    // left over keep their order. A flag with a missing or empty value makes the call fail.
    const Case cases[] = {
        {{"--frames", "3", "--data-dir", "/tmp/a", "--content=/src/content"}, true, "/tmp/a", "/src/content",
         {"--frames", "3"}},
        {{"--data-dir=/tmp/b", "extra"}, true, "/tmp/b", "", {"extra"}},
        {{"--data-dirx", "y"}, true, "", "", {"--data-dirx", "y"}},  // only the exact flag
        {{"--data-dir"}, false, "", "", {}},
        {{"--content="}, false, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args = c.args;
        AppOptions options;
        std::string error;
        ASSERT_EQ(AppOptions::TakeArguments(args, options, error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(options.dataFolder, c.dataFolder);
        EXPECT_EQ(options.contentFolder, c.contentFolder);
        EXPECT_EQ(args, c.rest);
    }
}

// SQUADFALL_DATA_DIR wins and is used as it stands, then comes XDG_DATA_HOME with squadfall
// appended, then .local/share/squadfall under HOME. An empty first variable counts as unset, so
// the second row gives /xdg/squadfall.
TEST(App, DefaultDataFolderFollowsTheEnvironment) {
    struct Case {
        const char* dataDir;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/sf", "/xdg", "/home/p", "/srv/sf"},
        {"", "/xdg", "/home/p", "/xdg/squadfall"},
        {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/squadfall"},  // relative XDG is ignored
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/squadfall"},
    };
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    };
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The environment belongs to the whole process, so the old values are put back at the end; the
    // checks in between use EXPECT, as an early return would skip that. Values are copied because
    // a later setenv may invalidate the pointer from getenv, and nullopt marks a variable that was
    // not set.
    std::vector<Saved> saved;
    for (const char* name : {"SQUADFALL_DATA_DIR", "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        set("SQUADFALL_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(App::DefaultDataFolder(), fs::path(c.expected));
    }
    for (const Saved& s : saved) set(s.name, s.value ? s.value->c_str() : nullptr);
}

TEST(App, StartResolvesTheFoldersAndCreatesTheDataFolder) {
    PlatformTestFolder folder;
    // The test creates neither level itself, so Start has to make the parent folder too.
    const fs::path data = folder / "nested" / "data";
    StartedApp app(data);
    EXPECT_TRUE(App::IsStarted());
    EXPECT_EQ(App::DataFolder(), data);
    EXPECT_TRUE(Files::DirectoryExists(data));
    // The options name no content folder, so the one in the source tree is expected. The build has
    // to define SF_SOURCE_DIR for this.
    EXPECT_EQ(App::ContentFolder(), fs::path(SF_SOURCE_DIR) / "content");
    EXPECT_EQ(App::StreamingAssetsFolder(), App::ContentFolder() / "StreamingAssets");
    EXPECT_EQ(App::Version(), "1.2.3");
    EXPECT_EQ(App::Identifier(), "com.squadfall.game");
    EXPECT_EQ(App::PlatformName(), "Linux");
    EXPECT_FALSE(App::IsMobilePlatform());
    EXPECT_EQ(Device::Model(), "TestPhone");
}

TEST(App, RequestsOfThePlatformAreRecorded) {
    PlatformTestFolder folder;
    StartedApp app(folder.Path());
    base::LogCapture capture;

    EXPECT_EQ(App::InternetReachability(), engine::Reachability::ViaLocalAreaNetwork);
    App::SetInternetReachability(engine::Reachability::NotReachable);
    EXPECT_EQ(App::InternetReachability(), engine::Reachability::NotReachable);

    // The recorded list keeps the URL in full, while the log must not show the password value.
    App::OpenUrl("https://store.example/app?id=1&password=hunter2");
    ASSERT_EQ(App::OpenedUrls().size(), 1u);
    EXPECT_EQ(App::OpenedUrls()[0], "https://store.example/app?id=1&password=hunter2");
    EXPECT_TRUE(capture.Contains("open URL: https://store.example/app?id=1", base::LogLevel::Log));
    EXPECT_FALSE(capture.Contains("hunter2"));

    EXPECT_FALSE(App::IsQuitRequested());
    // Quit raises a flag and returns, so the code after it still runs.
    App::Quit();
    EXPECT_TRUE(App::IsQuitRequested());

    EXPECT_EQ(App::TargetFrameRate(), 60);
    App::SetTargetFrameRate(30);
    App::SetTargetFrameRate(0);  // refused
    EXPECT_EQ(App::TargetFrameRate(), 30);

    Device::Vibrate();
    Device::Vibrate();
    EXPECT_EQ(Device::VibrationCount(), 2);
    EXPECT_GT(Device::SystemMemorySize(), 0);
    Device::SetSystemMemorySize(6144);
    EXPECT_EQ(Device::SystemMemorySize(), 6144);

    EXPECT_EQ(Display::Width(), 1920);
    EXPECT_EQ(Display::Height(), 1080);
    Display::SetResolution(1280, 720, engine::FullScreenMode::FullScreenWindow);
    Display::SetResolution(0, 720, engine::FullScreenMode::Windowed);  // refused
    // A refused resolution changes nothing: the width stays 1280 and the mode does not become
    // Windowed.
    EXPECT_EQ(Display::Width(), 1280);
    EXPECT_EQ(Display::Mode(), engine::FullScreenMode::FullScreenWindow);
    EXPECT_EQ(Display::SleepTimeout(), Display::SystemSetting);
    Display::SetSleepTimeout(Display::NeverSleep);
    EXPECT_EQ(Display::SleepTimeout(), Display::NeverSleep);
    Display::SetQualityLevel(2, false);
    EXPECT_EQ(Display::QualityLevel(), 2);
    EXPECT_FALSE(Display::LastQualityChangeWasExpensive());
}

TEST(App, DeviceFactsAndTheClipboardAreStateTestsSet) {
    PlatformTestFolder folder;
    {
        StartedApp app(folder.Path());
        base::LogCapture capture;
        // headless: a desktop without a gyroscope whose screen density is unknown
        EXPECT_FALSE(Device::HasGyroscope());
        EXPECT_EQ(Device::Kind(), engine::DeviceKind::Desktop);
        EXPECT_FLOAT_EQ(Display::Dpi(), 0.0f);
        Device::SetHasGyroscope(true);
        Device::SetKind(engine::DeviceKind::Handheld);
        Display::SetDpi(326.0f);
        // NaN needs its own case, since it would slip past a check such as dpi < 0: comparisons of
        // that kind are false for it. The three values are refused and 326 stays.
        for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            Display::SetDpi(bad);
        }
        EXPECT_TRUE(Device::HasGyroscope());
        EXPECT_EQ(Device::Kind(), engine::DeviceKind::Handheld);
        EXPECT_FLOAT_EQ(Display::Dpi(), 326.0f);
        EXPECT_TRUE(capture.Contains("dpi is refused", base::LogLevel::Warning));

        EXPECT_EQ(Clipboard::Text(), "");
        // Text gives the latest copy, while Copies keeps both in the order they were made.
        Clipboard::SetText("ROOM-4821");
        Clipboard::SetText("Code: 77");
        EXPECT_EQ(Clipboard::Text(), "Code: 77");
        EXPECT_EQ(Clipboard::Copies(), (std::vector<std::string>{"ROOM-4821", "Code: 77"}));
    }
    // Same folder, new start: the gyroscope flag and the clipboard are back at their defaults,
    // unlike the device id, which is kept on disk.
    StartedApp again(folder.Path());
    EXPECT_FALSE(Device::HasGyroscope());
    EXPECT_EQ(Clipboard::Text(), "");
    EXPECT_TRUE(Clipboard::Copies().empty());
}

TEST(App, ARestartForgetsTheRecordedRequests) {
    PlatformTestFolder folder;
    {
        StartedApp app(folder.Path());
        App::Quit();
        App::OpenUrl("https://a.example");
    }
    StartedApp app(folder.Path());
    EXPECT_FALSE(App::IsQuitRequested());
    EXPECT_TRUE(App::OpenedUrls().empty());
}

TEST(Device, IdIsStableAcrossRestartsAndDiffersBetweenDataFolders) {
    PlatformTestFolder first;
    PlatformTestFolder second;
    std::string id;
    {
        StartedApp app(first.Path());
        id = Device::UniqueId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(Device::UniqueId(), id);
    }
    {
        StartedApp app(first.Path());
        EXPECT_EQ(Device::UniqueId(), id);  // read back, not made again
    }
    // The id is tied to the data folder, so a second folder on the same machine counts as another
    // device.
    StartedApp app(second.Path());
    EXPECT_NE(Device::UniqueId(), id);
}

TEST(Device, ADamagedIdFileIsSetAsideAndANewIdMade) {
    PlatformTestFolder folder;
    // Written before the start, so the app meets the bad file however early it reads it.
    ASSERT_TRUE(Files::WriteAllText(folder / Device::kIdFileName, "not-an-id"));
    base::LogCapture capture;
    std::string id;
    {
        StartedApp app(folder.Path());
        id = Device::UniqueId();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_TRUE(capture.Contains("device id file", base::LogLevel::Error));
    }
    StartedApp app(folder.Path());
    // Getting the same id after a restart shows that the new one was stored, not just made for
    // that run.
    EXPECT_EQ(Device::UniqueId(), id);
}

TEST(App, TwoClientThreadsAreTwoDevicesWithTheirOwnState) {
    PlatformTestFolder first;
    PlatformTestFolder second;
    struct Seen {
        std::string id;
        std::string name;
        int quality = -1;
        bool quit = false;
    };
    // The app is started, used and stopped on the client's own thread. The two clients get
    // different values, so state shared between threads would show up as a wrong name, quality or
    // quit flag.
    const auto client = [](fs::path data, std::string name, int quality, bool quit, Seen& seen) {
        StartedApp app(data);
        Preferences::SetString("PlayerName", name);
        Display::SetQualityLevel(quality);
        if (quit) App::Quit();
        seen.id = Device::UniqueId();
        seen.name = Preferences::GetString("PlayerName");
        seen.quality = Display::QualityLevel();
        seen.quit = App::IsQuitRequested();
    };
    Seen a;
    Seen b;
    // std::thread copies its arguments, so std::ref is needed for the lambda to fill a and b. They
    // are read after join, when the threads can no longer write to them.
    std::thread one(client, first.Path(), "Ayla", 1, true, std::ref(a));
    std::thread two(client, second.Path(), "Brann", 2, false, std::ref(b));
    one.join();
    two.join();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.name, "Ayla");
    EXPECT_EQ(b.name, "Brann");
    EXPECT_EQ(a.quality, 1);
    EXPECT_EQ(b.quality, 2);
    EXPECT_TRUE(a.quit);
    EXPECT_FALSE(b.quit);
    // The clients did not call Save, so the file must have been written by the time their apps
    // stopped.
    EXPECT_TRUE(Files::Exists(first / Preferences::kFileName));
    EXPECT_TRUE(Files::Exists(second / Preferences::kFileName));
}

TEST(Preferences, TheThreadStoreLivesInTheDataFolderAndSurvivesARestart) {
    PlatformTestFolder folder;
    {
        StartedApp app(folder.Path());
        // Keys are matched as written, this spelling included. Nothing calls Save in this block,
        // so stopping the app has to be enough to keep both values.
        Preferences::SetInt("DeleteAllLocalDataVerstion", 18);
        Preferences::SetFloat("_cameraSpeedAcceleration", 0.04f);
        EXPECT_EQ(Preferences::Store().Path(), folder / Preferences::kFileName);
    }
    StartedApp app(folder.Path());
    // The fallback 0 differs from the stored 18, so a lost value cannot pass as a kept one.
    EXPECT_EQ(Preferences::GetInt("DeleteAllLocalDataVerstion", 0), 18);
    // Compared exactly, without a tolerance: the stored form has to give back the very same float.
    EXPECT_EQ(Preferences::GetFloat("_cameraSpeedAcceleration", 0.0f), 0.04f);
    // Saving must also succeed when the store has just been emptied.
    Preferences::DeleteAll();
    EXPECT_TRUE(Preferences::Save());
    EXPECT_FALSE(Preferences::HasKey("DeleteAllLocalDataVerstion"));
}
