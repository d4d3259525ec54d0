#pragma once

#include <engine/fwd.h>

#include <base/MonotonicClock.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace engine {

/// Where a client reads the passing of real time (the base monotonic clock); one source may
/// drive several clients in lockstep. `ManualTimeSource` moves only when told (tests and
/// `--frames` runs); `SteadyTimeSource` is the machine's steady clock from its creation.
using SteadyTimeSource = base::SteadyMonotonicClock;

/// A client's game clock, advanced once per frame. Values are seconds as doubles, so game
/// arithmetic reads as written. Inside `OnFixedStep`, `Delta()` is `FixedStep()` and `Time()`
/// the fixed-step time.
class Clock final {
public:
    /// Scaled seconds of this frame: elapsed real time times `Scale()`, capped at `MaxDelta()`.
    [[nodiscard]] double Delta() const noexcept { return inFixedStep_ ? fixedStep_ : delta_; }
    /// Unscaled seconds of this frame, capped at `MaxDelta()`.
    [[nodiscard]] double UnscaledDelta() const noexcept { return inFixedStep_ ? fixedStep_ : unscaledDelta_; }
    /// Scaled seconds since the client started (the sum of `Delta()`).
    [[nodiscard]] double Time() const noexcept { return inFixedStep_ ? fixedTime_ : time_; }
    [[nodiscard]] double UnscaledTime() const noexcept { return unscaledTime_; }
    /// Real seconds since the client started, uncapped and unscaled.
    [[nodiscard]] double RealTime() const noexcept { return realTime_; }
    /// Scaled seconds since the active scene was loaded (since the client started before any).
    [[nodiscard]] double TimeSinceSceneLoad() const noexcept { return Time() - sceneLoadTime_; }
    /// Scaled seconds covered by fixed steps so far.
    [[nodiscard]] double FixedTime() const noexcept { return fixedTime_; }
    [[nodiscard]] double Scale() const noexcept { return scale_; }
    [[nodiscard]] double FixedStep() const noexcept { return fixedStep_; }
    [[nodiscard]] double MaxDelta() const noexcept { return maxDelta_; }
    /// Most fixed steps run in one frame; time beyond them is dropped.
    [[nodiscard]] int MaxFixedSteps() const noexcept { return maxFixedSteps_; }
    /// Frames begun so far; 1 during the first frame.
    [[nodiscard]] std::uint64_t Frame() const noexcept { return frame_; }
    [[nodiscard]] bool InFixedStep() const noexcept { return inFixedStep_; }

    /// A negative scale is refused with a warning; 0 pauses scaled time.
    void SetScale(double scale);
    /// Must be positive; a bad value is refused with a warning.
    void SetFixedStep(double seconds);
    void SetMaxDelta(double seconds);
    void SetMaxFixedSteps(int steps);

    /// This thread's client clock (a default clock when the thread runs no client).
    [[nodiscard]] static Clock& Current() noexcept;

private:
    friend class detail::FrameRunner;
    friend class Client;  // notes when a scene becomes active

    double delta_ = 0;
    double unscaledDelta_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    double realTime_ = 0;
    double fixedTime_ = 0;
    double sceneLoadTime_ = 0;
    double accumulator_ = 0;
    double scale_ = 1;
    double fixedStep_ = 0.02;
    double maxDelta_ = 1.0 / 3.0;
    int maxFixedSteps_ = 5;
    std::uint64_t frame_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace engine
