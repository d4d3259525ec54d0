/*
 * Carries out what a map works out for one flag: position, heading and size.
 */
#include <game/hud/UIMap/MapFlag.h>

#include <glm/gtc/quaternion.hpp>

namespace game {

void MapFlag::Serialize(engine::Archive& archive) {
    archive.Field("target", target);
    archive.Field("direcationUI", direcationUI);
    archive.Field("activeWithGameobject", activeWithGameobject);
    archive.Field("updateSize", updateSize);
    archive.Field("onUpdatePos", onUpdatePos);
}

engine::Ref<ui::Rect> MapFlag::rectTransform() {
    // Looked up on first use and kept, so a map may place the flag at any time after it is cloned.
    if (!_rectTransform) _rectTransform = Owner()->Get<ui::Rect>();
    return _rectTransform;
}

void MapFlag::UpdateFlagPosition(glm::vec2 position) {
    if (const auto rect = rectTransform()) rect->SetAnchoredPosition(position);
    onUpdatePos.Raise();
}

void MapFlag::UpdateFlagRotation() {
    if (!direcationUI || !target) return;
    const float yaw = target->GetTransform().EulerAngles().y;
    // The sign flips because yaw grows clockwise on the map while a z rotation grows
    // counterclockwise: yaw 90 becomes z = -90.
    direcationUI->Owner()->GetTransform().SetLocalEulerAngles(glm::vec3(0, 0, -yaw));
}

void MapFlag::UpdateFlagSize(glm::vec2 size) {
    if (const auto rect = rectTransform()) rect->SetSize(size);
}

}  // namespace game
