/*
 * Runs posted jobs, either at once on the posting thread or queued behind a mutex until Drain runs
 * them in order on its caller's thread.
 */
#include <base/Executor.h>

#include <base/Log.h>

#include <exception>

namespace base {

void QueueExecutor::Post(Job job) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    jobs_.push_back(std::move(job));
}

std::size_t QueueExecutor::Drain() {
    std::vector<Job> batch;
    {
        std::lock_guard lock(mutex_);
        // Jobs run with the mutex free, so a job may Post again; that one waits for the next
        // Drain.
        batch.swap(jobs_);
    }
    for (Job& job : batch) {
        try {
            job();
        } catch (const std::exception& e) {
            Log::Exception("executor", std::string("job failed: ") + e.what());
        } catch (...) {
            Log::Exception("executor", "job failed with an unknown exception");
        }
    }
    return batch.size();
}

void QueueExecutor::Close() {
    // Declared before the lock, so the jobs are destroyed after the mutex is released.
    std::vector<Job> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(jobs_);
}

bool QueueExecutor::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t QueueExecutor::Pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void InlineExecutor::Post(Job job) {
    if (job) job();
}

}  // namespace base
