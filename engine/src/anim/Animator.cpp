#include <engine/anim/Animator.h>

#include <base/Log.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.animator";

// Crossing test for a time mark `mark` (normalised) between two playback times. Looping
// states meet the mark once per cycle; others only once.
bool Crosses(float from, float to, float mark, bool loop, bool inclusiveStart) {
    if (to < from) return false;
    const auto hit = [&](float m) { return (inclusiveStart ? m >= from : m > from) && m <= to; };
    if (!loop) return hit(mark);
    const float first = std::floor(from) + mark;
    for (float m = first; m <= to; m += 1.0f) {
        if (hit(m)) return true;
    }
    return false;
}

}  // namespace

AnimatorRuntime::AnimatorRuntime(std::shared_ptr<const AnimatorController> controller) {
    SetController(std::move(controller));
}

void AnimatorRuntime::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    ++epoch_;
    values_.clear();
    layers_.clear();
    if (!controller_) return;
    for (const AnimatorParameter& p : controller_->parameters) {
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    }
    for (std::size_t l = 0; l < controller_->layers.size(); ++l) {
        const AnimatorLayer& layer = controller_->layers[l];
        LayerRun run;
        run.weight = layer.weight;
        run.current.state = layer.states.empty() ? -1 : 0;
        if (!layer.defaultState.empty()) {
            const int found = FindState(static_cast<int>(l), layer.defaultState);
            if (found >= 0) run.current.state = found;
        }
        layers_.push_back(run);
    }
}

void AnimatorRuntime::Warn(std::string_view what, std::string_view name) const {
    base::Log::Warning(kContext, std::string(what) + " '" + std::string(name) + "' does not exist in " +
                                     (controller_ ? controller_->name : std::string("(no controller)")));
}

int AnimatorRuntime::FindParameter(std::string_view name, AnimatorParameterType type) const {
    if (!controller_) return -1;
    const auto& params = controller_->parameters;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].name == name && params[i].type == type) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorRuntime::FindParameter(std::int32_t hash, AnimatorParameterType type) const {
    if (!controller_) return -1;
    const auto& params = controller_->parameters;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (AnimatorHash(params[i].name) == hash && params[i].type == type) return static_cast<int>(i);
    }
    return -1;
}

bool AnimatorRuntime::HasParameter(std::string_view name) const {
    if (!controller_) return false;
    return std::any_of(controller_->parameters.begin(), controller_->parameters.end(),
                       [&](const AnimatorParameter& p) { return p.name == name; });
}

#define SF_ANIMATOR_SETTER(Fn, Type, field, ValueType)                                   \
    void AnimatorRuntime::Fn(std::string_view name, ValueType value) {                  \
        const int i = FindParameter(name, AnimatorParameterType::Type);                 \
        if (i < 0) return Warn("Parameter", name);                                      \
        values_[static_cast<std::size_t>(i)].field = value;                             \
    }                                                                                   \
    void AnimatorRuntime::Fn(std::int32_t hash, ValueType value) {                      \
        const int i = FindParameter(hash, AnimatorParameterType::Type);                 \
        if (i < 0) return Warn("Parameter hash", std::to_string(hash));                 \
        values_[static_cast<std::size_t>(i)].field = value;                             \
    }

SF_ANIMATOR_SETTER(SetFloat, Float, f, float)
SF_ANIMATOR_SETTER(SetInt, Int, i, int)
SF_ANIMATOR_SETTER(SetBool, Bool, b, bool)
#undef SF_ANIMATOR_SETTER

float AnimatorRuntime::GetFloat(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterType::Float);
    if (i < 0) {
        Warn("Parameter", name);
        return 0.0f;
    }
    return values_[static_cast<std::size_t>(i)].f;
}

int AnimatorRuntime::GetInt(std::string_view name) const {
    const int i = FindParameter(name, AnimatorParameterType::Int);
    if (i < 0) {
        Warn("Parameter", name);
        return 0;
    }
    return values_[static_cast<std::size_t>(i)].i;
}

bool AnimatorRuntime::GetBool(std::string_view name) const {
    int i = FindParameter(name, AnimatorParameterType::Bool);
    if (i < 0) i = FindParameter(name, AnimatorParameterType::Trigger);
    if (i < 0) {
        Warn("Parameter", name);
        return false;
    }
    return values_[static_cast<std::size_t>(i)].b;
}

void AnimatorRuntime::SetTrigger(std::string_view name) {
    const int i = FindParameter(name, AnimatorParameterType::Trigger);
    if (i < 0) return Warn("Parameter", name);
    values_[static_cast<std::size_t>(i)].b = true;
}

