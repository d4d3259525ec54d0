/*
 * Runs posted jobs on a fixed group of threads fed from one locked queue. Loop takes a job under
 * the lock and runs it outside, so jobs can run side by side; running_ and the queue together tell
 * WaitIdle when nothing is left.
 */
#include "CpuPool.h"

#include <base/Log.h>

namespace gameserver {

CpuPool::CpuPool(unsigned threads) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back([this] { Loop(); });
}

CpuPool::~CpuPool() { Stop(); }

void CpuPool::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    job();  // after shutdown: still answer, on the caller's thread
}

void CpuPool::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void CpuPool::Stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void CpuPool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone does not end a thread: it leaves only once the queue is empty.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Counted under the lock that took the job, so WaitIdle cannot see an empty queue
            // while it is about to run.
            ++running_;
        }
        try {
            job();
        } catch (const std::exception& error) {
            base::Log::Error("gameserver", std::string("background job failed: ") + error.what());
        }
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

}  // namespace gameserver
