/*
 * Creates, copies, finds and destroys scene objects and keeps the links between objects,
 * components and scenes. An object is held by its parent's child list or by a scene's root list,
 * while the links back to parent and owner are plain pointers that the destructor clears.
 * Operations that change the tree set the links first and then let Lifecycle refresh the states
 * that follow from them. Destroy queues its target in the client of the current thread, whereas
 * DestroyNow acts within the call. Searches walk the active scene and then the persistent one.
 */
#include <engine/core/SceneObject.h>

#include <base/Check.h>
#include <base/Log.h>
#include <engine/core/Client.h>
#include <engine/content/Scene.h>
#include <engine/core/TagsAndLayers.h>

#include "core/ClientState.h"
#include "content/ContentClone.h"

#include <algorithm>

namespace engine {

using detail::ClientState;
using detail::CurrentState;
using detail::Lifecycle;

SceneObject::SceneObject(std::string name) : name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
    // Components that outlive their object through a Ref must not point back at it.
    for (const Ref<Component>& c : components_) {
        // Cleared only where it still names this object, so a component that has another owner
        // keeps it.
        if (Lifecycle::OwnerOf(*c) == this) c->owner_ = nullptr;
    }
    // Children held by someone else live on as well, and their parent pointer would dangle.
    for (const Ref<SceneObject>& child : children_) {
        if (child->parent_ == this) child->parent_ = nullptr;
    }
}

Ref<SceneObject> SceneObject::Create(std::string name) {
    ClientState* s = CurrentState();
    SF_FAIL_IF_V(s == nullptr, {}, "SceneObject::Create on a thread without a client; nothing created");
    return CreateIn(std::move(name), s->activeScene);
}

Ref<SceneObject> SceneObject::Create(std::string name, const Ref<SceneObject>& parent) {
    // A null parent means a root in the active scene. A parent that was given but is destroyed is
    // refused instead, so the object does not turn up at the root unnoticed.
    if (parent.IsNull()) return Create(std::move(name));
    SF_FAIL_IF_V(!parent, {}, "SceneObject::Create under a destroyed parent; nothing created");
    Ref<SceneObject> object(new SceneObject(std::move(name)));
    // Parent, scene and child list are set before RefreshTree, so whatever it triggers sees the
    // object in its final place.
    object->parent_ = parent.Get();
    object->scene_ = parent->scene_;
    parent->children_.push_back(object);
    Lifecycle::RefreshTree(*object);
    Lifecycle::NotifyChildrenChanged(*parent);
    return object;
}

Ref<SceneObject> SceneObject::CreateIn(std::string name, const Ref<Scene>& scene) {
    SF_FAIL_IF_V(scene.IsNull(), {}, "SceneObject::CreateIn without a scene; nothing created");
    ClientState* s = CurrentState();
    SF_FAIL_IF_V(s == nullptr, {}, "SceneObject::CreateIn on a thread without a client; nothing created");
    // A scene that was just created is not loaded yet but may already be filled; only one that is
    // neither loaded nor in this list is refused.
    const bool pending = std::find(s->createdScenes.begin(), s->createdScenes.end(), scene) != s->createdScenes.end();
    SF_FAIL_IF_V(!scene->IsLoaded() && !pending, {}, "SceneObject::CreateIn a scene that was unloaded; nothing created");
    Ref<SceneObject> object(new SceneObject(std::move(name)));
    object->scene_ = scene;
    scene->roots_.push_back(object);
    Lifecycle::RefreshTree(*object);
    return object;
}

void SceneObject::SetName(std::string name) {
    if (RefuseIfDestroyed("SetName")) return;
    name_ = std::move(name);
}

// The object stores just the tag's number; the text comes from the current tag table.
std::string_view SceneObject::Tag() const { return Tags::Current().Name(tag_); }

void SceneObject::SetTag(std::string_view tag) {
    if (RefuseIfDestroyed("SetTag")) return;
    const int number = Tags::Current().Find(tag);
    if (number < 0) {
        base::Log::Error("engine.object", "tag \"" + std::string(tag) + "\" is not defined; \"" + name_ +
                                              "\" keeps its tag");
        return;
    }
    tag_ = number;
}

void SceneObject::SetTagRecursively(std::string_view tag) {
    // Inactive objects are included, so the whole tree gets the tag. VisitTree hands out const
    // references, hence the cast.
    VisitTree(true, [tag](const SceneObject& o) {
        const_cast<SceneObject&>(o).SetTag(tag);
        return true;
    });
}

bool SceneObject::CompareTag(std::string_view tag) const { return Tag() == tag; }

void SceneObject::SetLayer(int layer) {
    if (RefuseIfDestroyed("SetLayer")) return;
    // Valid layers run from 0 to Count - 1.
    SF_FAIL_IF(layer < 0 || layer >= Layers::Count, "layer out of range; the object keeps its layer");
    layer_ = layer;
}

void SceneObject::SetLayerRecursively(int layer) {
    VisitTree(true, [layer](const SceneObject& o) {
        const_cast<SceneObject&>(o).SetLayer(layer);
        return true;
    });
}