void AnimatorRuntime::SetTrigger(std::int32_t hash) {
    const int i = FindParameter(hash, AnimatorParameterType::Trigger);
    if (i < 0) return Warn("Parameter hash", std::to_string(hash));
    values_[static_cast<std::size_t>(i)].b = true;
}

void AnimatorRuntime::ResetTrigger(std::string_view name) {
    const int i = FindParameter(name, AnimatorParameterType::Trigger);
    if (i < 0) return Warn("Parameter", name);
    values_[static_cast<std::size_t>(i)].b = false;
}

void AnimatorRuntime::ResetTrigger(std::int32_t hash) {
    const int i = FindParameter(hash, AnimatorParameterType::Trigger);
    if (i < 0) return Warn("Parameter hash", std::to_string(hash));
    values_[static_cast<std::size_t>(i)].b = false;
}

int AnimatorRuntime::FindState(int layer, std::string_view name) const {
    const auto& states = controller_->layers[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int AnimatorRuntime::FindState(int layer, std::int32_t hash) const {
    const auto& states = controller_->layers[static_cast<std::size_t>(layer)].states;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (AnimatorHash(states[i].name) == hash) return static_cast<int>(i);
    }
    return -1;
}

std::vector<int> AnimatorRuntime::TargetLayers(int layer) const {
    std::vector<int> result;
    if (layer == -1) {
        for (int l = 0; l < LayerCount(); ++l) result.push_back(l);
    } else if (layer >= 0 && layer < LayerCount()) {
        result.push_back(layer);
    } else {
        Warn("Layer", std::to_string(layer));
    }
    return result;
}

void AnimatorRuntime::Play(std::string_view state, int layer, float normalizedTime) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, state);
        if (s < 0) continue;
        found = true;
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        run.current = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.0f, true};
        run.next = {};
    }
    if (!found) Warn("State", state);
}

void AnimatorRuntime::Play(std::int32_t stateHash, int layer, float normalizedTime) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, stateHash);
        if (s < 0) continue;
        found = true;
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        run.current = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.0f, true};
        run.next = {};
    }
    if (!found) Warn("State hash", std::to_string(stateHash));
}

void AnimatorRuntime::BeginFade(int layer, int state, float seconds, float normalizedOffset) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    const float offset = std::isfinite(normalizedOffset) ? normalizedOffset : 0.0f;
    if (!(seconds > 0.0f) || run.current.state < 0) {
        run.current = {state, offset, true};
        run.next = {};
        return;
    }
    run.next = {state, offset, true};
    run.blendElapsed = 0.0f;
    run.blendDuration = seconds;
}

void AnimatorRuntime::CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedOffset) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, state);
        if (s < 0) continue;
        found = true;
        const LayerRun& run = layers_[static_cast<std::size_t>(l)];
        const float length = run.current.state >= 0
                                 ? controller_->layers[static_cast<std::size_t>(l)]
                                       .states[static_cast<std::size_t>(run.current.state)]
                                       .length
                                 : 0.0f;
        BeginFade(l, s, normalizedDuration * length, normalizedOffset);
    }
    if (!found) Warn("State", state);
}

void AnimatorRuntime::CrossFadeInFixedTime(std::string_view state, float seconds, int layer, float normalizedOffset) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, state);
        if (s < 0) continue;
        found = true;
        BeginFade(l, s, seconds, normalizedOffset);
    }
    if (!found) Warn("State", state);
}

bool AnimatorRuntime::ConditionsHold(const AnimatorTransition& t) const {
    for (const AnimatorCondition& c : t.conditions) {
        const auto& params = controller_->parameters;
        auto it = std::find_if(params.begin(), params.end(),
                               [&](const AnimatorParameter& p) { return p.name == c.parameter; });
        if (it == params.end()) return false;
        const AnimatorParameter& p = *it;
        const ParameterValue& v = values_[static_cast<std::size_t>(it - params.begin())];
        const float number = p.type == AnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
        bool holds = false;
        switch (c.mode) {
            case AnimatorConditionMode::If: holds = v.b; break;
            case AnimatorConditionMode::IfNot: holds = !v.b; break;
            case AnimatorConditionMode::Greater: holds = number > c.threshold; break;
            case AnimatorConditionMode::Less: holds = number < c.threshold; break;
            case AnimatorConditionMode::Equals: holds = number == c.threshold; break;
            case AnimatorConditionMode::NotEqual: holds = number != c.threshold; break;
        }
        if (!holds) return false;
    }
    return true;
}

void AnimatorRuntime::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        const int i = FindParameter(c.parameter, AnimatorParameterType::Trigger);
        if (i >= 0) values_[static_cast<std::size_t>(i)].b = false;
    }
}

