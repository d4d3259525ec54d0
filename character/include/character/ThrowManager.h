#pragma once

#include <character/CharacterController.h>
#include <character/InputBinding.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Routine.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/physics/RigidBody.h>
#include <engine/render/Color.h>
#include <engine/render/LineRenderer.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace kit {

/// How the camera behaves while a throw is aimed.
enum class ThrowCameraStyle { ThirdPerson = 0, TopDown = 1, SideScroll = 2 };

/// Throws objects (grenades) from a character: aim, get ready, release. While aiming, the
/// trajectory from `StartPoint` with `StartVelocity` is computed against the level every late
/// frame and shown by `lineRenderer`, with `endMarker` where it lands. A release launches a
/// copy of `objectToThrow`'s object after `throwDelayTime` seconds with that velocity, leaves
/// the throw `2 × lineStepTime` later, and `exitThrowModeDelay` after that aims again when
/// throws are left (and, in hold mode, the aim button is still held) or stops aiming.
/// Main loop only; a copy's subclass overrides the input and throw steps to skip them.
class ThrowManager : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The body of the object template launched (a template's root: its object is copied).
    engine::Ref<engine::RigidBody> objectToThrow;
    /// Where throws start; 1.5 m above the character's feet when empty.
    engine::Ref<engine::SceneObject> throwStartPoint;
    /// Found in the parents when empty.
    engine::Ref<CharacterController> controller;
    /// Speed of the throw along the aim direction, m/s.
    float maxThrowForce = 12.0f;
    /// Degrees the aim is raised above the character's forward when no main camera aims it.
    float throwUpAngle = 20.0f;
    int currentThrowCount = 3;
    int maxThrowCount = 3;
    float throwDelayTime = 0.25f;
    /// Seconds between two trajectory points; also the time to leave the throw (twice it).
    float lineStepTime = 0.05f;
    float exitThrowModeDelay = 0.5f;
    /// The most trajectory points computed (the line stops where it lands).
    int maxLinePoints = 120;
    /// What the trajectory stops at.
    engine::LayerMask trajectoryMask{1u};
    std::string holdingAnimation = "HoldingThrow";
    std::string cancelAnimation = "CancelThrow";
    std::string throwAnimation = "ThrowObject";
    std::string readyToThrowAnimation = "ReadyToThrow";
    /// Aim while the aim button is held (else it toggles).
    bool holdToAim = true;
    InputBinding aimInput{"G", "LB", "ThrowAim"};
    InputBinding throwInput{"Mouse0", "RT", "Throw"};
    InputBinding swapInput{"Alpha4", "Alpha4", "Alpha4"};
    /// World-space trajectory line and end marker; hidden while not aiming.
    engine::Ref<engine::LineRenderer> lineRenderer;
    engine::Ref<engine::SceneObject> endMarker;
    engine::Color lineStartColor = engine::Color::White();
    engine::Color lineEndColor = engine::Color::White();
    ThrowCameraStyle cameraStyle = ThrowCameraStyle::ThirdPerson;
    bool cameraRightOffset = true;
    bool rotateWhileAiming = true;
    bool strafeWhileAiming = true;
    /// The launched object never touches the thrower's own colliders.
    bool ignoreOwnCollisions = true;
    /// Throwing allowed at all.
    bool canThrow = true;

    // ---- state (written by the owner's input, or from the network on copies) ---------------
    bool isAiming = false;
    bool inThrow = false;
    bool isThrowInput = false;
    bool readyToThrow = false;

    engine::Event<> aimEnabled;
    engine::Event<> aimCancelled;
    /// At each launch, with the launched object.
    engine::Event<engine::Ref<engine::SceneObject>> objectThrown;
    engine::Event<> throwFinished;

    /// Where a throw starts now.
    [[nodiscard]] glm::vec3 StartPoint() const;
    /// The launch velocity now: toward `ThirdPersonAimPoint`, `maxThrowForce` long.
    [[nodiscard]] glm::vec3 StartVelocity() const;
    /// The points a throw from `start` with `velocity` passes, `lineStepTime` apart under the
    /// physics gravity, ending where it first meets `trajectoryMask` (or after `maxLinePoints`).
    [[nodiscard]] std::vector<glm::vec3> ComputeTrajectory(glm::vec3 start, glm::vec3 velocity) const;
    /// The points last drawn (empty while not aiming).
    [[nodiscard]] const std::vector<glm::vec3>& Trajectory() const noexcept { return trajectory_; }
    /// Enters (true) or leaves (false) the aim posture: strafing and turning with the camera
    /// while aiming, restored afterwards.
    virtual void PrepareControllerToThrow(bool on);
    /// Enters the throw and launches after `throwDelayTime` (the shared launch sequence).
    virtual void ThrowObject(glm::vec3 start, glm::vec3 velocity);
    /// Re-colours the trajectory line.
    void UpdateLineColors();

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnLateFrame() override;
    void OnDestroyed() override;

    /// Reads aim, throw and swap presses (owner).
    virtual void UpdateThrowInput();
    /// The fixed-step part: launches a released throw, turns with the aim.
    virtual void UpdateThrowBehaviour();
    /// Launches a released throw (`isThrowInput`).
    virtual void UpdateThrow();
    virtual void MoveAndRotateWhileAiming();
    /// Draws the trajectory while aiming, hides it otherwise.
    virtual void DrawTrajectory();
    /// The point aimed at: the start point plus the aim direction times `maxThrowForce`.
    [[nodiscard]] virtual glm::vec3 ThirdPersonAimPoint() const;
    /// Copies `objectToThrow`'s object at `start` and gives it `velocity`.
    virtual engine::Ref<engine::SceneObject> Launch(glm::vec3 start, glm::vec3 velocity);
    /// Whether throwing is possible now (object, input, permission, alive).
    [[nodiscard]] virtual bool CanUseThrow() const;
    void EnterAim();
    void CancelAim();
    void CrossFade(const std::string& state);
    void HideTrajectory();

private:
    engine::Routine LaunchSequence(glm::vec3 start, glm::vec3 velocity);

    std::vector<glm::vec3> trajectory_;
    bool rememberedStrafing_ = false;
    bool rememberedFreeRotate_ = false;
    bool rememberedStrafeRotate_ = false;
    bool prepared_ = false;
};

}  // namespace kit
