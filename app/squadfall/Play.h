#pragma once

#include <filesystem>
#include <string>

namespace app {

struct PlayOptions {
    std::filesystem::path script;
    std::string server;          ///< --server URL; empty: the content's server entry
    int clients = 1;             ///< --clients N, one thread and data folder each
    std::filesystem::path dataFolder;
    std::filesystem::path contentFolder;
    std::filesystem::path report;  ///< --report FILE: one JSON line per step
    bool fast = false;           ///< --fast: a manual clock that runs ahead of real time
    std::string version;
};

/// Runs the script on `clients` clients at once; prints a line per step and a summary. 0 when
/// every client passed.
int RunPlay(const PlayOptions& options);

}  // namespace app
