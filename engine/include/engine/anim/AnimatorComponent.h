#pragma once

#include <engine/anim/Animator.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// An animator controller as content: a data asset of type "AnimatorController" whose
/// `fields` are the controller document `AnimatorController::FromJson` reads
/// (`Resources/<path>.asset.json`), checked when it loads. One shared controller per path.
class AnimatorControllerAsset final : public DataAsset {
public:
    std::shared_ptr<const AnimatorController> controller;

    /// The controller's fields are read by `FromJson`, not declared one by one.
    void Serialize(Archive&) {}
};

/// A humanoid rig as content: a data asset of type "HumanoidRig" mapping humanoid bone names
/// (`HumanBoneName`) to child paths under the character's object ("Armature/Hips/Spine").
/// Paths go by names, so every client with the same template finds the same transforms.
class HumanoidRigAsset final : public DataAsset {
public:
    struct Entry {
        std::string bone;
        std::string path;
        void Serialize(Archive& a);
    };
    std::vector<Entry> bones;

    /// The child path of a bone; none when the rig does not map it.
    [[nodiscard]] std::optional<std::string> PathOf(HumanBone bone) const;
    /// What is wrong with the fields (an unknown or repeated bone, an empty path), for the
    /// content check; empty when nothing is.
    [[nodiscard]] ContentErrors Check(const std::string& file) const;
    void Serialize(Archive& a);
};

class Animator;

/// Base of state behaviours: components of ours that a controller attaches to its states
/// (`"behaviours"` in the controller). Each animator gets its own instances, with the fields
/// content gave; they belong to no object. Callbacks come on the main loop, in the order of
/// `AnimatorStateChange`, after the animator's step (or call) that caused them, and receive
/// the state's name and normalised time at that moment. A behaviour may call the animator.
class StateBehaviour : public Component {
public:
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/, int /*layer*/) {}
};

/// The limbs an inverse-kinematics pass may aim.
enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

/// An animator on an object: plays a controller (`AnimatorRuntime`) in the frame's animation
/// phase on the scaled clock while active and enabled. Animation events call the method of
/// that name (`Methods`) on every component of the object that has it, passing the event's
/// string, float or int parameter when the method takes one.
///
/// Each step: the states advance (events, transitions), state behaviours are called, the
/// blended pose is written to the bones' local rotations (only bones some layer animates),
/// `afterAnimation` is raised (head look and IK code sets its targets there) and the head
/// turns toward the look-at target by its weight. Hand and foot goals are plain values for
/// the game's own solver.
class Animator final : public Component {
public:
    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;

    [[nodiscard]] AnimatorRuntime& Runtime() noexcept { return runtime_; }
    [[nodiscard]] const AnimatorRuntime& Runtime() const noexcept { return runtime_; }
    void SetController(std::shared_ptr<const AnimatorController> controller);