void SceneObject::SetActive(bool active) {
    if (RefuseIfDestroyed("SetActive")) return;
    // Setting the same value again does nothing, so the tree is refreshed only on a real change.
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    // The whole tree is refreshed because whether a child is active in the hierarchy also depends
    // on the objects above it.
    Lifecycle::RefreshTree(*this);
}

Ref<Scene> SceneObject::GetScene() const { return scene_; }

SceneObject& SceneObject::Placeholder() {
    // One per thread, made on first use and placed in no scene, so the searches below do not find
    // it.
    thread_local Ref<SceneObject> placeholder(new SceneObject("(no owner)"));
    return *placeholder;
}

Ref<Component> SceneObject::AttachComponent(const Ref<Component>& component) {
    if (RefuseIfDestroyed("AttachComponent")) return {};
    SF_FAIL_IF_V(component.IsNull() || component->IsDestroyed(), {}, "AttachComponent without a live component");
    // A component has at most one owner; in two lists, it would be handled by two objects while
    // its owner pointer names one.
    SF_FAIL_IF_V(Lifecycle::OwnerOf(*component) != nullptr, {}, "the component already has an owner; not attached");
    // The owner must be set before the refresh, which works on the component as part of this
    // object.
    component->owner_ = this;
    components_.push_back(component);
    Lifecycle::RefreshComponent(*component);
    return component;
}

void SceneObject::RemoveComponent(const Ref<Component>& component) {
    if (component.IsNull()) return;
    SF_FAIL_IF(Lifecycle::OwnerOf(*component) != this, "RemoveComponent of a component on another object");
    // Goes through the queue of pending destroys, so the component is still attached when this
    // returns; RemoveComponentNow does not wait.
    Destroy(component);
}

void SceneObject::RemoveComponentNow(const Ref<Component>& component) {
    if (component.IsNull()) return;
    SF_FAIL_IF(Lifecycle::OwnerOf(*component) != this, "RemoveComponentNow of a component on another object");
    Lifecycle::RemoveComponentNow(*component);
}

// ---- free functions ----

std::string WithoutCloneSuffix(std::string_view name) {
    std::string out(name);
    // Searches from the start after each removal, so repeated suffixes all go, and so does one
    // that only forms when the text around a removed one closes up.
    for (auto at = out.find(kCloneSuffix); at != std::string::npos; at = out.find(kCloneSuffix)) out.erase(at, kCloneSuffix.size());
    return out;
}

// Copies the tree, hangs it under the parent or into the active scene, and only then refreshes it.
// The order matters: the refresh should meet a copy that has its name, scene and position.
Ref<SceneObject> detail::Lifecycle::PlaceCopy(const Ref<SceneObject>& original, const Ref<SceneObject>& parent, bool atWorld,
                           glm::vec3 position, glm::quat rotation) {
    SF_FAIL_IF_V(!original, {}, "Clone of a destroyed or empty object; nothing made");
    SF_FAIL_IF_V(!parent.IsNull() && !parent, {}, "Clone under a destroyed parent; nothing made");
    BeginContentClone();
    Ref<SceneObject> copy = Lifecycle::CopyTree(*original);
    FinishContentClone();  // references inside the copy now point into the copy
    // The suffix is added to the original's full name, so a copy of a copy carries it twice.
    copy->SetName(original->Name() + std::string(kCloneSuffix));
    Ref<Scene> scene;
    if (!parent.IsNull()) {
        scene = parent->GetScene();
        copy->parent_ = parent.Get();
        parent->children_.push_back(copy);
    } else {
        ClientState* s = CurrentState();
        SF_FAIL_IF_V(s == nullptr, {}, "Clone on a thread without a client; nothing made");
        scene = s->activeScene;
        scene->roots_.push_back(copy);
    }
    Lifecycle::SetScene(*copy, scene);
    // Done after the parent is set, since a world position can only be turned into a local one
    // once the parent is known.
    if (atWorld) copy->GetTransform().SetPositionAndRotation(position, rotation);
    Lifecycle::RefreshTree(*copy);
    if (!parent.IsNull()) Lifecycle::NotifyChildrenChanged(*parent);
    return copy;
}

void detail::Lifecycle::MarkPendingDestroy(SceneObject& object) { object.pendingDestroy_ = true; }

// The caller must hold a reference, as KeepAcrossScenes does, so that the object survives between
// leaving its old list and entering the new one.
void detail::Lifecycle::MoveToPersistent(SceneObject& root, const Ref<Scene>& persistent) {
    Detach(root);
    persistent->roots_.emplace_back(&root);
    SetScene(root, persistent);
    RefreshTree(root);
}

