#include <game/economy/ClothSelection/Cloth.h>

#include <game/economy/ClothSelection/HeadBodyPart.h>

#include <base/Log.h>

#include <algorithm>

namespace game {

namespace {

/// A skinned item names a bone the wearer lacks; rigid head gear binds no bones.
bool MissesBones(const BodyPart& part, const BoneTable& bones) {
    if (dynamic_cast<const HeadBodyPart*>(&part) != nullptr) return false;
    return std::any_of(part.boneNames.begin(), part.boneNames.end(),
                       [&bones](const std::string& name) { return !bones.contains(name); });
}

}  // namespace

void Cloth::UpdateClothItem(const engine::Ref<BodyPart>& model, const BoneTable& bones, bool showDefaultBodyOnNull) {
    if (currentBodyPart) {
        // Gone at once, so a second dressing in the same frame never finds two copies.
        engine::DestroyNow(currentBodyPart->Owner());
        currentBodyPart = {};
    }
    if (model) {
        currentBodyPart = engine::Clone(model, parent);
        currentBodyPart->Owner()->SetActive(true);
        currentBodyPart->UpdateBoneData(bones, parent, rootBone);
        if (MissesBones(*currentBodyPart, bones)) {
            // Vertices bound to no bone would be drawn wrong: the slot shows its default.
            base::Log::Error("cloth", "clothing " + engine::WithoutCloneSuffix(currentBodyPart->Owner()->Name()) +
                                          " needs bones this character lacks; the default is shown");
            engine::DestroyNow(currentBodyPart->Owner());
            currentBodyPart = {};
        } else {
            if (defaultBodyPart) defaultBodyPart->Owner()->SetActive(false);
            return;
        }
    }
    if (defaultBodyPart) {
        defaultBodyPart->Owner()->SetActive(showDefaultBodyOnNull);
        defaultBodyPart->UpdateBoneData(bones, parent, rootBone);
    }
}

}  // namespace game
