/*
 * Moves components and scene objects through creation, activation, deactivation and destruction,
 * and copies object trees. Refreshing a tree works out each object's activity from the parent
 * down; refreshing a component compares that with the component's own flags and runs the hooks
 * that are due. Hooks can re-enter this code and change the lists, so methods hold a Ref to what
 * they work on, walk copies, set flags before calling out and test again afterwards. Active
 * components also have an entry in the client's active list, which the frame loop walks and later
 * compacts.
 */
#include "core/ClientState.h"
#include "content/ContentClone.h"

#include <base/Log.h>

#include <algorithm>
#include <string>

namespace engine::detail {

void Lifecycle::ReportHookException(const Component& component, const char* hookName, const char* what) noexcept {
    try {
        base::Log::Exception("engine.hook", std::string(hookName) + " of a component on \"" +
                                                std::string(component.Name()) + "\" failed: " + what);
    } catch (...) {  // logging must not throw out of a hook edge
    }
}

void Lifecycle::RefreshTree(SceneObject& object) {
    Ref<SceneObject> keep(&object);
    // Reads the parent's stored flag, so a parent has to be refreshed before its children.
    const bool parentActive = object.parent_ == nullptr || object.parent_->activeInHierarchy_;
    const bool sceneLoaded = !object.scene_.IsNull() && object.scene_->loaded_;
    const bool active = !object.IsDestroyed() && !object.destroying_ && object.activeSelf_ && parentActive && sceneLoaded;
    object.activeInHierarchy_ = active;
    const std::vector<Ref<Component>> components = object.components_;
    for (const Ref<Component>& c : components) {
        // Routines end when the object goes inactive; disabling just the component does not pass
        // through here.
        if (!active) StopRoutinesOf(*c);
        RefreshComponent(*c);
    }
    const std::vector<Ref<SceneObject>> children = object.children_;
    for (const Ref<SceneObject>& child : children) {
        // A hook may have moved the child elsewhere since the copy was taken, and then this walk
        // must leave it alone.
        if (child->parent_ == &object) RefreshTree(*child);
    }
}

void Lifecycle::RefreshComponent(Component& c) {
    Ref<Component> keep(&c);
    SceneObject* owner = c.owner_;
    if (owner == nullptr || c.IsDestroyed()) return;
    // Creation happens once, when the object is first active, even if the component itself is
    // disabled: enabled_ is not tested here.
    if (owner->activeInHierarchy_ && !c.created_ && !owner->pendingDestroy_) {
        c.created_ = true;
        CallCreate(c);
        // The create hook may have removed or destroyed the component, so nothing read before it
        // still holds.
        owner = c.owner_;
        if (owner == nullptr || c.IsDestroyed()) return;
    }
    const bool eligible = owner->activeInHierarchy_ && c.enabled_ && c.created_ && !owner->destroying_;
    ClientState* s = CurrentState();
    // A pending destroy or removal blocks only a new activation. A component that is already
    // active stays so until the destruction runs.
    if (eligible && !c.activated_ && !owner->pendingDestroy_ && !c.pendingRemove_) {
        // Set before the hook, so that a nested refresh from inside it does not activate the
        // component a second time.
        c.activated_ = true;
        if (s != nullptr) {
            c.activeSlot_ = s->active.size();
            s->active.push_back({Ref<Component>(&c), true, c.unusedHooks_});
            s->hookUsers.Add(c.unusedHooks_, +1);
            // Switching off and on again before the start queue runs must not queue the component
            // twice, and a started one is not queued again.
            if (!c.started_ && !c.inStartQueue_) {
                c.inStartQueue_ = true;
                s->startQueue.emplace_back(&c);
            }
        }
        CallActivate(c);
    } else if (!eligible && c.activated_) {
        c.activated_ = false;
        RetireActiveSlot(c);
        CallDeactivate(c);
    }
}

void Lifecycle::RetireActiveSlot(Component& c) noexcept {
    ClientState* s = CurrentState();
    if (s != nullptr && c.activeSlot_ < s->active.size() && s->active[c.activeSlot_].live) {
        // Only marked, since erasing would shift entries under a running pass; the frame's
        // compaction drops them later.
        s->active[c.activeSlot_].live = false;
        // Uses the entry's own mask, so hooks already counted down by MarkHookUnused are not
        // counted down again.
        s->hookUsers.Add(s->active[c.activeSlot_].unusedHooks, -1);
        ++s->deadActive;
    }
    // The largest size_t fails the bounds tests on activeSlot_, so it means "no slot" and a second
    // retire changes nothing.
    c.activeSlot_ = static_cast<std::size_t>(-1);
}

void Lifecycle::MarkHookUnused(Component& c, std::uint8_t hook) noexcept {
    c.unusedHooks_ |= hook;
    ClientState* s = CurrentState();
    if (s != nullptr && c.activeSlot_ < s->active.size() && s->active[c.activeSlot_].component.Get() == &c) {
        ActiveEntry& entry = s->active[c.activeSlot_];
        // The mask names the hooks to leave out, so ~hook counts down this hook alone: for a hook
        // bit of 2 it is 0xFD. The test of the entry's bit keeps a repeated mark from counting
        // twice.
        if (entry.live && (entry.unusedHooks & hook) == 0) s->hookUsers.Add(static_cast<std::uint8_t>(~hook), -1);
        entry.unusedHooks |= hook;
    }
}

void Lifecycle::StopRoutinesOf(Component& c) {
    if (c.routines_.empty()) return;
    const std::vector<Ref<RoutineState>> routines = c.routines_;
    // All are flagged before any is finished. One that is running right now, perhaps the very
    // caller, gets just the flag and is not finished underneath itself.
    for (const auto& r : routines) r->stopRequested = true;
    for (const auto& r : routines) {
        if (!r->running) FinishRoutine(*r);
    }
}

void Lifecycle::CancelScheduledOf(const Component& c, std::string_view name, bool all) {
    ClientState* s = CurrentState();
    if (s == nullptr) return;
    // Entries are marked and not erased, because the frame loop holds indices into this list while
    // it runs delayed calls.
    for (ScheduledCall& call : s->scheduled) {
        if (call.host.Get() == &c && (all || call.name == name)) call.cancelled = true;
    }
}

void Lifecycle::NotifyChildrenChanged(SceneObject& object) {
    if (object.IsDestroyed() || object.destroying_ || !object.activeInHierarchy_) return;
    const std::vector<Ref<Component>> components = object.components_;
    for (const Ref<Component>& c : components) {
        if (c->activated_ && !c->IsDestroyed()) CallChildrenChanged(*c);
    }
}

void Lifecycle::SetScene(SceneObject& object, const Ref<Scene>& scene) {
    object.scene_ = scene;
    for (const Ref<SceneObject>& child : object.children_) SetScene(*child, scene);
}

std::vector<Ref<SceneObject>>& Lifecycle::SiblingList(SceneObject& object) {
    if (object.parent_ != nullptr) return object.parent_->children_;
    // An object with neither parent nor scene gets this empty list, so callers need no special
    // case. It is shared within the thread; do not keep the reference.
    static thread_local std::vector<Ref<SceneObject>> none;
    none.clear();
    return object.scene_.IsNull() ? none : object.scene_->roots_;
}

void Lifecycle::Detach(SceneObject& object) {
    // A scene that is clearing keeps its root list untouched, so a root destroyed meanwhile stays
    // listed there.
    if (object.parent_ == nullptr && !object.scene_.IsNull() && object.scene_->clearing_) return;
    std::vector<Ref<SceneObject>>& siblings = SiblingList(object);
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& o) { return o.Get() == &object; });
    if (it != siblings.end()) siblings.erase(it);
    object.parent_ = nullptr;
}

