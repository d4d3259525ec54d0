#pragma once

#include <base/MonotonicClock.h>

namespace net::room {

/// The monotonic clock that room clients and the relay read their time from (the base clock),
/// so tests can step time instead of sleeping.
using Clock = base::MonotonicClock;
using SteadyClock = base::SteadyMonotonicClock;
using ManualClock = base::ManualMonotonicClock;

}  // namespace net::room
