/*
 * Runs posted jobs one after another on a single thread. Post queues under the mutex and wakes
 * Run, which executes each job with the mutex released, so a job may post others. The destructor
 * raises stopping_, and Run empties the queue before it returns.
 */
#include "platform/FileWorker.h"

#include <future>
#include <utility>

namespace engine::detail {

FileWorker& FileWorker::Instance() {
    static FileWorker worker;
    return worker;
}

// thread_ is the last member declared, so the mutex, condition and queue exist before Run starts
// using them.
FileWorker::FileWorker() : thread_([this] { Run(); }) {}

FileWorker::~FileWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FileWorker::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileWorker::WaitUntilIdle() {
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    // A marker job at the end of the queue. Called from inside a job this would wait forever, as
    // the marker cannot run until that job ends.
    Post([&reached] { reached.set_value(); });
    done.wait();
}

void FileWorker::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and everything queued has been written
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A file job reports its failures as results; this only guards the thread.
        }
    }
}

}  // namespace engine::detail
