/*
 * Runs a layered animation state machine and turns it into bone rotations. Each layer plays a
 * current state and, during a fade, a next one; Update moves their clocks, fires timed events,
 * ends finished fades and looks for transitions to start. Play, CrossFade and transitions go
 * through JumpTo or BeginFade, which also queue Enter and Exit records for TakeStateChanges.
 * Parameter values and layer runs are stored by index into the controller, so SetController
 * rebuilds both and raises the epoch, by which running code notices the swap. Evaluate only reads
 * this state and layers the sampled poses over a rest pose.
 */
#include <engine/anim/Animator.h>

#include <base/Log.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.animator";

// Crossing test for a time mark `mark` (normalised) between two playback times. Looping
// states meet the mark once per cycle; others only once.
bool Crosses(float from, float to, float mark, bool loop, bool inclusiveStart) {
    if (to < from) return false;
    // The end is inclusive and the start normally exclusive, so a mark exactly on a frame boundary
    // counts in the step that ends there and not again in the next. inclusiveStart lets the first
    // step of a state also catch a mark at its starting time, such as an event at 0.
    const auto hit = [&](float m) { return (inclusiveStart ? m >= from : m > from) && m <= to; };
    if (!loop) return hit(mark);
    // Begin with the mark in the cycle that holds `from`. For from 1.9, to 2.2 and mark 0.1 this
    // tries 1.1, which is too early, then 2.1, which hits. However many cycles a step spans, the
    // answer is a single yes.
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

// Starts over: parameters at their defaults, each layer in its default state with no fade. values_
// and layers_ keep the order of the controller's lists, since the other methods use one index for
// both. A null controller leaves them empty.
void AnimatorRuntime::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    // Raised even when the same controller is set again, because the layer runs are rebuilt then
    // too and references into them are dead.
    ++epoch_;
    values_.clear();
    layers_.clear();
    changes_.clear();  // their state indices belong to the old controller
    if (!controller_) return;
    for (const AnimatorParameter& p : controller_->parameters) {
        values_.push_back({p.defaultFloat, p.defaultInt, p.defaultBool});
    }
    for (std::size_t l = 0; l < controller_->layers.size(); ++l) {
        const AnimatorLayer& layer = controller_->layers[l];
        LayerRun run;
        run.weight = layer.weight;
        // State 0 is the fallback when defaultState is empty or names no state; -1 marks a layer
        // without states, which Update and Evaluate skip.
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

// Name and type must both match, so SetFloat on an Int parameter fails as if the name did not
// exist. The result also indexes values_.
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

// Generates a name and a hash version of a setter. `Type` picks the AnimatorParameterType to
// search for, `field` the member of ParameterValue to write. An unknown parameter is logged and
// nothing is stored.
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

void AnimatorRuntime::SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    const int i = FindParameter(name, AnimatorParameterType::Float);
    if (i < 0) return Warn("Parameter", name);
    ParameterValue& v = values_[static_cast<std::size_t>(i)];
    if (!std::isfinite(value)) return;
    // Without usable damping, or when the old value is not finite, take the target at once and
    // clear the velocity, so that a later damped call does not start with leftover motion.
    if (!(dampTime > 0.0f) || !std::isfinite(dampTime) || !std::isfinite(deltaTime) || !std::isfinite(v.f)) {
        v.f = value;
        v.velocity = 0.0f;
        return;
    }
    if (!(deltaTime > 0.0f)) return;
    // A critically damped spring, stepped exactly enough for any frame length.
    const float omega = 2.0f / dampTime;
    const float x = omega * deltaTime;
    // decay is close to exp(-x) and stays between 0 and 1 for x above 0, so a long frame cannot
    // blow up. From 0 towards 1 at rest, with dampTime 0.2 and deltaTime 0.1: x is 1, decay about
    // 0.368, temp -1, and the new value 1 - 2 * 0.368, about 0.263.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = v.f - value;
    const float temp = (v.velocity + omega * change) * deltaTime;
    v.velocity = (v.velocity - omega * temp) * decay;
    v.f = value + (change + temp) * decay;
}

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
    // A trigger can be read like a bool: it is true from SetTrigger until a transition uses it or
    // ResetTrigger clears it.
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

// Needs a controller and a layer index in range; callers take the index from TargetLayers or from
// a loop over the layers.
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

// -1 means every layer. An index out of range is logged and gives an empty list, so Play and the
// fades change nothing and also log the state as not found.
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

// Stores the state's info as it is now, since the playback may have moved on when the record is
// read. A state of -1 is ignored, so callers can pass an empty `next` without testing it.
void AnimatorRuntime::Record(AnimatorStateChange::Kind kind, int layer, const Playback& play) {
    if (!recordChanges_ || play.state < 0) return;
    changes_.push_back({kind, layer, play.state, Info(layer, play)});
}

void AnimatorRuntime::SetRecordStateChanges(bool on) {
    recordChanges_ = on;
    if (!on) changes_.clear();
}

std::vector<AnimatorStateChange> AnimatorRuntime::TakeStateChanges() { return std::exchange(changes_, {}); }

// The default state is entered on the first Update or fade, not when the controller is set.
// `entered` makes sure that its Enter is recorded once.
void AnimatorRuntime::EnterIfNew(int layer) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    if (run.entered || run.current.state < 0) return;
    run.entered = true;
    Record(AnimatorStateChange::Kind::Enter, layer, run.current);
}

