#pragma once

#include <engine/platform/Files.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RuntimePlatform { Linux, Android, IPhone, Windows, MacOS };

/// How the device reaches the internet, as the platform reports it (settable: headless).
enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

/// What a client is started with; empty fields take the defaults `App::Start` documents.
struct AppOptions {
    std::filesystem::path dataFolder;             ///< --data-dir
    std::filesystem::path contentFolder;          ///< --content
    std::filesystem::path streamingAssetsFolder;  ///< default: <content>/StreamingAssets
    std::string version;                          ///< the app's version text; default "0.0.0"
    std::string identifier;                       ///< the app's store identifier; default "com.squadfall.game"
    RuntimePlatform platform = RuntimePlatform::Linux;
    std::string deviceModel;                      ///< default: the system's name and machine

    /// Takes "--data-dir DIR", "--data-dir=DIR", "--content DIR" and "--content=DIR" out of
    /// `args` into `options`, leaving every other argument in order. False (with `error`)
    /// for a flag without its value.
    [[nodiscard]] static bool TakeArguments(std::vector<std::string>& args, AppOptions& options, std::string& error);
};

/// The running app as this client thread sees it: folders, version, platform and the
/// requests the game makes of the platform. Every client thread has its own state; a thread
/// that uses it before `Start` gets the defaults (with a warning).
class App final {
public:
    /// Starts (or restarts) this thread's client: resolves the folders, creates the data
    /// folder, forgets the previous start's requests and closes its preferences. The data
    /// folder is `options.dataFolder`, else $SQUADFALL_DATA_DIR, else $XDG_DATA_HOME/squadfall,
    /// else ~/.local/share/squadfall. The content folder is `options.contentFolder`, else the
    /// source tree's content/ (found upwards from the program). A data folder that cannot be
    /// created is reported (logged and answered); the client still runs, with preferences in
    /// memory.
    static FileStatus Start(const AppOptions& options = {});
    /// Closes this thread's preferences and forgets its state.
    static void Stop();
    [[nodiscard]] static bool IsStarted();

    [[nodiscard]] static const std::filesystem::path& DataFolder();
    [[nodiscard]] static const std::filesystem::path& ContentFolder();
    [[nodiscard]] static const std::filesystem::path& StreamingAssetsFolder();
    /// The default data folder from the environment, as `Start` would choose it.
    [[nodiscard]] static std::filesystem::path DefaultDataFolder();

    [[nodiscard]] static const std::string& Version();
    /// The identifier the platform's store knows the app by.
    [[nodiscard]] static const std::string& Identifier();
    [[nodiscard]] static RuntimePlatform Platform();
    /// "Linux", "Android", "IPhone", "Windows" or "MacOS".
    [[nodiscard]] static std::string_view PlatformName();
    [[nodiscard]] static bool IsMobilePlatform();

    [[nodiscard]] static Reachability InternetReachability();
    static void SetInternetReachability(Reachability reachability);

    /// Headless, nothing opens: the address is recorded and logged (secrets redacted).
    static void OpenUrl(std::string_view url);
    [[nodiscard]] static const std::vector<std::string>& OpenedUrls();

    /// Records that the game asked to quit; the main loop ends the run when it sees it.
    static void Quit();
    [[nodiscard]] static bool IsQuitRequested();

    /// Frames per second the real-time loop aims at; 60 until set. Values outside 1..1000
    /// are refused (logged).
    [[nodiscard]] static int TargetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);
};

}  // namespace engine
