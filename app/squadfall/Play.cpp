// `squadfall --play`: scripted players on real clients, one thread and data folder each.
#include "Play.h"

#include <game/GameSteps.h>
#include <game/GameTypes.h>
#include <game/server/ServerManager/ServerManager.h>

#include <autoplay/Player.h>
#include <autoplay/Script.h>

#include <base/Json.h>
#include <base/Log.h>
#include <engine/content/Scene.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/MainLoopExecutor.h>
#include <engine/platform/App.h>
#include <engine/platform/Files.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
/// A script that has not ended after this long of real time is stopped.
constexpr double kRealLimitSeconds = 900.0;

// Guards both stdout and the report stream, which all client threads share, so that lines of
// different clients do not mix.
std::mutex outputMutex;

/// The fast clock's pace: as fast as the frames run while nothing waits on the network; while
/// a reply is awaited, game time keeps to real time from when the wait began, so the game's
/// own time-outs and the steps' game-time bounds mean what they say against real replies.
class FastPace {
public:
    // Called before each fast frame, on the client's own thread. It returns at once or sleeps; it
    // does not move the clock itself.
    template <class RealElapsed>
    void Wait(engine::Client& client, const RealElapsed& realElapsed) {
        const base::Executor& dispatcher = *client.GetDispatcher();
        if (dispatcher.AwaitedReplies() == 0) {
            // Forgetting the wait makes the next one take fresh starting times, so game time
            // gained between two waits is not held against it.
            waiting_ = false;
            return;
        }
        const double game = client.GetClock().UnscaledTime();
        if (!waiting_) {
            waiting_ = true;
            gameStart_ = game;
            realStart_ = realElapsed();
        }
        // Sleep in short steps, so a reply that lands sets the clock free at once.
        while (dispatcher.AwaitedReplies() > 0 && game - gameStart_ > realElapsed() - realStart_) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }

private:
    bool waiting_ = false;
    double gameStart_ = 0;
    double realStart_ = 0;
};

// Filled by one client's thread and read by RunPlay after the join. `failure` stays empty for a
// client that passed.
struct ClientResult {
    bool passed = false;
    std::size_t steps = 0;
    double gameTime = 0;
    double realTime = 0;
    std::string failure;
};

// Plays the whole script on the calling thread: starts the app, builds a client, loads the first
// scene, then alternates player updates and frames. Failures come back in the result's text.
// `report` may be null, which means no report is written.
ClientResult RunClient(const PlayOptions& options, const autoplay::Script& script, int index, std::ofstream* report) {
    ClientResult result;
    engine::AppOptions app;
    app.dataFolder = options.clients > 1 ? options.dataFolder / ("client-" + std::to_string(index)) : options.dataFolder;
    app.contentFolder = options.contentFolder;
    app.version = options.version;
    if (const auto started = engine::App::Start(app); !started) {
        result.failure = "cannot start the app: " + started.error;
        return result;
    }
    {
        // This inner scope destroys the client before App::Stop is called below.
        std::shared_ptr<base::MonotonicClock> time;
        if (options.fast) {
            time = std::make_shared<base::ManualMonotonicClock>();
        } else {
            time = std::make_shared<base::SteadyMonotonicClock>();
        }
        engine::Client client(engine::Client::Options{time, "client-" + std::to_string(index)});
        engine::SetMainLoopExecutor(client.GetDispatcher());
        if (engine::Scenes::BuildList().empty() || !engine::Scenes::Load(0)) {
            result.failure = "no first scene to start from";
        } else {
            autoplay::Player player(script, index);
            // Runs on this client's thread from inside Update, as each step ends. Both outputs are
            // flushed per step, so the lines of finished steps are there even if the run is cut
            // short.
            player.onStep = [&](const autoplay::StepRecord& step) {
                std::lock_guard lock(outputMutex);
                std::printf("[%d] %-13s %-30s %-7s game %8.2f s  real %7.2f s  %s\n", index, step.kind.c_str(),
                            step.where.c_str(), step.passed ? "ok" : (step.skipped ? "skipped" : "FAILED"), step.gameTime,
                            step.realTime, step.detail.c_str());
                std::fflush(stdout);
                if (report != nullptr) {
                    *report << base::json::Dump(base::Json{{"client", index}, {"kind", step.kind}, {"where", step.where},
                                                            {"passed", step.passed}, {"skipped", step.skipped},
                                                            {"gameTime", step.gameTime}, {"realTime", step.realTime},
                                                            {"detail", step.detail}})
                            << "\n";
                    report->flush();
                }
            };
            const auto realStart = std::chrono::steady_clock::now();
            auto realElapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count(); };
            auto next = std::chrono::steady_clock::now();
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFrameSeconds));
            FastPace pace;
            // The player looks first and a frame follows, so the first step sees the client before
            // its first frame, and no frame runs after the script has ended.
            while (player.Update()) {
                // Checked between frames, so it bounds a script that keeps waiting but does not
                // interrupt a frame that is still running.
                if (realElapsed() > kRealLimitSeconds) {
                    result.failure = "stopped after " + std::to_string(static_cast<int>(kRealLimitSeconds)) + " s of real time";
                    break;
                }
                if (options.fast) {
                    // The pause comes before the advance: game time already ahead of real time is
                    // waited out before another 1/60 s is added.
                    pace.Wait(client, realElapsed);
                    client.Advance(kFrameSeconds);
                } else {
                    client.RunFrame();
                    next += period;
                    const auto now = std::chrono::steady_clock::now();
                    // Lost time is dropped, not caught up. If a frame was due at 100 ms and it is
                    // now 130 ms, the next one starts at once and the one after is due near 146.7
                    // ms.
                    if (next < now) next = now;
                    std::this_thread::sleep_until(next);
                }
            }
            result.passed = player.Passed() && result.failure.empty();
            // The real-time limit's text has priority; otherwise the player's own reason is used,
            // which is empty after a pass.
            if (result.failure.empty()) result.failure = player.Failure();
            result.steps = player.Records().size();
            result.gameTime = client.GetClock().Time();
            result.realTime = realElapsed();
            client.RaiseAppQuit();
        }
        // Cleared while the client still exists, so the executor is not left pointing at the
        // dispatcher of a destroyed client.
        engine::SetMainLoopExecutor(nullptr);
    }
    engine::App::Stop();
    return result;
}

}  // namespace

