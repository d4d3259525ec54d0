/*
 * Answers what time it is through a replaceable clock: one set for the calling thread wins, then
 * the process-wide one, then the system clock. The process slot is read and written under one
 * mutex, while the thread slot is thread_local and needs no lock. Local readings take the UTC time
 * and convert it with the current time zone.
 */
#include <base/Clock.h>

#include <base/TimeZone.h>

#include <mutex>

namespace base {
namespace {

std::mutex& ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const WallClock>& ProcessClock() {
    static std::shared_ptr<const WallClock> clock;
    return clock;
}

const SystemWallClock& TheSystemClock() {
    static const SystemWallClock clock;
    return clock;
}

thread_local std::shared_ptr<const WallClock> threadClock;

}  // namespace

UtcTime SystemWallClock::Now() const noexcept {
    return std::chrono::time_point_cast<Ticks>(std::chrono::system_clock::now());
}

std::shared_ptr<const WallClock> CurrentWallClock() {
    if (threadClock) return threadClock;
    {
        std::lock_guard lock(ProcessMutex());
        // The returned copy is made while the lock is held, so a concurrent replacement cannot
        // destroy the clock the caller receives.
        if (ProcessClock()) return ProcessClock();
    }
    // The system clock is a static without state: hand it out without owning it.
    return std::shared_ptr<const WallClock>(std::shared_ptr<const WallClock>(), &TheSystemClock());
}

void SetThreadWallClock(std::shared_ptr<const WallClock> clock) { threadClock = std::move(clock); }

void SetProcessWallClock(std::shared_ptr<const WallClock> clock) {
    std::lock_guard lock(ProcessMutex());
    ProcessClock() = std::move(clock);
}

// Saves the outer override, so nested scopes unwind in reverse order on the same thread.
ScopedWallClock::ScopedWallClock(std::shared_ptr<const WallClock> clock) : previous_(std::move(threadClock)) {
    threadClock = std::move(clock);
}

ScopedWallClock::~ScopedWallClock() { threadClock = std::move(previous_); }

UtcTime UtcNow() {
    if (threadClock) return threadClock->Now();
    return CurrentWallClock()->Now();
}

LocalTime LocalNow() { return TimeZone::Current().ToLocal(UtcNow()); }

LocalTime LocalToday() { return StartOfDay(LocalNow()); }

}  // namespace base
