#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

using Job = std::function<void()>;

/// Where work started on one thread hands its completion back: a client's main loop, a
/// server strand. `Post` may be called from any thread; jobs run in the order posted.
/// After the executor is closed, posted jobs are dropped (never run).
class Executor {
public:
    virtual ~Executor() = default;
    virtual void Post(Job job) = 0;
};

/// A thread-safe queue of jobs that its owner drains on its own thread.
class QueueExecutor : public Executor {
public:
    void Post(Job job) override;
    /// Runs the jobs queued so far, in order; jobs posted while draining wait for the next
    /// call. An exception escaping a job is logged and ends that job only. Returns how many ran.
    std::size_t Drain();
    /// Drops queued jobs and refuses later ones.
    void Close();
    [[nodiscard]] bool IsClosed() const;
    [[nodiscard]] std::size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<Job> jobs_;
    bool closed_ = false;
};

/// Runs each job at once on the posting thread; for code that has no loop of its own.
class InlineExecutor final : public Executor {
public:
    void Post(Job job) override;
};

}  // namespace base
