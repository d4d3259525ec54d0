/*
 * Stores position, rotation and scale relative to the parent and works out world values on demand
 * by walking up the parent chain. World setters go the other way: they undo the parent's part and
 * store the local remainder. Setters raise version_, which WorldStamp mixes with the versions of
 * the ancestors. The rest maintains the tree itself, where parent links and child or root lists
 * must change together, with Lifecycle doing the detaching, scene change and notifications.
 */
#include <engine/core/Transform.h>

#include <base/Check.h>
#include <engine/core/SceneObject.h>

#include "core/ClientState.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

using detail::Lifecycle;

namespace {

glm::quat FromEulerDegrees(glm::vec3 degrees) {
    // y * x * z; a zero angle is the identity, so its sine and cosine are skipped (most
    // rotations set in play turn about one axis).
    const glm::vec3 r = glm::radians(degrees);
    glm::quat q = r.y != 0.0f ? glm::angleAxis(r.y, glm::vec3(0, 1, 0)) : glm::quat(1, 0, 0, 0);
    // Multiplying on the right means a vector is turned about z first, then x, then y.
    if (r.x != 0.0f) q = q * glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    if (r.z != 0.0f) q = q * glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return q;
}

// Brings an angle into the range from 0 up to 360. The sign survives fmod, so -90 needs the added
// turn to become 270. Values from 359.9999 snap to 0, so a tiny negative rounding error does not
// read as almost a full turn.
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9999f) d = 0;
    return d;
}

