#pragma once

#include <engine/anim/HumanBone.h>

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

/// The fixed name → hash of animator states and parameters (32-bit FNV-1a, read as signed).
/// The same on every machine and build, so hashes may be stored and sent.
[[nodiscard]] constexpr std::int32_t AnimatorHash(std::string_view name) noexcept {
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<std::int32_t>(h);
}

/// `AnimatorHash("Reload")`, written out so a change of the function cannot pass unnoticed.
inline constexpr std::int32_t kReloadHash = 440640172;
static_assert(AnimatorHash("Reload") == kReloadHash);

// ---------------------------------------------------------------------------------------------
// Controllers as data

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class AnimatorConditionMode {
    If,        ///< bool or trigger set
    IfNot,     ///< bool clear
    Greater,   ///< float or int above the threshold
    Less,      ///< float or int below the threshold
    Equals,    ///< int equal to the threshold
    NotEqual,  ///< int not equal to the threshold
};

struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0.0f;
};

/// Which transitions may cut into a running blend. `Source`: those of the state being left
/// (the blend's destination is replaced); `Destination`: those of the state being entered
/// (it becomes the current state and blends on to the new one). With either, transitions
/// from any state are tried first and blend on from the destination. `None`: the blend runs
/// to its end.
enum class AnimatorInterruption { None, Source, Destination };

/// A transition from a state (or from any state) to `destination`. It fires when every
/// condition holds and, with `hasExitTime`, once the source has reached `exitTime` (normalised).
/// A transition with neither conditions nor an exit time never fires.
struct AnimatorTransition {
    std::string destination;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1.0f;
    bool fixedDuration = true;  ///< `duration` in seconds; otherwise in lengths of the source state
    float duration = 0.0f;
    float offset = 0.0f;  ///< normalised time at which the destination starts
    AnimatorInterruption interruption = AnimatorInterruption::None;
};

/// An event at a normalised time of a state's clip; the receiver gets it by method name.
struct AnimationEvent {
    float time = 0.0f;
    std::string method;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
};

/// One key of a bone's rotation in a clip: local rotation at a normalised time.
struct BoneKey {
    float time = 0.0f;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A bone's local rotation over a clip, keys in ascending time, interpolated spherically;
/// held before the first and after the last key.
struct BoneCurve {
    HumanBone bone = HumanBone::Hips;
    std::vector<BoneKey> keys;

    [[nodiscard]] glm::quat Sample(float normalizedTime) const;
};

/// A state behaviour named in content: a registered `StateBehaviour` type and its fields as
/// JSON text, made once per animator that plays the controller.
struct AnimatorBehaviourDecl {
    std::string type;
    std::string fields = "{}";
};

struct AnimatorState {
    std::string name;
    float length = 1.0f;  ///< seconds of the clip at speed 1
    float speed = 1.0f;
    bool loop = true;
    std::vector<AnimatorTransition> transitions;  ///< tried in order
    std::vector<AnimationEvent> events;
    std::vector<BoneCurve> bones;                   ///< the clip's pose, one curve per bone
    std::vector<AnimatorBehaviourDecl> behaviours;  ///< called in this order
};

/// How a layer's pose combines with the layers below it: `Override` blends toward it by the
/// layer's weight; `Additive` adds its rotations, scaled by the weight.
enum class AnimatorLayerBlending { Override, Additive };

struct AnimatorLayer {
    std::string name;
    float weight = 1.0f;  ///< the first layer always counts as weight 1
    AnimatorLayerBlending blending = AnimatorLayerBlending::Override;
    std::vector<HumanBone> mask;  ///< the bones this layer may move; empty: every bone
    std::string defaultState;  ///< empty: the first state
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyState;  ///< tried before the current state's own
};

/// A whole controller. Parameters keep their declaration order.
struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
    /// Humanoid bone name → the name of the scene object that plays it, in file order.
    std::vector<std::pair<std::string, std::string>> humanBones;

    /// Reads a controller from JSON content, strictly: an unknown field, a wrong type, a
    /// transition to an unknown state or a condition on an unknown parameter fails with a
    /// message naming the JSON path in `error`.
    [[nodiscard]] static std::optional<AnimatorController> FromJson(std::string_view text, std::string* error = nullptr);
};

// ---------------------------------------------------------------------------------------------
// Runtime

enum class AnimatorCullingMode { AlwaysAnimate, CullUpdateTransforms, CullCompletely };

/// Local bone rotations an animator produces; a bone no layer animates has none.
struct HumanPose {
    std::array<std::optional<glm::quat>, kHumanBoneCount> rotations{};

