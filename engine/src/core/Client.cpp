/*
 * Implements the client that a thread runs: its setup and teardown, the switch between scenes, and
 * the registries of systems, modules and extensions. A thread-local pointer selects the installed
 * state; object ids, the clock, tags and layers are resolved through it and have a fallback when
 * there is no client. The constructor installs one client per thread at most, RunFrame passes the
 * state to the frame runner, and the destructor takes everything down in a set order before it
 * clears the pointer. The module list is shared by all threads and guarded by a mutex.
 */
#include <engine/core/Client.h>
#include <engine/content/EngineTypes.h>

#include <engine/core/MainLoopExecutor.h>

#include <base/Log.h>

#include "core/ClientState.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include <utility>

namespace engine {
namespace {

// Does not own the state; the Client does. It is set early in the constructor and cleared at the
// end of the destructor, so hooks that run in between can find their client.
thread_local detail::ClientState* currentState = nullptr;

struct Module {
    std::string name;
    std::function<void(Client&)> install;
};
std::mutex modulesMutex;
// The list is built on first use, so modules can be added during static initialisation. Callers
// hold modulesMutex while they use the reference.
std::vector<Module>& Modules() {
    static std::vector<Module> modules;
    return modules;
}
// Ids for objects made on a thread without a client; kept apart from client ids.
thread_local std::uint64_t orphanIds = std::uint64_t{1} << 63;

}  // namespace

namespace detail {
ClientState* CurrentState() noexcept { return currentState; }
}  // namespace detail

// ---- Object ----

Object::Object() {
    detail::ClientState* state = currentState;
    id_ = InstanceId{state != nullptr ? state->nextInstanceId++ : orphanIds++};
}

// A copy is an object of its own and takes a fresh id instead of the source's.
Object::Object(const Object& other) : RefCounted(other) {
    detail::ClientState* state = currentState;
    id_ = InstanceId{state != nullptr ? state->nextInstanceId++ : orphanIds++};
}

// True tells the caller to drop the call. The warning is logged once per object, so a repeated
// call on a dead object does not flood the log.
bool Object::RefuseIfDestroyed(std::string_view what) const {
    if (!IsDestroyed()) return false;
    if (!warnedDestroyed_) {
        warnedDestroyed_ = true;
        base::Log::Warning("engine.object", std::string(what) + " on a destroyed object (id " +
                                                std::to_string(static_cast<std::uint64_t>(id_)) + "); ignored");
    }
    return true;
}

// ---- Client ----

std::string_view FramePhaseName(FramePhase phase) noexcept {
    // There is no default case, so a compiler can warn when a new phase lacks a name; a value
    // outside the enum falls through to "?".
    switch (phase) {
        case FramePhase::AdvanceClock: return "AdvanceClock";
        case FramePhase::Dispatch: return "Dispatch";
        case FramePhase::Input: return "Input";
        case FramePhase::FixedSteps: return "FixedSteps";
        case FramePhase::Start: return "Start";
        case FramePhase::Frame: return "Frame";
        case FramePhase::Animation: return "Animation";
        case FramePhase::LateFrame: return "LateFrame";
        case FramePhase::NetworkSend: return "NetworkSend";
        case FramePhase::EndOfFrame: return "EndOfFrame";
        case FramePhase::DeferredDestroy: return "DeferredDestroy";
        case FramePhase::SceneActivation: return "SceneActivation";
    }
    return "?";
}

Client::Client() : Client(Options{}) {}

Client::Client(Options options) : state_(std::make_unique<detail::ClientState>()) {
    RegisterEngineTypes();
    state_->client = this;
    state_->name = std::move(options.name);
    // Without a given source the client runs on a manual clock, which is what Advance needs.
    state_->timeSource = options.timeSource ? std::move(options.timeSource) : std::make_shared<base::ManualMonotonicClock>();
    state_->lastNow = state_->timeSource->Now();
    // The second client still exists as an object, but without scenes or modules: RunFrame refuses
    // it and its destructor returns early.
    if (currentState != nullptr) {
        base::Log::Error("engine.client", "a client already runs on this thread; client \"" + state_->name +
                                              "\" is not installed");
        return;
    }
    // Published before the modules install, so the code they call can already reach this client
    // through Current().
    currentState = state_.get();
    state_->installed = true;
    SetMainLoopExecutor(state_->dispatcher);  // file and network completions come back through it
    // An unnamed scene stands in until the first load. ActivateScene clears the old scene without
    // a null check, so there has to be one from the start.
    state_->activeScene = MakeRef<Scene>("", -1);
    state_->activeScene->loaded_ = true;
    state_->persistentScene = MakeRef<Scene>("KeepAcrossScenes", -1);
    state_->persistentScene->loaded_ = true;
    state_->persistentScene->persistent_ = true;
    std::vector<Module> modules;
    {
        std::lock_guard lock(modulesMutex);
        // Copied under the lock and installed outside it: an installer that calls AddModule would
        // otherwise lock the same mutex twice. A module added that way reaches later clients, not
        // this one.
        modules = Modules();
    }
    for (const Module& module : modules) {
        // A module that throws is logged and the remaining ones still install.
        try {
            module.install(*this);
        } catch (const std::exception& e) {
            base::Log::Exception("engine.client", "module \"" + module.name + "\" failed to install: " + e.what());
        } catch (...) {
            base::Log::Exception("engine.client", "module \"" + module.name + "\" failed to install");
        }
    }
}

// Takes effect for clients constructed afterwards. An empty function is ignored, so the
// constructor can call each entry unchecked.
void Client::AddModule(std::string name, std::function<void(Client&)> install) {
    if (!install) return;
    std::lock_guard lock(modulesMutex);
    Modules().push_back({std::move(name), std::move(install)});
}

Client::~Client() {
    detail::ClientState& s = *state_;
    // The thread's pointer and executor belong to another client here, so they must be left alone.
    if (!s.installed) return;
    s.shuttingDown = true;
    auto destroyRoots = [](const Ref<Scene>& scene) {
        if (scene.IsNull()) return;
        // Destroying an object can change roots_, so the loop runs over a copy, which also keeps
        // the roots alive until it ends.
        const std::vector<Ref<SceneObject>> roots = scene->roots_;
        scene->clearing_ = true;
        for (const Ref<SceneObject>& root : roots) detail::Lifecycle::DestroyObjectNow(*root);
        scene->roots_.clear();
        scene->clearing_ = false;
        scene->loaded_ = false;
    };
    destroyRoots(s.activeScene);
    destroyRoots(s.persistentScene);
    for (const Ref<Scene>& scene : s.createdScenes) destroyRoots(scene);
    // Routines without a host end here; their frames may hold the last references to objects.
    while (!s.routines.empty()) {
        // Stopping a routine can run code that starts another, so each round takes the whole batch
        // out and the loop repeats until none is left.
        std::vector<Ref<detail::RoutineState>> routines = std::move(s.routines);
        s.routines.clear();
        for (const auto& r : routines) detail::StopRoutineState(*r);
    }
    s.waits = {};
    s.endedRoutines = 0;
    s.scheduled.clear();
    s.pendingDestroys.clear();
    s.startQueue.clear();
    s.active.clear();
    s.deadActive = 0;
    s.hookUsers = {};
    // Systems go before extensions, because their functions may look up extension state, as the
    // scene loading systems do.
    s.systems.clear();
    // Holds raw pointers into the map below, so it is emptied before their owners are released.
    s.extensionsByInfo.clear();
    s.extensions.clear();
    s.dispatcher->Close();
    SetMainLoopExecutor(nullptr);
    s.createdScenes.clear();
    s.activeScene.Reset();
    s.persistentScene.Reset();
    // Cleared last: hooks and destructors run by the steps above still find the client.
    currentState = nullptr;
}

Client* Client::Current() noexcept { return currentState != nullptr ? currentState->client : nullptr; }
bool Client::IsInstalled() const noexcept { return state_->installed; }
const std::string& Client::Name() const noexcept { return state_->name; }

void Client::RunFrame() {
    // The second test catches a call from a thread on which this client is not the current one.
    if (!state_->installed || currentState != state_.get()) {
        base::Log::Error("engine.client", "RunFrame of a client that is not this thread's client; ignored");
        return;
    }
    detail::FrameRunner::Run(*state_);
}

// With any other time source the seconds are ignored, and a frame still runs.
void Client::Advance(double seconds) {
    if (auto* manual = dynamic_cast<base::ManualMonotonicClock*>(state_->timeSource.get())) {
        manual->AdvanceSeconds(seconds);
    } else {
        base::Log::Error("engine.client", "Advance needs a manual time source; running a frame on real time");
    }
    RunFrame();
}

Clock& Client::GetClock() noexcept { return state_->clock; }
const std::shared_ptr<base::MonotonicClock>& Client::GetTimeSource() const noexcept { return state_->timeSource; }
const std::shared_ptr<Dispatcher>& Client::GetDispatcher() const noexcept { return state_->dispatcher; }

SystemId Client::AddSystem(FramePhase phase, std::string name, std::function<void()> run, int order) {
    detail::FrameSystem system{SystemId{state_->nextSystemId++}, phase, std::move(name), order, std::move(run)};
    auto& systems = state_->systems;
    // Sorts by phase, then order. upper_bound lands after equal entries, so ties keep registration
    // order: among orders 0, 0, 5 in one phase, a new 0 becomes the third.
    auto at = std::upper_bound(systems.begin(), systems.end(), system, [](const auto& a, const auto& b) {
        if (a.phase != b.phase) return a.phase < b.phase;
        return a.order < b.order;
    });
    // Read before the insert, which moves from system.
    const SystemId id = system.id;
    systems.insert(at, std::move(system));
    return id;
}

bool Client::RemoveSystem(SystemId id) {
    auto& systems = state_->systems;
    auto it = std::find_if(systems.begin(), systems.end(), [id](const auto& s) { return s.id == id; });
    if (it == systems.end()) return false;
    it->run = nullptr;  // a running phase may hold its position; it skips emptied systems
    systems.erase(it);
    return true;
}

void Client::SetPhaseObserver(std::function<void(FramePhase)> observer) { state_->phaseObserver = std::move(observer); }

Ref<Scene> Client::ActiveScene() const { return state_->activeScene; }
Ref<Scene> Client::PersistentScene() const { return state_->persistentScene; }

// The client holds the scene in createdScenes until it is activated; if that never happens, the
// destructor clears its objects.
Ref<Scene> Client::CreateScene(std::string name, int buildIndex) {
    Ref<Scene> scene = MakeRef<Scene>(std::move(name), buildIndex);
    state_->createdScenes.push_back(scene);
    return scene;
}

// The old scene's objects are destroyed before any object of the new one is refreshed, so the two
// never run side by side. Unloaded is raised between those steps, and loaded at the very end.
void Client::ActivateScene(const Ref<Scene>& scene) {
    detail::ClientState& s = *state_;
    if (scene.IsNull() || scene->persistent_ || scene == s.activeScene || scene->loaded_) {
        base::Log::Error("engine.scene", "ActivateScene needs a scene that is not loaded yet; ignored");
        return;
    }
    std::erase(s.createdScenes, scene);
    Ref<Scene> old = s.activeScene;
    // Copied, since the hooks run by destruction can change the list.
    const std::vector<Ref<SceneObject>> oldRoots = old->roots_;
    old->clearing_ = true;
    for (const Ref<SceneObject>& root : oldRoots) detail::Lifecycle::DestroyObjectNow(*root);
    old->roots_.clear();
    old->clearing_ = false;
    old->loaded_ = false;
    // Switched before the unloaded event: its handlers already get the new scene from
    // ActiveScene(), though it is not marked loaded yet. Hooks of the dying objects still saw the
    // old one.
    s.activeScene = scene;
    s.clock.sceneLoadTime_ = s.clock.time_;
    s.sceneUnloaded.Raise(old);
    scene->loaded_ = true;
    // A copy again, because wake-up hooks may add or remove roots. Roots added meanwhile are not
    // visited by this loop.
    const std::vector<Ref<SceneObject>> roots = scene->roots_;
    for (const Ref<SceneObject>& root : roots) {
        // The hooks of an earlier root may have destroyed this one.
        if (!root->IsDestroyed()) detail::Lifecycle::RefreshTree(*root);
    }
    base::Log::Info("engine.scene", "scene loaded: \"" + scene->name_ + "\" (index " +
                                        std::to_string(scene->buildIndex_) + ")");
    s.sceneLoaded.Raise(scene);
}

Event<Ref<Scene>>& Client::SceneLoaded() noexcept { return state_->sceneLoaded; }
Event<Ref<Scene>>& Client::SceneUnloaded() noexcept { return state_->sceneUnloaded; }
Tags& Client::GetTags() noexcept { return state_->tags; }
Layers& Client::GetLayers() noexcept { return state_->layers; }

namespace {
template <class Call>
void ForEachActive(detail::ClientState& s, Call&& call) {
    // The count is fixed up front, so components activated by a call wait for the next pass.
    // Access is by index because such an activation can reallocate the vector. The vector must not
    // shrink meanwhile; components that left are recognised by their live flag.
    const std::size_t n = s.active.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!s.active[i].live) continue;
        Component* c = s.active[i].component.Get();
        if (!c->IsDestroyed()) call(*c);
    }
}
}  // namespace

