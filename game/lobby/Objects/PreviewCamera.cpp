/*
 * Steps a camera object through a list of points, one blend per frame. OnStart fills in references
 * left empty, and OnFrame does the moving for as long as the play flag is set. GetCameraPoint
 * hands out the next point and also restarts the clock and length of the leg, so it must be called
 * exactly when a leg begins. An empty camMoveToTransform means that no flight is under way, and
 * the next frame then begins with a jump.
 */
#include <game/lobby/Objects/PreviewCamera.h>

#include <game/multiplayer/Core/NetworkManager.h>

#include <character/ThirdPersonCamera.h>
#include <engine/core/Clock.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace game {

void PreviewCamera::Serialize(engine::Archive& a) {
    a.Field("moveImmediatly", moveImmediatly);
    a.Field("stopOnJoinRoom", stopOnJoinRoom);
    a.Field("cameraPoints", cameraPoints);
    a.Field("cameraMoveSpeed", cameraMoveSpeed);
    a.Field("cameraCloseEnough", cameraCloseEnough);
    a.Field("networkManager", networkManager);
    a.Field("targetCam", targetCam);
    a.Method("StartPreviewCamera", &PreviewCamera::StartPreviewCamera);
    a.Method("StopPreviewCamera", &PreviewCamera::StopPreviewCamera);
}

void PreviewCamera::OnStart() {
    // The session core that lives on (a scene's later copy of it destroys itself).
    if (!networkManager) networkManager = NetworkManager::networkManager;
    if (!networkManager) networkManager = engine::FindObjectOfType<NetworkManager>(true);
    if (!targetCam) {
        if (const engine::Ref<kit::ThirdPersonCamera> camera = engine::FindObjectOfType<kit::ThirdPersonCamera>()) {
            targetCam = camera->Owner();
        }
    }
    // Set last, though nothing moves before the first OnFrame; with moveImmediatly off the camera
    // waits for StartPreviewCamera.
    _playCamera = moveImmediatly;
}

void PreviewCamera::StopPreviewCamera() {
    _playCamera = false;
    ResetPreviewCameraValues();
}

// With the target empty and the index at 0, the next start jumps to the first point again instead
// of resuming the old leg.
void PreviewCamera::ResetPreviewCameraValues() {
    camMoveToTransform = {};
    _cameraPointIndex = 0;
}

engine::Ref<engine::SceneObject> PreviewCamera::GetCameraPoint() {
    if (cameraPoints.empty()) return {};
    const std::size_t index = static_cast<std::size_t>(_cameraPointIndex) % cameraPoints.size();
    const engine::Ref<engine::SceneObject> point = cameraPoints[index];
    // The index wraps, so the loop has no end: with 3 points, handing out index 2 stores (2 + 1) %
    // 3 = 0.
    _cameraPointIndex = static_cast<int>((index + 1) % cameraPoints.size());
    _startTime = engine::Clock::Current().Time();
    // Measured from where the camera stands now, so the camera must already be in place when a leg
    // begins. An empty point gives length 0.
    _journeyLength = point && targetCam ? glm::distance(targetCam->GetTransform().Position(), point->GetTransform().Position()) : 0.0f;
    return point;
}

void PreviewCamera::OnFrame() {
    // Joining a room clears only the flag; the target and the index stay, unlike in
    // StopPreviewCamera.
    if (networkManager && networkManager->IsInRoom() && stopOnJoinRoom && _playCamera) _playCamera = false;
    if (!_playCamera || !targetCam || cameraPoints.empty()) return;
    engine::Transform& cam = targetCam->GetTransform();
    if (!camMoveToTransform) {
        const engine::Ref<engine::SceneObject> first = GetCameraPoint();
        if (!first) return;
        cam.SetPositionAndRotation(first->GetTransform().Position(), first->GetTransform().Rotation());
        // Called after the jump, so that the leg is measured from the first point and not from the
        // camera's earlier place.
        camMoveToTransform = GetCameraPoint();
        return;
    }
    const engine::Transform& to = camMoveToTransform->GetTransform();
    // A leg of no length (one point, or two points in one place) has arrived already.
    float t = 1.0f;
    if (_journeyLength > 0.0f) {
        // Elapsed seconds times speed over length: at speed 2 on a leg of 10, one second gives t =
        // 0.2.
        t = static_cast<float>(engine::Clock::Current().Time() - _startTime) * cameraMoveSpeed / _journeyLength;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    // The blend starts from the current pose, not from the start of the leg, so t is the share of
    // the remaining way covered in this frame. That is why the step shrinks near the point.
    cam.SetPositionAndRotation(glm::mix(cam.Position(), to.Position(), t), glm::slerp(cam.Rotation(), to.Rotation(), t));
    // The flight closes in by shares of what is left, so arrival is a distance test;
    // cameraCloseEnough also sets how early the next leg begins.
    if (glm::distance(cam.Position(), to.Position()) <= cameraCloseEnough) camMoveToTransform = GetCameraPoint();
}

}  // namespace game