void Lifecycle::DestroyObjectNow(SceneObject& object) {
    if (object.IsDestroyed() || object.destroying_) return;
    Ref<SceneObject> keep(&object);
    std::vector<Ref<SceneObject>> tree;
    object.VisitTree(true, [&tree](const SceneObject& o) {
        tree.emplace_back(const_cast<SceneObject*>(&o));
        return true;
    });
    // The whole tree is marked before any hook runs: a nested destroy of one of these objects then
    // returns at once, and no component in it can be created or activated any more.
    for (const auto& o : tree) {
        o->destroying_ = true;
        o->pendingDestroy_ = true;
    }
    // Hooks of the whole subtree run before anything is detached, so they can still look around.
    for (const auto& o : tree) {
        // With this flag cleared, the refresh below finds each component ineligible and runs the
        // deactivate hook of those that were active.
        o->activeInHierarchy_ = false;
        const std::vector<Ref<Component>> components = o->components_;
        for (const Ref<Component>& c : components) {
            StopRoutinesOf(*c);
            RefreshComponent(*c);
        }
    }
    for (const auto& o : tree) {
        const std::vector<Ref<Component>> components = o->components_;
        for (const Ref<Component>& c : components) {
            if (c->IsDestroyed()) continue;
            CancelScheduledOf(*c, {}, true);
            // Pairs with creation: a component whose object was never active gets neither hook.
            if (c->created_) CallDestroyed(*c);
            StopRoutinesOf(*c);  // routines started by OnDestroyed end too
            c->MarkDestroyed();
            NoteDestroyedComponent(*c);  // content references are released later, freeing cycles
        }
    }
    SceneObject* parent = object.parent_;
    // Hooks or the detaching could drop the last other reference to the parent, which is still
    // needed for the notice at the end.
    Ref<SceneObject> keepParent(parent);
    Detach(object);
    for (const auto& o : tree) {
        o->MarkDestroyed();
        o->parent_ = nullptr;
        o->children_.clear();
        o->scene_.Reset();
    }
    // Comes last, so the parent's hooks see a child list without the destroyed object.
    if (parent != nullptr) NotifyChildrenChanged(*parent);
}

