#pragma once

#include <engine/core/Ref.h>

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// What a routine may wait for. Frame-based waits are checked once per frame in the routine
// pass of the frame (after `OnFrame`), from the frame after the wait began.

/// Waits `seconds` of scaled game time (`Clock::Time`); 0 or less waits one frame.
struct Seconds {
    explicit Seconds(double s) noexcept : seconds(s) {}
    double seconds;
};
/// Waits `seconds` of real time (`Clock::RealTime`), whatever the time scale.
struct RealSeconds {
    explicit RealSeconds(double s) noexcept : seconds(s) {}
    double seconds;
};
/// Waits until the next frame's routine pass.
struct NextFrame {};
/// Waits until the end of this frame (after `OnLateFrame` and the network send).
struct EndOfFrame {};
/// Waits until after the next fixed step (which may come in this frame or a later one).
struct NextFixedStep {};
/// Waits until `condition` holds; it is first checked in the next frame.
struct Until {
    explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
};
/// Waits while `condition` holds; it is first checked in the next frame.
struct While {
    explicit While(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
};

/// Anything with `IsDone()` (a load operation, a request) can be awaited: polled per frame.
template <class T>
concept PollableOperation = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};
template <class T>
concept PollableHandle = requires(const T& t) {
    { t->IsDone() } -> std::convertible_to<bool>;
};

namespace detail {

struct RoutinePromise;

enum class WaitKind : std::uint8_t { None, NextFrame, Seconds, RealSeconds, Until, While, EndOfFrame, FixedStep, Routine };

/// The shared state of one routine: owns its coroutine frame until it ends or is stopped.
class RoutineState final : public RefCounted {
public:
    RoutineState() = default;
    ~RoutineState() override;

    std::coroutine_handle<RoutinePromise> handle;
    Ref<Component> host;  // the component whose life bounds this routine, if any
    bool hosted = false;
    WaitKind wait = WaitKind::None;
    double target = 0;
    std::uint64_t frame = 0;     // frame in which the wait began
    std::uint64_t sequence = 0;  // order in which waits began
    std::uint64_t order = 0;     // place in the resume order: when it first suspended
    std::function<bool()> condition;
    Ref<RoutineState> awaited;               // the routine this one waits for
    std::vector<Ref<RoutineState>> waiters;  // routines waiting for this one
    std::exception_ptr error;
    bool started = false;
    bool running = false;
    bool stopRequested = false;
    bool done = false;
    bool listed = false;  // held by the client's routine list
};

void BeginWait(RoutineState& self, WaitKind kind, double seconds, std::function<bool()> condition);
/// Starts `other` when it has not started, runs its first step, and makes `self` wait for it
/// unless it has already ended. Returns whether `self` suspends.
bool BeginAwaitRoutine(RoutineState& self, const Ref<RoutineState>& other);

struct WaitAwaiter {
    RoutineState* self;
    WaitKind kind;
    double seconds;
    std::function<bool()> condition;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) { BeginWait(*self, kind, seconds, std::move(condition)); }
    void await_resume() const noexcept {}
};

struct RoutineAwaiter {
    RoutineState* self;
    Ref<RoutineState> other;
    [[nodiscard]] bool await_ready() const noexcept { return other.IsNull() || other->done; }
    bool await_suspend(std::coroutine_handle<>) { return BeginAwaitRoutine(*self, other); }
    void await_resume() const noexcept {}
};

}  // namespace detail

/// A routine: a coroutine that suspends across frames. Write one as a function returning
/// `Routine` that takes its parameters by value (references and lambda captures dangle once it
/// suspends). A member routine keeps its object's memory alive while it runs. Nothing runs
/// until it is started (`Component::StartRoutine`, `engine::StartRoutine`) or awaited by
/// another routine; a routine dropped unstarted is discarded. With gcc 12, bind an `Until` or
/// `While` whose condition captures state to a named local and `co_await std::move(it)`: that
/// compiler mishandles such temporaries inside a co_await operand.
class [[nodiscard]] Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine(Routine&& other) noexcept = default;
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    /// Takes the state out; used when the routine is started.
    [[nodiscard]] Ref<detail::RoutineState> Release() noexcept { return std::move(state_); }

private:
    friend struct detail::RoutinePromise;
    explicit Routine(Ref<detail::RoutineState> state) noexcept : state_(std::move(state)) {}
    Ref<detail::RoutineState> state_;
};

/// A started routine. Empty when the start was refused. Awaiting a handle waits for the end.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(Ref<detail::RoutineState> state) noexcept : state_(std::move(state)) {}
    /// True while the routine has neither ended nor been stopped.
    [[nodiscard]] bool IsRunning() const noexcept { return !state_.IsNull() && !state_->done; }
    [[nodiscard]] bool IsDone() const noexcept { return !IsRunning(); }
    [[nodiscard]] bool IsEmpty() const noexcept { return state_.IsNull(); }
    /// Stops it between two steps; nothing when it already ended.
    void Stop() const;
    [[nodiscard]] const Ref<detail::RoutineState>& State() const noexcept { return state_; }
    friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) noexcept { return a.state_ == b.state_; }

private:
    Ref<detail::RoutineState> state_;
};

/// Starts a routine that no component owns: it runs until it ends or is stopped. Its first
/// step runs at once, before this returns.
RoutineHandle StartRoutine(Routine routine);
void StopRoutine(const RoutineHandle& handle);

namespace detail {

struct RoutinePromise {
    RoutinePromise() = default;
    /// A member routine (or one whose first parameter is an engine object) keeps that object's
    /// memory alive for as long as its frame exists, so reading fields after a destroy is safe.
    template <class First, class... Rest>
    explicit RoutinePromise(First& first, Rest&...) {
        using Plain = std::remove_cvref_t<First>;
        if constexpr (std::is_base_of_v<RefCounted, Plain>) {
            self = Ref<const RefCounted>(static_cast<const RefCounted*>(&first));
        }
    }

    Routine get_return_object();
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept;

    WaitAwaiter await_transform(Seconds w) { return {state, WaitKind::Seconds, w.seconds, {}}; }
    WaitAwaiter await_transform(RealSeconds w) { return {state, WaitKind::RealSeconds, w.seconds, {}}; }
    WaitAwaiter await_transform(NextFrame) { return {state, WaitKind::NextFrame, 0, {}}; }
    WaitAwaiter await_transform(EndOfFrame) { return {state, WaitKind::EndOfFrame, 0, {}}; }
    WaitAwaiter await_transform(NextFixedStep) { return {state, WaitKind::FixedStep, 0, {}}; }
    WaitAwaiter await_transform(Until w) { return {state, WaitKind::Until, 0, std::move(w.condition)}; }
    WaitAwaiter await_transform(While w) { return {state, WaitKind::While, 0, std::move(w.condition)}; }
    RoutineAwaiter await_transform(Routine&& r) { return {state, r.Release()}; }
    RoutineAwaiter await_transform(const RoutineHandle& h) { return {state, h.State()}; }
    template <PollableOperation T>
    WaitAwaiter await_transform(const T& operation) {
        return {state, WaitKind::Until, 0, [operation] { return static_cast<bool>(operation.IsDone()); }};
    }
    template <PollableHandle T>
        requires(!PollableOperation<T>)
    WaitAwaiter await_transform(const T& operation) {
        return {state, WaitKind::Until, 0, [operation] { return static_cast<bool>(operation->IsDone()); }};
    }

    RoutineState* state = nullptr;  // owns this frame; outlives it
    Ref<const RefCounted> self;
};

}  // namespace detail
}  // namespace engine
