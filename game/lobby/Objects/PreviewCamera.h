#pragma once

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>

#include <vector>

namespace game {

class NetworkManager;

/// Flies the scene's camera along a loop of camera points while the player is in the lobby,
/// and stops once a room is joined. The first point is reached by a jump, the others by a
/// flight that slows near each point.
class PreviewCamera : public engine::Component {
public:
    bool moveImmediatly = true;
    bool stopOnJoinRoom = true;
    std::vector<engine::Ref<engine::SceneObject>> cameraPoints;
    float cameraMoveSpeed = 0.01f;
    float cameraCloseEnough = 0.1f;
    engine::Ref<NetworkManager> networkManager;
    engine::Ref<engine::SceneObject> targetCam;
    engine::Ref<engine::SceneObject> camMoveToTransform;

    virtual void ResetPreviewCameraValues();
    virtual engine::Ref<engine::SceneObject> GetCameraPoint();
    virtual void StartPreviewCamera() { _playCamera = true; }
    virtual void StopPreviewCamera();
    [[nodiscard]] bool IsFlying() const noexcept { return _playCamera; }
    [[nodiscard]] int CameraPointIndex() const noexcept { return _cameraPointIndex; }

    void Serialize(engine::Archive& a);

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    double _startTime = 0;
    float _journeyLength = 0;
    int _cameraPointIndex = 0;
    bool _playCamera = false;
};

}  // namespace game
