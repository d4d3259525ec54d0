#include <engine/core/Routine.h>

#include <base/Log.h>
#include <engine/core/Component.h>

#include "core/ClientState.h"

#include <algorithm>
#include <exception>
#include <string>

namespace engine {
namespace detail {

RoutineState::~RoutineState() {
    if (handle) handle.destroy();
}

Routine RoutinePromise::get_return_object() {
    Ref<RoutineState> made = MakeRef<RoutineState>();
    made->handle = std::coroutine_handle<RoutinePromise>::from_promise(*this);
    state = made.Get();
    return Routine(std::move(made));
}

void RoutinePromise::unhandled_exception() noexcept {
    if (state != nullptr) state->error = std::current_exception();
}

namespace {

bool HostAllowsRun(const RoutineState& s) {
    if (!s.hosted) return true;
    if (!s.host || s.host.Get() == nullptr) return false;
    const SceneObject* owner = Lifecycle::OwnerOf(*s.host);
    return owner != nullptr && owner->IsActiveInHierarchy();
}

void Track(RoutineState& s) {
    if (s.listed || s.done) return;
    ClientState* client = CurrentState();
    if (client == nullptr) return;
    s.listed = true;
    client->routines.emplace_back(&s);
}

std::string Describe(const RoutineState& s) {
    if (!s.hosted) return "a routine without a host";
    return "a routine on \"" + std::string(s.host.IsNull() ? std::string_view() : s.host->Name()) + "\"";
}

void Start(RoutineState& s) {
    s.started = true;
    ResumeRoutine(s);
}

}  // namespace

void ResumeRoutine(RoutineState& s) {
    Ref<RoutineState> keep(&s);
    if (s.done || !s.handle || s.running) return;
    if (s.stopRequested || !HostAllowsRun(s)) {
        FinishRoutine(s);
        return;
    }
    s.wait = WaitKind::None;
    s.condition = nullptr;
    s.awaited.Reset();
    s.running = true;
    s.handle.resume();
    s.running = false;
    if (s.handle.done() || s.stopRequested) {
        FinishRoutine(s);
    } else {
        Track(s);
    }
}

void FinishRoutine(RoutineState& s) {
    if (s.done || s.running) return;
    Ref<RoutineState> keep(&s);
    s.done = true;
    s.wait = WaitKind::None;
    s.condition = nullptr;
    s.awaited.Reset();
    const std::exception_ptr error = std::exchange(s.error, nullptr);
    const std::string who = error ? Describe(s) : std::string();
    Ref<Component> host = std::move(s.host);
    if (!host.IsNull()) {
        auto& list = Lifecycle::RoutinesOf(*host);
        std::erase_if(list, [&](const Ref<RoutineState>& r) { return r.Get() == &s; });
    }
    // Destroying the frame runs the destructors of its locals, which may call the engine.
    if (auto handle = std::exchange(s.handle, {})) handle.destroy();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            base::Log::Exception("engine.routine", who + " failed and ends: " + e.what());
        } catch (...) {
            base::Log::Exception("engine.routine", who + " failed with an unknown exception and ends");
        }
    }
    std::vector<Ref<RoutineState>> waiters = std::move(s.waiters);
    s.waiters.clear();
    for (const Ref<RoutineState>& w : waiters) {
        if (!w->done && w->wait == WaitKind::Routine && w->awaited.Get() == &s) ResumeRoutine(*w);
    }
}

void StopRoutineState(RoutineState& s) {
    if (s.done) return;
    s.stopRequested = true;
    if (!s.running) {
        if (!s.started) {
            // Never run: discard the frame without running it.
            s.done = true;
            if (auto handle = std::exchange(s.handle, {})) handle.destroy();
            return;
        }
        FinishRoutine(s);
    }
}

void BeginWait(RoutineState& self, WaitKind kind, double seconds, std::function<bool()> condition) {
    ClientState* client = CurrentState();
    self.wait = kind;
    self.condition = std::move(condition);
    if (client != nullptr) {
        self.frame = client->clock.Frame();
        self.sequence = ++client->waitSequence;
        if (kind == WaitKind::Seconds) self.target = client->clock.Time() + seconds;
        if (kind == WaitKind::RealSeconds) self.target = client->clock.RealTime() + seconds;
    }
}

