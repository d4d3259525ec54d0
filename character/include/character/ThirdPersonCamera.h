#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

/// One way of framing the target: how far behind, how high, how far to the side, the lens,
/// the pitch range and how fast a change to it blends in.
struct CameraState {
    std::string name;
    /// Metres behind the pivot, and the range zooming keeps it in.
    float defaultDistance = 3.0f;
    float minDistance = 1.0f;
    float maxDistance = 5.0f;
    /// Pivot height above the target, and sideways offset (positive: right).
    float height = 1.6f;
    float right = 0.4f;
    float fieldOfView = 60.0f;
    /// Blend rate per second of a smooth change (higher is faster); 0 or less: at once.
    float smooth = 8.0f;
    float xMouseSensitivity = 3.0f;
    float yMouseSensitivity = 3.0f;
    float yMinLimit = -40.0f;
    float yMaxLimit = 70.0f;

    void Serialize(engine::Archive& a);
};

/// The named camera states as content: a data asset of type "ThirdPersonCameraStates".
class ThirdPersonCameraStates final : public engine::DataAsset {
public:
    std::vector<CameraState> states;

    /// The state of that exact name; none when missing.
    [[nodiscard]] const CameraState* Find(std::string_view name) const;
    void Serialize(engine::Archive& a);
};

/// A camera that follows a character from behind: each late frame (after characters moved) it
/// places its object on a sphere of the current state's distance around the pivot above the
/// target, turned by the yaw and pitch that `RotateCamera` steers, and pulls in before
/// anything on `cullingLayer` between the pivot and that place (a sphere cast of `clipRadius`),
/// going back out as the room comes back. Main loop only.
class ThirdPersonCamera : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    engine::Ref<ThirdPersonCameraStates> cameraStates;
    /// The state used at start and by `ResetState`.
    std::string startState = "Default";
    /// What the camera follows, and the character it belongs to (`SetMainTarget`).
    engine::Ref<engine::SceneObject> target;
    engine::Ref<engine::SceneObject> mainTarget;
    /// What the camera may not pass through (the level; characters are left out).
    engine::LayerMask cullingLayer{1u};
    float clipRadius = 0.2f;
    /// Rate per second at which the camera goes back out after a wall pulled it in.
    float returnSpeed = 6.0f;
    /// Input turns nothing; the camera still follows.
    bool lockCamera = false;

    /// Finds the scene's camera (active ones first); empty when there is none.
    [[nodiscard]] static engine::Ref<ThirdPersonCamera> Find();
    /// Follows `object` from now on and makes it the main target; aims behind it.
    void SetMainTarget(const engine::Ref<engine::SceneObject>& object);
    /// Takes the start state and aims behind the target, at once.
    virtual void Init();
    /// Changes to the named state; an unknown name changes nothing (warned). Smooth blends
    /// over the new state's rate; otherwise at once.
    virtual void ChangeState(std::string_view name, bool smooth);
    /// The same, looking at `lookAt` instead of along the yaw and pitch.
    virtual void ChangeState(std::string_view name, glm::vec3 lookAt, bool smooth);
    void ResetState();
    /// Turns by input units times the state's sensitivity (nothing while locked); pitch is
    /// kept in the state's limits.
    virtual void RotateCamera(float x, float y);
    /// Moves the distance by `value` metres inside the state's range (nothing while locked).
    virtual void Zoom(float value);
    /// Behind the target again, level.
    virtual void ResetAngle();

    [[nodiscard]] const std::string& CurrentStateName() const noexcept { return stateName_; }
    /// The values in use now (between two states while a smooth change blends).
    [[nodiscard]] const CameraState& Current() const noexcept { return current_; }
    [[nodiscard]] float Yaw() const noexcept { return yaw_; }
    [[nodiscard]] float Pitch() const noexcept { return pitch_; }
    /// The distance aimed for, and the one used after the last collision check.
    [[nodiscard]] float DesiredDistance() const noexcept { return distance_; }
    [[nodiscard]] float CurrentDistance() const noexcept { return usedDistance_; }
    /// The point the camera turns around.
    [[nodiscard]] glm::vec3 Pivot() const;
    /// Places the camera now (what each late frame does).
    void UpdateCamera(float delta);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] engine::Ref<engine::SceneObject> FollowPoint() const;
    void Blend(float delta);

    std::string stateName_;
    CameraState current_;
    CameraState wanted_;
    bool blending_ = false;
    std::optional<glm::vec3> lookAt_;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    float distance_ = 3.0f;
    float usedDistance_ = 3.0f;
    bool initialised_ = false;
};

}  // namespace kit
