#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace base {

/// Where real time is read as it passes: time since an arbitrary origin, never going back.
/// The engine's frames, the room clients and the relay read it, so tests can step time
/// instead of sleeping. Implementations are thread-safe: one clock may drive several clients.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    [[nodiscard]] virtual std::chrono::nanoseconds Now() const = 0;
};

/// The machine's steady clock, counted from this clock's creation.
class SteadyMonotonicClock final : public MonotonicClock {
public:
    SteadyMonotonicClock() : start_(std::chrono::steady_clock::now()) {}
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_);
    }

private:
    std::chrono::steady_clock::time_point start_;
};

/// Time that moves only when told; for tests and for `--frames` runs. Safe to read from several
/// threads while one advances it.
class ManualMonotonicClock final : public MonotonicClock {
public:
    explicit ManualMonotonicClock(std::chrono::nanoseconds start = {}) noexcept : now_(start.count()) {}
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        return std::chrono::nanoseconds(now_.load(std::memory_order_acquire));
    }
    /// Moves time forward; a step of 0 or less is ignored, so time never goes back.
    void Advance(std::chrono::nanoseconds step) noexcept;
    /// The same in seconds; a step that is not a positive finite number is ignored.
    void AdvanceSeconds(double seconds) noexcept;

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace base