    [[nodiscard]] const std::optional<glm::quat>& operator[](HumanBone bone) const noexcept {
        return rotations[static_cast<std::size_t>(bone)];
    }
    [[nodiscard]] std::optional<glm::quat>& operator[](HumanBone bone) noexcept {
        return rotations[static_cast<std::size_t>(bone)];
    }
};

/// What a layer plays. Invalid (`IsValid()` false) when the layer has no such state.
struct AnimatorStateInfo {
    std::string name;
    std::int32_t nameHash = 0;
    float normalizedTime = 0.0f;  ///< grows past 1 as the state repeats or holds its end
    float length = 0.0f;
    float speed = 1.0f;
    bool loop = false;

    [[nodiscard]] bool IsValid() const noexcept { return !name.empty(); }
    [[nodiscard]] bool IsName(std::string_view n) const noexcept { return name == n; }
};

/// A state's life on a layer, in the order the runtime saw it: a state is entered when it
/// starts playing or a blend toward it begins, updated once per `Update` while it plays
/// (after it advanced), and exited when it stops playing (a blend away from it ended, or it
/// was replaced). Within one `Update`, layers go in index order; in each, updates come
/// first, then the destination's enter, then the exits.
struct AnimatorStateChange {
    enum class Kind { Enter, Update, Exit };
    Kind kind = Kind::Enter;
    int layer = 0;
    int state = -1;  ///< index in the layer's states
    AnimatorStateInfo info;
};

/// Plays a controller: parameters, states per layer, transitions and cross-fades, events.
/// State, timing and bone poses. Calls on unknown parameters, states or layers log a warning and do
/// nothing. `Update` is called once per frame in the animator phase.
class AnimatorRuntime final {
public:
    using EventReceiver = std::function<void(const AnimationEvent&)>;

    AnimatorRuntime() = default;
    explicit AnimatorRuntime(std::shared_ptr<const AnimatorController> controller);

    /// Replaces the controller; parameters go back to their defaults, layers to their default states.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    [[nodiscard]] const AnimatorController* Controller() const noexcept { return controller_.get(); }
    [[nodiscard]] const std::shared_ptr<const AnimatorController>& ControllerShared() const noexcept { return controller_; }

    void SetFloat(std::string_view name, float value);
    void SetFloat(std::int32_t hash, float value);
    /// Moves the float toward `value`, as a critically damped spring reaching it in about
    /// `dampTime` seconds, by one step of `deltaTime`; a damp time of 0 sets it at once.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime);
    [[nodiscard]] float GetFloat(std::string_view name) const;
    void SetInt(std::string_view name, int value);
    void SetInt(std::int32_t hash, int value);
    [[nodiscard]] int GetInt(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    void SetBool(std::int32_t hash, bool value);
    /// A bool's value; a trigger reads true while set and not yet used by a transition.
    [[nodiscard]] bool GetBool(std::string_view name) const;
    void SetTrigger(std::string_view name);
    void SetTrigger(std::int32_t hash);
    void ResetTrigger(std::string_view name);
    void ResetTrigger(std::int32_t hash);
    [[nodiscard]] bool HasParameter(std::string_view name) const;

    /// Jumps to `state` at `normalizedTime` at once, ending any cross-fade. `layer` -1: every
    /// layer that has the state.
    void Play(std::string_view state, int layer = -1, float normalizedTime = 0.0f);
    void Play(std::int32_t stateHash, int layer = -1, float normalizedTime = 0.0f);
    /// Blends to `state` over `normalizedDuration` lengths of the current state. During a
    /// blend, the state being blended to becomes the current one and the new blend starts
    /// from it; blending to the state already blended to changes nothing.
    void CrossFade(std::string_view state, float normalizedDuration, int layer = -1, float normalizedOffset = 0.0f);
    void CrossFade(std::int32_t stateHash, float normalizedDuration, int layer = -1, float normalizedOffset = 0.0f);
    /// Blends to `state` over `seconds`, as `CrossFade` does.
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1, float normalizedOffset = 0.0f);
    void CrossFadeInFixedTime(std::int32_t stateHash, float seconds, int layer = -1, float normalizedOffset = 0.0f);

    /// Advances every layer by `delta` seconds times `Speed()`, fires transitions and events.
    /// `Update(0)` settles transitions whose conditions hold and fires events at the start of
    /// fresh states without moving time.
    void Update(float delta);

