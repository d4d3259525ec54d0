#pragma once

#include <base/Executor.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace sf_test {

/// Jobs posted from network or worker threads, run on the test thread while it waits for
/// something. Post is thread-safe; RunUntil runs jobs in posting order on the calling thread.
class WaitingExecutor final : public base::Executor {
public:
    void Post(base::Job job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    /// Runs posted jobs until `done` holds or `limit` passes; returns whether it held. The limit
    /// is a generous bound for a loaded machine, never a measurement.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done()) return true;
            base::Job job;
            {
                std::unique_lock lock(mutex_);
                if (!wake_.wait_until(lock, deadline, [&] { return !jobs_.empty(); })) return done();
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<base::Job> jobs_;
};

}  // namespace sf_test
