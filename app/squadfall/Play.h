#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

struct PlayOptions {
    std::filesystem::path script;
    std::string server;          ///< --server URL; empty: the content's server entry
    int clients = 1;             ///< --clients N, one thread and data folder each
    /// --client I: the clients of this process are I, I + 1, ... of the script (its steps for
    /// given clients pick them by that number), each in DIR/client-I, so one road can be played
    /// by a process per client on one data folder.
    std::optional<int> firstClient;
    std::filesystem::path dataFolder;
    std::filesystem::path contentFolder;
    std::filesystem::path report;  ///< --report FILE: one JSON line per step
    bool fast = false;           ///< --fast: a manual clock that runs ahead of real time
    std::string version;
};

/// Runs the script on `clients` clients at once (numbered from `firstClient`); prints a line per step and a summary. 0 when
/// every client passed.
int RunPlay(const PlayOptions& options);

}  // namespace app
