#pragma once

#include <character/CharacterController.h>
#include <character/InputBinding.h>
#include <character/ThirdPersonCamera.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

/// An event whose method listeners are never doubled: adding `target->method` again first
/// removes the earlier one, so a listener removed and added again (or added twice) runs once.
class HookEvent {
public:
    template <class T>
    engine::ListenerId AddListener(const engine::Ref<T>& target, void (T::*method)()) {
        event_.RemoveListener(target, method);
        return event_.AddListener(target, method);
    }
    engine::ListenerId AddListener(std::function<void()> listener) { return event_.AddListener(std::move(listener)); }
    template <class T>
    bool RemoveListener(const engine::Ref<T>& target, void (T::*method)()) {
        return event_.RemoveListener(target, method);
    }
    bool RemoveListener(engine::ListenerId id) { return event_.RemoveListener(id); }
    void RemoveAllListeners() { event_.RemoveAllListeners(); }
    [[nodiscard]] std::size_t ListenerCount() const noexcept { return event_.ListenerCount(); }
    void Raise() { event_.Raise(); }

private:
    engine::Event<> event_;
};

/// Reads the player's input and drives a `CharacterController` and the camera angles. The
/// owner runs `HandleInput` every frame; a copy's subclass skips it. Each frame: move, sprint,
/// crouch, jump, roll and strafe inputs, then the camera input, then `onFrame`; each fixed
/// step raises `onPhysicsStep`.
class ThirdPersonInput : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// Found on the same object when empty.
    engine::Ref<CharacterController> controller;
    InputBinding horizontalInput{"Horizontal", "LeftAnalogHorizontal", "Horizontal"};
    InputBinding verticalInput{"Vertical", "LeftAnalogVertical", "Vertical"};
    InputBinding sprintInput{"LeftShift", "LeftStickClick", "LeftStickClick"};
    InputBinding crouchInput{"C", "Y", "Crouch"};
    InputBinding jumpInput{"Space", "X", "Jump"};
    InputBinding rollInput{"Q", "B", "Roll"};
    InputBinding strafeInput{"Tab", "RightStickClick", "Strafe"};
    InputBinding cameraXInput{"Mouse X", "RightAnalogHorizontal", "Mouse X"};
    InputBinding cameraYInput{"Mouse Y", "RightAnalogVertical", "Mouse Y"};
    InputBinding zoomInput{"Mouse ScrollWheel", "", ""};

    /// Camera input reads as zero (X, Y and zoom).
    bool lockCameraInput = false;
    bool invertCameraX = false;
    bool invertCameraY = false;
    /// The camera-input step does nothing at all.
    bool ignoreCameraInput = false;
    /// Degrees per unit of camera input, and the pitch range.
    float cameraSensitivity = 3.0f;
    float minPitch = -60.0f;
    float maxPitch = 70.0f;
    /// Camera angles in degrees; the controller moves relative to `cameraYaw`.
    float cameraYaw = 0.0f;
    float cameraPitch = 0.0f;
    float cameraZoom = 0.0f;

    /// The camera the camera input turns and zooms; without one the input keeps its own angles.
    engine::Ref<ThirdPersonCamera> tpCamera;

    bool enableGyroCameraRotation = false;
    float gyroCameraRotationSensitivity = 1.0f;

    HookEvent onFrame;
    HookEvent onPhysicsStep;

    /// Gyroscope camera rotation: switched on only when the device has a gyroscope.
    void EnableGyroCameraRotation(bool on);
    void SetGyroCameraRotationSensitivity(float sensitivity);
    void ResetCameraAngle();
    /// A networked subclass that does a remote copy's part itself answers true, so the copy's
    /// set-up leaves it running.
    [[nodiscard]] virtual bool RunsOnCopies() const { return false; }

protected:
    void OnCreate() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroyed() override;

    /// Reads the locomotion inputs into the controller.
    virtual void HandleInput();
    /// Reads the camera input (with locks, inversions and the gyroscope) and turns the camera.
    virtual void ApplyCameraInput();
    /// Turns the camera by input units; a camera rig overrides it.
    virtual void RotateCamera(float x, float y);
    virtual void ZoomCamera(float input);
};

}  // namespace kit
