#pragma once

#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Behaviour attached to a `SceneObject`. Derive from it and override the hooks you need;
/// the engine calls them on the client's thread in the frame's fixed order (src/Frame.cpp):
/// `OnCreate` the first time the object is active in a loaded scene (enabled or not),
/// `OnActivate`/`OnDeactivate` when "enabled and active in the hierarchy" turns on or off,
/// `OnStart` once before the first `OnFrame`, `OnDestroyed` once if `OnCreate` ran.
/// An exception escaping a hook is logged and ends that call only.
class Component : public Object {
public:
    /// The object this component is on; empty once it was removed or its object was freed.
    [[nodiscard]] Ref<SceneObject> Owner() const;
    [[nodiscard]] bool IsEnabled() const noexcept { return enabled_; }
    /// A disabled component gets no per-frame hooks; its routines and delayed calls go on.
    void SetEnabled(bool enabled);
    /// Enabled, on an object active in the hierarchy, and not destroyed.
    [[nodiscard]] bool IsActiveAndEnabled() const noexcept;
    [[nodiscard]] bool HasStarted() const noexcept { return started_; }
    /// The owner's name, or "" without an owner.
    [[nodiscard]] std::string_view Name() const noexcept;
    /// The owner's transform; without an owner, a stand-in that belongs to nothing.
    [[nodiscard]] Transform& GetTransform() const;

    /// Look-ups on the owner (see `SceneObject`); empty without an owner.
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> Get() const;
    template <std::derived_from<Component> T>
    [[nodiscard]] std::vector<Ref<T>> GetAll() const;
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> FindInChildren(bool includeInactive = false) const;
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> FindInParents(bool includeInactive = false) const;

    /// Starts a routine owned by this component: its first step runs at once. It stops, between
    /// two steps, when the owner is deactivated or destroyed (not when the component is merely
    /// disabled). Refused (empty handle, warning) on an inactive or destroyed component.
    RoutineHandle StartRoutine(Routine routine);
    /// Stops one of this component's routines; nothing when it already ended.
    void StopRoutine(const RoutineHandle& handle);
    /// Stops every routine of this component, including the one calling it (between steps).
    void StopAllRoutines();
    [[nodiscard]] std::size_t RunningRoutineCount() const noexcept;

    /// Calls `call` after `delaySeconds` of scaled time, in the frame's delayed-call pass (at
    /// the earliest in the next frame). Several calls of one name coexist. Delayed calls go on
    /// while the component is disabled or inactive and vanish when it is destroyed.
    void Schedule(std::string name, double delaySeconds, std::function<void()> call);
    /// The same, calling the method `name` registered for this component's type (`Methods`).
    void Schedule(std::string name, double delaySeconds);
    /// Calls after `delaySeconds`, then every `rateSeconds` (at most once per frame); a rate of
    /// zero or less is refused with a warning and the call runs once.
    void ScheduleRepeating(std::string name, double delaySeconds, double rateSeconds, std::function<void()> call);
    void ScheduleRepeating(std::string name, double delaySeconds, double rateSeconds);
    /// Cancels every pending call of that name on this component.
    void CancelScheduled(std::string_view name);
    void CancelAllScheduled();
    [[nodiscard]] bool IsScheduled(std::string_view name) const;
    [[nodiscard]] bool IsAnyScheduled() const;

protected:
    Component() = default;
    /// Copies the fields of a component for cloning; the copy has its own id, no owner and
    /// has run no hook.
    Component(const Component& other)
        : Object(other), unusedHooks_(other.unusedHooks_), unusedContactHooks_(other.unusedContactHooks_), enabled_(other.enabled_) {}
    ~Component() override = default;

    virtual void OnCreate() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void OnStart() {}
    /// The defaults of the three per-frame hooks do nothing and take the component out of that
    /// hook's pass, so a frame walks only the components that use it. An override that calls
    /// its base class must reach another override, never these defaults.
    virtual void OnFrame();
    virtual void OnLateFrame();
    virtual void OnFixedStep();
    virtual void OnDestroyed() {}
    virtual void OnAppPause(bool /*paused*/) {}
    virtual void OnAppFocus(bool /*focused*/) {}
    virtual void OnAppQuit() {}
    /// Called by the debug-overlay pass; record labels and boxes on `overlay`.
    virtual void OnDebugOverlay(DebugOverlay& /*overlay*/) {}
    /// The owner's list of children changed (added, removed or reordered).
    virtual void OnChildrenChanged() {}
    /// The contact hooks' defaults do nothing and tell the physics step that this component
    /// need not be handed that kind of contact again (the same rule as the per-frame hooks).
    virtual void OnTriggerEnter(Collider& other);
    virtual void OnTriggerStay(Collider& other);
    virtual void OnTriggerExit(Collider& other);
    virtual void OnCollisionEnter(const Collision& collision);
    virtual void OnCollisionStay(const Collision& collision);
    virtual void OnCollisionExit(const Collision& collision);

private:
    friend class SceneObject;
    friend class ContactHooks;
    friend class detail::Lifecycle;
    friend class detail::FrameRunner;
    using Copier = Component* (*)(const Component&);

    SceneObject* owner_ = nullptr;  // back-link, cleared when the owner lets go of this component
    Copier copier_ = nullptr;        // set by AddComponent<T>; used by cloning
    std::vector<Ref<detail::RoutineState>> routines_;
    std::size_t activeSlot_ = static_cast<std::size_t>(-1);
    std::uint8_t unusedHooks_ = 0;  // the per-frame hooks this component's type leaves at the defaults
    std::uint8_t unusedContactHooks_ = 0;  // the same for the contact hooks (ContactHooks' bits)
    bool enabled_ = true;
    bool created_ = false;
    bool activated_ = false;
    bool started_ = false;
    bool inStartQueue_ = false;
    bool pendingRemove_ = false;
};

/// How the physics layer tells components of triggers and collisions: each call runs the hook
/// when the component is active and enabled, and logs an exception escaping it.
class ContactHooks final {
public:
    enum Hook : std::uint8_t {
        kTriggerEnter = 1,
        kTriggerStay = 2,
        kTriggerExit = 4,
        kCollisionEnter = 8,
        kCollisionStay = 16,
        kCollisionExit = 32,
    };
    /// False once the component's type was found to leave that hook at its default.
    [[nodiscard]] static bool Wants(const Component& component, Hook hook) noexcept {
        return (component.unusedContactHooks_ & hook) == 0;
    }
    static void TriggerEnter(Component& component, Collider& other);
    static void TriggerStay(Component& component, Collider& other);
    static void TriggerExit(Component& component, Collider& other);
    static void CollisionEnter(Component& component, const Collision& collision);
    static void CollisionStay(Component& component, const Collision& collision);
    static void CollisionExit(Component& component, const Collision& collision);
};

}  // namespace engine

#include <engine/core/SceneObject.h>  // the look-up templates above are defined there
