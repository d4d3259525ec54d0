#pragma once

#include <engine/core/Clock.h>
#include <engine/core/DebugOverlay.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

namespace engine {

/// The phases of one frame, in order.
enum class FramePhase : std::uint8_t {
    AdvanceClock = 1,  // the clock moves
    Dispatch,          // jobs posted by other threads
    Input,             // input systems: key, button and touch edges, pointer events
    FixedSteps,        // per fixed step: OnStart, OnFixedStep, physics systems, fixed-step routines
    Start,             // OnStart of components not yet started
    Frame,             // OnFrame, then due routines and due delayed calls
    Animation,         // animation systems: animators and their events, then tweens
    LateFrame,         // OnLateFrame
    NetworkSend,       // network-send systems: state streams written after the late step
    EndOfFrame,        // routines waiting for the end of the frame, then the debug overlay
    DeferredDestroy,   // objects and components destroyed during the frame
    SceneActivation,   // scene-activation systems: a pending scene replaces the active one
};
[[nodiscard]] std::string_view FramePhaseName(FramePhase phase) noexcept;

enum class SystemId : std::uint64_t {};

/// One client: the engine's per-client state (clock, scenes, routines, delayed calls, tags,
/// layers, dispatcher, frame systems) for the thread that creates it. A thread runs at most one
/// client at a time; everything engine-side reaches it through `Client::Current()`, so several
/// clients can run in one process, one per thread.
class Client final {
public:
    struct Options {
        /// Real time as the client sees it; a fresh `base::ManualMonotonicClock` when empty.
        std::shared_ptr<base::MonotonicClock> timeSource;
        /// Shown in log lines of this client.
        std::string name = "client";
    };

    /// Becomes this thread's client. A thread that already runs one gets an error logged and
    /// this client stays unusable (`IsInstalled()` false).
    Client();
    explicit Client(Options options);
    /// Unloads every scene (destroying its objects), stops routines, closes the dispatcher.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// This thread's client, or nullptr.
    [[nodiscard]] static Client* Current() noexcept;
    [[nodiscard]] bool IsInstalled() const noexcept;
    [[nodiscard]] const std::string& Name() const noexcept;

    /// Runs one frame: reads the time source and runs every phase in order.
    void RunFrame();
    /// With a manual time source: moves it forward by `seconds`, then runs one frame.
    /// With another source: logs an error and runs the frame on that source's time.
    void Advance(double seconds);
    [[nodiscard]] Clock& GetClock() noexcept;
    [[nodiscard]] const std::shared_ptr<base::MonotonicClock>& GetTimeSource() const noexcept;
    [[nodiscard]] const std::shared_ptr<Dispatcher>& GetDispatcher() const noexcept;

    /// Adds a system run in `phase` (by `order`, then by registration): the seam through which
    /// input, physics, animation, tweens, network send and scene activation plug into the
    /// frame. In `FixedSteps` it runs once per fixed step after `OnFixedStep`; in `Input`,
    /// `Animation`, `NetworkSend` and `SceneActivation` it is the phase's whole work; in other
    /// phases it runs after the phase's own work. An exception is logged and ends that call.
    SystemId AddSystem(FramePhase phase, std::string name, std::function<void()> run, int order = 0);
    bool RemoveSystem(SystemId id);
    /// Installs `install(client)` into every client created after this call, on that client's
    /// thread, right after it starts: how a module (input, tweens, physics) adds its systems
    /// and state to each client. Thread-safe. An exception is logged and skips that module.
    static void AddModule(std::string name, std::function<void(Client&)> install);
    /// Called at the start of every phase; for tests and traces.
    void SetPhaseObserver(std::function<void(FramePhase)> observer);

    /// The scene new objects go to; a loaded, empty, unnamed scene at first.
    [[nodiscard]] Ref<Scene> ActiveScene() const;
    [[nodiscard]] Ref<Scene> PersistentScene() const;
    /// A scene that is not loaded yet; build its objects, then `ActivateScene` it.
    [[nodiscard]] Ref<Scene> CreateScene(std::string name, int buildIndex);
    /// Replaces the active scene now: the old scene's objects are destroyed and
    /// `SceneUnloaded` is raised; every object of the new scene gets `OnCreate` and `OnActivate`
    /// in file order; then `SceneLoaded` is raised. Their `OnStart` comes in the next frame.
    /// Scene loaders call it from a `SceneActivation` system.
    void ActivateScene(const Ref<Scene>& scene);
    /// Raised with the scene after it was loaded or unloaded.
    Event<Ref<Scene>>& SceneLoaded() noexcept;
    Event<Ref<Scene>>& SceneUnloaded() noexcept;

    [[nodiscard]] Tags& GetTags() noexcept;
    [[nodiscard]] Layers& GetLayers() noexcept;

    /// Tells every active component (`OnAppPause`, `OnAppFocus`, `OnAppQuit`).
    void RaiseAppPause(bool paused);
    void RaiseAppFocus(bool focused);
    void RaiseAppQuit();

    /// When on, the end-of-frame phase runs the debug-overlay pass; `LastDebugOverlay` keeps
    /// what the last pass recorded.
    void SetDebugOverlayEnabled(bool enabled) noexcept;
    [[nodiscard]] const DebugOverlay& LastDebugOverlay() const noexcept;
    /// Runs the pass now over every active, enabled component, then the overlay sources in
    /// the order they were added, and answers what it recorded.
    const DebugOverlay& RunDebugOverlay();
    /// Adds a module's overlay source (physics shapes, navigation paths), run by every pass
    /// after the components. An exception is logged and ends that call.
    void AddDebugOverlaySource(std::string name, std::function<void(DebugOverlay&)> draw);

    /// Per-client state of other modules, made on first use and destroyed with the client
    /// (after its scenes are unloaded). Use instead of a bare `thread_local`, which would
    /// outlive the client on its thread.
    template <class T>
    [[nodiscard]] T& Extension() {
        if (void* found = FindExtension(typeid(T))) return *static_cast<T*>(found);
        auto made = std::make_shared<T>();
        T& ref = *made;
        StoreExtension(typeid(T), std::move(made));
        return ref;
    }

    /// Counts for summaries and tests.
    [[nodiscard]] std::size_t RunningRoutineCount() const noexcept;
    [[nodiscard]] std::size_t ScheduledCallCount() const noexcept;

    [[nodiscard]] detail::ClientState& State() noexcept { return *state_; }

private:
    void* FindExtension(const std::type_info& type) const;
    void StoreExtension(const std::type_info& type, std::shared_ptr<void> extension);

    std::unique_ptr<detail::ClientState> state_;
};

}  // namespace engine
