#pragma once

#include <engine/anim/Animator.h>
#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>

#include <memory>
#include <string_view>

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

/// An animator on an object: plays a controller (`AnimatorRuntime`) in the frame's animation
/// phase on the scaled clock while active and enabled. Animation events call the method of
/// that name (`Methods`) on every component of the object that has it, passing the event's
/// string, float or int parameter when the method takes one.
class Animator final : public Component {
public:
    Animator() = default;
    Animator(const Animator& other);

    [[nodiscard]] AnimatorRuntime& Runtime() noexcept { return runtime_; }
    [[nodiscard]] const AnimatorRuntime& Runtime() const noexcept { return runtime_; }
    void SetController(std::shared_ptr<const AnimatorController> controller);

    void SetFloat(std::string_view name, float value) { runtime_.SetFloat(name, value); }
    void SetInt(std::string_view name, int value) { runtime_.SetInt(name, value); }
    void SetBool(std::string_view name, bool value) { runtime_.SetBool(name, value); }
    void SetTrigger(std::string_view name) { runtime_.SetTrigger(name); }
    void ResetTrigger(std::string_view name) { runtime_.ResetTrigger(name); }
    [[nodiscard]] float GetFloat(std::string_view name) const { return runtime_.GetFloat(name); }
    [[nodiscard]] int GetInt(std::string_view name) const { return runtime_.GetInt(name); }
    [[nodiscard]] bool GetBool(std::string_view name) const { return runtime_.GetBool(name); }
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0.0f) { runtime_.Play(state, layer, normalizedTime); }
    void CrossFade(std::string_view state, float normalizedDuration, int layer = -1) {
        runtime_.CrossFade(state, normalizedDuration, layer);
    }
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1) {
        runtime_.CrossFadeInFixedTime(state, seconds, layer);
    }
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

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;

private:
    void Deliver(const AnimationEvent& event);
    // One-argument forms for bindings, which pass texts as std::string.
    void BoundSetTrigger(std::string name) { SetTrigger(name); }
    void BoundResetTrigger(std::string name) { ResetTrigger(name); }
    void BoundSetBoolOn(std::string name) { SetBool(name, true); }
    void BoundSetBoolOff(std::string name) { SetBool(name, false); }
    void BoundPlay(std::string state) { Play(state); }

    AnimatorRuntime runtime_;
    Ref<AnimatorControllerAsset> controllerAsset_;
};

}  // namespace engine
