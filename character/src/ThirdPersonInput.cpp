/*
 * Turns player input into movement requests for a character and into camera angles. A frame reads
 * the movement and action inputs unless the controller's lockInput is set, then the camera axes,
 * and passes the resulting yaw to the controller before onFrame is raised, so listeners see that
 * frame's values. cameraYaw and cameraPitch mirror the attached camera, or are added up here when
 * there is none.
 */
#include <character/ThirdPersonInput.h>

#include <character/CharacterController.h>

#include <engine/platform/InputSystem.h>

#include <algorithm>
#include <cmath>

namespace kit {

void ThirdPersonInput::OnCreate() {
    if (!controller) controller = Get<CharacterController>();
}

void ThirdPersonInput::OnDestroyed() {
    controller = {};
    tpCamera = {};
    onFrame.RemoveAllListeners();
    onPhysicsStep.RemoveAllListeners();
}

void ThirdPersonInput::OnFrame() {
    if (controller && !controller->lockInput) HandleInput();
    if (!ignoreCameraInput) ApplyCameraInput();
    if (controller) controller->cameraYaw = cameraYaw;
    onFrame.Raise();
}

void ThirdPersonInput::OnFixedStep() { onPhysicsStep.Raise(); }

void ThirdPersonInput::HandleInput() {
    CharacterController& body = *controller;
    const float x = std::clamp(horizontalInput.Axis(), -1.0f, 1.0f);
    const float y = std::clamp(verticalInput.Axis(), -1.0f, 1.0f);
    // Clamping turns an infinite axis into 1 or -1 but lets NaN through, so the finite test has to
    // come after it.
    body.moveInput = {std::isfinite(x) ? x : 0.0f, std::isfinite(y) ? y : 0.0f};
    body.sprintInput = sprintInput.Held();
    if (crouchInput.Down()) body.CrouchToggle();
    if (jumpInput.Down()) body.Jump();
    if (rollInput.Down()) body.Roll();
    if (strafeInput.Down()) body.strafing = !body.strafing;
}

void ThirdPersonInput::ApplyCameraInput() {
    float x = cameraXInput.Axis();
    float y = cameraYInput.Axis();
    float zoom = zoomInput.Axis();
    if (enableGyroCameraRotation) {
        // The gyroscope only fills an axis the stick or finger leaves at exactly zero.
        const engine::InputState& input = engine::Input::Current();
        const glm::vec3 rate = input.GyroRotationRate();
        if (x == 0.0f) x = -rate.y * gyroCameraRotationSensitivity;
        if (y == 0.0f) y = rate.x * gyroCameraRotationSensitivity;
    }
    // Comes after the gyroscope step so that the lock silences device rotation as well as the
    // stick.
    if (lockCameraInput) x = y = zoom = 0.0f;
    if (invertCameraX) x = -x;
    if (invertCameraY) y = -y;
    if (!std::isfinite(x)) x = 0.0f;
    if (!std::isfinite(y)) y = 0.0f;
    if (!std::isfinite(zoom)) zoom = 0.0f;
    RotateCamera(x, y);
    ZoomCamera(zoom);
}

void ThirdPersonInput::RotateCamera(float x, float y) {
    if (tpCamera) {
        // The camera owns the angles; movement follows where it looks.
        tpCamera->RotateCamera(x, y);
        cameraYaw = tpCamera->Yaw();
        cameraPitch = tpCamera->Pitch();
        return;
    }
    // fmod keeps the sign, so yaw stays between -360 and 360 and may be negative: -350 plus a turn
    // of -20 gives -10.
    cameraYaw = std::fmod(cameraYaw + x * cameraSensitivity, 360.0f);
    cameraPitch = std::clamp(cameraPitch - y * cameraSensitivity, minPitch, maxPitch);
}

void ThirdPersonInput::ZoomCamera(float input) {
    cameraZoom = input;
    // cameraZoom records every input, zero included, but the camera is called only for a real
    // change.
    if (tpCamera && input != 0.0f) tpCamera->Zoom(input);
}

void ThirdPersonInput::ResetCameraAngle() {
    cameraYaw = controller ? controller->GetTransform().EulerAngles().y : 0.0f;
    cameraPitch = 0.0f;
    if (tpCamera) tpCamera->ResetAngle();
}

void ThirdPersonInput::EnableGyroCameraRotation(bool on) {
    engine::InputState& input = engine::Input::Current();
    if (on) input.SetGyroEnabled(true);
    // The state is read back after the request, so the flag stays false when the gyroscope did not
    // turn on.
    enableGyroCameraRotation = on && input.GyroEnabled();
    if (!on) input.SetGyroEnabled(false);
}

void ThirdPersonInput::SetGyroCameraRotationSensitivity(float sensitivity) {
    // A value that is not finite is ignored and the former sensitivity stays.
    if (std::isfinite(sensitivity)) gyroCameraRotationSensitivity = std::clamp(sensitivity, 0.0f, 100.0f);
}

}  // namespace kit
