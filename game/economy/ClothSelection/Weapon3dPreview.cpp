/*
 * Turns drags into two running angles and a scale that eases toward a target, and writes them to
 * the model frame by frame. OnPointer only notes whether a drag is on; OnFrame reads the pointer
 * position itself and does the turning. UpdateModel takes the rest angles that a released model
 * eases back to, so a new model should be handed over through it.
 */
#include <game/economy/ClothSelection/Weapon3dPreview.h>

#include <engine/platform/Device.h>
#include <engine/platform/InputSystem.h>

#include <algorithm>

namespace game {

void Weapon3dPreview::Serialize(engine::Archive& a) {
    a.Field("model3d", model3d);
    a.Field("normalScale", normalScale);
    a.Field("zoomScale", zoomScale);
    a.Field("zoomLerp", zoomLerp);
    a.Field("useZLimit", useZLimit);
    a.Field("minZ", minZ);
    a.Field("maxZ", maxZ);
    a.Field("useYLimit", useYLimit);
    a.Field("minY", minY);
    a.Field("maxY", maxY);
    a.Field("useAutoRotate", useAutoRotate);
}

void Weapon3dPreview::UpdateModel(const engine::Ref<engine::SceneObject>& model) {
    model3d = model;
    if (!model3d) return;
    engine::Transform& t = model3d->GetTransform();
    t.SetLocalScale(normalScale);
    startRot = t.EulerAngles();
    zRot = startRot.z;
    yRot = startRot.y;
    if (engine::Device::Kind() == engine::DeviceKind::Handheld) isPhone = true;
    isFirst = true;
}

void Weapon3dPreview::OnActivate() {
    if (model3d) UpdateModel(model3d);
}

bool Weapon3dPreview::HandlesPointer(ui::PointerEvent event) const {
    return event == ui::PointerEvent::BeginDrag || event == ui::PointerEvent::EndDrag;
}

void Weapon3dPreview::OnPointer(ui::PointerEvent event, const ui::PointerData&) {
    if (event == ui::PointerEvent::BeginDrag) isDrag = true;
    if (event == ui::PointerEvent::EndDrag) isDrag = false;
}

void Weapon3dPreview::ScaleToward(glm::vec3 target) {
    engine::Transform& t = model3d->GetTransform();
    // Covers a fixed share of the remaining gap, so the change slows as it nears the target: from
    // 0.7 toward 1.0 with zoomLerp 0.075, the first step adds 0.0225. The clamp prevents
    // overshooting.
    t.SetLocalScale(t.LocalScale() + (target - t.LocalScale()) * std::clamp(zoomLerp, 0.0f, 1.0f));
}

void Weapon3dPreview::OnFrame() {
    if (!model3d) return;
    const engine::InputState& input = engine::Input::Current();
    // Degrees per pixel the pointer moved: fingers turn the model more gently than a mouse.
    const bool touching = isPhone && input.TouchCount() > 0;
    const bool pressing = !isPhone && input.GetMouseButton(0);
    if (isDrag && (touching || pressing)) {
        const glm::vec2 at = touching ? input.GetTouch(0)->position : input.MousePosition();
        if (isFirst) {
            // The first frame of a drag only learns where the pointer is.
            isFirst = false;
            // Without a fresh start point the first step would be measured from the end of the
            // previous drag, and the model would jump.
            startPos = at;
            return;
        }
        zRot += (at.y - startPos.y) * (touching ? 0.09f : 0.1f);
        // The sign is negative, so moving right lowers the angle: 100 pixels turn it by -30
        // degrees with a mouse and -25 with a finger.
        yRot += (at.x - startPos.x) * (touching ? -0.25f : -0.3f);
        if (useZLimit) zRot = std::clamp(zRot, minZ, maxZ);
        if (useYLimit) yRot = std::clamp(yRot, minY, maxY);
        startPos = at;
        ScaleToward(zoomScale);
    } else if (!isDrag) {
        isFirst = true;
        if (useAutoRotate) {
            const float fraction = isPhone ? 0.08f : 0.2f;
            // Each frame removes a share of the offset: at 0.2, a model 50 degrees off is 40 off
            // after one frame and 32 after two.
            zRot += (startRot.z - zRot) * fraction;
            yRot += (startRot.y - yRot) * fraction;
        }
        ScaleToward(normalScale);
    }
    // Idle frames get here too, so a rotation set elsewhere on the held model is overwritten, with
    // x at 0.
    model3d->GetTransform().SetEulerAngles(glm::vec3(0.0f, yRot, zRot));
}

}  // namespace game