glm::vec3 ToEulerDegrees(glm::quat q) {
    // Inverse of y * x * z: read the rotation matrix.
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // Matrices are indexed column first, and for this order column 2, row 1 holds -sin(x).
    // Rounding can push it slightly past 1, where asin would give NaN, hence the clamp.
    const float sinX = std::clamp(-m[2][1], -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y = 0;
    float z = 0;
    if (std::abs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // With x at 90 degrees up or down, y and z turn about the same axis and only their
        // combined turn can be read. It all goes into y and z stays 0.
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

// Applied to a point, the product scales first, then rotates, then translates.
glm::mat4 Trs(glm::vec3 t, glm::quat r, glm::vec3 s) {
    return glm::translate(glm::mat4(1), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1), s);
}

}  // namespace

glm::vec3 Transform::LocalEulerAngles() const { return ToEulerDegrees(localRotation_); }
void Transform::SetLocalPosition(glm::vec3 position) {
    localPosition_ = position;
    ++version_;
}
void Transform::SetLocalRotation(glm::quat rotation) {
    // Rotation() multiplies these up the chain without normalising, so the stored value has to be
    // of unit length.
    localRotation_ = glm::normalize(rotation);
    ++version_;
}
void Transform::SetLocalScale(glm::vec3 scale) {
    localScale_ = scale;
    ++version_;
}
void Transform::SetLocalEulerAngles(glm::vec3 degrees) {
    localRotation_ = FromEulerDegrees(degrees);
    ++version_;
}

// Object addresses go into the stamp, so it means something only within the running process and
// only when compared for equality.
std::uint64_t Transform::WorldStamp() const noexcept {
    // Mixes each level's object and change count, so a move anywhere up the chain (or a new
    // chain) changes the stamp.
    std::uint64_t stamp = 1469598103934665603ull;
    for (const SceneObject* o = &owner_; o != nullptr; o = o->parent_) {
        stamp = (stamp ^ reinterpret_cast<std::uintptr_t>(o)) * 1099511628211ull;
        stamp = (stamp ^ o->transform_.version_) * 1099511628211ull;
    }
    return stamp;
}

glm::mat4 Transform::ParentToWorld() const {
    return owner_.parent_ != nullptr ? owner_.parent_->transform_.LocalToWorld() : glm::mat4(1);
}

glm::quat Transform::ParentRotation() const {
    return owner_.parent_ != nullptr ? owner_.parent_->transform_.Rotation() : glm::quat(1, 0, 0, 0);
}

// A root's parent space is the world: the products with the identity are skipped.
glm::mat4 Transform::LocalToWorld() const {
    const glm::mat4 local = Trs(localPosition_, localRotation_, localScale_);
    return owner_.parent_ != nullptr ? owner_.parent_->transform_.LocalToWorld() * local : local;
}
glm::mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

glm::vec3 Transform::Position() const {
    return owner_.parent_ != nullptr ? glm::vec3(ParentToWorld() * glm::vec4(localPosition_, 1)) : localPosition_;
}
// Rotations are combined apart from the matrices, so no scale in the chain can distort them.
glm::quat Transform::Rotation() const {
    return owner_.parent_ != nullptr ? ParentRotation() * localRotation_ : localRotation_;
}
glm::vec3 Transform::EulerAngles() const { return ToEulerDegrees(Rotation()); }

// Multiplies scales axis by axis and ignores rotation, so it is exact only while no turned object
// sits under an uneven scale. A child turned 90 degrees about y under a parent scaled (2, 1, 1)
// still reports 2 on x, although its x axis lies along the parent's z.
glm::vec3 Transform::LossyScale() const {
    glm::vec3 scale = localScale_;
    for (const SceneObject* p = owner_.parent_; p != nullptr; p = p->parent_) scale *= p->transform_.localScale_;
    return scale;
}

void Transform::SetPosition(glm::vec3 position) {
    // Under an unrotated parent at (10, 0, 0) with scale 2, world (14, 0, 0) is stored as (2, 0,
    // 0).
    localPosition_ = owner_.parent_ != nullptr ? glm::vec3(glm::inverse(ParentToWorld()) * glm::vec4(position, 1)) : position;
    ++version_;
}
void Transform::SetRotation(glm::quat rotation) {
    localRotation_ = glm::normalize(owner_.parent_ != nullptr ? glm::inverse(ParentRotation()) * rotation : rotation);
    ++version_;
}
void Transform::SetEulerAngles(glm::vec3 degrees) { SetRotation(FromEulerDegrees(degrees)); }
void Transform::SetPositionAndRotation(glm::vec3 position, glm::quat rotation) {
    SetPosition(position);
    SetRotation(rotation);
}

glm::vec3 Transform::Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::Right() const { return Rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::Up() const { return Rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::TransformPoint(glm::vec3 local) const { return glm::vec3(LocalToWorld() * glm::vec4(local, 1)); }
glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const {
    return glm::vec3(WorldToLocal() * glm::vec4(world, 1));
}
// Only turns the vector, so its length is kept, whereas TransformPoint applies scale and position
// too.
glm::vec3 Transform::TransformDirection(glm::vec3 local) const { return Rotation() * local; }
glm::vec3 Transform::InverseTransformDirection(glm::vec3 world) const { return glm::inverse(Rotation()) * world; }

// Builds a rotation whose +Z points along direction, with +Y as near to worldUp as that allows. A
// direction shorter than about 1e-6 gives the identity.
glm::quat LookRotation(glm::vec3 direction, glm::vec3 worldUp) noexcept {
    if (glm::dot(direction, direction) < 1e-12f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 forward = glm::normalize(direction);
    glm::vec3 up = glm::dot(worldUp, worldUp) > 0.0f ? worldUp : glm::vec3(0, 1, 0);
    // An up vector almost parallel to forward would leave the cross product below near zero.
    // Looking straight up, forward.y is 1, so Z stands in; otherwise Y does.
    if (std::abs(glm::dot(glm::normalize(up), forward)) > 0.9999f) up = std::abs(forward.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
    // This operand order gives +X for up +Y and forward +Z, in line with Right().
    const glm::vec3 right = glm::normalize(glm::cross(up, forward));
    const glm::vec3 trueUp = glm::cross(forward, right);
    return glm::quat_cast(glm::mat3(right, trueUp, forward));
}

void Transform::LookAt(glm::vec3 target, glm::vec3 worldUp) {
    const glm::vec3 direction = target - Position();
    // LookRotation would answer the identity here; returning first keeps the present rotation
    // instead.
    if (glm::dot(direction, direction) < 1e-12f) return;
    SetRotation(LookRotation(direction, worldUp));
}

void Transform::LookAt(const Ref<SceneObject>& target, glm::vec3 worldUp) {
    SF_FAIL_IF(!target, "LookAt a destroyed or empty object; nothing turns");
    LookAt(target->GetTransform().Position(), worldUp);
}

Ref<SceneObject> Transform::Parent() const { return Ref<SceneObject>(owner_.parent_); }

// Moves the object under a new parent, or to the roots of its present scene if parent is empty.
// With keepWorld the world pose is read before the move and turned back into local values after
// it; otherwise the local values stay and the object may jump.
void Transform::SetParent(const Ref<SceneObject>& parent, bool keepWorld) {
    if (owner_.RefuseIfDestroyed("SetParent")) return;
    SF_FAIL_IF(!parent.IsNull() && (parent->IsDestroyed() || parent->destroying_), "SetParent to a destroyed parent; ignored");
    // Only a non-empty parent takes this shortcut. A root made a root again runs through the whole
    // detach and append.
    if (owner_.parent_ == parent.Get() && !parent.IsNull()) return;
    // If this object were among the new parent's ancestors, the link would close a loop and every
    // walk up parent_ would run forever.
    for (const SceneObject* p = parent.Get(); p != nullptr; p = p->parent_) {
        SF_FAIL_IF(p == &owner_, "SetParent would put an object under itself; ignored");
    }
    Ref<SceneObject> keep(&owner_);
    // These walk the old chain, so they have to be read before Detach.
    const glm::vec3 position = Position();
    const glm::quat rotation = Rotation();
    const glm::vec3 scale = LossyScale();
    Ref<SceneObject> oldParent(owner_.parent_);
    Ref<Scene> scene = parent.IsNull() ? owner_.scene_ : parent->scene_;
    Lifecycle::Detach(owner_);
    if (!parent.IsNull()) {
        owner_.parent_ = parent.Get();
        parent->children_.push_back(keep);
    } else if (!scene.IsNull()) {
        scene->roots_.push_back(keep);
    }
    Lifecycle::SetScene(owner_, scene);
    ++version_;
    if (keepWorld) {
        SetPosition(position);
        SetRotation(rotation);
        glm::vec3 parentScale = parent.IsNull() ? glm::vec3(1) : parent->transform_.LossyScale();
        // World scale 6 under a parent scale of 2 is stored as 3. An axis where the parent's scale
        // is 0 cannot be divided, so it takes the world value as it is.
        for (int i = 0; i < 3; ++i) localScale_[i] = parentScale[i] != 0 ? scale[i] / parentScale[i] : scale[i];
    }
    Lifecycle::RefreshTree(owner_);
    // Both parents are told last, when the lists, the scene and the local values are already in
    // their new state.
    if (!oldParent.IsNull()) Lifecycle::NotifyChildrenChanged(*oldParent);
    if (!parent.IsNull()) Lifecycle::NotifyChildrenChanged(*parent);
}

Ref<SceneObject> Transform::Root() const {
    const SceneObject* o = &owner_;
    while (o->parent_ != nullptr) o = o->parent_;
    return Ref<SceneObject>(const_cast<SceneObject*>(o));
}

std::size_t Transform::ChildCount() const noexcept { return owner_.children_.size(); }

Ref<SceneObject> Transform::Child(std::size_t index) const {
    SF_FAIL_IF_V(index >= owner_.children_.size(), {}, "child index out of range; no child");
    return owner_.children_[index];
}

// Returns a copy of the list, so a caller can reparent children while looping over it.
std::vector<Ref<SceneObject>> Transform::Children() const { return owner_.children_; }

// Goes down one level for each part between slashes and takes the first child of that name: "a/b"
// finds a among the children, then b among a's. A trailing slash changes nothing, and an empty
// path gives an empty Ref.
Ref<SceneObject> Transform::FindChild(std::string_view nameOrPath) const {
    const SceneObject* at = &owner_;
    while (!nameOrPath.empty()) {
        const std::size_t slash = nameOrPath.find('/');
        const std::string_view part = nameOrPath.substr(0, slash);
        nameOrPath = slash == std::string_view::npos ? std::string_view() : nameOrPath.substr(slash + 1);
        const SceneObject* next = nullptr;
        for (const Ref<SceneObject>& child : at->children_) {
            if (child->name_ == part) {
                next = child.Get();
                break;
            }
        }
        if (next == nullptr) return {};
        at = next;
    }
    return at == &owner_ ? Ref<SceneObject>() : Ref<SceneObject>(const_cast<SceneObject*>(at));
}

std::size_t Transform::SiblingIndex() const {
    const std::vector<Ref<SceneObject>>& siblings = Lifecycle::SiblingList(owner_);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].Get() == &owner_) return i;
    }
    // An object missing from its list also reads as 0, just like the first sibling.
    return 0;
}

void Transform::SetSiblingIndex(std::size_t index) {
    if (owner_.RefuseIfDestroyed("SetSiblingIndex")) return;
    std::vector<Ref<SceneObject>>& siblings = Lifecycle::SiblingList(owner_);
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& o) { return o.Get() == &owner_; });
    if (it == siblings.end()) return;
    Ref<SceneObject> self = *it;
    siblings.erase(it);
    // Clamped after the erase, so the index counts positions without this object: moving A to 1 in
    // A, B, C gives B, A, C. SetAsLastSibling relies on the clamp to turn the largest size_t into
    // the end.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    if (owner_.parent_ != nullptr) Lifecycle::NotifyChildrenChanged(*owner_.parent_);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }

// The walk starts at the object itself, so an object counts as a child of itself.
bool Transform::IsChildOf(const Ref<SceneObject>& ancestor) const {
    if (ancestor.IsNull()) return false;
    for (const SceneObject* o = &owner_; o != nullptr; o = o->parent_) {
        if (o == ancestor.Get()) return true;
    }
    return false;
}

}  // namespace engine
