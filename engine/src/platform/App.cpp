/*
 * Holds the running program's settings in one thread-local PlatformState, which the device,
 * display and clipboard code reads through ThreadPlatform as well. Start fills it through Resolve,
 * with defaults for what the options leave empty, points content loading at the resolved folder
 * and creates the data folder; Stop puts back a blank state. A thread that asks without Start gets
 * the defaults on first access. TakeArguments edits an options value, which takes effect when
 * passed to Start.
 */
#include <engine/platform/App.h>

#include <engine/content/Builtin.h>

#include <base/Log.h>
#include <engine/platform/Preferences.h>

#include "platform/PlatformState.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.app";

// An unset variable and an empty one both come back empty, so callers need a single test.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string SystemModel() {
    struct utsname names {};
    if (::uname(&names) != 0) return "Linux";
    return std::string(names.sysname) + " " + names.machine;
}

// The source tree's content/: upwards from the program (builds live inside the tree), else
// from where this file was compiled.
fs::path DefaultContentFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Climbs one folder at a time and wants content/ and CMakeLists.txt side by side, so a
        // content folder alone does not match.
        for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            if (fs::is_directory(folder / "content", error) && fs::exists(folder / "CMakeLists.txt", error)) {
                return folder / "content";
            }
            // The parent of the root is the root itself, so without this stop the loop would not
            // end.
            if (folder == folder.root_path()) break;
        }
    }
    // Three steps up from engine/src/platform/App.cpp is engine, giving engine/content.
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "content";
}

thread_local detail::PlatformState platformState;

void Resolve(detail::PlatformState& state, const AppOptions& options) {
    state.dataFolder = options.dataFolder.empty() ? App::DefaultDataFolder() : options.dataFolder;
    state.contentFolder = options.contentFolder.empty() ? DefaultContentFolder() : options.contentFolder;
    // Comes after contentFolder because its default lies inside the resolved one.
    state.streamingAssetsFolder = options.streamingAssetsFolder.empty() ? state.contentFolder / "StreamingAssets"
                                                                        : options.streamingAssetsFolder;
    state.version = options.version.empty() ? "0.0.0" : options.version;
    state.identifier = options.identifier.empty() ? "com.squadfall.game" : options.identifier;
    state.platform = options.platform;
    state.deviceModel = options.deviceModel.empty() ? SystemModel() : options.deviceModel;
}

}  // namespace

namespace detail {

PlatformState& ThreadPlatform() {
    // DefaultDataFolder never answers an empty path, so once Resolve has run this test fails: the
    // defaults and the warning come once per thread, until Stop blanks the state. started stays
    // false.
    if (!platformState.started && platformState.dataFolder.empty()) {
        Resolve(platformState, {});
        base::Log::Warning(kContext, "the app was not started on this thread; using the default folders (data: " +
                                         platformState.dataFolder.string() + ")");
    }
    return platformState;
}

}  // namespace detail