void AnimatorRuntime::StartTransition(int layer, const AnimatorTransition& t, int destination) {
    ConsumeTriggers(t);
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    float seconds = t.duration;
    if (!t.fixedDuration && run.current.state >= 0) {
        seconds *= controller_->layers[static_cast<std::size_t>(layer)]
                       .states[static_cast<std::size_t>(run.current.state)]
                       .length;
    }
    BeginFade(layer, destination, seconds, t.offset);
}

void AnimatorRuntime::Advance(int layer, Playback& play, float dt) {
    if (play.state < 0) return;
    const AnimatorState& state =
        controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(play.state)];
    const float from = play.time;
    if (state.length > 0.0f) play.time += dt * state.speed / state.length;
    const bool inclusive = play.fresh;
    play.fresh = false;
    if (!receiver_ || state.events.empty()) return;
    // Copy the ids first: a receiver may change the state or the controller.
    const auto controller = controller_;  // keeps `state` alive if the receiver swaps it
    const std::uint64_t epoch = epoch_;
    const int stateIndex = play.state;
    const float to = play.time;
    for (const AnimationEvent& e : state.events) {
        if (!Crosses(from, to, e.time, state.loop, inclusive)) continue;
        receiver_(e);
        if (epoch_ != epoch || play.state != stateIndex) return;
    }
}

void AnimatorRuntime::Update(float delta) {
    if (!controller_ || !std::isfinite(delta) || delta < 0.0f) return;
    const float dt = delta * speed_;
    const std::uint64_t epoch = epoch_;
    const auto controller = controller_;  // an event receiver may replace it mid-update
    for (int l = 0; l < LayerCount(); ++l) {
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        const AnimatorLayer& layer = controller_->layers[static_cast<std::size_t>(l)];
        if (run.current.state < 0) continue;
        if (run.next.state >= 0) {
            Advance(l, run.current, dt);
            if (epoch_ != epoch) return;
            Advance(l, run.next, dt);
            if (epoch_ != epoch) return;
            run.blendElapsed += dt;
            if (run.next.state >= 0 && run.blendElapsed >= run.blendDuration) {
                run.current = run.next;
                run.next = {};
            }
            continue;
        }
        const float from = run.current.time;
        Advance(l, run.current, dt);
        if (epoch_ != epoch) return;
        if (run.next.state >= 0 || run.current.state < 0) continue;  // an event receiver moved it
        const AnimatorState& state = layer.states[static_cast<std::size_t>(run.current.state)];
        const float to = run.current.time;
        const auto tryTransitions = [&](const std::vector<AnimatorTransition>& list) {
            for (const AnimatorTransition& t : list) {
                if (!t.hasExitTime && t.conditions.empty()) continue;
                if (t.hasExitTime) {
                    // A looping state meets an exit time below 1 once per cycle; otherwise the
                    // exit time, once passed, stays passed.
                    const bool passed = state.loop && t.exitTime < 1.0f
                                            ? Crosses(from, to, t.exitTime, true, false)
                                            : to >= t.exitTime;
                    if (!passed) continue;
                }
                if (!ConditionsHold(t)) continue;
                const int destination = FindState(l, t.destination);
                if (destination < 0) continue;
                StartTransition(l, t, destination);
                return true;
            }
            return false;
        };
        if (!tryTransitions(layer.anyState)) tryTransitions(state.transitions);
    }
}

AnimatorStateInfo AnimatorRuntime::Info(int layer, const Playback& play) const {
    AnimatorStateInfo info;
    if (play.state < 0) return info;
    const AnimatorState& s =
        controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(play.state)];
    info.name = s.name;
    info.nameHash = AnimatorHash(s.name);
    info.normalizedTime = play.time;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

AnimatorStateInfo AnimatorRuntime::CurrentState(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return Info(layer, layers_[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo AnimatorRuntime::NextState(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return {};
    return Info(layer, layers_[static_cast<std::size_t>(layer)].next);
}

bool AnimatorRuntime::IsInTransition(int layer) const {
    return layer >= 0 && layer < LayerCount() && layers_[static_cast<std::size_t>(layer)].next.state >= 0;
}

int AnimatorRuntime::LayerIndex(std::string_view name) const {
    if (!controller_) return -1;
    for (std::size_t i = 0; i < controller_->layers.size(); ++i) {
        if (controller_->layers[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

float AnimatorRuntime::LayerWeight(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return 0.0f;
    return layers_[static_cast<std::size_t>(layer)].weight;
}

void AnimatorRuntime::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= LayerCount()) return Warn("Layer", std::to_string(layer));
    layers_[static_cast<std::size_t>(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

std::optional<std::string> AnimatorRuntime::HumanBone(std::string_view bone) const {
    if (!controller_) return std::nullopt;
    for (const auto& [name, object] : controller_->humanBones) {
        if (name == bone) return object;
    }
    return std::nullopt;
}

}  // namespace engine
