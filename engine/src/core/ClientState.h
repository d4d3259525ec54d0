#pragma once

#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/Component.h>
#include <engine/core/DebugOverlay.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>
#include <engine/content/Scene.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine::detail {

/// Sums of decimal frame times are not exact in binary (ten 0.1 s frames fall just short of
/// 1 s): a time this close to a deadline counts as reaching it, for fixed steps, routine
/// waits and delayed calls alike.
inline constexpr double kTimeTolerance = 1e-9;

struct ScheduledCall {
    Ref<Component> host;
    std::string name;
    std::function<void()> call;  // empty: call the registered method `name`
    double due = 0;
    double rate = 0;
    std::uint64_t frame = 0;
    std::uint64_t sequence = 0;
    bool repeating = false;
    bool cancelled = false;
};

struct PendingDestroy {
    Ref<SceneObject> object;
    Ref<Component> component;
    double due = 0;
};

struct FrameSystem {
    SystemId id{};
    FramePhase phase{};
    std::string name;
    int order = 0;
    std::function<void()> run;
};

/// Bits of the per-frame hooks a component left at their defaults (`Component::unusedHooks_`).
enum HookBit : std::uint8_t { kFixedStepHook = 1, kFrameHook = 2, kLateFrameHook = 4 };

struct ActiveEntry {
    Ref<Component> component;
    bool live = true;
    std::uint8_t unusedHooks = 0;  // a copy of the component's, so a pass skips it unread
};

/// Live active entries that use each per-frame hook (by bit: fixed step, frame, late frame), so
/// a pass that no component needs reads no entry.
struct HookUsers {
    std::size_t count[3]{};
    static constexpr std::size_t Index(std::uint8_t hook) noexcept {
        return hook == kFixedStepHook ? 0 : hook == kFrameHook ? 1 : 2;
    }
    /// A live entry whose unused hooks are `unused` came (+1) or went (-1).
    void Add(std::uint8_t unused, int delta) noexcept {
        for (std::uint8_t hook : {kFixedStepHook, kFrameHook, kLateFrameHook}) {
            if ((unused & hook) == 0) count[Index(hook)] += static_cast<std::size_t>(delta);
        }
    }
    [[nodiscard]] bool Any(std::uint8_t hook) const noexcept { return count[Index(hook)] > 0; }
};

/// A routine's wait as its queue holds it. A later wait of the routine (a new `stamp`), its end
/// or its stop makes the entry stale; stale entries are dropped when met.
struct WaitEntry {
    double target = 0;        // timed waits: the clock value it waits for
    std::uint64_t order = 0;  // the routine's place in the order routines resume in
    std::uint64_t stamp = 0;  // the wait's sequence number
    Ref<RoutineState> routine;
};

/// The routines' waits by kind, so a pass reads only the waits that can be due: a routine
/// waiting for seconds costs nothing per frame until its time comes.
struct WaitQueues {
    std::vector<WaitEntry> frame;       // the next frame, a condition
    std::vector<WaitEntry> scaled;      // seconds of scaled time: a min-heap by target
    std::vector<WaitEntry> real;        // seconds of real time: a min-heap by target
    std::vector<WaitEntry> endOfFrame;
    std::vector<WaitEntry> fixedStep;
    std::vector<WaitEntry> scratch;     // a pass's due candidates (kept for its capacity)
    std::uint64_t nextOrder = 0;
    std::size_t staleTimed = 0;         // timed entries of routines that ended early
};

/// Everything one client owns; reached through the thread's current client.
struct ClientState {
    Client* client = nullptr;
    std::string name;
    bool installed = false;
    std::shared_ptr<base::MonotonicClock> timeSource;
    std::chrono::nanoseconds lastNow{0};
    Clock clock;
    std::shared_ptr<Dispatcher> dispatcher = std::make_shared<Dispatcher>();
    std::uint64_t nextInstanceId = 1;

    Ref<Scene> activeScene;
    Ref<Scene> persistentScene;
    std::vector<Ref<Scene>> createdScenes;  // not yet activated; their objects are freed with the client
    Event<Ref<Scene>> sceneLoaded;
    Event<Ref<Scene>> sceneUnloaded;
    Tags tags;
    Layers layers;

    std::vector<ActiveEntry> active;  // activated components, in activation order
    std::vector<Ref<Component>> startQueue;
    std::size_t deadActive = 0;  // entries of `active` no longer live, for the compaction
    HookUsers hookUsers;
    std::vector<Ref<RoutineState>> routines;  // every routine that suspended, until it ends
    std::size_t endedRoutines = 0;            // of those, how many ended since the compaction
    WaitQueues waits;
    std::uint64_t waitSequence = 0;
    std::vector<ScheduledCall> scheduled;
    std::uint64_t scheduleSequence = 0;
    std::vector<PendingDestroy> pendingDestroys;

    std::vector<FrameSystem> systems;  // sorted by phase, order, registration
    std::uint64_t nextSystemId = 1;
    std::function<void(FramePhase)> phaseObserver;
    bool debugOverlayEnabled = false;
    DebugOverlay lastOverlay;
    std::vector<std::pair<std::string, std::function<void(DebugOverlay&)>>> overlaySources;
    std::unordered_map<std::type_index, std::shared_ptr<void>> extensions;
    std::vector<std::pair<const std::type_info*, void*>> extensionsByInfo;  // look-ups seen, by address
    bool shuttingDown = false;
};

