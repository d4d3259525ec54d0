/*
 * Runs coroutines as routines that suspend on a wait and are resumed by the client's passes.
 * Starting a routine runs it at once up to its first suspension. BeginWait stamps the wait and
 * puts an entry in one of the client's queues, and ResumeDueRoutines later takes out the entries,
 * drops stale ones and resumes those that are due. A routine that awaits another is not queued but
 * listed as a waiter, and FinishRoutine of the other wakes it. The state, shared by reference
 * count, owns the coroutine frame, and ending a routine goes through FinishRoutine unless it never
 * ran.
 */
#include <engine/core/Routine.h>

#include <base/Log.h>
#include <engine/core/Component.h>

#include "core/ClientState.h"

#include <algorithm>
#include <exception>
#include <string>

namespace engine {
namespace detail {

// Frees a frame that was never finished. The other places that destroy the frame empty the handle
// first, so it cannot be destroyed twice.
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
    // Held here until FinishRoutine logs it, so the exception does not leave resume() and reach
    // the pass that runs other routines.
    if (state != nullptr) state->error = std::current_exception();
}

namespace {

// A routine without a host may run at any time. A hosted one needs a live host whose owner is
// active in the hierarchy; otherwise ResumeRoutine ends it rather than pausing it.
bool HostAllowsRun(const RoutineState& s) {
    if (!s.hosted) return true;
    if (!s.host || s.host.Get() == nullptr) return false;
    const SceneObject* owner = Lifecycle::OwnerOf(*s.host);
    return owner != nullptr && owner->IsActiveInHierarchy();
}

void Track(RoutineState& s) {
    // Reached only after a suspension, so a routine that finishes in its first run is never listed
    // and FinishRoutine does not count it as ended.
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
    // The body may drop the last outside reference to its own state, which is still read after
    // resume() returns.
    Ref<RoutineState> keep(&s);
    if (s.done || !s.handle || s.running) return;
    if (s.stopRequested || !HostAllowsRun(s)) {
        FinishRoutine(s);
        return;
    }
    // The old wait must be cleared before the body runs, because the body sets the next one
    // through BeginWait; clearing it afterwards would lose that.
    s.wait = WaitKind::None;
    s.condition = nullptr;
    s.awaited.Reset();
    // While this is set, a nested resume or finish returns at once and a stop only leaves a
    // request, so a frame is never destroyed while it executes.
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
    if (ClientState* client = CurrentState(); client != nullptr) {
        if (s.listed) ++client->endedRoutines;
        // The entry may still sit in a heap until its target time; the count lets PurgeStaleTimed
        // decide when a sweep pays off.
        if (s.wait == WaitKind::Seconds || s.wait == WaitKind::RealSeconds) ++client->waits.staleTimed;
    }
    // Set before any foreign code can run below, so calls that come back into this routine return
    // early.
    s.done = true;
    s.wait = WaitKind::None;
    s.condition = nullptr;
    s.awaited.Reset();
    const std::exception_ptr error = std::exchange(s.error, nullptr);
    // Built now because the host, whose name it uses, is moved out on the next line.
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
    // Taken out first, since a resumed waiter may run code that touches this state again.
    std::vector<Ref<RoutineState>> waiters = std::move(s.waiters);
    s.waiters.clear();
    for (const Ref<RoutineState>& w : waiters) {
        // A waiter may have ended or begun another wait since it was listed; only one still
        // waiting for this routine is resumed.
        if (!w->done && w->wait == WaitKind::Routine && w->awaited.Get() == &s) ResumeRoutine(*w);
    }
}

// Stops in one of three ways: a running routine is only marked and ends once it suspends, a
// suspended one is finished now, and one that never started just loses its frame.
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

namespace {

// The standard heap functions keep the largest element in front, so the reversed comparison puts
// the earliest target there.
bool LaterTarget(const WaitEntry& a, const WaitEntry& b) { return a.target > b.target; }
bool EarlierOrder(const WaitEntry& a, const WaitEntry& b) { return a.order < b.order; }

void TakeOrder(ClientState& client, RoutineState& self) {
    // Routines resume in the order they first suspended.
    if (self.order == 0) self.order = ++client.waits.nextOrder;
}

// Waits for the next frame and for conditions share one queue, as both are looked at once per
// frame pass. A wait for another routine needs no entry, since its end wakes the waiter.
void Enqueue(ClientState& client, WaitKind kind, WaitEntry entry) {
    WaitQueues& q = client.waits;
    switch (kind) {
        case WaitKind::Seconds:
            q.scaled.push_back(std::move(entry));
            std::push_heap(q.scaled.begin(), q.scaled.end(), LaterTarget);
            break;
        case WaitKind::RealSeconds:
            q.real.push_back(std::move(entry));
            std::push_heap(q.real.begin(), q.real.end(), LaterTarget);
            break;
        case WaitKind::EndOfFrame: q.endOfFrame.push_back(std::move(entry)); break;
        case WaitKind::FixedStep: q.fixedStep.push_back(std::move(entry)); break;
        case WaitKind::NextFrame:
        case WaitKind::Until:
        case WaitKind::While: q.frame.push_back(std::move(entry)); break;
        case WaitKind::None:
        case WaitKind::Routine: break;
    }
}

// Moves the heap's entries whose target is reached into `out`.
void PopReached(std::vector<WaitEntry>& heap, double now, std::vector<WaitEntry>& out) {
    // The front has the earliest target, so the loop can stop at the first entry that is not
    // reached.
    while (!heap.empty() && now + kTimeTolerance >= heap.front().target) {
        std::pop_heap(heap.begin(), heap.end(), LaterTarget);
        out.push_back(std::move(heap.back()));
        heap.pop_back();
    }
}

// Drops the timed entries of routines that ended, once they are many.
void PurgeStaleTimed(WaitQueues& q) {
    // Sweeps only from 1024 stale entries on, and when they make up at least half of both heaps.
    // With 1500 stale among 4000, 3000 is below 4000 and nothing happens; with 2000 stale the
    // sweep runs.
    if (q.staleTimed < 1024 || q.staleTimed * 2 < q.scaled.size() + q.real.size()) return;
    q.staleTimed = 0;
    for (std::vector<WaitEntry>* heap : {&q.scaled, &q.real}) {
        std::erase_if(*heap, [](const WaitEntry& e) { return e.routine->done; });
        // Erasing from the middle breaks the heap order, which the push and pop calls rely on.
        std::make_heap(heap->begin(), heap->end(), LaterTarget);
    }
}

}  // namespace

void BeginWait(RoutineState& self, WaitKind kind, double seconds, std::function<bool()> condition) {
    ClientState* client = CurrentState();
    self.wait = kind;
    self.condition = std::move(condition);
    if (client != nullptr) {
        self.frame = client->clock.Frame();
        // A fresh number for each wait. The entry carries a copy as its stamp, so an entry left
        // from an earlier wait no longer matches and is skipped.
        self.sequence = ++client->waitSequence;
        if (kind == WaitKind::Seconds) self.target = client->clock.Time() + seconds;
        if (kind == WaitKind::RealSeconds) self.target = client->clock.RealTime() + seconds;
        TakeOrder(*client, self);
        Enqueue(*client, kind, WaitEntry{self.target, self.order, self.sequence, Ref<RoutineState>(&self)});
    }
}

// Returns false when self can go on at once, and true when it has to stay suspended. A routine not
// yet started is started here, before self is listed as a waiter.
bool BeginAwaitRoutine(RoutineState& self, const Ref<RoutineState>& other) {
    if (other.IsNull() || other->done) return false;
    if (!other->started) {
        // The awaited routine takes over the host, so it ends under the same conditions as the one
        // that awaits it.
        other->hosted = self.hosted;
        other->host = self.host;
        if (!other->host.IsNull()) Lifecycle::RoutinesOf(*other->host).push_back(other);
        Start(*other);
        // It finished in its first run, so nobody would wake self later; self goes on unless it
        // was asked to stop meanwhile.
        if (other->done) return self.stopRequested;
    }
    if (other.Get() == &self) {
        base::Log::Error("engine.routine", "a routine cannot wait for itself; it goes on");
        return false;
    }
    self.wait = WaitKind::Routine;
    self.awaited = other;
    other->waiters.emplace_back(&self);
    if (ClientState* client = CurrentState(); client != nullptr) TakeOrder(*client, self);
    return true;
}

// Handles one kind of pass per call: fixed step, end of frame, or the ordinary frame pass with its
// timed waits.
void ResumeDueRoutines(ClientState& client, bool fixedStep, bool endOfFrame) {
    const std::uint64_t frame = client.clock.Frame();
    // Waits begun during this pass get higher numbers, which keeps them from counting as due in
    // it.
    const std::uint64_t pass = client.waitSequence;
    const double time = client.clock.Time();
    const double realTime = client.clock.RealTime();
    WaitQueues& q = client.waits;
    // The waits that may be due, taken out of their queues: waits begun during the pass go
    // to the emptied queues and wait for the next pass, as they must.
    std::vector<WaitEntry> due = std::move(q.scratch);
    // The buffer is borrowed from the queues and handed back at the end, so its memory is reused
    // from pass to pass.
    due.clear();
    if (fixedStep) {
        due.swap(q.fixedStep);
    } else if (endOfFrame) {
        due.swap(q.endOfFrame);
    } else {
        PurgeStaleTimed(q);
        due.swap(q.frame);
        PopReached(q.scaled, time, due);
        PopReached(q.real, realTime, due);
    }
    // Entries popped from the heaps come by target time and must be put back in resume order.
    // Testing first saves the sort when they already are.
    if (!std::is_sorted(due.begin(), due.end(), EarlierOrder)) std::sort(due.begin(), due.end(), EarlierOrder);
    // Many routines due at once do not fit in the caches: the states some places ahead, and
    // the coroutine frames of those nearer, are fetched while this one runs.
    constexpr std::size_t kFar = 16;
    constexpr std::size_t kNear = 8;
    for (std::size_t i = 0; i < due.size(); ++i) {
        if (i + kFar < due.size()) __builtin_prefetch(due[i + kFar].routine.Get());
        if (i + kNear < due.size()) {
            if (const auto h = due[i + kNear].routine->handle) __builtin_prefetch(h.address());
        }
        WaitEntry& entry = due[i];
        RoutineState* s = entry.routine.Get();
        // Stale: the routine ended, is running, or waits for something else since.
        if (s->done || s->running || s->sequence != entry.stamp || s->wait == WaitKind::None ||
            s->wait == WaitKind::Routine) {
            continue;
        }
        bool isDue = false;
        try {
            switch (s->wait) {
                // A wait never ends in the frame it began in, even one of zero seconds: begun in
                // frame 10, it is first due in frame 11.
                case WaitKind::NextFrame: isDue = s->frame < frame; break;
                case WaitKind::Seconds: isDue = s->frame < frame && time + kTimeTolerance >= s->target; break;
                case WaitKind::RealSeconds: isDue = s->frame < frame && realTime + kTimeTolerance >= s->target; break;
                case WaitKind::Until: isDue = s->frame < frame && s->condition && s->condition(); break;
                // An empty condition ends a While wait on the next frame, but leaves an Until wait
                // pending.
                case WaitKind::While: isDue = s->frame < frame && (!s->condition || !s->condition()); break;
                case WaitKind::EndOfFrame:
                case WaitKind::FixedStep: isDue = s->sequence <= pass; break;
                case WaitKind::None:
                case WaitKind::Routine: break;
            }
        } catch (const std::exception& e) {
            base::Log::Exception("engine.routine", Describe(*s) + ": its wait condition failed, the routine ends: " + e.what());
            // A throwing condition ends only its own routine; the pass goes on with the next
            // entry.
            StopRoutineState(*s);
            continue;
        } catch (...) {
            base::Log::Exception("engine.routine", Describe(*s) + ": its wait condition failed, the routine ends");
            StopRoutineState(*s);
            continue;
        }
        if (isDue) {
            ResumeRoutine(*s);
        } else if (!s->done && s->sequence == entry.stamp) {
            // Keeps the same stamp and order for the next pass. The checks above matter because
            // the condition itself may have stopped the routine.
            Enqueue(client, s->wait, std::move(entry));
        }
    }
    due.clear();
    q.scratch = std::move(due);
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
    // Runs the body up to its first suspension before the handle is returned, so the routine may
    // already be done by then.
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
    // Host and list entry must be in place before Start: ResumeRoutine checks the host, and a
    // routine that ends in its first run is removed from the list by FinishRoutine.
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
    // Counts suspended routines as well as one that is executing right now.
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->done; }));
}

}  // namespace engine
