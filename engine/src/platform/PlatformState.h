#pragma once

#include <engine/platform/App.h>
#include <engine/platform/Device.h>
#include <engine/platform/Display.h>

#include <filesystem>
#include <string>
#include <vector>

namespace engine::detail {

/// Everything App, Device and Display keep for one client thread.
struct PlatformState {
    bool started = false;
    std::filesystem::path dataFolder;
    std::filesystem::path contentFolder;
    std::filesystem::path streamingAssetsFolder;
    std::string version = "0.0.0";
    std::string identifier = "com.squadfall.game";
    RuntimePlatform platform = RuntimePlatform::Linux;
    Reachability reachability = Reachability::ViaLocalAreaNetwork;
    std::vector<std::string> openedUrls;
    bool quitRequested = false;
    int targetFrameRate = 60;

    std::string deviceModel;
    std::string deviceId;  // empty until first asked for
    int vibrations = 0;
    int systemMemoryMegabytes = -1;  // -1: read from the system when asked
    bool hasGyroscope = false;
    std::vector<std::string> joystickNames;
    DeviceKind deviceKind = DeviceKind::Desktop;
    std::string clipboard;
    std::vector<std::string> clipboardCopies;

    int screenWidth = 1920;
    int screenHeight = 1080;
    FullScreenMode screenMode = FullScreenMode::FullScreenWindow;
    float dpi = 0.0f;  // unknown until set
    int sleepTimeout = Display::SystemSetting;
    int qualityLevel = 0;
    bool qualityChangeExpensive = true;
};

/// This thread's state; before `App::Start` it holds the defaults (resolved at first use).
PlatformState& ThreadPlatform();

}  // namespace engine::detail
