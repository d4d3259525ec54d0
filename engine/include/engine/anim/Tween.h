#pragma once

#include <engine/anim/Curve.h>
#include <engine/anim/Ease.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

/// Identifies one started tween; ids are never reused by a scheduler. 0 is "no tween".
enum class TweenId : std::uint64_t {};

/// Whose tween it is: the instance id of the object a tween animates, so that all tweens of one
/// object can be cancelled or asked about together. 0 means "no owner".
using TweenOwner = std::uint64_t;

/// How a tween repeats after its first cycle.
enum class TweenLoop {
    None,      ///< plays once
    Restart,   ///< jumps back to the start and plays again
    PingPong,  ///< plays backward, then forward again, and so on
};

/// What to animate and how. Built with the factories below and the chainable setters, then
/// handed to `TweenScheduler::Start`.
struct TweenSpec {
    /// Called with the eased progress (0 at the start value, 1 at the end value; back and
    /// elastic eases go beyond) every time the tween advances.
    std::function<void(float eased)> apply;
    /// Called once, when the delay has passed and the tween begins (reads "from" values).
    std::function<void()> begin;
    /// Called once after the last cycle has ended and its end value was applied. Never called
    /// for a cancelled tween, nor for one that loops for ever.
    std::function<void()> complete;
    /// Asked before every step when set: false means the animated thing is gone, and the
    /// tween ends silently (no step, no completion).
    std::function<bool()> alive;
    TweenOwner owner = 0;
    float duration = 0.0f;  ///< seconds of one cycle; 0 or less ends at the first advance
    float delay = 0.0f;     ///< seconds before the tween begins
    Ease ease = Ease::Linear;
    /// When set, the ease is this curve instead of `ease`: progress 0..1 is the curve's time,
    /// its value the eased progress.
    std::shared_ptr<const AnimationCurve> curve;
    bool unscaledTime = false;  ///< advances on the real-time clock, ignoring the time scale
    TweenLoop loop = TweenLoop::None;
    int cycles = 1;  ///< cycles in all with a loop; -1 repeats for ever

    TweenSpec& Owner(TweenOwner id) { owner = id; return *this; }
    TweenSpec& WithEase(Ease e) { ease = e; curve.reset(); return *this; }
    TweenSpec& WithCurve(AnimationCurve c) { curve = std::make_shared<const AnimationCurve>(std::move(c)); return *this; }
    TweenSpec& Delay(float seconds) { delay = seconds; return *this; }
    TweenSpec& Unscaled(bool on = true) { unscaledTime = on; return *this; }
    /// Repeats with `mode`; `count` cycles in all, -1 for ever.
    TweenSpec& Loops(TweenLoop mode, int count = -1) { loop = mode; cycles = count; return *this; }
    TweenSpec& OnComplete(std::function<void()> fn) { complete = std::move(fn); return *this; }
    TweenSpec& AliveWhile(std::function<bool()> fn) { alive = std::move(fn); return *this; }

    /// A timer: nothing is animated, only the completion runs.
    [[nodiscard]] static TweenSpec Timer(float seconds);
    /// A value from `from` to `to`, each step passed to `onStep`.
    [[nodiscard]] static TweenSpec Value(float from, float to, float seconds, std::function<void(float)> onStep);

    /// Any value type with `from + (to - from) * k` (floats, glm vectors, colours): from a fixed
    /// start value to `to`.
    template <typename T>
    [[nodiscard]] static TweenSpec Between(T from, T to, float seconds, std::function<void(const T&)> set) {
        TweenSpec spec;
        spec.duration = seconds;
        spec.apply = [from, to, set = std::move(set)](float k) { set(from + (to - from) * k); };
        return spec;
    }

    /// From the value `get` reads when the tween begins (after its delay) to `to`.
    template <typename T>
    [[nodiscard]] static TweenSpec To(std::function<T()> get, T to, float seconds, std::function<void(const T&)> set) {
        TweenSpec spec;
        spec.duration = seconds;
        auto from = std::make_shared<T>();
        spec.begin = [from, get = std::move(get)] { *from = get(); };
        spec.apply = [from, to, set = std::move(set)](float k) { set(*from + (to - *from) * k); };
        return spec;
    }
};

/// Runs tweens. One scheduler per client; `Advance` is called once per frame in the tween
/// phase. Tweens advance in the order they were started. Callbacks may start and cancel tweens
/// (their own included) while the scheduler advances: a tween started from a callback first
/// advances in the next call, a cancelled one never runs again. Not thread-safe.
class TweenScheduler final {
public:
    TweenScheduler() = default;
    TweenScheduler(const TweenScheduler&) = delete;
    TweenScheduler& operator=(const TweenScheduler&) = delete;

    /// Starts a tween; it first moves at the next `Advance`. Returns its id.
    TweenId Start(TweenSpec spec);

    /// Advances every tween by the scaled or the unscaled delta (seconds) as each asks.
    void Advance(float delta, float unscaledDelta);

    /// Stops one tween; its completion does not run. False when it has already ended.
    bool Cancel(TweenId id);
    /// Stops every tween of `owner`; their completions do not run. Returns how many stopped.
    std::size_t CancelAll(TweenOwner owner);
    /// Stops everything (scene teardown).
    void Clear() noexcept;

    /// True while a tween of `owner` runs or waits for its delay.
    [[nodiscard]] bool IsTweening(TweenOwner owner) const;
    /// True while the tween runs or waits for its delay.
    [[nodiscard]] bool IsRunning(TweenId id) const;
    /// Tweens running or waiting.
    [[nodiscard]] std::size_t Count() const noexcept { return live_; }

private:
    struct Entry {
        TweenSpec spec;
        TweenId id{};
        float elapsed = 0.0f;  // seconds into the current cycle, after the delay
        float waited = 0.0f;   // seconds of delay passed
        int cyclesDone = 0;
        bool begun = false;
        bool dead = false;
    };

    void Step(Entry& entry, float dt);
    void Retire(Entry& entry);
    void Compact();

    std::vector<Entry> entries_;
    std::vector<Entry> started_;  // started while advancing; joined afterwards
    std::unordered_map<TweenOwner, std::size_t> perOwner_;
    std::uint64_t nextId_ = 1;
    std::size_t live_ = 0;
    bool advancing_ = false;
};

}  // namespace engine
