#pragma once

#include <engine/content/Archive.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>

#include <glm/mat4x4.hpp>

#include <string>
#include <vector>

namespace engine {

/// A renderer whose mesh a skeleton bends: one bone per joint of the mesh's skin, in the skin's
/// order (an entry may be empty), and a root bone the skinning is relative to. Every frame, after
/// animation and the late step, it computes each bone's skinning matrix (the bone's pose
/// relative to the root bone times the joint's inverse bind matrix): what a renderer would
/// upload. Content names the bones and the root ("bones", "rootBone"), so a clone's bones are
/// the copies inside it; the glTF skin of its "mesh" ("skin": which one) gives the joints.
class SkinnedMeshRenderer final : public Renderer {
public:
    [[nodiscard]] const std::vector<Ref<SceneObject>>& Bones() const noexcept { return bones_; }
    void SetBones(std::vector<Ref<SceneObject>> bones);
    [[nodiscard]] const Ref<SceneObject>& RootBone() const noexcept { return rootBone_; }
    void SetRootBone(Ref<SceneObject> root) { rootBone_ = std::move(root); }
    /// The names of the bones, in order; "" for an empty entry.
    [[nodiscard]] std::vector<std::string> BoneNames() const;

    /// The skin of the mesh this renderer uses; nullptr without a mesh or without that skin.
    [[nodiscard]] const MeshSkin* Skin() const noexcept;
    [[nodiscard]] int SkinIndex() const noexcept { return skin_; }
    void SetSkinIndex(int skin) noexcept { skin_ = skin; }

    /// Binds the skin's joints to the bones of the same names under `rig` (the first one in
    /// hierarchy order), with `rootBone` as the root (else the skin's skeleton root found the
    /// same way, else `rig`). False, with an error naming the first bone the rig lacks (or the
    /// missing skin), and nothing changes: the caller keeps its default.
    bool BindToRig(const Ref<SceneObject>& rig, const Ref<SceneObject>& rootBone = {});

    /// Recomputes the skinning matrices now (the frame does it after its late step).
    void UpdateBones();
    /// One per bone, from the last update; identity for an empty bone.
    [[nodiscard]] const std::vector<glm::mat4>& BoneMatrices() const noexcept { return matrices_; }

    void Serialize(Archive& a);
    void OnFieldsRead();
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void Relink();

    std::vector<Ref<SceneObject>> bones_;
    Ref<SceneObject> rootBone_;
    int skin_ = 0;
    // Per bone: the index of its parent's entry when the parent is a bone too (else -1), and an
    // order in which parents come first, so each world pose costs one multiply.
    std::vector<int> parentEntry_;
    std::vector<int> order_;
    std::vector<glm::mat4> world_;
    std::vector<glm::mat4> matrices_;
};

}  // namespace engine