    void SetFloat(std::string_view name, float value) { runtime_.SetFloat(name, value); }
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
        runtime_.SetFloat(name, value, dampTime, deltaTime);
    }
    void SetInt(std::string_view name, int value) { runtime_.SetInt(name, value); }
    void SetBool(std::string_view name, bool value) { runtime_.SetBool(name, value); }
    void SetTrigger(std::string_view name) { runtime_.SetTrigger(name); }
    void ResetTrigger(std::string_view name) { runtime_.ResetTrigger(name); }
    [[nodiscard]] float GetFloat(std::string_view name) const { return runtime_.GetFloat(name); }
    [[nodiscard]] int GetInt(std::string_view name) const { return runtime_.GetInt(name); }
    [[nodiscard]] bool GetBool(std::string_view name) const { return runtime_.GetBool(name); }
    /// Back to the controller's default states and parameter values, and the bones looked up
    /// again (after the rig under it changed); the controller and the speed stay.
    void Rebind();
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0.0f);
    void Play(std::int32_t stateHash, int layer = -1, float normalizedTime = 0.0f);
    void SetTrigger(std::int32_t hash) { runtime_.SetTrigger(hash); }
    void ResetTrigger(std::int32_t hash) { runtime_.ResetTrigger(hash); }
    void CrossFade(std::string_view state, float normalizedDuration, int layer = -1, float normalizedOffset = 0.0f);
    void CrossFade(std::int32_t stateHash, float normalizedDuration, int layer = -1, float normalizedOffset = 0.0f);
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1, float normalizedOffset = 0.0f);
    void CrossFadeInFixedTime(std::int32_t stateHash, float seconds, int layer = -1, float normalizedOffset = 0.0f);
    [[nodiscard]] int LayerCount() const noexcept { return runtime_.LayerCount(); }
    [[nodiscard]] int GetLayerIndex(std::string_view name) const { return runtime_.LayerIndex(name); }
    [[nodiscard]] float GetLayerWeight(int layer) const { return runtime_.LayerWeight(layer); }
    void SetLayerWeight(int layer, float weight) { runtime_.SetLayerWeight(layer, weight); }
    [[nodiscard]] AnimatorCullingMode CullingMode() const noexcept { return runtime_.CullingMode(); }
    void SetCullingMode(AnimatorCullingMode mode) noexcept { runtime_.SetCullingMode(mode); }

    /// Whether any of the character's renderers is on screen, as a drawing back end reports
    /// it. Nothing draws headless, so every animator counts as visible unless told otherwise.
    /// Off screen, `CullUpdateTransforms` keeps the states going but leaves the bones alone;
    /// `CullCompletely` stops the animator.
    [[nodiscard]] bool IsVisible() const noexcept { return visible_; }
    void SetVisible(bool visible) noexcept { visible_ = visible; }

    /// One step of `delta` scaled seconds at once (the frame calls it with the frame's delta);
    /// `Update(0)` settles transitions, behaviours and the pose without moving time.
    void Update(float delta);

    /// The rig in use (the "rig" field); empty when bones come from the controller's
    /// `humanBones` (object names under this object).
    [[nodiscard]] const Ref<HumanoidRigAsset>& Rig() const noexcept { return rig_; }
    void SetRig(Ref<HumanoidRigAsset> rig);
    /// The object playing a humanoid bone: the rig's child path under this object, else the
    /// first object of the controller's name for it in this object's subtree (child order);
    /// empty when unmapped or missing. A bone not found is looked for again once this
    /// object's children or the rig change.
    [[nodiscard]] Ref<SceneObject> GetBone(HumanBone bone) const;

    /// Raised after the pose is written in each step, before the head look.
    Event<> afterAnimation;

    /// Look-at target and weights (0..1): overall, body, head, eyes, clamp. The head turns
    /// toward the target by `weight * head`.
    void SetLookAtPosition(glm::vec3 position) noexcept { lookAtPosition_ = position; }
    [[nodiscard]] glm::vec3 LookAtPosition() const noexcept { return lookAtPosition_; }
    void SetLookAtWeight(float weight, float body = 0.0f, float head = 1.0f, float eyes = 0.0f, float clamp = 0.5f);
    [[nodiscard]] float LookAtWeight() const noexcept { return lookAt_[0]; }
    [[nodiscard]] float LookAtBodyWeight() const noexcept { return lookAt_[1]; }
    [[nodiscard]] float LookAtHeadWeight() const noexcept { return lookAt_[2]; }
    [[nodiscard]] float LookAtEyesWeight() const noexcept { return lookAt_[3]; }
    [[nodiscard]] float LookAtClampWeight() const noexcept { return lookAt_[4]; }
    /// Goals in world space with weights 0..1, kept until changed.
    void SetIKPosition(AvatarIKGoal goal, glm::vec3 position) noexcept { Goal(goal).position = position; }
    [[nodiscard]] glm::vec3 GetIKPosition(AvatarIKGoal goal) const noexcept { return Goal(goal).position; }
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    [[nodiscard]] float GetIKPositionWeight(AvatarIKGoal goal) const noexcept { return Goal(goal).positionWeight; }
    void SetIKRotation(AvatarIKGoal goal, glm::quat rotation) noexcept { Goal(goal).rotation = rotation; }
    [[nodiscard]] glm::quat GetIKRotation(AvatarIKGoal goal) const noexcept { return Goal(goal).rotation; }
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    [[nodiscard]] float GetIKRotationWeight(AvatarIKGoal goal) const noexcept { return Goal(goal).rotationWeight; }
    [[nodiscard]] AnimatorStateInfo CurrentState(int layer) const { return runtime_.CurrentState(layer); }
    [[nodiscard]] AnimatorStateInfo NextState(int layer) const { return runtime_.NextState(layer); }
    [[nodiscard]] bool IsInTransition(int layer) const { return runtime_.IsInTransition(layer); }
    [[nodiscard]] float Speed() const noexcept { return runtime_.Speed(); }
    void SetSpeed(float speed) noexcept { runtime_.SetSpeed(speed); }

    /// The controller asset content named ("res:<path>"); empty when set in code.
    [[nodiscard]] const Ref<AnimatorControllerAsset>& ControllerSource() const noexcept { return controllerAsset_; }
    void Serialize(Archive& a);
    void OnFieldsRead();
    void OnClonedFrom(const Animator& original);

    /// Problems of a controller's state behaviours for the content check: unknown types,
    /// types that are no state behaviour, bad fields. Placeholder types pass.
    [[nodiscard]] static ContentErrors CheckBehaviours(const AnimatorController& controller, const std::string& file);

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnChildrenChanged() override { missing_ = {}; }

private:
    void Deliver(const AnimationEvent& event);
    // One-argument forms for bindings, which pass texts as std::string.
    void BoundSetTrigger(std::string name) { SetTrigger(name); }
    void BoundResetTrigger(std::string name) { ResetTrigger(name); }
    void BoundSetBoolOn(std::string name) { SetBool(name, true); }
    void BoundSetBoolOff(std::string name) { SetBool(name, false); }
    void BoundPlay(std::string state) { Play(state); }
    void UseController(std::shared_ptr<const AnimatorController> controller);
    void MakeBehaviours();
    void DispatchStateChanges();
    void ApplyPose();
    void LookAtWithHead();
    struct IKGoal {
        glm::vec3 position{0.0f};
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
    };
    [[nodiscard]] IKGoal& Goal(AvatarIKGoal goal) noexcept { return goals_[static_cast<std::size_t>(goal)]; }
    [[nodiscard]] const IKGoal& Goal(AvatarIKGoal goal) const noexcept { return goals_[static_cast<std::size_t>(goal)]; }

    AnimatorRuntime runtime_;
    Ref<AnimatorControllerAsset> controllerAsset_;
    Ref<HumanoidRigAsset> rig_;
    // Per layer, per state, that state's behaviours.
    std::vector<std::vector<std::vector<Ref<StateBehaviour>>>> behaviours_;
    bool dispatching_ = false;
    bool visible_ = true;
    // Bones found so far, and the local rotation each had when found (the rest pose).
    mutable std::array<Ref<SceneObject>, kHumanBoneCount> bones_{};
    mutable std::array<bool, kHumanBoneCount> missing_{};  // looked for and not found since the last change
    mutable HumanPose rest_;
    std::array<bool, kHumanBoneCount> animated_{};  // bones some state of the controller moves
    glm::vec3 lookAtPosition_{0.0f};
    std::array<float, 5> lookAt_{0.0f, 0.0f, 1.0f, 0.0f, 0.5f};
    std::array<IKGoal, 4> goals_{};
};

}  // namespace engine
