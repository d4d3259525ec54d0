/*
 * Turns an object a little each frame while isDefaultStart is set, the flag that StartRotate also
 * sets and that content can fill in.
 */
#include <game/hud/AutoRotate.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>
#include <engine/core/Transform.h>

#include <glm/gtc/quaternion.hpp>

namespace game {

void AutoRotate::Serialize(engine::Archive& archive) {
    archive.Field("Speed", Speed);
    archive.Field("RotateOnX", RotateOnX);
    archive.Field("RotateOnY", RotateOnY);
    archive.Field("RotateOnZ", RotateOnZ);
    archive.Field("isDefaultStart", isDefaultStart);
    archive.Method("StartRotate", &AutoRotate::StartRotate);
}

void AutoRotate::OnFrame() {
    if (!isDefaultStart) return;
    const float step = Speed * static_cast<float>(engine::Clock::Current().Delta());
    const glm::vec3 angles{RotateOnX ? step : 0.0f, RotateOnY ? step : 0.0f, RotateOnZ ? step : 0.0f};
    engine::Transform& transform = GetTransform();
    // The step is multiplied on the right, so it turns about the object's own axes. At Speed 5, a
    // frame of 0.02 s adds 0.1 degrees.
    transform.SetLocalRotation(transform.LocalRotation() * glm::quat(glm::radians(angles)));
}

}  // namespace game
