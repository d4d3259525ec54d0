#pragma once

#include <game/economy/ClothSelection/BodyPart.h>

#include <engine/content/Archive.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

namespace game {

/// One clothing slot of a character: where its item goes, the bone its mesh is rooted at, the
/// character's own part shown when nothing is worn, and the worn copy it owns.
struct Cloth {
    engine::Ref<engine::SceneObject> rootBone;
    engine::Ref<engine::SceneObject> parent;
    engine::Ref<BodyPart> defaultBodyPart;
    engine::Ref<BodyPart> currentBodyPart;

    void Serialize(engine::Archive& a) {
        a.Field("rootBone", rootBone);
        a.Field("parent", parent);
        a.Field("defaultBodyPart", defaultBodyPart);
    }

    /// Wears a copy of `model` (the previous copy goes first), or, without a model, shows the
    /// default part when `showDefaultBodyOnNull` and hides it otherwise.
    void UpdateClothItem(const engine::Ref<BodyPart>& model, const BoneTable& bones, bool showDefaultBodyOnNull);
};

}  // namespace game
