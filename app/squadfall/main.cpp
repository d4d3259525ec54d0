// squadfall: the game client. Starts a client, loads the first scene and runs frames, either a
// fixed number on a manual clock (`--frames N`, for scripts and tests) or in real time.
#include "Play.h"

#include <game/GameTypes.h>
#include <game/core/LevelScript/GameData.h>
#include <game/core/LevelScript/GameDataAsset.h>
#include <game/server/ServerManager/ServerManager.h>

#include <base/Log.h>
#include <engine/platform/App.h>
#include <engine/content/Builtin.h>
#include <engine/content/CheckContent.h>
#include <engine/core/Client.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>
#include <engine/content/Scenes.h>
#include <engine/navigation/NavSceneBake.h>
#include <levelgen/LevelGenerator.h>
#include <netplay/Network.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr double targetFrameRate = 60.0;
// Set by the signal handler and read once per frame by the real-time loop in Run.
std::atomic<bool> stopRequested{false};

// Does nothing but set the flag, because little else is allowed inside a signal handler. The
// clean-up happens in Run, once its loop has seen the flag.
extern "C" void OnStopSignal(int) { stopRequested.store(true); }

// Filled by Parse and read by main, which picks the command from it. The defaults describe a plain
// real-time run of the game.
struct Options {
    bool showVersion = false;
    bool showHelp = false;
    bool checkContent = false;
    // Empty means bake-nav was not asked for.
    std::string bakeNavScene;  // bake-nav SCENE
    bool makeLevels = false;   // make-level [NAME...] [--out DIR]
    // Empty means every level description found in the content folder.
    std::vector<std::string> levelNames;
    // Empty means the content folder itself.
    std::string levelOutput;
    long long frames = -1;  // -1: real time until stopped
    engine::AppOptions app;  // --data-dir, --content
    app::PlayOptions play;   // --play and its options
};

// The stream is a parameter because the text goes to stdout when asked for and to stderr after a
// bad command line. The %g in the text is filled with targetFrameRate, so the help follows that
// constant.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: squadfall [--frames N] [--data-dir DIR] [--content DIR] [--version] [--help]\n"
                 "       squadfall check-content [--content DIR]\n"
                 "       squadfall bake-nav SCENE [--content DIR]\n"
                 "       squadfall make-level [NAME...] [--content DIR] [--out DIR]\n"
                 "       squadfall --play SCRIPT [--server URL] [--clients N] [--client I] [--data-dir DIR] [--report FILE] [--fast]\n"
                 "  --frames N     run N frames on a manual clock at %g frames per second, then exit\n"
                 "                 (without it the client runs in real time until SIGINT or SIGTERM)\n"
                 "  --data-dir DIR the data folder (default: $SQUADFALL_DATA_DIR, else $XDG_DATA_HOME/squadfall)\n"
                 "  --content DIR  the content folder (default: the source tree's content/)\n"
                 "  --version      print the version and exit\n"
                 "  --play SCRIPT  run a scripted player (content/autoplay/*.json) and exit; with\n"
                 "                 --server URL the game talks to that server, --clients N runs N\n"
                 "                 clients at once (data folders DIR/client-I), --client I numbers\n"
                 "                 this process's clients from I (a road played by one process per\n"
                 "                 client: steps given to clients pick them by that number; data\n"
                 "                 folders DIR/client-I), --report FILE writes\n"
                 "                 one JSON line per step, --fast runs the clock as fast as frames go\n"
                 "                 (at real time while a network reply is awaited)\n"
                 "  check-content  check every scene, template, data asset and bundle source of the\n"
                 "                 content folder without running them; exits 1 when any is broken\n"
                 "  bake-nav SCENE bake the navigation mesh of a scene's static geometry into\n"
                 "                 SCENE.nav beside it (SCENE: a name in scenes/ or a content path\n"
                 "                 such as bundles/levels/scenes/Arena); settings from navigation.json\n"
                 "  make-level     generate levels from their descriptions (levels/NAME.level.json;\n"
                 "                 every one without NAME): geometry, scene and navigation mesh,\n"
                 "                 written into the content folder (or --out DIR)\n",
                 targetFrameRate);
}

