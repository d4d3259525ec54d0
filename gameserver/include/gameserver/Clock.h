#pragma once

#include <base/Clock.h>

namespace gameserver {

/// The server's notion of now is the base wall clock; tests pass a manual clock so expiries
/// and days are stepped. Thread-safe: the logic strand and the storage worker both read it.
using TimePoint = base::UtcTime;
using Clock = base::WallClock;
using SystemClock = base::SystemWallClock;
using ManualClock = base::ManualWallClock;

}  // namespace gameserver
