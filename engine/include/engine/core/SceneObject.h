#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Transform.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

/// An object of a scene: a name, a tag, a layer, an active flag, a `Transform` and components.
/// Create one with `SceneObject::Create`; it lives in its scene until destroyed.
class SceneObject final : public Object {
public:
    /// A new root object in the active scene (or under `parent`, in the parent's scene).
    /// Empty, with a logged error, when the thread runs no client.
    [[nodiscard]] static Ref<SceneObject> Create(std::string name);
    [[nodiscard]] static Ref<SceneObject> Create(std::string name, const Ref<SceneObject>& parent);
    /// A new root object in `scene`. In a scene that is not yet loaded, hooks wait for its
    /// activation.
    [[nodiscard]] static Ref<SceneObject> CreateIn(std::string name, const Ref<Scene>& scene);

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name);
    /// The tag's name ("Untagged" by default).
    [[nodiscard]] std::string_view Tag() const;
    /// Refused with a logged error when the tag is not defined in the client's `Tags`.
    void SetTag(std::string_view tag);
    void SetTagRecursively(std::string_view tag);
    [[nodiscard]] bool CompareTag(std::string_view tag) const;
    [[nodiscard]] int Layer() const noexcept { return layer_; }
    /// Refused with a logged error outside 0..31.
    void SetLayer(int layer);
    void SetLayerRecursively(int layer);

    [[nodiscard]] bool IsActiveSelf() const noexcept { return activeSelf_; }
    /// Active itself and every parent, in a loaded scene, and not destroyed.
    [[nodiscard]] bool IsActiveInHierarchy() const noexcept { return activeInHierarchy_; }
    /// Runs `OnCreate`/`OnActivate`/`OnDeactivate` on the affected components at once.
    void SetActive(bool active);
    /// Marked by `Destroy` and waiting for the end of the frame.
    [[nodiscard]] bool IsPendingDestroy() const noexcept { return pendingDestroy_; }

    [[nodiscard]] Transform& GetTransform() noexcept { return transform_; }
    [[nodiscard]] const Transform& GetTransform() const noexcept { return transform_; }
    [[nodiscard]] Ref<Scene> GetScene() const;

    /// Adds a component. On an object active in a loaded scene, its `OnCreate` and (when
    /// enabled) `OnActivate` run before this returns. Empty on a destroyed object.
    template <std::derived_from<Component> T, class... Args>
    Ref<T> AddComponent(Args&&... args);
    /// Adds a component made elsewhere (a factory by type name); refused when it already has
    /// an owner.
    Ref<Component> AttachComponent(const Ref<Component>& component);
    /// The component at the end of the frame (in the deferred-destroy pass).
    void RemoveComponent(const Ref<Component>& component);
    /// At once: `OnDeactivate` and `OnDestroyed` run before this returns.
    void RemoveComponentNow(const Ref<Component>& component);

    /// The first component that is a `T`, in the order they were added.
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> Get() const;
    template <std::derived_from<Component> T>
    [[nodiscard]] std::vector<Ref<T>> GetAll() const;
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> GetOrAdd();
    /// Depth-first, this object first, children in sibling order. Inactive objects are
    /// skipped (this one included) unless `includeInactive`.
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> FindInChildren(bool includeInactive = false) const;
    template <std::derived_from<Component> T>
    [[nodiscard]] std::vector<Ref<T>> FindAllInChildren(bool includeInactive = false) const;
    /// This object first, then parents nearest first.
    template <std::derived_from<Component> T>
    [[nodiscard]] Ref<T> FindInParents(bool includeInactive = false) const;
    [[nodiscard]] const std::vector<Ref<Component>>& Components() const noexcept { return components_; }

    /// Visits this object and its descendants depth-first, self first, in sibling order,
    /// until `visit` returns false. Changes made by `visit` to the hierarchy are seen at once.
    template <class Visit>
    bool VisitTree(bool includeInactive, Visit&& visit) const;

    ~SceneObject() override;

