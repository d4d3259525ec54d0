#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <map>
#include <string>
#include <vector>

namespace engine {
class SkinnedMeshRenderer;
}

namespace game {

/// A wearer's bones by name.
using BoneTable = std::map<std::string, engine::Ref<engine::SceneObject>, std::less<>>;

/// The root of one clothing model: the names of the bones its skinned mesh is bound to, in the
/// mesh's bone order, so a copy can be bound to any wearer's skeleton.
class BodyPart : public engine::Component {
public:
    void Serialize(engine::Archive& a) { a.Field("boneNames", boneNames); }

    std::vector<std::string> boneNames;

    /// The skinned mesh renderer on the same object (looked up each time).
    [[nodiscard]] engine::Ref<engine::SkinnedMeshRenderer> skinMesh() const;

    /// Binds the mesh to the table's bones of `boneNames` (a missing one is logged and left
    /// empty) with `rootBone` as its root, and places the object under `parent`, keeping its
    /// world place.
    virtual void UpdateBoneData(const BoneTable& bones, const engine::Ref<engine::SceneObject>& parent,
                                const engine::Ref<engine::SceneObject>& rootBone);
    /// Refills `boneNames` from the mesh's current bones.
    void UpdateBoneNames();
    void DestoryObject();
};

}  // namespace game
