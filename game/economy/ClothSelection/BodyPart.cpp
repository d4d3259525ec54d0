/*
 * Rebinds a clothing model's skinned mesh to a wearer's skeleton by bone name, then hangs the
 * model under that wearer.
 */
#include <game/economy/ClothSelection/BodyPart.h>

#include <base/Log.h>
#include <engine/render/SkinnedMeshRenderer.h>

namespace game {

engine::Ref<engine::SkinnedMeshRenderer> BodyPart::skinMesh() const { return Get<engine::SkinnedMeshRenderer>(); }

void BodyPart::UpdateBoneData(const BoneTable& bones, const engine::Ref<engine::SceneObject>& parent,
                              const engine::Ref<engine::SceneObject>& rootBone) {
    // Sized up front so that slot i stays matched to `boneNames[i]`: skin weights refer to bones
    // by index, so dropping a missing bone would shift the later ones onto wrong joints.
    std::vector<engine::Ref<engine::SceneObject>> bound(boneNames.size());
    for (std::size_t i = 0; i < boneNames.size(); ++i) {
        const auto found = bones.find(boneNames[i]);
        if (found != bones.end()) {
            bound[i] = found->second;
        } else {
            base::Log::Error("cloth", "Player bone Dictonary Does not contains Bones " + boneNames[i]);
        }
    }
    if (const engine::Ref<engine::SkinnedMeshRenderer> mesh = skinMesh()) {
        mesh->SetBones(std::move(bound));
        mesh->SetRootBone(rootBone);
    }
    Owner()->GetTransform().SetParent(parent, true);
}

void BodyPart::UpdateBoneNames() {
    if (const engine::Ref<engine::SkinnedMeshRenderer> mesh = skinMesh()) boneNames = mesh->BoneNames();
}

// Destroys the whole scene object, not just this component.
void BodyPart::DestoryObject() { engine::Destroy(Owner()); }

}  // namespace game