/// This thread's client state, or nullptr.
ClientState* CurrentState() noexcept;

/// The object and component lifecycle: hooks, activation, destruction.
class Lifecycle final {
public:
    /// Recomputes "active in hierarchy" for the subtree and runs the hooks that follow.
    static void RefreshTree(SceneObject& object);
    static void RefreshComponent(Component& component);
    static void DestroyObjectNow(SceneObject& object);
    static void RemoveComponentNow(Component& component);
    static void StopRoutinesOf(Component& component);
    static void CancelScheduledOf(const Component& component, std::string_view name, bool all);
    static void NotifyChildrenChanged(SceneObject& object);
    static void SetScene(SceneObject& object, const Ref<Scene>& scene);
    /// Removes the object from its parent's children or its scene's roots.
    static void Detach(SceneObject& object);
    static std::vector<Ref<SceneObject>>& SiblingList(SceneObject& object);
    static Ref<SceneObject> CopyTree(const SceneObject& original);
    static Ref<SceneObject> PlaceCopy(const Ref<SceneObject>& original, const Ref<SceneObject>& parent, bool atWorld,
                                      glm::vec3 position, glm::quat rotation);
    static void MarkPendingDestroy(SceneObject& object);
    /// A component whose removal is due at the frame's end is never activated meanwhile.
    static void MarkPendingRemove(Component& component) { component.pendingRemove_ = true; }
    /// A default per-frame hook ran: the component leaves that hook's pass.
    static void MarkHookUnused(Component& component, std::uint8_t hook) noexcept;
    static void RetireActiveSlot(Component& component) noexcept;
    static void MoveToPersistent(SceneObject& root, const Ref<Scene>& persistent);

    template <class Hook>
    static void Call(Component& component, const char* hookName, Hook&& hook) noexcept;
    static void ReportHookException(const Component& component, const char* hookName, const char* what) noexcept;

    static void CallCreate(Component& c) { Call(c, "OnCreate", [&] { c.OnCreate(); }); }
    static void CallActivate(Component& c) { Call(c, "OnActivate", [&] { c.OnActivate(); }); }
    static void CallDeactivate(Component& c) { Call(c, "OnDeactivate", [&] { c.OnDeactivate(); }); }
    static void CallStart(Component& c) { Call(c, "OnStart", [&] { c.OnStart(); }); }
    static void CallFrame(Component& c) { Call(c, "OnFrame", [&] { c.OnFrame(); }); }
    static void CallLateFrame(Component& c) { Call(c, "OnLateFrame", [&] { c.OnLateFrame(); }); }
    static void CallFixedStep(Component& c) { Call(c, "OnFixedStep", [&] { c.OnFixedStep(); }); }
    static void CallDestroyed(Component& c) { Call(c, "OnDestroyed", [&] { c.OnDestroyed(); }); }
    static void CallAppPause(Component& c, bool v) { Call(c, "OnAppPause", [&] { c.OnAppPause(v); }); }
    static void CallAppFocus(Component& c, bool v) { Call(c, "OnAppFocus", [&] { c.OnAppFocus(v); }); }
    static void CallAppQuit(Component& c) { Call(c, "OnAppQuit", [&] { c.OnAppQuit(); }); }
    static void CallDebugOverlay(Component& c, DebugOverlay& o) {
        Call(c, "OnDebugOverlay", [&] { c.OnDebugOverlay(o); });
    }
    static void CallChildrenChanged(Component& c) { Call(c, "OnChildrenChanged", [&] { c.OnChildrenChanged(); }); }

    static bool IsCreated(const Component& c) noexcept { return c.created_; }
    static bool IsActivated(const Component& c) noexcept { return c.activated_; }
    static SceneObject* OwnerOf(const Component& c) noexcept { return c.owner_; }
    static std::vector<Ref<RoutineState>>& RoutinesOf(Component& c) noexcept { return c.routines_; }
};

template <class Hook>
void Lifecycle::Call(Component& component, const char* hookName, Hook&& hook) noexcept {
    try {
        hook();
    } catch (const std::exception& e) {
        ReportHookException(component, hookName, e.what());
    } catch (...) {
        ReportHookException(component, hookName, "unknown exception");
    }
}

/// Routine machinery.
void ResumeRoutine(RoutineState& state);
void FinishRoutine(RoutineState& state);
void StopRoutineState(RoutineState& state);
/// Resumes the routines whose wait of the given kinds is due.
void ResumeDueRoutines(ClientState& client, bool fixedStep, bool endOfFrame);

/// Runs the frame's phases.
class FrameRunner final {
public:
    static void Run(ClientState& client);
    static void RunSystems(ClientState& client, FramePhase phase);
    static void RunStartQueue(ClientState& client);
    static void RunScheduledCalls(ClientState& client);
    static void RunDeferredDestroys(ClientState& client);
    static void CompactActive(ClientState& client);
    static Clock& ClockOf(ClientState& client) noexcept { return client.clock; }

private:
    /// Calls `call` for each started, active and enabled component whose `hook` is its own.
    template <class Call>
    static void ForEachStarted(ClientState& client, std::uint8_t hook, Call&& call);
};

}  // namespace engine::detail