// Answers 2 when the script or the report file cannot be used, before any client thread starts,
// and 1 when at least one client did not pass.
int RunPlay(const PlayOptions& options) {
    const auto text = engine::Files::ReadAllText(options.script);
    if (!text) {
        std::fprintf(stderr, "squadfall: cannot read the script: %s\n", text.error.c_str());
        return 2;
    }
    autoplay::Script script;
    std::vector<std::string> errors;
    if (!autoplay::ParseScript(base::json::Parse(text.value), options.script.filename().string(), script, errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "squadfall: %s\n", e.c_str());
        return 2;
    }
    game::RegisterGameSteps();
    if (!options.server.empty()) game::ServerManager::SetServerAddress(options.server);
    std::ofstream report;
    if (!options.report.empty()) {
        report.open(options.report, std::ios::trunc);
        if (!report) {
            std::fprintf(stderr, "squadfall: cannot write the report %s\n", options.report.string().c_str());
            return 2;
        }
    }
    // Sized before the threads start, so each thread writes its own element without a lock and the
    // vector does not reallocate under them. The elements are read after every thread has been
    // joined.
    std::vector<ClientResult> results(static_cast<std::size_t>(options.clients));
    std::vector<std::thread> threads;
    for (int i = 0; i < options.clients; ++i) {
        threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = RunClient(options, script, i, report.is_open() ? &report : nullptr); });
    }
    for (std::thread& t : threads) t.join();
    int passed = 0;
    std::size_t steps = 0;
    double game = 0;
    double real = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ClientResult& r = results[i];
        passed += r.passed ? 1 : 0;
        steps += r.steps;
        // Clients run side by side, so times are the longest of any client while steps are summed.
        // Two clients with 30 s and 40 s of game time in 4 s and 5 s of real time give 40 s in 5
        // s, shown as 8x.
        game = std::max(game, r.gameTime);
        real = std::max(real, r.realTime);
        if (!r.passed) std::fprintf(stderr, "[%zu] %s\n", i, r.failure.c_str());
    }
    std::printf("play %s: %d of %d clients passed, %zu steps, %.1f s of game time in %.1f s of real time (%.0fx)\n",
                script.name.c_str(), passed, options.clients, steps, game, real, real > 0 ? game / real : 0.0);
    return passed == options.clients ? 0 : 1;
}

}  // namespace app
