/*
 * Runs interactions between a collector and the triggers it touches, and hands over items when
 * such an action is done. Entering a trigger lists it in nearby_; StartAction makes it current,
 * raises the start events and lets the trigger wait out its delay before calling DoAction. The
 * shared state is current_: DoAction and the delayed callback go on only while it still names
 * their trigger, and CancelAction clears it. ItemCollection listens to the trigger's onDoAction,
 * while AnimatorEventReceiver keeps callbacks by event name.
 */
#include <character/GenericAction.h>

#include <character/CharacterController.h>
#include <character/ItemManager.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

#include <algorithm>

#include <string>

namespace kit {

bool GenericAction::CanPerformAction() const {
    // A reference that is set but whose trigger no longer exists does not block a new action.
    if (!current_.value.IsNull() && current_.value) return false;
    const engine::Ref<CharacterController> body = controller ? controller : Get<CharacterController>();
    if (!body) return true;
    return !body->IsDead() && !body->inCustomAction && !body->rolling && !body->lockInput;
}

void GenericAction::OnDestroyed() {
    controller = {};
    current_.value = {};
    nearby_.value.clear();
    actionStarted.RemoveAllListeners();
    actionDone.RemoveAllListeners();
    actionEnded.RemoveAllListeners();
}

std::vector<engine::Ref<TriggerGenericAction>> GenericAction::NearbyTriggers() const {
    std::vector<engine::Ref<TriggerGenericAction>> alive;
    for (const auto& t : nearby_.value) {
        if (t && t->IsActiveAndEnabled()) alive.push_back(t);
    }
    return alive;
}

void GenericAction::OnTriggerEnter(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return;
    const engine::Ref<TriggerGenericAction> trigger = object->Get<TriggerGenericAction>();
    // A trigger object with several colliders can report more than one entry, so it is listed only
    // once.
    if (!trigger || std::find(nearby_.value.begin(), nearby_.value.end(), trigger) != nearby_.value.end()) return;
    nearby_.value.push_back(trigger);
    // The result is dropped: if the action is refused, the trigger simply stays in the nearby list
    // for a later StartAction.
    if (trigger->autoAction) (void)StartAction(trigger);
}

void GenericAction::OnTriggerExit(engine::Collider& other) {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return;
    const engine::Ref<TriggerGenericAction> trigger = object->Get<TriggerGenericAction>();
    nearby_.value.erase(std::remove(nearby_.value.begin(), nearby_.value.end(), trigger), nearby_.value.end());
}

void TriggerGenericAction::OnDestroyed() {
    for (auto* e : {&onStartAction, &onDoAction, &onEndAction, &onCancelAction}) e->RemoveAllListeners();
}

bool GenericAction::StartAction(const engine::Ref<TriggerGenericAction>& trigger) {
    if (!trigger || !trigger->IsActiveAndEnabled() || !CanPerformAction()) return false;
    // Set before the events are raised, so a listener that tries to start another action is turned
    // down by CanPerformAction.
    current_.value = trigger;
    const engine::Ref<GenericAction> self(this);
    actionStarted.Raise(trigger);
    trigger->onStartAction.Raise(Owner());
    if (const engine::Ref<CharacterController> body = controller ? controller : Get<CharacterController>();
        body && trigger->actionState != 0) {
        body->actionState = trigger->actionState;
    }
    trigger->PressActionDelay(self);
    return true;
}

void TriggerGenericAction::PressActionDelay(const engine::Ref<GenericAction>& collector) {
    if (pressActionDelay <= 0.0f) {
        collector->DoAction(engine::Ref<TriggerGenericAction>(this));
        return;
    }
    Schedule("PressActionDelay", pressActionDelay, [self = engine::Ref<TriggerGenericAction>(this), collector] {
        // The action may have been cancelled or replaced during the delay; comparing with current_
        // keeps a stale timer from completing it.
        if (self && collector && collector->current_.value == self) collector->DoAction(self);
    });
}

void GenericAction::DoAction(const engine::Ref<TriggerGenericAction>& trigger) {
    if (current_.value != trigger || !trigger) return;
    actionDone.Raise(trigger);
    trigger->onDoAction.Raise(Owner());
    // Cleared before the end events, so a listener to them can start the next action straight
    // away.
    current_.value = {};
    if (const engine::Ref<CharacterController> body = controller ? controller : Get<CharacterController>();
        body && trigger->actionState != 0) {
        body->actionState = 0;
    }
    actionEnded.Raise(trigger);
    trigger->onEndAction.Raise(Owner());
    if (trigger->destroyAfter) engine::Destroy(trigger->Owner(), trigger->destroyDelay);
}

void GenericAction::CancelAction() {
    const engine::Ref<TriggerGenericAction> trigger = current_.value;
    if (trigger.IsNull()) return;
    // Clearing this first makes a DoAction for the cancelled trigger return without effect.
    current_.value = {};
    if (const engine::Ref<CharacterController> body = controller ? controller : Get<CharacterController>()) body->actionState = 0;
    // Reached with a trigger that has been destroyed in the meantime. The character's actionState
    // has been reset by then, and only the trigger's timer and events are skipped.
    if (!trigger) return;
    trigger->CancelScheduled("PressActionDelay");
    trigger->onCancelAction.Raise(Owner());
    // The end events follow a cancelled action as well as a finished one; onDoAction and
    // actionDone mark real completion.
    actionEnded.Raise(trigger);
    trigger->onEndAction.Raise(Owner());
}

void ItemCollection::OnCreate() {
    if (const engine::Ref<TriggerGenericAction> trigger = Get<TriggerGenericAction>()) {
        doListener_ = trigger->onDoAction.AddListener(
            [self = engine::Ref<ItemCollection>(this)](const engine::Ref<engine::SceneObject>& collector) {
                if (self && self->collectOnAction) self->CollectItems(collector);
            });
    }
}

void ItemCollection::OnDestroyed() {
    if (const engine::Ref<TriggerGenericAction> trigger = Get<TriggerGenericAction>()) trigger->onDoAction.RemoveListener(doListener_);
    itemList = {};
}

void ItemCollection::CollectItems(const engine::Ref<engine::SceneObject>& collector) {
    if (!collector) return;
    const engine::Ref<ItemManager> manager = collector->FindInChildren<ItemManager>(true);
    if (!manager) {
        base::Log::Warning("kit.items", std::string(Name()) + ": " + collector->Name() + " has no item manager; pile kept");
        return;
    }
    // The records are moved out before the first AddItem, so a second collection triggered
    // meanwhile finds an empty pile and hands out nothing twice.
    std::vector<ItemReference> handed = std::move(items);
    items.clear();
    for (const ItemReference& reference : handed) (void)manager->AddItem(reference, true);
}

// Returns the existing event for a known name and adds an empty one otherwise, which keeps names
// unique and lets Receive stop at the first match.
engine::Event<>& AnimatorEventReceiver::GetOrAdd(std::string_view eventName) {
    for (Entry& e : entries_) {
        if (e.name == eventName) return e.callbacks;
    }
    entries_.push_back({std::string(eventName), {}});
    return entries_.back().callbacks;
}

bool AnimatorEventReceiver::Has(std::string_view eventName) const {
    for (const Entry& e : entries_) {
        if (e.name == eventName) return true;
    }
    return false;
}

// A name nobody has asked for through GetOrAdd is ignored, and no entry is created for it.
void AnimatorEventReceiver::Receive(std::string_view eventName) {
    for (Entry& e : entries_) {
        if (e.name == eventName) {
            e.callbacks.Raise();
            return;
        }
    }
}

}  // namespace kit
