#pragma once

#include <base/DateTime.h>

#include <atomic>
#include <memory>

namespace base {

/// The wall clock: what time it is now, as the system clock reports it. Game time and frame
/// clocks are the engine's; this one answers "now" for log stamps, timers against server dates and
/// daily resets. Implementations are thread-safe.
class WallClock {
public:
    virtual ~WallClock() = default;
    [[nodiscard]] virtual UtcTime Now() const noexcept = 0;
};

/// The operating system's clock.
class SystemWallClock final : public WallClock {
public:
    [[nodiscard]] UtcTime Now() const noexcept override;
};

/// A clock that only moves when told to, for tests. Safe to read from several threads while one
/// thread sets or advances it.
class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(UtcTime start = UtcTime{}) noexcept : ticks_(start.time_since_epoch().count()) {}
    [[nodiscard]] UtcTime Now() const noexcept override { return UtcTime{Ticks{ticks_.load()}}; }
    void Set(UtcTime time) noexcept { ticks_.store(time.time_since_epoch().count()); }
    void Advance(Ticks step) noexcept { ticks_.fetch_add(step.count()); }

private:
    std::atomic<Ticks::rep> ticks_;
};

/// This thread's wall clock, else the process clock (the system clock unless changed).
[[nodiscard]] std::shared_ptr<const WallClock> CurrentWallClock();
/// Sets this thread's clock; null returns the thread to the process clock.
void SetThreadWallClock(std::shared_ptr<const WallClock> clock);
/// Sets the clock of every thread that has none of its own; null restores the system clock.
void SetProcessWallClock(std::shared_ptr<const WallClock> clock);

/// Sets this thread's clock for its lifetime and restores the previous one after.
class ScopedWallClock final {
public:
    explicit ScopedWallClock(std::shared_ptr<const WallClock> clock);
    ~ScopedWallClock();
    ScopedWallClock(const ScopedWallClock&) = delete;
    ScopedWallClock& operator=(const ScopedWallClock&) = delete;

private:
    std::shared_ptr<const WallClock> previous_;
};

/// Now, from this thread's clock.
[[nodiscard]] UtcTime UtcNow();
/// Now as a reading of this thread's time zone.
[[nodiscard]] LocalTime LocalNow();
/// Midnight today in this thread's time zone.
[[nodiscard]] LocalTime LocalToday();

}  // namespace base
