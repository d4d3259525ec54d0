/*
 * Hangs a rigid item on its slot's parent and then clears its local position, scale and rotation,
 * so that it sits exactly on that parent; the bone table and root bone are not used.
 */
#include <game/economy/ClothSelection/HeadBodyPart.h>

namespace game {

void HeadBodyPart::UpdateBoneData(const BoneTable&, const engine::Ref<engine::SceneObject>& parent,
                                  const engine::Ref<engine::SceneObject>&) {
    engine::Transform& t = Owner()->GetTransform();
    t.SetParent(parent, true);
    t.SetLocalPosition(glm::vec3(0.0f));
    t.SetLocalScale(glm::vec3(1.0f));
    t.SetLocalEulerAngles(glm::vec3(0.0f));
}

}  // namespace game