// Replaces whatever the layer plays, a running fade included. The old playbacks are copied first
// because they are overwritten below. Enter is recorded before the Exits, and a current state that
// was never entered gets no Exit.
void AnimatorRuntime::JumpTo(int layer, int state, float normalizedTime) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    const Playback left = run.current;
    const Playback abandoned = run.next;
    const bool wasEntered = run.entered;
    run.current = {state, std::isfinite(normalizedTime) ? normalizedTime : 0.0f, true};
    run.next = {};
    run.interruption = AnimatorInterruption::None;
    run.entered = true;
    Record(AnimatorStateChange::Kind::Enter, layer, run.current);
    if (wasEntered) Record(AnimatorStateChange::Kind::Exit, layer, left);
    Record(AnimatorStateChange::Kind::Exit, layer, abandoned);
}

void AnimatorRuntime::Play(std::string_view state, int layer, float normalizedTime) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, state);
        if (s < 0) continue;
        found = true;
        JumpTo(l, s, normalizedTime);
    }
    if (!found) Warn("State", state);
}

void AnimatorRuntime::Play(std::int32_t stateHash, int layer, float normalizedTime) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, stateHash);
        if (s < 0) continue;
        found = true;
        JumpTo(l, s, normalizedTime);
    }
    if (!found) Warn("State hash", std::to_string(stateHash));
}

// Starts a fade on one layer, even when another is under way. A fade has just two sides, so one
// running state must drop out: with fromDestination the old target becomes the source, otherwise
// the source stays and the old target leaves. Going from A to B and then to C gives B to C in the
// first case and A to C in the second.
void AnimatorRuntime::BeginFade(int layer, int state, float seconds, float normalizedOffset,
                                AnimatorInterruption interruption, bool fromDestination) {
    LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    const float offset = std::isfinite(normalizedOffset) ? normalizedOffset : 0.0f;
    if (run.current.state < 0) return JumpTo(layer, state, offset);
    EnterIfNew(layer);
    Playback leaving;  // a state that stops playing because of this fade
    if (run.next.state >= 0) {
        if (fromDestination) {
            leaving = run.current;
            run.current = run.next;
        } else {
            leaving = run.next;
        }
        run.next = {};
    }
    // Zero, negative and NaN durations all switch at once, with no blend to run.
    if (!(seconds > 0.0f)) {
        const Playback left = run.current;
        run.current = {state, offset, true};
        run.interruption = AnimatorInterruption::None;
        Record(AnimatorStateChange::Kind::Enter, layer, run.current);
        Record(AnimatorStateChange::Kind::Exit, layer, left);
        Record(AnimatorStateChange::Kind::Exit, layer, leaving);
        return;
    }
    run.next = {state, offset, true};
    run.blendElapsed = 0.0f;
    run.blendDuration = seconds;
    run.interruption = interruption;
    Record(AnimatorStateChange::Kind::Enter, layer, run.next);
    Record(AnimatorStateChange::Kind::Exit, layer, leaving);
}

