#include "core/ClientState.h"

#include <base/Log.h>
#include <engine/core/Methods.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine::detail {

namespace {

void Observe(ClientState& s, FramePhase phase) {
    if (s.phaseObserver) s.phaseObserver(phase);
}

}  // namespace

template <class Call>
void FrameRunner::ForEachStarted(ClientState& s, std::uint8_t hook, Call&& call) {
    // Components activated during the pass are not started yet, so the count taken here is enough.
    // A live entry's component is active and enabled: a hook that changes that retires the entry
    // before the pass goes on, so the pass reads no owner to know it.
    //
    // Scenes of many objects do not fit in the caches, and a pass that waited for each
    // component's memory in turn would cost more per object the more there are: the components
    // some places ahead are fetched meanwhile, and the owners' transforms of those nearer.
    if (!s.hookUsers.Any(hook)) return;
    constexpr std::size_t kFar = 16;
    constexpr std::size_t kNear = 8;
    const std::size_t n = s.active.size();
    const auto wanted = [&s, hook](std::size_t i) -> Component* {
        const ActiveEntry& e = s.active[i];
        return e.live && (e.unusedHooks & hook) == 0 ? e.component.Get() : nullptr;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kFar < n) {
            if (const Component* far = wanted(i + kFar)) {
                __builtin_prefetch(far);
                __builtin_prefetch(reinterpret_cast<const char*>(far) + 64);
            }
        }
        if (i + kNear < n) {
            if (const Component* near = wanted(i + kNear); near != nullptr && near->owner_ != nullptr) {
                __builtin_prefetch(&near->owner_->transform_);
            }
        }
        Component* c = wanted(i);
        if (c != nullptr && c->activated_ && c->started_ && !c->IsDestroyed()) call(*c);
    }
}

void FrameRunner::RunSystems(ClientState& s, FramePhase phase) {
    // Systems may add or remove systems; walk by id so the list can change underneath.
    std::vector<SystemId> ids;
    for (const FrameSystem& system : s.systems) {
        if (system.phase == phase) ids.push_back(system.id);
    }
    for (SystemId id : ids) {
        auto it = std::find_if(s.systems.begin(), s.systems.end(), [id](const auto& x) { return x.id == id; });
        if (it == s.systems.end() || !it->run) continue;
        // Copies: the system may add or remove systems, which moves the list under `it`.
        const std::function<void()> run = it->run;
        const std::string name = it->name;
        try {
            run();
        } catch (const std::exception& e) {
            base::Log::Exception("engine.frame", "system \"" + name + "\" failed: " + e.what());
        } catch (...) {
            base::Log::Exception("engine.frame", "system failed with an unknown exception");
        }
    }
}

void FrameRunner::RunStartQueue(ClientState& s) {
    for (std::size_t i = 0; i < s.startQueue.size(); ++i) {
        Ref<Component> c = s.startQueue[i];
        c->inStartQueue_ = false;
        if (c->IsDestroyed() || !c->activated_ || c->started_) continue;
        c->started_ = true;
        Lifecycle::CallStart(*c);
    }
    s.startQueue.clear();
}

void FrameRunner::RunScheduledCalls(ClientState& s) {
    const std::uint64_t frame = s.clock.Frame();
    const double time = s.clock.Time();
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < s.scheduled.size(); ++i) {
        const ScheduledCall& c = s.scheduled[i];
        if (!c.cancelled && c.frame < frame && time + kTimeTolerance >= c.due) due.push_back(i);
    }
    std::sort(due.begin(), due.end(), [&s](std::size_t a, std::size_t b) {
        const ScheduledCall& x = s.scheduled[a];
        const ScheduledCall& y = s.scheduled[b];
        return x.due != y.due ? x.due < y.due : x.sequence < y.sequence;
    });
    // Entries are only appended during the pass, so indices stay valid; copy what a call needs.
    for (std::size_t index : due) {
        if (s.scheduled[index].cancelled) continue;
        Ref<Component> host = s.scheduled[index].host;
        if (!host) {
            s.scheduled[index].cancelled = true;
            continue;
        }
        if (s.scheduled[index].repeating) {
            s.scheduled[index].due += s.scheduled[index].rate;
        } else {
            s.scheduled[index].cancelled = true;
        }
        std::function<void()> call = s.scheduled[index].call;
        const std::string name = s.scheduled[index].name;
        Lifecycle::Call(*host, "a delayed call", [&] {
            if (call) {
                call();
            } else if (!Methods::Invoke(*host, name)) {
                base::Log::Warning("engine.schedule", "delayed call \"" + name + "\" on \"" + std::string(host->Name()) +
                                                          "\": no method of that name; cancelled");
                Lifecycle::CancelScheduledOf(*host, name, false);
            }
        });
    }
    std::erase_if(s.scheduled, [](const ScheduledCall& c) { return c.cancelled; });
}

void FrameRunner::RunDeferredDestroys(ClientState& s) {
    const double time = s.clock.Time();
    for (std::size_t i = 0; i < s.pendingDestroys.size(); ++i) {
        if (s.pendingDestroys[i].due > time) continue;
        PendingDestroy pending = std::move(s.pendingDestroys[i]);
        s.pendingDestroys[i] = {};
        if (!pending.object.IsNull()) {
            Lifecycle::DestroyObjectNow(*pending.object);
        } else if (!pending.component.IsNull()) {
            Lifecycle::RemoveComponentNow(*pending.component);
        }
    }
    std::erase_if(s.pendingDestroys,
                  [](const PendingDestroy& p) { return p.object.IsNull() && p.component.IsNull(); });
}

