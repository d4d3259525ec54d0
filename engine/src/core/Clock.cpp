/*
 * Setters for the clock settings that the frame loop reads while it advances time and runs fixed
 * steps; a bad value is logged and the old one stays in force.
 */
#include <engine/core/Clock.h>

#include <base/Log.h>

#include <cmath>
#include <string>

namespace engine {

void Clock::SetScale(double scale) {
    // The negated comparison also refuses NaN, which fails every ordering test. Zero is accepted
    // and freezes scaled time.
    if (!(scale >= 0) || !std::isfinite(scale)) {
        base::Log::Warning("engine.clock", "time scale must be 0 or more; it stays " + std::to_string(scale_));
        return;
    }
    scale_ = scale;
}

void Clock::SetFixedStep(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        base::Log::Warning("engine.clock", "the fixed step must be positive; it stays " + std::to_string(fixedStep_));
        return;
    }
    fixedStep_ = seconds;
}

void Clock::SetMaxDelta(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) {
        base::Log::Warning("engine.clock", "the largest frame delta must be positive; unchanged");
        return;
    }
    maxDelta_ = seconds;
}

void Clock::SetMaxFixedSteps(int steps) {
    // With a cap of 0 the fixed-step loop would never run.
    if (steps < 1) {
        base::Log::Warning("engine.clock", "at least one fixed step per frame is needed; unchanged");
        return;
    }
    maxFixedSteps_ = steps;
}

}  // namespace engine
