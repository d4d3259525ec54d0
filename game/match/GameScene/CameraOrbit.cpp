/*
 * Adds up mouse movement into yaw and pitch, then eases the parent's rotation toward them after
 * the frame's other updates. The parent is looked up once, at start. On a frame without mouse
 * movement the pivot stays where it is, even partway to its target.
 */
#include <game/match/GameScene/CameraOrbit.h>

#include <engine/core/Clock.h>
#include <engine/platform/InputSystem.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace game {

void CameraOrbit::Serialize(engine::Archive& a) {
    a.Field("_LocalRotation", _LocalRotation);
    a.Field("_CameraDistance", _CameraDistance);
    a.Field("MouseSensitivity", MouseSensitivity);
    a.Field("ScrolSensitivity", ScrolSensitivity);
    a.Field("OrbitDampening", OrbitDampening);
    a.Field("ScrollDampening", ScrollDampening);
    a.Field("CameraDisabled", CameraDisabled);
}

void CameraOrbit::OnStart() {
    _XForm_Camera = Owner();
    _XForm_Parent = GetTransform().Parent();
}

void CameraOrbit::OnDestroyed() {
    _XForm_Camera = {};
    _XForm_Parent = {};
}

void CameraOrbit::OnLateFrame() {
    const engine::InputState& input = engine::Input::Current();
    const float mouseX = input.GetAxis("Mouse X");
    const float mouseY = input.GetAxis("Mouse Y");
    if (mouseX == 0.0f && mouseY == 0.0f) return;
    _LocalRotation.x += mouseX * MouseSensitivity;
    // Moving the mouse up lowers the pitch. At pitch 85, a mouseY of -2 with sensitivity 4 gives
    // 93, held to 90.
    _LocalRotation.y = std::clamp(_LocalRotation.y - mouseY * MouseSensitivity, -30.0f, 90.0f);
    if (!_XForm_Parent) return;
    // The quaternion takes radians, with pitch about x and yaw about y.
    const glm::quat target(glm::radians(glm::vec3(_LocalRotation.y, _LocalRotation.x, 0.0f)));
    engine::Transform& pivot = _XForm_Parent->GetTransform();
    // A 0.016 s frame with dampening 10 covers 0.16 of the way; the cap at 1 stops a long frame
    // from overshooting.
    const float t = std::clamp(static_cast<float>(engine::Clock::Current().Delta()) * OrbitDampening, 0.0f, 1.0f);
    const glm::quat from = pivot.Rotation();
    // Normalised linear interpolation along the shorter arc.
    const glm::quat to = glm::dot(from, target) < 0.0f ? -target : target;
    pivot.SetRotation(glm::normalize(from * (1.0f - t) + to * t));
}

}  // namespace game
