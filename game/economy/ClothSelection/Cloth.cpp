#include <game/economy/ClothSelection/Cloth.h>

namespace game {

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
        if (defaultBodyPart) defaultBodyPart->Owner()->SetActive(false);
        return;
    }
    if (defaultBodyPart) {
        defaultBodyPart->Owner()->SetActive(showDefaultBodyOnNull);
        defaultBodyPart->UpdateBoneData(bones, parent, rootBone);
    }
}

}  // namespace game