// Shared by the name and hash forms of CrossFade and CrossFadeInFixedTime. With `normalized`,
// duration is a fraction of a state's length: 0.25 of a 2 second state is 0.5 seconds. That length
// comes from the current state or, during a fade, from the state it heads to.
template <class Key>
void AnimatorRuntime::FadeEach(const Key& key, float duration, bool normalized, int layer, float normalizedOffset) {
    bool found = false;
    for (const int l : TargetLayers(layer)) {
        const int s = FindState(l, key);
        if (s < 0) continue;
        found = true;
        const LayerRun& run = layers_[static_cast<std::size_t>(l)];
        if (run.next.state >= 0 && run.next.state == s) continue;  // already on its way there
        float seconds = duration;
        if (normalized) {
            const int from = run.next.state >= 0 ? run.next.state : run.current.state;
            seconds *= from >= 0 ? controller_->layers[static_cast<std::size_t>(l)].states[static_cast<std::size_t>(from)].length
                                 : 0.0f;
        }
        BeginFade(l, s, seconds, normalizedOffset);
    }
    if (found) return;
    if constexpr (std::is_same_v<Key, std::int32_t>) {
        Warn("State hash", std::to_string(key));
    } else {
        Warn("State", key);
    }
}

void AnimatorRuntime::CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedOffset) {
    FadeEach(state, normalizedDuration, true, layer, normalizedOffset);
}

void AnimatorRuntime::CrossFade(std::int32_t stateHash, float normalizedDuration, int layer, float normalizedOffset) {
    FadeEach(stateHash, normalizedDuration, true, layer, normalizedOffset);
}

void AnimatorRuntime::CrossFadeInFixedTime(std::string_view state, float seconds, int layer, float normalizedOffset) {
    FadeEach(state, seconds, false, layer, normalizedOffset);
}

void AnimatorRuntime::CrossFadeInFixedTime(std::int32_t stateHash, float seconds, int layer, float normalizedOffset) {
    FadeEach(stateHash, seconds, false, layer, normalizedOffset);
}

// All conditions must hold, so an empty list passes. A condition on an unknown parameter fails and
// blocks its transition without a warning.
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

// Clears only the triggers this transition names, and only once it starts; a trigger that no
// transition took stays set for later updates.
void AnimatorRuntime::ConsumeTriggers(const AnimatorTransition& t) {
    for (const AnimatorCondition& c : t.conditions) {
        const int i = FindParameter(c.parameter, AnimatorParameterType::Trigger);
        if (i >= 0) values_[static_cast<std::size_t>(i)].b = false;
    }
}

void AnimatorRuntime::StartTransition(int layer, const AnimatorTransition& t, int destination, bool fromDestination) {
    ConsumeTriggers(t);
    const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
    float seconds = t.duration;
    // A relative duration is measured against the state that BeginFade will keep as the source, so
    // this choice must follow the same fromDestination rule as BeginFade.
    const int source = fromDestination && run.next.state >= 0 ? run.next.state : run.current.state;
    if (!t.fixedDuration && source >= 0) {
        seconds *= controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(source)].length;
    }
    BeginFade(layer, destination, seconds, t.offset, t.interruption, fromDestination);
}

void AnimatorRuntime::Advance(int layer, Playback& play, float dt) {
    if (play.state < 0) return;
    const AnimatorState& state =
        controller_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(play.state)];
    const float from = play.time;
    // Time counts in clip lengths, not seconds: 0.5 seconds at speed 1 in a 2 second state add
    // 0.25. It is not wrapped for loops, so its whole part counts the cycles; ClipTime wraps it
    // for sampling. A state without a positive length stands still.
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
        // Test the epoch first: after a controller swap the layer runs are gone and `play` must
        // not be read. Update leaves for the same reason after each Advance. A changed state ends
        // the loop because the remaining events belong to the state that was left.
        if (epoch_ != epoch || play.state != stateIndex) return;
    }
}

