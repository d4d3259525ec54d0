#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine::detail {

/// The one background thread of the process that runs asynchronous file work, strictly in
/// the order it was posted. Started at first use; at process exit it finishes what is queued
/// (so no appended text is dropped) and joins.
class FileWorker final {
public:
    static FileWorker& Instance();

    FileWorker();
    ~FileWorker();
    FileWorker(const FileWorker&) = delete;
    FileWorker& operator=(const FileWorker&) = delete;

    /// Queues `job`; it must not throw (file jobs report failures as results).
    void Post(std::function<void()> job);
    /// Returns once every job posted before the call has run.
    void WaitUntilIdle();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace engine::detail