// Parses the command line; answers false, after saying why, on anything it does not know.
bool Parse(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    // Takes the shared app options out of `args` first, so the loop below sees just the rest. A
    // command word therefore still counts as first in `squadfall --content DIR check-content`.
    if (!engine::AppOptions::TakeArguments(args, options.app, error)) {
        std::fprintf(stderr, "squadfall: %s\n", error.c_str());
        return false;
    }
    // Options that take a value move `i` on to it, and the loop's own increment then steps past
    // it. When an option is repeated, the later value replaces the earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
        } else if (arg == "check-content" && i == 0) {
            // Command words are accepted in first place alone, so at most one of check-content,
            // bake-nav and make-level can be set.
            options.checkContent = true;
        } else if (arg == "bake-nav" && i == 0) {
            // A following word that starts with a dash is taken for an option, not for a scene
            // name.
            if (i + 1 >= args.size() || args[i + 1].starts_with("-")) {
                std::fprintf(stderr, "squadfall: bake-nav needs a scene\n");
                return false;
            }
            options.bakeNavScene = args[++i];
        } else if (arg == "make-level" && i == 0) {
            options.makeLevels = true;
            // Collects names up to the next word that starts with a dash and leaves `i` on the
            // last one. For `make-level A B --out DIR` it stops at index 2, and the loop's
            // increment then reaches --out at index 3.
            for (; i + 1 < args.size() && !args[i + 1].starts_with("-"); ++i) options.levelNames.push_back(args[i + 1]);
        } else if (arg == "--out" && options.makeLevels) {
            // This branch needs make-level to have come earlier on the line; without it, --out
            // ends in the unknown-option message.
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "squadfall: --out needs a folder\n");
                return false;
            }
            options.levelOutput = args[++i];
        } else if ((arg == "--play" || arg == "--server" || arg == "--report") && i + 1 < args.size()) {
            // A value is known to follow here. When one of these options is the last word, the
            // branch is not entered and the word is reported as an unknown option.
            const std::string value = args[++i];
            if (arg == "--play") options.play.script = value;
            if (arg == "--server") options.play.server = value;
            if (arg == "--report") options.play.report = value;
        } else if (arg == "--clients" && i + 1 < args.size()) {
            const std::string_view value = args[++i];
            int clients = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), clients);
            // from_chars stops at the first character that is not part of the number, so the end
            // is compared too: "8x" is refused, as are 0 and 257.
            if (error != std::errc() || end != value.data() + value.size() || clients < 1 || clients > 256) {
                std::fprintf(stderr, "squadfall: --clients needs a number from 1 to 256\n");
                return false;
            }
            options.play.clients = clients;
        } else if (arg == "--client" && i + 1 < args.size()) {
            const std::string_view value = args[++i];
            int client = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), client);
            if (error != std::errc() || end != value.data() + value.size() || client < 0 || client > 255) {
                std::fprintf(stderr, "squadfall: --client needs a number from 0 to 255\n");
                return false;
            }
            options.play.firstClient = client;
        } else if (arg == "--fast") {
            options.play.fast = true;
        } else if (arg == "--frames") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "squadfall: --frames needs a number\n");
                return false;
            }
            const std::string_view value = args[++i];
            long long frames = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (error != std::errc() || end != value.data() + value.size() || frames < 0) {
                // Negative numbers are refused because -1 in `frames` stands for real time. 0 is
                // allowed: the client starts, runs no frame and prints its summary. The text is
                // printed with an explicit length because a string_view need not end in a null
                // character.
                std::fprintf(stderr, "squadfall: --frames needs a whole number of 0 or more, not \"%.*s\"\n",
                             static_cast<int>(value.size()), value.data());
                return false;
            }
            options.frames = frames;
        } else {
            std::fprintf(stderr, "squadfall: unknown option \"%.*s\"\n", static_cast<int>(arg.size()), arg.data());
            return false;
        }
    }
    return true;
}

// Runs two checks, one of the content files and one of the game's catalogue, and prints the
// problems of both before answering. The exit code is 0 only when neither found any.
int CheckContentCommand() {
    const std::string folder = engine::App::ContentFolder().string();
    netplay::RegisterTypes();  // content names network views before any room is joined
    engine::Client client;  // the catalogue checks load data assets
    const engine::ContentCheckReport report = engine::CheckContent(folder);
    for (const engine::ContentError& e : report.errors) std::printf("error: %s\n", e.Text().c_str());
    // What the game needs of its catalogue beyond the form of its files.
    const std::vector<std::string> catalogue = game::CheckCatalogueContent();
    for (const std::string& problem : catalogue) std::printf("error: catalogue: %s\n", problem.c_str());
    const std::size_t errors = report.errors.size() + catalogue.size();
    std::printf("check-content: %s: %zu files, %zu errors\n", folder.c_str(), report.files, errors);
    return errors == 0 ? 0 : 1;
}

