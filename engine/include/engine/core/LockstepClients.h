#pragma once

#include <engine/core/Client.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

/// Runs N clients, each on a thread of its own, on one shared manual clock. Every call is
/// synchronous: it returns when each client thread has done its part, so tests read as a
/// script and stay repeatable.
class LockstepClients final {
public:
    explicit LockstepClients(std::size_t count);
    /// Stops the threads; each client is destroyed on its own thread.
    ~LockstepClients();
    LockstepClients(const LockstepClients&) = delete;
    LockstepClients& operator=(const LockstepClients&) = delete;

    [[nodiscard]] std::size_t Count() const noexcept { return workers_.size(); }
    [[nodiscard]] const std::shared_ptr<base::ManualMonotonicClock>& Time() const noexcept { return time_; }
    /// Runs `job` on client `index`'s thread, with that client current.
    void RunOn(std::size_t index, const std::function<void(Client&)>& job);
    /// Runs `job(client, index)` on every client thread at the same time; returns when all ended.
    void RunOnEach(const std::function<void(Client&, std::size_t)>& job);
    /// Moves the shared clock by `seconds`, then every client runs one frame, all in parallel.
    void Step(double seconds);

private:
    struct Worker;
    void Wait(Worker& worker);

    std::shared_ptr<base::ManualMonotonicClock> time_ = std::make_shared<base::ManualMonotonicClock>();
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace engine