// An exception in one component's hook is caught and reported by Lifecycle::Call, so the others
// are still told. The same holds for focus and quit.
void Client::RaiseAppPause(bool paused) {
    ForEachActive(*state_, [paused](Component& c) { detail::Lifecycle::CallAppPause(c, paused); });
}
void Client::RaiseAppFocus(bool focused) {
    ForEachActive(*state_, [focused](Component& c) { detail::Lifecycle::CallAppFocus(c, focused); });
}
// Only notifies the components; the client itself keeps running.
void Client::RaiseAppQuit() {
    ForEachActive(*state_, [](Component& c) { detail::Lifecycle::CallAppQuit(c); });
}

void Client::SetDebugOverlayEnabled(bool enabled) noexcept { state_->debugOverlayEnabled = enabled; }
const DebugOverlay& Client::LastDebugOverlay() const noexcept { return state_->lastOverlay; }

const DebugOverlay& Client::RunDebugOverlay() {
    // Filled locally and stored at the end, so LastDebugOverlay() called during the pass returns
    // the previous result.
    DebugOverlay overlay;
    ForEachActive(*state_, [&overlay](Component& c) { detail::Lifecycle::CallDebugOverlay(c, overlay); });
    const auto sources = state_->overlaySources;  // a source may add another
    for (const auto& [name, draw] : sources) {
        try {
            draw(overlay);
        } catch (const std::exception& e) {
            base::Log::Exception("engine.client", "debug overlay source \"" + name + "\" failed: " + e.what());
        }
    }
    state_->lastOverlay = std::move(overlay);
    return state_->lastOverlay;
}