// Builds the scene on a client that is given no clock and runs no frames, then bakes its mesh.
// Answers 1 when the client is not installed or the bake fails.
int BakeNavCommand(const std::string& scene) {
    const std::filesystem::path folder = engine::App::ContentFolder();
    engine::Client client(engine::Client::Options{nullptr, "bake-nav"});  // scenes build on a client
    if (!client.IsInstalled()) return 1;
    std::printf("bake-nav: %s: building and baking\n", scene.c_str());
    // Shows the line before the bake begins, even when stdout is buffered into a pipe or file.
    std::fflush(stdout);
    std::string error;
    const std::optional<engine::NavSceneBakeResult> baked = engine::BakeSceneNavMesh(folder, scene, error);
    if (!baked) {
        std::printf("error: bake-nav: %s\n", error.c_str());
        return 1;
    }
    std::printf("bake-nav: wrote %s: %zu triangles in, %d polygons, %zu bytes\n", baked->file.string().c_str(),
                baked->triangles, baked->polygons, baked->bytes);
    return 0;
}

// Generates the named levels, or all described ones, in turn. A level that fails is reported and
// counted, and the rest are still made; one failure is enough for exit code 1.
int MakeLevelCommand(const Options& options) {
    const std::filesystem::path folder = engine::App::ContentFolder();
    // This changes where results are written. Descriptions are still read from the content folder,
    // and generation is still given that folder.
    const std::filesystem::path output = options.levelOutput.empty() ? folder : std::filesystem::path(options.levelOutput);
    engine::Client client(engine::Client::Options{nullptr, "make-level"});  // the mesh checks run on a client
    if (!client.IsInstalled()) return 1;
    std::vector<std::filesystem::path> files;
    // The name Arena becomes levels/Arena.level.json in the content folder. Whether the file
    // exists is not checked here, so the list can be empty only when no names were given.
    for (const std::string& name : options.levelNames) files.push_back(folder / "levels" / (name + ".level.json"));
    if (options.levelNames.empty()) files = levelgen::LevelDescriptions(folder);
    if (files.empty()) {
        std::printf("error: make-level: no level descriptions in %s/levels\n", folder.string().c_str());
        return 1;
    }
    int failed = 0;
    for (const std::filesystem::path& file : files) {
        std::vector<std::string> errors;
        const std::optional<levelgen::GeneratedLevel> level = levelgen::GenerateLevel(file, folder, errors);
        std::string error;
        // A write is tried only if generation produced a level. Its error joins the generation
        // errors, so both kinds are printed and counted in the same way, once per level.
        if (level && !levelgen::WriteLevel(*level, output, error)) errors.push_back(error);
        for (const std::string& e : errors) std::printf("error: %s\n", e.c_str());
        if (!errors.empty()) {
            ++failed;
            continue;
        }
        std::printf("make-level: %s: %zu triangles, %d navigation polygons, %zu spawn points\n", level->name.c_str(),
                    level->triangles, level->polygons, level->spawnPoints);
        std::fflush(stdout);
    }
    // The first number counts all levels attempted, including the failed ones.
    std::printf("make-level: %zu levels, %d failed\n", files.size(), failed);
    return failed == 0 ? 0 : 1;
}