private:
    friend class Transform;
    friend class Component;
    friend class detail::Lifecycle;
    friend class detail::FrameRunner;
    friend struct detail::ClientState;
    explicit SceneObject(std::string name);
    /// Stands in where a component without an owner is asked for its transform.
    static SceneObject& Placeholder();

    std::string name_;
    Transform transform_;
    std::vector<Ref<Component>> components_;
    std::vector<Ref<SceneObject>> children_;
    SceneObject* parent_ = nullptr;  // back-link, cleared whenever the child leaves the parent
    Ref<Scene> scene_;
    int tag_ = 0;
    int layer_ = 0;
    double destroyAt_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool destroying_ = false;
};

/// What `Clone` appends to a copy's name.
inline constexpr std::string_view kCloneSuffix = "(Clone)";
/// `name` with every `kCloneSuffix` removed ("Pickup(Clone)" -> "Pickup").
[[nodiscard]] std::string WithoutCloneSuffix(std::string_view name);

/// A copy of `original` and its subtree, named as the original + `kCloneSuffix` (children keep
/// their names), made active or inactive as the original is; hooks run as for new objects.
/// Copies of components are plain copies (their fields as they are); references they hold
/// still point at what the original pointed at. The copy of an inactive object starts
/// inactive. It goes to the active scene as a root (or under `parent`, in the parent's scene),
/// placed as the original was (the same local placement under `parent`).
Ref<SceneObject> Clone(const Ref<SceneObject>& original);
Ref<SceneObject> Clone(const Ref<SceneObject>& original, const Ref<SceneObject>& parent);
/// The same, at a world position and rotation.
Ref<SceneObject> Clone(const Ref<SceneObject>& original, glm::vec3 position, glm::quat rotation,
                       const Ref<SceneObject>& parent = {});
/// Clones the component's object and answers the matching component of the copy.
template <std::derived_from<Component> T>
Ref<T> Clone(const Ref<T>& component, const Ref<SceneObject>& parent = {});

/// Destroys the object (and its subtree) in the deferred-destroy pass of this frame, or of the
/// first frame `delaySeconds` of scaled time later.
void Destroy(const Ref<SceneObject>& object, double delaySeconds = 0);
/// Removes the component in the deferred-destroy pass.
void Destroy(const Ref<Component>& component, double delaySeconds = 0);
/// Destroys at once: `OnDeactivate` then `OnDestroyed` run on the subtree (this object first,
/// then children in order), its routines stop, its delayed calls vanish, it leaves its parent.
void DestroyNow(const Ref<SceneObject>& object);
void DestroyNow(const Ref<Component>& component);
/// Moves the object's root to the persistent scene, which no scene change unloads.
void KeepAcrossScenes(const Ref<SceneObject>& object);

/// Every object of the loaded scenes, active scene first then the persistent one, each
/// depth-first in file order; inactive ones when `includeInactive`.
[[nodiscard]] std::vector<Ref<SceneObject>> AllObjects(bool includeInactive = true);
/// The first active object of that name, in `AllObjects` order.
[[nodiscard]] Ref<SceneObject> FindObject(std::string_view name, bool includeInactive = false);
[[nodiscard]] Ref<SceneObject> FindWithTag(std::string_view tag);
[[nodiscard]] std::vector<Ref<SceneObject>> FindAllWithTag(std::string_view tag);
template <std::derived_from<Component> T>
[[nodiscard]] Ref<T> FindObjectOfType(bool includeInactive = false);
template <std::derived_from<Component> T>
[[nodiscard]] std::vector<Ref<T>> FindObjectsOfType(bool includeInactive = false);

// ---- templates ----

inline Ref<SceneObject> Component::Owner() const { return Ref<SceneObject>(owner_); }

template <std::derived_from<Component> T, class... Args>
Ref<T> SceneObject::AddComponent(Args&&... args) {
    if (RefuseIfDestroyed("AddComponent")) return {};
    Ref<T> component(new T(std::forward<Args>(args)...));
    if constexpr (std::is_copy_constructible_v<T>) {
        static_cast<Component&>(*component).copier_ = [](const Component& c) -> Component* {
            return new T(static_cast<const T&>(c));
        };
    }
    AttachComponent(component);
    return component;
}