bool BeginAwaitRoutine(RoutineState& self, const Ref<RoutineState>& other) {
    if (other.IsNull() || other->done) return false;
    if (!other->started) {
        other->hosted = self.hosted;
        other->host = self.host;
        if (!other->host.IsNull()) Lifecycle::RoutinesOf(*other->host).push_back(other);
        Start(*other);
        if (other->done) return self.stopRequested;
    }
    if (other.Get() == &self) {
        base::Log::Error("engine.routine", "a routine cannot wait for itself; it goes on");
        return false;
    }
    self.wait = WaitKind::Routine;
    self.awaited = other;
    other->waiters.emplace_back(&self);
    return true;
}

void ResumeDueRoutines(ClientState& client, bool fixedStep, bool endOfFrame) {
    const std::uint64_t frame = client.clock.Frame();
    const std::uint64_t pass = client.waitSequence;
    const double time = client.clock.Time();
    const double realTime = client.clock.RealTime();
    const std::size_t n = client.routines.size();
    for (std::size_t i = 0; i < n; ++i) {
        RoutineState* s = client.routines[i].Get();
        if (s->done || s->running) continue;
        bool due = false;
        try {
            switch (s->wait) {
                case WaitKind::NextFrame: due = !fixedStep && !endOfFrame && s->frame < frame; break;
                case WaitKind::Seconds: due = !fixedStep && !endOfFrame && s->frame < frame && time + kTimeTolerance >= s->target; break;
                case WaitKind::RealSeconds:
                    due = !fixedStep && !endOfFrame && s->frame < frame && realTime + kTimeTolerance >= s->target;
                    break;
                case WaitKind::Until:
                    due = !fixedStep && !endOfFrame && s->frame < frame && s->condition && s->condition();
                    break;
                case WaitKind::While:
                    due = !fixedStep && !endOfFrame && s->frame < frame && (!s->condition || !s->condition());
                    break;
                case WaitKind::EndOfFrame: due = endOfFrame && s->sequence <= pass; break;
                case WaitKind::FixedStep: due = fixedStep && s->sequence <= pass; break;
                case WaitKind::None:
                case WaitKind::Routine: break;
            }
        } catch (const std::exception& e) {
            base::Log::Exception("engine.routine", Describe(*s) + ": its wait condition failed, the routine ends: " + e.what());
            StopRoutineState(*s);
            continue;
        } catch (...) {
            base::Log::Exception("engine.routine", Describe(*s) + ": its wait condition failed, the routine ends");
            StopRoutineState(*s);
            continue;
        }
        if (due) ResumeRoutine(*s);
    }
}

}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept {
    state_ = std::move(other.state_);
    return *this;
}

Routine::~Routine() = default;

void RoutineHandle::Stop() const {
    if (!state_.IsNull()) detail::StopRoutineState(*state_);
}

RoutineHandle StartRoutine(Routine routine) {
    Ref<detail::RoutineState> state = routine.Release();
    if (state.IsNull()) return {};
    if (state->started) {
        base::Log::Warning("engine.routine", "StartRoutine of a routine that already started; ignored");
        return RoutineHandle(state);
    }
    if (detail::CurrentState() == nullptr) {
        base::Log::Error("engine.routine", "StartRoutine on a thread without a client; not started");
        return {};
    }
    detail::Start(*state);
    return RoutineHandle(state);
}

void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }

RoutineHandle Component::StartRoutine(Routine routine) {
    Ref<detail::RoutineState> state = routine.Release();
    if (state.IsNull()) return {};
    if (RefuseIfDestroyed("StartRoutine")) return {};
    if (owner_ == nullptr || !owner_->IsActiveInHierarchy()) {
        base::Log::Warning("engine.routine", "StartRoutine on a component of an inactive object (\"" +
                                                 std::string(Name()) + "\"); not started");
        return {};
    }
    if (state->started) {
        base::Log::Warning("engine.routine", "StartRoutine of a routine that already started; ignored");
        return RoutineHandle(state);
    }
    state->hosted = true;
    state->host = Ref<Component>(this);
    routines_.push_back(state);
    detail::Start(*state);
    return RoutineHandle(state);
}

void Component::StopRoutine(const RoutineHandle& handle) {
    if (handle.IsEmpty()) return;
    if (handle.State()->host.Get() != this) {
        base::Log::Warning("engine.routine", "StopRoutine of a routine that another component owns; stopped anyway");
    }
    handle.Stop();
}

void Component::StopAllRoutines() { detail::Lifecycle::StopRoutinesOf(*this); }

std::size_t Component::RunningRoutineCount() const noexcept {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->done; }));
}

}  // namespace engine