    /// The blended pose of every layer at the present times, over `rest` (bones no layer
    /// animates keep what `rest` has). The first layer counts at weight 1.
    [[nodiscard]] HumanPose Evaluate(const HumanPose& rest = {}) const;

    /// Records state changes for `TakeStateChanges` (off by default: nothing is kept).
    void SetRecordStateChanges(bool on);
    /// The state changes recorded since the last call, oldest first.
    [[nodiscard]] std::vector<AnimatorStateChange> TakeStateChanges();

    [[nodiscard]] AnimatorStateInfo CurrentState(int layer) const;
    /// The state being blended to; invalid outside a cross-fade.
    [[nodiscard]] AnimatorStateInfo NextState(int layer) const;
    [[nodiscard]] bool IsInTransition(int layer) const;

    [[nodiscard]] int LayerCount() const noexcept { return static_cast<int>(layers_.size()); }
    /// The index of a layer by name; -1 when there is none.
    [[nodiscard]] int LayerIndex(std::string_view name) const;
    [[nodiscard]] float LayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);

    [[nodiscard]] float Speed() const noexcept { return speed_; }
    void SetSpeed(float speed) noexcept { speed_ = speed; }
    [[nodiscard]] AnimatorCullingMode CullingMode() const noexcept { return culling_; }
    void SetCullingMode(AnimatorCullingMode mode) noexcept { culling_ = mode; }

    /// Receives animation events, in time order within a frame. The receiver may call back into
    /// this runtime; a state change it makes applies to the rest of the frame.
    void SetEventReceiver(EventReceiver receiver) { receiver_ = std::move(receiver); }

    /// The scene object name mapped to a humanoid bone; none when unmapped.
    [[nodiscard]] std::optional<std::string> HumanBone(std::string_view bone) const;

    /// Bumped whenever `SetController` runs; state indices of older changes are stale.
    [[nodiscard]] std::uint64_t Epoch() const noexcept { return epoch_; }

private:
    friend class Animator;  // declares speed and culling as content fields
    struct Playback {
        int state = -1;
        float time = 0.0f;  // normalised
        bool fresh = true;  // events at exactly `time` have not fired yet
    };
    struct LayerRun {
        Playback current;
        Playback next;
        float blendElapsed = 0.0f;
        float blendDuration = 0.0f;  // seconds; next.state >= 0 while blending
        float weight = 1.0f;
        AnimatorInterruption interruption = AnimatorInterruption::None;  // of the running blend
        bool entered = false;  // the current state's enter was recorded
    };
    struct ParameterValue {
        float f = 0.0f;
        int i = 0;
        bool b = false;
        float velocity = 0.0f;  // of a damped float
    };

    [[nodiscard]] int FindParameter(std::string_view name, AnimatorParameterType type) const;
    [[nodiscard]] int FindParameter(std::int32_t hash, AnimatorParameterType type) const;
    [[nodiscard]] int FindState(int layer, std::string_view name) const;
    [[nodiscard]] int FindState(int layer, std::int32_t hash) const;
    [[nodiscard]] bool ConditionsHold(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    void StartTransition(int layer, const AnimatorTransition& t, int destination, bool fromDestination);
    void BeginFade(int layer, int state, float seconds, float normalizedOffset,
                   AnimatorInterruption interruption = AnimatorInterruption::None, bool fromDestination = true);
    void JumpTo(int layer, int state, float normalizedTime);
    void Record(AnimatorStateChange::Kind kind, int layer, const Playback& play);
    void EnterIfNew(int layer);
    [[nodiscard]] bool TryTransitions(int layer, const std::vector<AnimatorTransition>& list, const AnimatorState& state,
                                      float from, float to, bool fromDestination, int skipDestination);
    template <class Key>
    void FadeEach(const Key& state, float duration, bool normalized, int layer, float normalizedOffset);
    void Advance(int layer, Playback& play, float dt);
    [[nodiscard]] AnimatorStateInfo Info(int layer, const Playback& play) const;
    [[nodiscard]] std::vector<int> TargetLayers(int layer) const;
    void Warn(std::string_view what, std::string_view name) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<ParameterValue> values_;
    std::vector<LayerRun> layers_;
    EventReceiver receiver_;
    std::uint64_t epoch_ = 0;  // bumped by SetController: layer references go stale
    std::vector<AnimatorStateChange> changes_;
    bool recordChanges_ = false;
    float speed_ = 1.0f;
    AnimatorCullingMode culling_ = AnimatorCullingMode::AlwaysAnimate;
};

}  // namespace engine