template <std::derived_from<Component> T>
Ref<T> SceneObject::Get() const {
    for (const Ref<Component>& c : components_) {
        if (T* t = dynamic_cast<T*>(c.Get())) return Ref<T>(t);
    }
    return {};
}

template <std::derived_from<Component> T>
std::vector<Ref<T>> SceneObject::GetAll() const {
    std::vector<Ref<T>> found;
    for (const Ref<Component>& c : components_) {
        if (T* t = dynamic_cast<T*>(c.Get())) found.emplace_back(t);
    }
    return found;
}

template <std::derived_from<Component> T>
Ref<T> SceneObject::GetOrAdd() {
    if (Ref<T> existing = Get<T>()) return existing;
    return AddComponent<T>();
}

template <class Visit>
bool SceneObject::VisitTree(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!visit(*this)) return false;
    const std::vector<Ref<SceneObject>> children = children_;  // visit may reorder them
    for (const Ref<SceneObject>& child : children) {
        if (child.IsNull() || child->IsDestroyed()) continue;
        if (!child->VisitTree(includeInactive, visit)) return false;
    }
    return true;
}

template <std::derived_from<Component> T>
Ref<T> SceneObject::FindInChildren(bool includeInactive) const {
    Ref<T> found;
    VisitTree(includeInactive, [&](const SceneObject& o) {
        found = o.Get<T>();
        return found.IsNull();
    });
    return found;
}

template <std::derived_from<Component> T>
std::vector<Ref<T>> SceneObject::FindAllInChildren(bool includeInactive) const {
    std::vector<Ref<T>> found;
    VisitTree(includeInactive, [&](const SceneObject& o) {
        for (Ref<T>& t : o.GetAll<T>()) found.push_back(std::move(t));
        return true;
    });
    return found;
}

template <std::derived_from<Component> T>
Ref<T> SceneObject::FindInParents(bool includeInactive) const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
        if (!includeInactive && !o->activeInHierarchy_) continue;
        if (Ref<T> t = o->Get<T>(); !t.IsNull()) return t;
    }
    return {};
}

template <std::derived_from<Component> T>
Ref<T> Component::Get() const {
    return owner_ ? owner_->Get<T>() : Ref<T>();
}
template <std::derived_from<Component> T>
std::vector<Ref<T>> Component::GetAll() const {
    return owner_ ? owner_->GetAll<T>() : std::vector<Ref<T>>();
}
template <std::derived_from<Component> T>
Ref<T> Component::FindInChildren(bool includeInactive) const {
    return owner_ ? owner_->FindInChildren<T>(includeInactive) : Ref<T>();
}
template <std::derived_from<Component> T>
Ref<T> Component::FindInParents(bool includeInactive) const {
    return owner_ ? owner_->FindInParents<T>(includeInactive) : Ref<T>();
}

template <std::derived_from<Component> T>
Ref<T> Clone(const Ref<T>& component, const Ref<SceneObject>& parent) {
    if (!component) return {};
    const Ref<SceneObject> owner = component->Owner();
    if (!owner) return {};
    const auto& originals = owner->Components();
    Ref<SceneObject> copy = parent.IsNull() ? Clone(owner) : Clone(owner, parent);
    if (!copy) return {};
    for (std::size_t i = 0; i < originals.size() && i < copy->Components().size(); ++i) {
        if (originals[i].Get() == component.Get()) return RefCast<T>(copy->Components()[i]);
    }
    return {};
}

template <std::derived_from<Component> T>
Ref<T> FindObjectOfType(bool includeInactive) {
    for (const Ref<SceneObject>& o : AllObjects(includeInactive)) {
        if (Ref<T> t = o->Get<T>(); !t.IsNull()) return t;
    }
    return {};
}

template <std::derived_from<Component> T>
std::vector<Ref<T>> FindObjectsOfType(bool includeInactive) {
    std::vector<Ref<T>> found;
    for (const Ref<SceneObject>& o : AllObjects(includeInactive)) {
        for (Ref<T>& t : o->GetAll<T>()) found.push_back(std::move(t));
    }
    return found;
}

}  // namespace engine
