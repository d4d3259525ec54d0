/*
 * Gives components their enable switch, their delayed calls and the default bodies of their hooks.
 * A delayed call becomes an entry in the schedule of the calling thread's client; the frame loop
 * runs it once due, and cancelling only marks it until that loop sweeps the list. The default
 * hooks do nothing but record that they were reached, which lets the frame passes leave out
 * components that do not override them.
 */
#include <engine/core/Component.h>

#include <base/Check.h>
#include <base/Log.h>
#include <engine/core/Methods.h>

#include "core/ClientState.h"

#include <algorithm>
#include <utility>

namespace engine {

using detail::ClientState;
using detail::CurrentState;
using detail::Lifecycle;

void Component::SetEnabled(bool enabled) {
    if (RefuseIfDestroyed("SetEnabled")) return;
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The refresh can run the create, activate or deactivate hook before it returns, so the
    // component's state may have changed again by then.
    Lifecycle::RefreshComponent(*this);
}

// An override must not call these base versions: the mark makes later frame passes skip the
// component for that hook.
void Component::OnFrame() { Lifecycle::MarkHookUnused(*this, detail::kFrameHook); }
void Component::OnLateFrame() { Lifecycle::MarkHookUnused(*this, detail::kLateFrameHook); }
void Component::OnFixedStep() { Lifecycle::MarkHookUnused(*this, detail::kFixedStepHook); }

bool Component::IsActiveAndEnabled() const noexcept {
    return !IsDestroyed() && enabled_ && owner_ != nullptr && owner_->IsActiveInHierarchy();
}

// The view owns no text, so copy it to keep it. Without an owner it is empty.
std::string_view Component::Name() const noexcept {
    return owner_ != nullptr ? std::string_view(owner_->Name()) : std::string_view();
}

Transform& Component::GetTransform() const {
    if (owner_ != nullptr) return owner_->GetTransform();
    // Logged only for a live component: removal clears the owner, so a destroyed one may well lack
    // it.
    if (!IsDestroyed()) base::Log::Error("engine.object", "GetTransform of a component without an owner; a stand-in answers");
    return SceneObject::Placeholder().GetTransform();
}

namespace {

void AddScheduled(Component& host, std::string name, double delaySeconds, double rateSeconds, bool repeating,
                  std::function<void()> call) {
    ClientState* s = CurrentState();
    SF_FAIL_IF(s == nullptr, "Schedule on a thread without a client; ignored");
    // A repeat moves its due time on by the rate, so with a rate of 0 the call would stay due in
    // every frame.
    if (repeating && rateSeconds <= 0) {
        base::Log::Warning("engine.schedule", "repeating call \"" + name + "\" needs a positive rate; it runs once");
        repeating = false;
    }
    detail::ScheduledCall entry;
    entry.host = Ref<Component>(&host);
    entry.name = std::move(name);
    entry.call = std::move(call);
    // A negative delay counts as 0: at time 10, a delay of 2 gives 12 and a delay of -1 gives 10.
    entry.due = s->clock.Time() + std::max(0.0, delaySeconds);
    entry.rate = rateSeconds;
    entry.repeating = repeating;
    // The frame loop takes only entries from earlier frames, so even a delay of 0 waits for the
    // next frame.
    entry.frame = s->clock.Frame();
    // Breaks ties: calls due at the same time run in the order they were scheduled.
    entry.sequence = ++s->scheduleSequence;
    s->scheduled.push_back(std::move(entry));
}

}  // namespace

void Component::Schedule(std::string name, double delaySeconds, std::function<void()> call) {
    if (RefuseIfDestroyed("Schedule")) return;
    SF_FAIL_IF(!call, "Schedule without a function; ignored");
    AddScheduled(*this, std::move(name), delaySeconds, 0, false, std::move(call));
}

// Passes an empty function, which makes the frame loop invoke the host's method of this name. A
// name the host lacks is therefore noticed only when the call falls due.
void Component::Schedule(std::string name, double delaySeconds) {
    if (RefuseIfDestroyed("Schedule")) return;
    AddScheduled(*this, std::move(name), delaySeconds, 0, false, {});
}

void Component::ScheduleRepeating(std::string name, double delaySeconds, double rateSeconds,
                                  std::function<void()> call) {
    if (RefuseIfDestroyed("ScheduleRepeating")) return;
    SF_FAIL_IF(!call, "ScheduleRepeating without a function; ignored");
    AddScheduled(*this, std::move(name), delaySeconds, rateSeconds, true, std::move(call));
}

void Component::ScheduleRepeating(std::string name, double delaySeconds, double rateSeconds) {
    if (RefuseIfDestroyed("ScheduleRepeating")) return;
    AddScheduled(*this, std::move(name), delaySeconds, rateSeconds, true, {});
}

void Component::CancelScheduled(std::string_view name) { Lifecycle::CancelScheduledOf(*this, name, false); }

void Component::CancelAllScheduled() { Lifecycle::CancelScheduledOf(*this, {}, true); }

// A one-shot call is marked cancelled just before it runs, so from inside itself it no longer
// counts as scheduled; a repeating call still does.
bool Component::IsScheduled(std::string_view name) const {
    const ClientState* s = CurrentState();
    if (s == nullptr) return false;
    return std::any_of(s->scheduled.begin(), s->scheduled.end(), [&](const detail::ScheduledCall& c) {
        return !c.cancelled && c.host.Get() == this && c.name == name;
    });
}

bool Component::IsAnyScheduled() const {
    const ClientState* s = CurrentState();
    if (s == nullptr) return false;
    return std::any_of(s->scheduled.begin(), s->scheduled.end(),
                       [&](const detail::ScheduledCall& c) { return !c.cancelled && c.host.Get() == this; });
}

namespace {
// The state is tested for each contact, because an earlier hook may have disabled or destroyed the
// component in the meantime.
template <class Hook>
void Contact(Component& c, const char* name, Hook&& hook) {
    if (c.IsActiveAndEnabled()) Lifecycle::Call(c, name, std::forward<Hook>(hook));
}
}  // namespace

void Component::OnTriggerEnter(Collider& /*other*/) { unusedContactHooks_ |= ContactHooks::kTriggerEnter; }
void ContactHooks::TriggerEnter(Component& c, Collider& other) {
    Contact(c, "OnTriggerEnter", [&] { c.OnTriggerEnter(other); });
}
void Component::OnTriggerStay(Collider& /*other*/) { unusedContactHooks_ |= ContactHooks::kTriggerStay; }
void ContactHooks::TriggerStay(Component& c, Collider& other) {
    Contact(c, "OnTriggerStay", [&] { c.OnTriggerStay(other); });
}
void Component::OnTriggerExit(Collider& /*other*/) { unusedContactHooks_ |= ContactHooks::kTriggerExit; }
void ContactHooks::TriggerExit(Component& c, Collider& other) {
    Contact(c, "OnTriggerExit", [&] { c.OnTriggerExit(other); });
}
void Component::OnCollisionEnter(const Collision& /*collision*/) { unusedContactHooks_ |= ContactHooks::kCollisionEnter; }
void ContactHooks::CollisionEnter(Component& c, const Collision& collision) {
    Contact(c, "OnCollisionEnter", [&] { c.OnCollisionEnter(collision); });
}
void Component::OnCollisionStay(const Collision& /*collision*/) { unusedContactHooks_ |= ContactHooks::kCollisionStay; }
void ContactHooks::CollisionStay(Component& c, const Collision& collision) {
    Contact(c, "OnCollisionStay", [&] { c.OnCollisionStay(collision); });
}
void Component::OnCollisionExit(const Collision& /*collision*/) { unusedContactHooks_ |= ContactHooks::kCollisionExit; }
void ContactHooks::CollisionExit(Component& c, const Collision& collision) {
    Contact(c, "OnCollisionExit", [&] { c.OnCollisionExit(collision); });
}

}  // namespace engine
