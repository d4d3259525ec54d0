#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace base {

using Job = std::function<void()>;

/// A reply an executor's owner is waiting for: work started on its behalf that will post its
/// answer (a request, an acknowledgement, a connection). It counts while held, on any thread;
/// it stops counting when released, moved from or destroyed.
class AwaitedReply {
public:
    AwaitedReply() = default;
    explicit AwaitedReply(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) {
        if (count_) count_->fetch_add(1, std::memory_order_relaxed);
    }
    AwaitedReply(AwaitedReply&& other) noexcept : count_(std::move(other.count_)) {}
    AwaitedReply& operator=(AwaitedReply&& other) noexcept {
        if (this != &other) {
            Release();
            count_ = std::move(other.count_);
        }
        return *this;
    }
    AwaitedReply(const AwaitedReply&) = delete;
    AwaitedReply& operator=(const AwaitedReply&) = delete;
    ~AwaitedReply() { Release(); }

    void Release() noexcept {
        if (count_) count_->fetch_sub(1, std::memory_order_relaxed);
        count_.reset();
    }
    [[nodiscard]] bool IsHeld() const noexcept { return count_ != nullptr; }

private:
    std::shared_ptr<std::atomic<int>> count_;
};

/// Where work started on one thread hands its completion back: a client's main loop, a
/// server strand. `Post` may be called from any thread; jobs run in the order posted.
/// After the executor is closed, posted jobs are dropped (never run).
class Executor {
public:
    virtual ~Executor() = default;
    virtual void Post(Job job) = 0;

    /// Marks a reply as awaited until the returned token goes (network code takes one per
    /// request in flight), so the owner can tell waiting on the network from being idle.
    [[nodiscard]] AwaitedReply Await() { return AwaitedReply(awaited_); }
    /// How many replies are awaited now.
    [[nodiscard]] int AwaitedReplies() const noexcept { return awaited_->load(std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<int>> awaited_ = std::make_shared<std::atomic<int>>(0);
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