bool AppOptions::TakeArguments(std::vector<std::string>& args, AppOptions& options, std::string& error) {
    // The remaining arguments are built aside: on failure args is as it came, though a flag read
    // earlier has already changed options. A repeated flag overwrites the earlier value.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        fs::path* target = nullptr;
        std::string_view flag;
        for (auto [name, field] : {std::pair{std::string_view("--data-dir"), &options.dataFolder},
                                   std::pair{std::string_view("--content"), &options.contentFolder}}) {
            // The character after the name must be '=', so a longer word such as --contents is
            // passed on as an ordinary argument.
            if (arg == name || (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=')) {
                target = field;
                flag = name;
            }
        }
        if (target == nullptr) {
            rest.push_back(arg);
            continue;
        }
        std::string value;
        // For --content=/a the name has 9 characters, so the value starts at 10 and is /a; the
        // bare form takes the next argument and skips it. Both --content= and a bare flag at the
        // end leave the value empty and fail.
        if (arg.size() > flag.size()) {
            value = arg.substr(flag.size() + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        }
        if (value.empty()) {
            error = std::string(flag) + " needs a folder";
            return false;
        }
        *target = value;
    }
    args = std::move(rest);
    return true;
}

FileStatus App::Start(const AppOptions& options) {
    // Closed before the state is replaced, while the previous folders still stand.
    Preferences::Close();
    platformState = detail::PlatformState{};
    Resolve(platformState, options);
    platformState.started = true;
    SetContentRoot(platformState.contentFolder.string());  // Builtin, scenes and bundles read from here
    // A failure here is returned but does not undo the start: started is already true and the
    // accessors answer.
    FileStatus folder = Files::CreateDirectory(platformState.dataFolder);
    if (!folder) {
        base::Log::Error(kContext, "cannot use the data folder (" + folder.error +
                                       "); preferences will be kept in memory only");
    }
    base::Log::Info(kContext, "app started: data " + platformState.dataFolder.string() + ", content " +
                                  platformState.contentFolder.string() + ", version " + platformState.version);
    return folder;
}

void App::Stop() {
    Preferences::Close();
    platformState = detail::PlatformState{};
}

// Reads the state directly; going through ThreadPlatform would fill in defaults and warn.
bool App::IsStarted() { return platformState.started; }

const fs::path& App::DataFolder() { return detail::ThreadPlatform().dataFolder; }
const fs::path& App::ContentFolder() { return detail::ThreadPlatform().contentFolder; }
const fs::path& App::StreamingAssetsFolder() { return detail::ThreadPlatform().streamingAssetsFolder; }

fs::path App::DefaultDataFolder() {
    // Tried in order: the program's own variable, XDG_DATA_HOME, a folder under HOME, and last a
    // folder relative to the working directory.
    if (std::string dir = Environment("SQUADFALL_DATA_DIR"); !dir.empty()) return dir;
    // Relative XDG values are to be ignored, as the base-directory rules say.
    if (fs::path xdg = Environment("XDG_DATA_HOME"); !xdg.empty() && xdg.is_absolute()) return xdg / "squadfall";
    if (fs::path home = Environment("HOME"); !home.empty()) return home / ".local" / "share" / "squadfall";
    return fs::path("squadfall-data");
}

const std::string& App::Version() { return detail::ThreadPlatform().version; }

const std::string& App::Identifier() { return detail::ThreadPlatform().identifier; }

RuntimePlatform App::Platform() { return detail::ThreadPlatform().platform; }

std::string_view App::PlatformName() {
    switch (Platform()) {
        case RuntimePlatform::Linux: return "Linux";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IPhone: return "IPhone";
        case RuntimePlatform::Windows: return "Windows";
        case RuntimePlatform::MacOS: return "MacOS";
    }
    return "Linux";
}

bool App::IsMobilePlatform() {
    const RuntimePlatform platform = Platform();
    return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhone;
}

Reachability App::InternetReachability() { return detail::ThreadPlatform().reachability; }

void App::SetInternetReachability(Reachability reachability) { detail::ThreadPlatform().reachability = reachability; }

// Nothing is launched here: the URL is recorded as given, while the log gets the text
// RedactSecrets returns.
void App::OpenUrl(std::string_view url) {
    detail::ThreadPlatform().openedUrls.emplace_back(url);
    base::Log::Info(kContext, "open URL: " + base::RedactSecrets(url));
}

const std::vector<std::string>& App::OpenedUrls() { return detail::ThreadPlatform().openedUrls; }

// Raises the flag that IsQuitRequested reads; repeated calls are logged once.
void App::Quit() {
    detail::PlatformState& state = detail::ThreadPlatform();
    if (!state.quitRequested) base::Log::Info(kContext, "quit requested");
    state.quitRequested = true;
}

bool App::IsQuitRequested() { return detail::ThreadPlatform().quitRequested; }

int App::TargetFrameRate() { return detail::ThreadPlatform().targetFrameRate; }

void App::SetTargetFrameRate(int framesPerSecond) {
    // Both 1 and 1000 are accepted; a value outside leaves the old rate in force.
    if (framesPerSecond < 1 || framesPerSecond > 1000) {
        base::Log::Warning(kContext, "target frame rate " + std::to_string(framesPerSecond) +
                                         " is outside 1..1000; keeping " +
                                         std::to_string(detail::ThreadPlatform().targetFrameRate));
        return;
    }
    detail::ThreadPlatform().targetFrameRate = framesPerSecond;
}

}  // namespace engine