// Takes the first transition in list order that passes, so the order in the content is the
// priority. One with neither exit time nor conditions does not fire. `from` and `to` bound the
// step that `state` has just played.
bool AnimatorRuntime::TryTransitions(int layer, const std::vector<AnimatorTransition>& list, const AnimatorState& state,
                                     float from, float to, bool fromDestination, int skipDestination) {
    for (const AnimatorTransition& t : list) {
        if (!t.hasExitTime && t.conditions.empty()) continue;
        if (t.hasExitTime) {
            // A looping state meets an exit time below 1 once per cycle; otherwise the exit
            // time, once passed, stays passed.
            const bool passed = state.loop && t.exitTime < 1.0f ? Crosses(from, to, t.exitTime, true, false) : to >= t.exitTime;
            // With exit time 0.75, a looping state stepping from 0.7 to 0.8 passes, but the step
            // from 0.8 to 0.9 does not, so the conditions must hold in the very step that crosses
            // it.
            if (!passed) continue;
        }
        if (!ConditionsHold(t)) continue;
        const int destination = FindState(layer, t.destination);
        // Skipping the target of the running fade keeps a condition that stays true from
        // restarting that fade on each update.
        if (destination < 0 || destination == skipDestination) continue;
        StartTransition(layer, t, destination, fromDestination);
        return true;
    }
    return false;
}

// Each layer keeps one order: Enter, clocks and events, Update records, then the end of a fade or
// a new transition. A state that a transition starts here takes its first step in the next Update.
// A delta of 0 still checks transitions.
void AnimatorRuntime::Update(float delta) {
    if (!controller_ || !std::isfinite(delta) || delta < 0.0f) return;
    const float dt = delta * speed_;
    const std::uint64_t epoch = epoch_;
    const auto controller = controller_;  // an event receiver may replace it mid-update
    for (int l = 0; l < LayerCount(); ++l) {
        LayerRun& run = layers_[static_cast<std::size_t>(l)];
        const AnimatorLayer& layer = controller_->layers[static_cast<std::size_t>(l)];
        if (run.current.state < 0) continue;
        EnterIfNew(l);
        if (run.next.state >= 0) {
            const float currentFrom = run.current.time;
            const float nextFrom = run.next.time;
            Advance(l, run.current, dt);
            if (epoch_ != epoch) return;
            Advance(l, run.next, dt);
            if (epoch_ != epoch) return;
            if (run.next.state < 0 || run.current.state < 0) continue;  // an event receiver moved it
            Record(AnimatorStateChange::Kind::Update, l, run.current);
            Record(AnimatorStateChange::Kind::Update, l, run.next);
            run.blendElapsed += dt;
            // The target keeps the time it reached during the fade, so it carries on without a
            // jump. New transitions wait for the next Update.
            if (run.blendElapsed >= run.blendDuration) {
                const Playback left = run.current;
                run.current = run.next;
                run.next = {};
                run.interruption = AnimatorInterruption::None;
                Record(AnimatorStateChange::Kind::Exit, l, left);
                continue;
            }
            if (run.interruption == AnimatorInterruption::None) continue;
            const AnimatorState& source = layer.states[static_cast<std::size_t>(run.current.state)];
            const AnimatorState& destination = layer.states[static_cast<std::size_t>(run.next.state)];
            const int heading = run.next.state;
            // The layer's anyState list comes before the states' own. It is timed by the fade's
            // target and continues from it, while the source's own transitions keep the source and
            // replace only the target.
            if (TryTransitions(l, layer.anyState, destination, nextFrom, run.next.time, true, heading)) continue;
            if (run.interruption == AnimatorInterruption::Destination) {
                (void)TryTransitions(l, destination.transitions, destination, nextFrom, run.next.time, true, heading);
            } else {
                (void)TryTransitions(l, source.transitions, source, currentFrom, run.current.time, false, heading);
            }
            continue;
        }
        const float from = run.current.time;
        Advance(l, run.current, dt);
        if (epoch_ != epoch) return;
        if (run.next.state >= 0 || run.current.state < 0) continue;  // an event receiver moved it
        Record(AnimatorStateChange::Kind::Update, l, run.current);
        const AnimatorState& state = layer.states[static_cast<std::size_t>(run.current.state)];
        const float to = run.current.time;
        // -1 skips nothing here, so an anyState transition may also lead back into the state that
        // is playing.
        if (!TryTransitions(l, layer.anyState, state, from, to, false, -1)) {
            (void)TryTransitions(l, state.transitions, state, from, to, false, -1);
        }
    }
}