namespace {

void AddPendingDestroy(detail::PendingDestroy pending, double delaySeconds) {
    ClientState* s = CurrentState();
    SF_FAIL_IF(s == nullptr, "Destroy on a thread without a client; ignored");
    // Measured on the client's Time, not its RealTime, and a negative delay counts as zero. At
    // time 12.5 a delay of 2 gives 14.5, and a delay of -1 gives 12.5.
    pending.due = s->clock.Time() + std::max(0.0, delaySeconds);
    s->pendingDestroys.push_back(std::move(pending));
}

void CollectObjects(const Ref<Scene>& scene, bool includeInactive, std::vector<Ref<SceneObject>>& out) {
    if (scene.IsNull()) return;
    // A copy, so the walk does not depend on the scene's own list staying unchanged.
    const std::vector<Ref<SceneObject>> roots = scene->Roots();
    for (const Ref<SceneObject>& root : roots) {
        if (root->IsDestroyed()) continue;  // an unloading scene keeps its roots listed until the end
        root->VisitTree(includeInactive, [&out](const SceneObject& o) {
            // Each result holds a reference, so the objects outlive later changes to the scene.
            out.emplace_back(const_cast<SceneObject*>(&o));
            return true;
        });
    }
}

}  // namespace

Ref<SceneObject> Clone(const Ref<SceneObject>& original) { return Lifecycle::PlaceCopy(original, {}, false, {}, {}); }

Ref<SceneObject> Clone(const Ref<SceneObject>& original, const Ref<SceneObject>& parent) {
    return Lifecycle::PlaceCopy(original, parent, false, {}, {});
}

Ref<SceneObject> Clone(const Ref<SceneObject>& original, glm::vec3 position, glm::quat rotation,
                       const Ref<SceneObject>& parent) {
    return Lifecycle::PlaceCopy(original, parent, true, position, rotation);
}

void Destroy(const Ref<SceneObject>& object, double delaySeconds) {
    if (object.IsNull()) return;
    if (object->RefuseIfDestroyed("Destroy")) return;
    // Without a delay the object is marked at once, though its removal still waits in the queue.
    // With a delay it stays unmarked until then.
    if (delaySeconds <= 0) Lifecycle::MarkPendingDestroy(*object);
    AddPendingDestroy({object, {}, 0}, delaySeconds);
}

void Destroy(const Ref<Component>& component, double delaySeconds) {
    if (component.IsNull() || component->IsDestroyed()) return;
    // as for objects: destroyed from its own OnCreate, it gets only OnDestroyed
    if (delaySeconds <= 0) Lifecycle::MarkPendingRemove(*component);
    // Fills the component slot and leaves the object slot empty; AddPendingDestroy sets the due
    // time.
    AddPendingDestroy({{}, component, 0}, delaySeconds);
}

void DestroyNow(const Ref<SceneObject>& object) {
    if (object.IsNull()) return;
    if (object->RefuseIfDestroyed("DestroyNow")) return;
    Lifecycle::DestroyObjectNow(*object);
}

void DestroyNow(const Ref<Component>& component) {
    if (component.IsNull()) return;
    Lifecycle::RemoveComponentNow(*component);
}

void KeepAcrossScenes(const Ref<SceneObject>& object) {
    if (object.IsNull() || object->RefuseIfDestroyed("KeepAcrossScenes")) return;
    ClientState* s = CurrentState();
    SF_FAIL_IF(s == nullptr, "KeepAcrossScenes on a thread without a client; ignored");
    // The whole tree moves, even when a child is passed, because a scene lists only roots and a
    // child cannot be kept without its parents.
    Ref<SceneObject> root = object->GetTransform().Root();
    if (root->GetScene() == s->persistentScene) return;
    Lifecycle::MoveToPersistent(*root, s->persistentScene);
}

// Without a client on this thread the result is empty. Other scenes than these two are not
// searched.
std::vector<Ref<SceneObject>> AllObjects(bool includeInactive) {
    std::vector<Ref<SceneObject>> out;
    ClientState* s = CurrentState();
    if (s == nullptr) return out;
    CollectObjects(s->activeScene, includeInactive, out);
    CollectObjects(s->persistentScene, includeInactive, out);
    return out;
}

Ref<SceneObject> FindObject(std::string_view name, bool includeInactive) {
    // Builds the full list for every call, so the cost grows with the number of objects; keep the
    // result rather than searching each frame. Of several objects with the same name, the first in
    // the active scene wins over one in the persistent scene.
    for (Ref<SceneObject>& o : AllObjects(includeInactive)) {
        if (o->Name() == name) return std::move(o);
    }
    return {};
}

Ref<SceneObject> FindWithTag(std::string_view tag) {
    // Looks at active objects only; an object switched off is not found by its tag.
    for (Ref<SceneObject>& o : AllObjects(false)) {
        if (o->CompareTag(tag)) return std::move(o);
    }
    return {};
}

std::vector<Ref<SceneObject>> FindAllWithTag(std::string_view tag) {
    // Keeps the order of AllObjects, and is empty when nothing matches.
    std::vector<Ref<SceneObject>> found;
    for (Ref<SceneObject>& o : AllObjects(false)) {
        if (o->CompareTag(tag)) found.push_back(std::move(o));
    }
    return found;
}

}  // namespace engine
