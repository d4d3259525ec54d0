#pragma once

#include <game/economy/ClothSelection/BodyPart.h>

namespace game {

/// A rigid clothing item (head gear): it follows its slot's parent bone as a whole.
class HeadBodyPart final : public BodyPart {
public:
    void UpdateBoneData(const BoneTable& bones, const engine::Ref<engine::SceneObject>& parent,
                        const engine::Ref<engine::SceneObject>& rootBone) override;
};

}  // namespace game