namespace {

// A state's time within its clip: repeating for loops, held at the ends otherwise.
float ClipTime(const AnimatorState& state, float normalizedTime) {
    // For a loop 2.25 gives 0.25 and -0.25 gives 0.75; without one, 1.4 is held at 1.
    if (state.loop) return normalizedTime - std::floor(normalizedTime);
    return std::clamp(normalizedTime, 0.0f, 1.0f);
}

using BoneRotations = std::array<std::optional<glm::quat>, kHumanBoneCount>;

void Sample(const AnimatorState& state, float normalizedTime, BoneRotations& out) {
    const float t = ClipTime(state, normalizedTime);
    for (const BoneCurve& curve : state.bones) out[static_cast<std::size_t>(curve.bone)] = curve.Sample(t);
}

}  // namespace

// Keys must be sorted by time. Between two keys the fraction is linear: keys at 0.2 and 0.6 and a
// time of 0.3 give 0.25. Outside the keys the nearest end is held, and NaN gives the first key
// because that test is written as a negation.
glm::quat BoneCurve::Sample(float normalizedTime) const {
    if (keys.empty()) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (!(normalizedTime > keys.front().time)) return keys.front().rotation;
    if (normalizedTime >= keys.back().time) return keys.back().rotation;
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        const BoneKey& a = keys[k];
        const BoneKey& b = keys[k + 1];
        if (normalizedTime >= b.time) continue;
        const float span = b.time - a.time;
        const float f = span > 0.0f ? (normalizedTime - a.time) / span : 1.0f;
        return glm::normalize(glm::slerp(a.rotation, b.rotation, f));
    }
    return keys.back().rotation;
}

// Builds the pose from the first layer up, each layer working on the result of those below. Bones
// that no layer drives keep their rest rotation, or stay empty if `rest` has none.
HumanPose AnimatorRuntime::Evaluate(const HumanPose& rest) const {
    HumanPose result = rest;
    if (!controller_) return result;
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    for (int l = 0; l < LayerCount(); ++l) {
        const LayerRun& run = layers_[static_cast<std::size_t>(l)];
        const AnimatorLayer& layer = controller_->layers[static_cast<std::size_t>(l)];
        if (run.current.state < 0) continue;
        // The first layer lies directly on the rest pose and always counts in full; its stored
        // weight is ignored.
        const float weight = l == 0 ? 1.0f : run.weight;
        if (!(weight > 0.0f)) continue;
        BoneRotations from{};
        BoneRotations to{};
        Sample(layer.states[static_cast<std::size_t>(run.current.state)], run.current.time, from);
        const bool blending = run.next.state >= 0;
        float blend = 0.0f;
        if (blending) {
            Sample(layer.states[static_cast<std::size_t>(run.next.state)], run.next.time, to);
            blend = run.blendDuration > 0.0f ? std::clamp(run.blendElapsed / run.blendDuration, 0.0f, 1.0f) : 1.0f;
        }
        for (std::size_t b = 0; b < kHumanBoneCount; ++b) {
            if (!from[b] && !to[b]) continue;
            if (!layer.mask.empty() &&
                std::find(layer.mask.begin(), layer.mask.end(), static_cast<engine::HumanBone>(b)) == layer.mask.end())
                continue;
            const glm::quat under = result.rotations[b].value_or(identity);
            if (layer.blending == AnimatorLayerBlending::Override) {
                // A bone that just one side of the fade drives blends with the pose below, so it
                // eases in or out. Without a fade `from` is set here, since `to` is empty then and
                // bones with neither were skipped above.
                const glm::quat own =
                    blending ? glm::slerp(from[b].value_or(under), to[b].value_or(under), blend) : *from[b];
                result.rotations[b] = glm::normalize(glm::slerp(under, own, weight));
            } else {
                // This rotation is multiplied onto the pose below. Identity changes nothing, so it
                // fills in for a missing side and is the zero point for the weight: at weight 0.5
                // a turn of 40 degrees adds 20.
                const glm::quat delta =
                    blending ? glm::slerp(from[b].value_or(identity), to[b].value_or(identity), blend) : *from[b];
                result.rotations[b] = glm::normalize(under * glm::slerp(identity, delta, weight));
            }
        }
    }
    return result;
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
    // Gives the object name that the controller assigns to a humanoid bone. Without an entry, an
    // Animator that has no rig treats the bone as missing.
    for (const auto& [name, object] : controller_->humanBones) {
        if (name == bone) return object;
    }
    return std::nullopt;
}

}  // namespace engine
