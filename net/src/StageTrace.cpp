/*
 * Collects timestamped stage marks in one list per thread. A thread's first recorded mark creates
 * its list and enters it in a shared registry; reading and clearing go through that registry, and
 * each list has its own lock.
 */
#include <net/StageTrace.h>

#if defined(SF_STAGE_TRACE)

#include <pthread.h>

#include <atomic>
#include <chrono>

namespace net::stage_trace {
namespace {

std::atomic<bool> gRecording{false};
std::mutex gThreadsMutex;
// The shared pointers here keep a thread's marks readable after the thread has ended.
std::vector<std::shared_ptr<ThreadMarks>>& AllThreads() {
    static std::vector<std::shared_ptr<ThreadMarks>> all;
    return all;
}

ThreadMarks& Mine() {
    thread_local std::shared_ptr<ThreadMarks> mine = [] {
        auto marks = std::make_shared<ThreadMarks>();
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        marks->threadName = name;
        // Room for 1,048,576 marks, so appends don't reallocate before that.
        marks->marks.reserve(1 << 20);
        std::lock_guard lock(gThreadsMutex);
        AllThreads().push_back(marks);
        return marks;
    }();
    return *mine;
}

}  // namespace

void SetRecording(bool on) { gRecording.store(on, std::memory_order_relaxed); }

void Record(Stage stage) {
    if (!gRecording.load(std::memory_order_relaxed)) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    ThreadMarks& mine = Mine();
    std::lock_guard lock(mine.mutex);
    mine.marks.push_back({stage, static_cast<std::int64_t>(now)});
}

// Copies pointers, not marks: lock a list's mutex before reading it.
std::vector<std::shared_ptr<ThreadMarks>> Threads() {
    std::lock_guard lock(gThreadsMutex);
    return AllThreads();
}

void Clear() {
    for (const auto& t : Threads()) {
        std::lock_guard lock(t->mutex);
        t->marks.clear();
    }
}

}  // namespace net::stage_trace

#endif