void Client::AddDebugOverlaySource(std::string name, std::function<void(DebugOverlay&)> draw) {
    if (draw) state_->overlaySources.emplace_back(std::move(name), std::move(draw));
}

std::size_t Client::RunningRoutineCount() const noexcept {
    // Ended routines stay in the list until it is compacted, so its size would count too many.
    return static_cast<std::size_t>(std::count_if(state_->routines.begin(), state_->routines.end(),
                                                  [](const auto& r) { return !r->done; }));
}

std::size_t Client::ScheduledCallCount() const noexcept {
    // Cancelled calls can still be in the list and are left out.
    return static_cast<std::size_t>(std::count_if(state_->scheduled.begin(), state_->scheduled.end(),
                                                  [](const auto& c) { return !c.cancelled; }));
}

void* Client::FindExtension(const std::type_info& type) const {
    // Modules ask every step: the type's address answers without hashing its name; the map
    // (by name) stays the truth, for a type whose info two libraries hold apart.
    for (const auto& [info, extension] : state_->extensionsByInfo) {
        if (info == &type) return extension;
    }
    auto it = state_->extensions.find(std::type_index(type));
    if (it == state_->extensions.end()) return nullptr;
    // Only hits are remembered. A miss is not, so an extension stored later is found through the
    // map.
    state_->extensionsByInfo.emplace_back(&type, it->second.get());
    return it->second.get();
}

void Client::StoreExtension(const std::type_info& type, std::shared_ptr<void> extension) {
    // Drops cached pointers before the map entry is replaced, which may free the old extension.
    // The comparison is by type_index, since one type can be cached under several type_info
    // addresses.
    std::erase_if(state_->extensionsByInfo, [&](const auto& e) { return std::type_index(*e.first) == std::type_index(type); });
    state_->extensions[std::type_index(type)] = std::move(extension);
}

// ---- thread-current accessors ----

Clock& Clock::Current() noexcept {
    // With no client, the thread gets a fallback clock of its own that lasts as long as the
    // thread.
    if (currentState != nullptr) return currentState->clock;
    thread_local Clock fallback;
    return fallback;
}

// Changes made to the fallback do not carry over: a client created later on this thread starts
// with its own Tags.
Tags& Tags::Current() noexcept {
    if (currentState != nullptr) return currentState->tags;
    thread_local Tags fallback;
    return fallback;
}

// Works as Tags::Current does, with a separate fallback for each thread.
Layers& Layers::Current() noexcept {
    if (currentState != nullptr) return currentState->layers;
    thread_local Layers fallback;
    return fallback;
}

}  // namespace engine
