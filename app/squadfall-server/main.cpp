#include <gameserver/Admin.h>
#include <gameserver/Settings.h>

#include <base/Log.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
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
        // The listener arrives with the network layer; until then the server only administers.
        std::fprintf(stderr, "squadfall-server %s: the network listener is not built yet; "
                             "use --help or admin commands\n", SF_VERSION);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "squadfall-server: %s\n", error.what());
        return 1;
    }
}
