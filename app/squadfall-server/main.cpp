/*
 * Turns the command line and environment into one of three runs: printing the help, carrying out
 * one admin command, or serving until a stop signal arrives. The stop signals are blocked first
 * and the same set is passed to the serving code, which collects them by waiting and needs no
 * handler. Settings are loaded next and feed both the admin command and the server. Exit code 2
 * means unusable settings or an unknown command, 1 a failed start, stop or admin command, and 0
 * success.
 */
#include <gameserver/Admin.h>
#include <gameserver/ServerHost.h>
#include <gameserver/Settings.h>

#include <base/Culture.h>
#include <base/Log.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

/// Serves until SIGTERM or SIGINT, then stops gracefully; a second signal ends at once.
int Serve(const gameserver::ServerSettings& settings, const sigset_t& stopSignals) {
    gameserver::ServerHost::Options options;
    options.settings = settings;
    std::string error;
    std::unique_ptr<gameserver::ServerHost> host = gameserver::ServerHost::Start(std::move(options), error);
    if (!host) {
        base::Log::Error("gameserver", "cannot start: " + error);
        return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    base::Log::Info("gameserver", std::string("signal ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + " received");
    // Stop runs on its own thread, so this one stays free to collect a second signal meanwhile.
    auto stopped = std::async(std::launch::async, [&host] { return host->Stop(); });
    const timespec poll{0, 100'000'000};
    // wait_for(0) just asks for the state; the pause is in sigtimedwait, which gives up after 0.1
    // s with -1. A finished stop is therefore noticed within about 100 ms.
    while (stopped.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (sigtimedwait(&stopSignals, nullptr, &poll) > 0) {
            base::Log::Warning("gameserver", "second signal: exiting without waiting");
            // A plain return would destroy the future, and a future from std::async blocks until
            // its task ends. _Exit runs no destructors and so does not wait.
            std::_Exit(1);
        }
    }
    return stopped.get() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Server texts (logs, stored dates, wire numbers) never follow the machine's locale.
        base::Culture::SetProcessDefault(base::Culture::Find(""));
        // Blocked before any thread starts, so every thread inherits the mask and only
        // sigwait sees them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
        // process.
        std::signal(SIGPIPE, SIG_IGN);

        const std::vector<std::string> args(argv + 1, argv + argc);
        const gameserver::SettingsResult result = gameserver::LoadSettings(args, gameserver::ProcessEnvironment());
        if (result.helpRequested) {
            std::fputs(gameserver::HelpText().c_str(), stdout);
            return 0;
        }
        for (const auto& error : result.errors) std::fprintf(stderr, "squadfall-server: %s\n", error.c_str());
        if (!result.settings) return 2;
        for (const auto& warning : result.warnings) base::Log::Warning("gameserver", warning);
        if (!result.rest.empty() && result.rest[0] == "admin") {
            const std::vector<std::string> command(result.rest.begin() + 1, result.rest.end());
            const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
            const gameserver::admin::Result outcome = gameserver::admin::Run(*result.settings, command, now);
            std::fputs(outcome.output.c_str(), outcome.ok ? stdout : stderr);
            if (!outcome.output.empty() && outcome.output.back() != '\n') std::fputc('\n', outcome.ok ? stdout : stderr);
            return outcome.ok ? 0 : 1;
        }
        if (!result.rest.empty()) {
            std::fprintf(stderr, "squadfall-server: unknown command %s (see --help)\n", result.rest[0].c_str());
            return 2;
        }
        base::Log::Info("gameserver", std::string("squadfall-server ") + SF_VERSION);
        return Serve(*result.settings, stopSignals);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "squadfall-server: %s\n", error.what());
        return 1;
    }
}
