/*
 * Runs a node script as a child process and hands its output to tests line by line, through a
 * cursor that moves on only when a line has arrived. The reference server is launched the same
 * way, and its port is known only once the script has printed it. Lines passed over while
 * searching for a prefix are used up and cannot be read again.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>

namespace nettest {

std::string PeerProcess::ScriptPath(const std::string& name) {
    return std::string(SF_SOURCE_DIR) + "/tests/peers/" + name;
}

bool PeerProcess::Available() {
    static const bool available = [] {
        if (std::system("node --version > /dev/null 2>&1") != 0) {
            return false;
        }
        const std::string modules = std::string(SF_SOURCE_DIR) + "/tests/peers/node_modules/";
        return std::filesystem::exists(modules + "socket.io") && std::filesystem::exists(modules + "socket.io-client");
    }();
    return available;
}

bool PeerProcess::Start(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"node", ScriptPath(script)};
    argv.insert(argv.end(), args.begin(), args.end());
    // Set before the launch, so the cursor skips lines counted earlier but none from the new
    // process.
    next_ = child_.LineCount();
    return child_.Start(argv, /*withInput=*/true, /*withErrors=*/false);
}

std::optional<std::string> PeerProcess::ReadLine(std::chrono::milliseconds limit) {
    std::optional<std::string> line = child_.LineAt(next_, limit);
    if (line) ++next_;
    return line;
}

std::optional<std::string> PeerProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Each read gets only what is left of the one limit, so a talkative peer cannot stretch
        // the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        auto line = ReadLine(left);
        if (!line) {
            return std::nullopt;
        }
        if (line->rfind(prefix, 0) == 0) {
            return line;
        }
    }
}

int StartReferenceServer(PeerProcess& peer, int port, int pingIntervalMs, int pingTimeoutMs) {
    if (!peer.Start("server.js", {std::to_string(port), std::to_string(pingIntervalMs), std::to_string(pingTimeoutMs)})) {
        return 0;
    }
    const auto line = peer.WaitForLine("PORT ", 10s);
    // Skips the 5 characters of "PORT ", so "PORT 8080" gives 8080.
    return line ? std::atoi(line->c_str() + 5) : 0;
}

}  // namespace nettest
