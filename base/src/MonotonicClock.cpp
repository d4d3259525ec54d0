/*
 * Steps a hand-driven clock forward by atomic addition and drops any step that is zero or
 * negative.
 */
#include <base/MonotonicClock.h>

#include <cmath>

namespace base {

void ManualMonotonicClock::Advance(std::chrono::nanoseconds step) noexcept {
    if (step.count() > 0) now_.fetch_add(step.count(), std::memory_order_acq_rel);
}

void ManualMonotonicClock::AdvanceSeconds(double seconds) noexcept {
    // The negated test also catches NaN, which has no integer value to convert to.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    Advance(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9))));
}

}  // namespace base