void FrameRunner::CompactActive(ClientState& s) {
    // Only when something left, and only the entries that move are touched: a frame of a
    // large, settled scene reads none of its components here.
    if (s.deadActive > 0) {
        s.deadActive = 0;
        std::size_t out = 0;
        for (std::size_t i = 0; i < s.active.size(); ++i) {
            if (!s.active[i].live) continue;
            if (out != i) {
                s.active[out] = std::move(s.active[i]);
                s.active[out].component->activeSlot_ = out;
            }
            ++out;
        }
        s.active.resize(out);
    }
    // Ended routines leave the list once they are half of it, so the sweep costs O(1) per routine.
    if (s.endedRoutines > 0 && s.endedRoutines * 2 >= s.routines.size()) {
        s.endedRoutines = 0;
        std::erase_if(s.routines, [](const Ref<RoutineState>& r) {
            if (!r->done) return false;
            r->listed = false;
            return true;
        });
    }
}

void FrameRunner::Run(ClientState& s) {
    Clock& clock = s.clock;

    // 1. The clock.
    Observe(s, FramePhase::AdvanceClock);
    {
        const std::chrono::nanoseconds now = s.timeSource->Now();
        const std::chrono::nanoseconds elapsedNs = std::max(now - s.lastNow, std::chrono::nanoseconds(0));
        s.lastNow = now;
        const double elapsed = std::chrono::duration<double>(elapsedNs).count();
        ++clock.frame_;
        clock.realTime_ += elapsed;
        clock.unscaledDelta_ = std::min(elapsed, clock.maxDelta_);
        clock.delta_ = std::min(elapsed * clock.scale_, clock.maxDelta_);
        clock.time_ += clock.delta_;
        clock.unscaledTime_ += clock.unscaledDelta_;
        clock.accumulator_ += clock.delta_;
    }

    // 2. Jobs from other threads.
    Observe(s, FramePhase::Dispatch);
    s.dispatcher->Drain();
    RunSystems(s, FramePhase::Dispatch);

    // 3. Input.
    Observe(s, FramePhase::Input);
    RunSystems(s, FramePhase::Input);

    // 4. Fixed steps.
    Observe(s, FramePhase::FixedSteps);
    {
        constexpr double tolerance = kTimeTolerance;
        int steps = 0;
        while (clock.accumulator_ + tolerance >= clock.fixedStep_ && steps < clock.maxFixedSteps_) {
            clock.accumulator_ = std::max(0.0, clock.accumulator_ - clock.fixedStep_);
            ++steps;
            RunStartQueue(s);
            clock.fixedTime_ += clock.fixedStep_;
            clock.inFixedStep_ = true;
            ForEachStarted(s, kFixedStepHook, [](Component& c) { Lifecycle::CallFixedStep(c); });
            RunSystems(s, FramePhase::FixedSteps);
            ResumeDueRoutines(s, true, false);
            clock.inFixedStep_ = false;
        }
        if (clock.accumulator_ + tolerance >= clock.fixedStep_) {
            // Over the cap: drop the steps not run rather than fall further behind every frame.
            clock.accumulator_ = std::fmod(clock.accumulator_, clock.fixedStep_);
        }
    }

    // 5. Start.
    Observe(s, FramePhase::Start);
    RunStartQueue(s);
    RunSystems(s, FramePhase::Start);

    // 6. OnFrame, routines, delayed calls.
    Observe(s, FramePhase::Frame);
    ForEachStarted(s, kFrameHook, [](Component& c) { Lifecycle::CallFrame(c); });
    ResumeDueRoutines(s, false, false);
    RunScheduledCalls(s);
    RunSystems(s, FramePhase::Frame);

    // 7. Animation and tweens.
    Observe(s, FramePhase::Animation);
    RunSystems(s, FramePhase::Animation);

    // 8. Late frame.
    Observe(s, FramePhase::LateFrame);
    ForEachStarted(s, kLateFrameHook, [](Component& c) { Lifecycle::CallLateFrame(c); });
    RunSystems(s, FramePhase::LateFrame);

    // 9. Network send.
    Observe(s, FramePhase::NetworkSend);
    RunSystems(s, FramePhase::NetworkSend);

    // 10. End of frame.
    Observe(s, FramePhase::EndOfFrame);
    ResumeDueRoutines(s, false, true);
    if (s.debugOverlayEnabled && s.client != nullptr) s.client->RunDebugOverlay();
    RunSystems(s, FramePhase::EndOfFrame);

    // 11. Deferred destroys.
    Observe(s, FramePhase::DeferredDestroy);
    RunDeferredDestroys(s);
    RunSystems(s, FramePhase::DeferredDestroy);
    CompactActive(s);

    // 12. Pending scene activation.
    Observe(s, FramePhase::SceneActivation);
    RunSystems(s, FramePhase::SceneActivation);
}

}  // namespace engine::detail
