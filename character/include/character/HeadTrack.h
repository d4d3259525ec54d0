#pragma once

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/HumanBone.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>

namespace kit {

/// Turns a character's head (and, by `bodyWeight`, its spine) toward a look point after each
/// animation step, through the bones of the animator's rig. The turn is measured from the
/// character's facing and kept within the yaw and pitch limits (degrees; positive pitch looks
/// up), and eases toward its goal at `smooth` per second. Main loop only.
class HeadTrack : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// Found on the object or its children when empty.
    engine::Ref<engine::Animator> animator;
    float minAngleY = -60.0f;
    float maxAngleY = 60.0f;
    float minAngleX = -40.0f;
    float maxAngleX = 40.0f;
    /// Share of the turn the head makes (0..1), and the share the spine takes from it.
    float headWeight = 1.0f;
    float bodyWeight = 0.3f;
    /// Blend rate per second toward the goal; 0 or less: at once.
    float smooth = 10.0f;
    /// Run `UpdateHeadLook` after every animation step (else the owner calls it).
    bool updateAfterAnimation = true;

    /// Where to look, in world space; without one the head goes back to straight ahead.
    void SetLookPoint(glm::vec3 point);
    void ClearLookPoint() noexcept { hasLookPoint_ = false; }
    /// One step of the head look over `delta` seconds.
    void UpdateHeadLook(float delta);
    void UpdateHeadLook();
    /// The turn applied at the last step, degrees (yaw about up, pitch, positive up).
    [[nodiscard]] float CurrentYaw() const noexcept { return yaw_; }
    [[nodiscard]] float CurrentPitch() const noexcept { return pitch_; }

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;
    /// The point looked at now; none: straight ahead.
    [[nodiscard]] virtual bool GetLookPoint(glm::vec3& point) const;
    /// Weights in use (0..1): head and spine shares.
    [[nodiscard]] virtual float HeadShare() const { return headWeight; }
    [[nodiscard]] virtual float BodyShare() const { return bodyWeight; }
    /// Called by the animator after each step.
    virtual void OnAfterAnimation();
    /// The point a head sits at (the eyes' origin for the angles).
    [[nodiscard]] glm::vec3 HeadPosition() const;

private:
    void Turn(engine::HumanBone bone, glm::quat offset);

    glm::vec3 lookPoint_{0.0f};
    bool hasLookPoint_ = false;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
    // Per bone: the pose under the last turn, and the rotation this component left on it, so
    // a bone the animation does not move is not turned twice.
    std::array<glm::quat, engine::kHumanBoneCount> base_{};
    std::array<glm::quat, engine::kHumanBoneCount> written_{};
    std::array<bool, engine::kHumanBoneCount> known_{};
    engine::ListenerId listener_{};
    bool subscribed_ = false;
};

/// Head look for an AI: looks at its main look target (a character's head when it has one)
/// while it has one, with weights that ease in and out. The physics step raises the update
/// flag and the after-animation step runs the look only when it is set, so a copy that skips
/// the physics step also skips the look.
class AIHeadTrack : public HeadTrack {
public:
    void Serialize(engine::Archive& a);

    /// Metres above the target's position looked at when it has no head bone.
    float targetHeight = 1.6f;
    /// Blend rate per second of the weights.
    float weightSmooth = 4.0f;
    float currentHeadWeight = 0.0f;
    float currentBodyWeight = 0.0f;
    bool updateIK = false;

    virtual void SetMainLookTarget(const engine::Ref<engine::SceneObject>& target);
    virtual void RemoveMainLookTarget();
    [[nodiscard]] const engine::Ref<engine::SceneObject>& MainLookTarget() const noexcept { return mainLookTarget_; }

protected:
    void OnFixedStep() override;
    void OnDestroyed() override;
    void OnAfterAnimation() override;
    [[nodiscard]] bool GetLookPoint(glm::vec3& point) const override;
    [[nodiscard]] float HeadShare() const override { return currentHeadWeight; }
    [[nodiscard]] float BodyShare() const override { return currentBodyWeight; }

private:
    engine::Ref<engine::SceneObject> mainLookTarget_;
};

}  // namespace kit
