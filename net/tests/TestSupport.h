#pragma once

#include <base/Executor.h>

#include <sf_test/ChildProcess.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using namespace std::chrono_literals;

/// Drains `loop` on this thread until `done` holds or `limit` passes; returns whether it held.
inline bool PumpUntil(base::QueueExecutor& loop, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        loop.Drain();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
}

/// Drains `loop` for `span`, for checks that something does not happen.
inline void PumpFor(base::QueueExecutor& loop, std::chrono::milliseconds span) {
    PumpUntil(loop, [] { return false; }, span);
}

/// A node script run as a child process with pipes to its standard input and output (its
/// errors go to the test's). Killed when destroyed. Every read has a deadline.
class PeerProcess {
public:
    /// True when node and the installed npm peers are present.
    static bool Available();
    static std::string ScriptPath(const std::string& name);

    bool Start(const std::string& script, const std::vector<std::string>& args);
    /// The next output line, or nothing once `limit` passes or the process ends.
    std::optional<std::string> ReadLine(std::chrono::milliseconds limit = 5s);
    /// Reads lines until one starts with `prefix`; returns it.
    std::optional<std::string> WaitForLine(const std::string& prefix, std::chrono::milliseconds limit = 5s);
    bool WriteLine(const std::string& line) { return child_.WriteLine(line); }
    void Signal(int signal) { child_.Signal(signal); }
    void Kill() { child_.Kill(); }
    [[nodiscard]] int Pid() const noexcept { return child_.Pid(); }

private:
    sf_test::ChildProcess child_;
    std::size_t next_ = 0;  ///< the next line ReadLine answers
};

/// Starts the reference server script and returns its port, or 0.
int StartReferenceServer(PeerProcess& peer, int port = 0, int pingIntervalMs = 25000, int pingTimeoutMs = 20000);

}  // namespace nettest
