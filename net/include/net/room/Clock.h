#pragma once

#include <atomic>
#include <chrono>

namespace net::room {

/// A monotonic clock that room clients and the relay read their time from, so tests can step
/// time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    /// Time since an arbitrary origin; never decreases.
    [[nodiscard]] virtual std::chrono::nanoseconds Now() const = 0;
};

/// The machine's steady clock.
class SteadyClock final : public Clock {
public:
    [[nodiscard]] std::chrono::nanoseconds Now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

/// A clock that moves only when told; safe to read and advance from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::nanoseconds start = std::chrono::seconds(1)) : now_(start.count()) {}
    [[nodiscard]] std::chrono::nanoseconds Now() const override { return std::chrono::nanoseconds(now_.load()); }
    void Advance(std::chrono::nanoseconds by) { now_ += by.count(); }

private:
    std::atomic<std::int64_t> now_;
};

}  // namespace net::room