void Lifecycle::RemoveComponentNow(Component& c) {
    if (c.IsDestroyed()) return;
    Ref<Component> keep(&c);
    SceneObject* owner = c.owner_;
    c.pendingRemove_ = true;
    if (c.activated_) {
        // Done by hand, because RefreshComponent would still find an enabled component on an
        // active object eligible and leave it active.
        c.activated_ = false;
        RetireActiveSlot(c);
        CallDeactivate(c);
    }
    StopRoutinesOf(c);
    CancelScheduledOf(c, {}, true);
    if (c.created_) CallDestroyed(c);
    StopRoutinesOf(c);
    c.MarkDestroyed();
    NoteDestroyedComponent(c);
    // The hooks above may have changed the owner, so its list is edited only if the link still
    // stands.
    if (owner != nullptr && c.owner_ == owner) {
        std::erase_if(owner->components_, [&](const Ref<Component>& x) { return x.Get() == &c; });
    }
    c.owner_ = nullptr;
}

// Copies depth first and calls no lifecycle hook. The copy has no parent or scene, so it stays
// inactive until the caller places it in a loaded scene and refreshes it.
Ref<SceneObject> Lifecycle::CopyTree(const SceneObject& original) {
    Ref<SceneObject> copy(new SceneObject(original.name_));
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->transform_.localPosition_ = original.transform_.localPosition_;
    copy->transform_.localRotation_ = original.transform_.localRotation_;
    copy->transform_.localScale_ = original.transform_.localScale_;
    for (const Ref<Component>& c : original.components_) {
        if (c->IsDestroyed()) continue;
        // Registered content types copy through their Archive; others by their copy constructor.
        Ref<Component> made = CopyContentComponent(*c);
        if (made.IsNull()) {
            if (c->copier_ == nullptr) {
                base::Log::Warning("engine.object", "a component on \"" + original.name_ +
                                                        "\" cannot be copied; the clone goes without it");
                continue;
            }
            made = Ref<Component>(c->copier_(*c));
        }
        // Carried over so that the clone can itself be cloned.
        made->copier_ = c->copier_;
        made->enabled_ = c->enabled_;
        made->owner_ = copy.Get();
        copy->components_.push_back(std::move(made));
    }
    NoteClonedObject(original, *copy);
    for (const Ref<SceneObject>& child : original.children_) {
        if (child->IsDestroyed()) continue;
        Ref<SceneObject> childCopy = CopyTree(*child);
        childCopy->parent_ = copy.Get();
        copy->children_.push_back(std::move(childCopy));
    }
    return copy;
}

}  // namespace engine::detail
