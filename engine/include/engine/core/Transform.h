#pragma once

#include <engine/core/Ref.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

/// The rotation whose forward (+z) is `forward` with its up as near `up` as it can be; the
/// identity for a zero `forward`.
[[nodiscard]] glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = {0, 1, 0}) noexcept;

/// Placement of a scene object and its place in the hierarchy. Every `SceneObject` has
/// exactly one, reached through `SceneObject::GetTransform()`. Axes: +x right, +y up,
/// +z forward; Euler angles are degrees, applied z, then x, then y.
class Transform final {
public:
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    [[nodiscard]] glm::vec3 LocalPosition() const noexcept { return localPosition_; }
    [[nodiscard]] glm::quat LocalRotation() const noexcept { return localRotation_; }
    [[nodiscard]] glm::vec3 LocalScale() const noexcept { return localScale_; }
    [[nodiscard]] glm::vec3 LocalEulerAngles() const;
    void SetLocalPosition(glm::vec3 position);
    void SetLocalRotation(glm::quat rotation);
    void SetLocalScale(glm::vec3 scale);
    void SetLocalEulerAngles(glm::vec3 degrees);

    /// World placement, through every parent.
    [[nodiscard]] glm::vec3 Position() const;
    [[nodiscard]] glm::quat Rotation() const;
    [[nodiscard]] glm::vec3 EulerAngles() const;
    /// World scale as the product of the local scales (exact without rotated shear).
    [[nodiscard]] glm::vec3 LossyScale() const;
    void SetPosition(glm::vec3 position);
    void SetRotation(glm::quat rotation);
    void SetEulerAngles(glm::vec3 degrees);
    void SetPositionAndRotation(glm::vec3 position, glm::quat rotation);

    /// Changes whenever the world pose may have changed (this transform's or an ancestor's
    /// local pose or parent); an equal stamp means an unchanged pose. For caches of world poses.
    [[nodiscard]] std::uint64_t WorldStamp() const noexcept;

    [[nodiscard]] glm::mat4 LocalToWorld() const;
    [[nodiscard]] glm::mat4 WorldToLocal() const;
    [[nodiscard]] glm::vec3 Forward() const;
    [[nodiscard]] glm::vec3 Right() const;
    [[nodiscard]] glm::vec3 Up() const;
    [[nodiscard]] glm::vec3 TransformPoint(glm::vec3 local) const;
    [[nodiscard]] glm::vec3 InverseTransformPoint(glm::vec3 world) const;
    [[nodiscard]] glm::vec3 TransformDirection(glm::vec3 local) const;
    [[nodiscard]] glm::vec3 InverseTransformDirection(glm::vec3 world) const;
    /// Turns so that forward points at `target`; nothing when the target is this position.
    void LookAt(glm::vec3 target, glm::vec3 worldUp = {0, 1, 0});
    void LookAt(const Ref<SceneObject>& target, glm::vec3 worldUp = {0, 1, 0});

    /// The parent object; empty for a root.
    [[nodiscard]] Ref<SceneObject> Parent() const;
    /// Moves under `parent` (empty: to the root of the object's scene), last among its
    /// siblings. `keepWorld` keeps the world placement, otherwise the local one is kept.
    /// Refused with a logged error when it would make a cycle or either object is destroyed.
    void SetParent(const Ref<SceneObject>& parent, bool keepWorld = true);
    [[nodiscard]] Ref<SceneObject> Root() const;
    [[nodiscard]] std::size_t ChildCount() const noexcept;
    /// The child at `index` in sibling order; empty (with a logged error) when out of range.
    [[nodiscard]] Ref<SceneObject> Child(std::size_t index) const;
    [[nodiscard]] std::vector<Ref<SceneObject>> Children() const;
    /// A direct child by name, or a descendant by a path of names joined with '/'.
    /// The first match in sibling order wins; empty when there is none.
    [[nodiscard]] Ref<SceneObject> FindChild(std::string_view nameOrPath) const;
    /// Position among the parent's children (or the scene's roots).
    [[nodiscard]] std::size_t SiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    /// True when `ancestor` is this object or one of its parents.
    [[nodiscard]] bool IsChildOf(const Ref<SceneObject>& ancestor) const;

private:
    friend class SceneObject;
    friend class detail::Lifecycle;
    explicit Transform(SceneObject& owner) noexcept : owner_(owner) {}
    [[nodiscard]] glm::mat4 ParentToWorld() const;
    [[nodiscard]] glm::quat ParentRotation() const;

    SceneObject& owner_;  // the object this transform is a member of
    glm::vec3 localPosition_{0, 0, 0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1, 1, 1};
    std::uint64_t version_ = 0;  // counts changes of the local pose and the parent
};

}  // namespace engine
