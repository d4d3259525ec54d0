#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gameserver {

/// Threads for slow pure work (password hashing), so it never holds up the storage worker
/// or the logic strand. Jobs must not touch strand state; they post their result back.
class CpuPool final {
public:
    explicit CpuPool(unsigned threads);
    ~CpuPool();
    CpuPool(const CpuPool&) = delete;
    CpuPool& operator=(const CpuPool&) = delete;
    void Post(std::function<void()> job);
    /// Blocks until every job posted so far has run.
    void WaitIdle();
    /// Runs the queued jobs, then joins the threads; later posts run inline.
    void Stop();

private:
    void Loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    int running_ = 0;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace gameserver