// Runs the game itself: builds a client on the chosen clock, checks the server key, loads the
// first scene, runs frames and prints a summary. Answers 1 when it stops before the first frame
// and 0 otherwise, even if it had to run an empty scene.
int Run(const Options& options) {
    const bool manual = options.frames >= 0;
    std::shared_ptr<base::MonotonicClock> time;
    if (manual) {
        // Time on this clock moves by the amounts passed to Advance, so a run does not depend on
        // how fast the machine is.
        time = std::make_shared<base::ManualMonotonicClock>();
    } else {
        time = std::make_shared<base::SteadyMonotonicClock>();
    }
    engine::Client client(engine::Client::Options{time, "squadfall"});
    if (!client.IsInstalled()) return 1;

    // A server key that does not open with the configured salt would encipher every envelope
    // and preference under a wrong key: stop before anything is sent or stored.
    const game::ServerManager& servers = game::ServerManager::serverManager();
    // With an empty server list there is no current server to ask for a key, so the check is
    // skipped.
    if (!servers.serverList.empty() && servers.currentServer().GetEncryptionKey().empty()) {
        const std::string text = "the server key does not open with the configured encryption salt (" +
                                 std::string(game::ServerDetail::kSaltEnvironment) +
                                 " or \"encryptionSalt\" in Resources/" +
                                 std::string(game::ServerDetail::kBuildSettingsFile) + ")";
        base::Log::Error("app", "start-up error: " + text);
        std::fprintf(stderr, "squadfall: start-up error: %s\n", text.c_str());
        return 1;
    }

    // The first scene of the build's list; it is activated in the first frame. Its start-up
    // object carries the persistent game state (log file, bundle gate, catalogue).
    if (engine::Scenes::BuildList().empty() || !engine::Scenes::Load(0)) {
        base::Log::Error("app", "no first scene in " + engine::ContentRoot() + "/scenes/index.json; running an empty scene");
        // A missing first scene is logged but does not end the run: an empty scene takes its
        // place, so frames still run and the summary has an active scene to name.
        client.ActivateScene(client.CreateScene("FirstScene", 0));
    }

    const double frameSeconds = 1.0 / targetFrameRate;
    long long frames = 0;
    if (manual) {
        // There is no sleep between frames, so they run as fast as they can. `--frames 600` gives
        // 600 steps of 1/60 s, which is 10 s of game time.
        for (; frames < options.frames; ++frames) client.Advance(frameSeconds);
    } else {
        // Installed for real-time runs alone. With --frames the signals keep their default action
        // and end the process at once.
        std::signal(SIGINT, OnStopSignal);
        std::signal(SIGTERM, OnStopSignal);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(frameSeconds));
        auto next = std::chrono::steady_clock::now();
        // The flag is looked at between frames, so a stop takes effect after the current frame and
        // its sleep, and the code after the loop still runs.
        while (!stopRequested.load()) {
            client.RunFrame();
            ++frames;
            next += period;
            const auto now = std::chrono::steady_clock::now();
            if (next < now) next = now;  // a slow frame does not make the next ones hurry
            std::this_thread::sleep_until(next);
        }
        client.RaiseAppQuit();
    }

    // The summary reads the client's clock, scene, objects and routines, so it is printed while
    // the client still exists.
    std::printf("%s\n", game::DescribeCatalogueCounts(game::GameData::intance()).c_str());
    const engine::Clock& clock = client.GetClock();
    std::printf("squadfall %s: %lld frames, %.3f s of game time, %.3f s of real time, scene \"%s\", %zu objects, "
                "%zu routines\n",
                SF_VERSION, frames, clock.Time(), clock.RealTime(), client.ActiveScene()->Name().c_str(),
                engine::AllObjects().size(), client.RunningRoutineCount());
    return 0;
}

}  // namespace

// Picks one action from the options. Version comes before help, and both answer before any game
// type is registered or the app is started. A command line that does not parse gives exit code 2;
// an exception caught below gives 1.
int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        PrintUsage(stderr);
        return 2;
    }
    if (options.showVersion) {
        std::printf("squadfall %s\n", SF_VERSION);
        return 0;
    }
    if (options.showHelp) {
        PrintUsage(stdout);
        return 0;
    }
    options.app.version = SF_VERSION;
    // Comes before the branch, so scripted play and the other commands both have the game's types
    // registered before they load content.
    game::RegisterGameTypes();
    // Scripted play leaves before the App::Start below because each client thread in RunPlay
    // starts the app itself, with its own data folder.
    if (!options.play.script.empty()) {
        // The default is settled here because RunClient uses this folder as given, or adds
        // client-0, client-1 and so on beneath it when there are several clients.
        options.play.dataFolder = options.app.dataFolder.empty() ? engine::App::DefaultDataFolder() : options.app.dataFolder;
        options.play.contentFolder = options.app.contentFolder;
        options.play.version = SF_VERSION;
        return app::RunPlay(options.play);
    }
    try {
        engine::App::Start(options.app);
        // Parse sets at most one of these three commands, so their order here does not matter. Run
        // is what remains when none was given.
        if (options.checkContent) return CheckContentCommand();
        if (!options.bakeNavScene.empty()) return BakeNavCommand(options.bakeNavScene);
        if (options.makeLevels) return MakeLevelCommand(options);
        return Run(options);
    } catch (const std::exception& e) {
        // By the time this runs, unwinding has already destroyed the client of the command that
        // threw. Control then falls through to exit code 1.
        base::Log::Exception("app", std::string("squadfall stopped: ") + e.what());
    } catch (...) {
        base::Log::Exception("app", "squadfall stopped on an unknown exception");
    }
    return 1;
}
