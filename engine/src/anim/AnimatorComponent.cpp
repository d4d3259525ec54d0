/*
 * Puts the state machine on a scene object. One system per client updates the active animators in
 * order; each Update steps the runtime, hands queued state changes to behaviour objects built from
 * the controller, writes the pose to the bones, raises afterAnimation and turns the head. Bones
 * are looked up by rig path or by name and cached with the rotation they had when found, which
 * serves as the rest pose. Behaviours are indexed like the controller's layers and states, so a
 * new controller must go through UseController, which rebuilds them and drops the bone caches.
 */
#include <engine/anim/AnimatorComponent.h>

#include "content/JsonArchive.h"

#include <engine/content/ComponentRegistry.h>
#include <engine/core/Client.h>
#include <engine/core/Methods.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <base/Json.h>
#include <base/Log.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.animator";

// The animators of one client that are active now, in the order they became active.
struct AnimatorSet {
    std::vector<Ref<Animator>> active;
    bool installed = false;
};

AnimatorSet& Set() {
    // Without a current client, callers get a set of their own thread that no system updates.
    Client* client = Client::Current();
    if (!client) {
        thread_local AnimatorSet none;
        return none;
    }
    AnimatorSet& set = client->Extension<AnimatorSet>();
    // The system is added once per client, on first use, and serves the animators that join later
    // too.
    if (!set.installed) {
        set.installed = true;
        client->AddSystem(FramePhase::Animation, "animators", [client] {
            const float delta = static_cast<float>(client->GetClock().Delta());
            // A copy: events may enable, disable or destroy animators.
            const std::vector<Ref<Animator>> animators = client->Extension<AnimatorSet>().active;
            for (const Ref<Animator>& a : animators) {
                if (a && a->IsActiveAndEnabled()) a->Update(delta);
            }
        });
    }
    return set;
}

// One behaviour made from its content description; problems go to `errors` and answer empty.
Ref<StateBehaviour> MakeBehaviour(const AnimatorBehaviourDecl& decl, const std::string& file, const std::string& path,
                                  ContentErrors& errors) {
    // Goes from type name to registered type, new component, cast and field reading, and stops at
    // the first step that fails.
    const TypeInfo* type = ComponentRegistry::Find(decl.type);
    if (type == nullptr || !type->IsComponentType()) {
        errors.push_back({file, path + ".type", "unknown state behaviour type \"" + decl.type + "\""});
        return {};
    }
    if (type->IsPlaceholder()) return {};  // authored ahead of its code: nothing to call
    Ref<Component> made = type->makeComponent();
    Ref<StateBehaviour> behaviour = RefCast<StateBehaviour>(made);
    if (!behaviour) {
        errors.push_back({file, path + ".type", "\"" + decl.type + "\" is not a state behaviour"});
        return {};
    }
    const std::optional<base::Json> fields = base::json::TryParse(decl.fields);
    if (!fields || !fields->is_object()) {
        errors.push_back({file, path + ".fields", "expected an object"});
        return {};
    }
    // Reading reports problems by adding to `errors`, so a longer list means failure. A behaviour
    // with only part of its fields read is not handed out, and fieldsRead runs only after a read
    // without errors.
    const std::size_t before = errors.size();
    detail::ReadContext context;
    context.file = file;
    context.mode = ReadMode::Strict;
    context.errors = &errors;
    Component& target = *made;
    detail::ReadFields(*fields, [type, &target](Archive& a) { type->serializeComponent(target, a); }, context,
                       path + ".fields");
    if (errors.size() != before) return {};
    if (type->fieldsRead) type->fieldsRead(target);
    return behaviour;
}

// Keeps a throwing behaviour from stopping the others. An exception that got out would also skip
// the line that clears dispatching_ and so block later dispatches.
void RunSafely(std::string_view what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        base::Log::Error(kContext, std::string(what) + " failed: " + e.what());
    } catch (...) {
        base::Log::Error(kContext, std::string(what) + " failed");
    }
}

}  // namespace

// ---- rig --------------------------------------------------------------------------------

std::optional<std::string> HumanoidRigAsset::PathOf(HumanBone bone) const {
    const std::string_view name = HumanBoneName(bone);
    for (const Entry& e : bones) {
        if (e.bone == name) return e.path;
    }
    return std::nullopt;
}

ContentErrors HumanoidRigAsset::Check(const std::string& file) const {
    ContentErrors errors;
    std::set<std::string, std::less<>> seen;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const std::string path = "fields.bones[" + std::to_string(i) + "]";
        if (!ParseHumanBone(bones[i].bone)) {
            errors.push_back({file, path + ".bone", "unknown humanoid bone \"" + bones[i].bone + "\""});
        } else if (!seen.insert(bones[i].bone).second) {
            errors.push_back({file, path + ".bone", "bone \"" + bones[i].bone + "\" is mapped twice"});
        }
        if (bones[i].path.empty()) errors.push_back({file, path + ".path", "must not be empty"});
    }
    return errors;
}

// ---- animator ---------------------------------------------------------------------------

Animator::Animator(const Animator& other)
    : Component(other), rig_(other.rig_), visible_(other.visible_) {
    // Only settings and the shared controller are taken over, so a copy starts in the default
    // states with default parameters and its own behaviours. The event receiver is not copied: it
    // holds a pointer to its animator, and OnCreate sets one for the copy.
    runtime_.SetCullingMode(other.runtime_.CullingMode());
    runtime_.SetSpeed(other.runtime_.Speed());
    UseController(other.runtime_.ControllerShared());
}

Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) { UseController(std::move(controller)); }

// The order matters. Pending changes go out first, because SetController discards them and their
// indices fit only the old behaviours; MakeBehaviours comes last, as it reads the new controller.
// When a behaviour callback calls this, the dispatch returns at once and the outer loop drops the
// rest of its batch on seeing the new epoch.
void Animator::UseController(std::shared_ptr<const AnimatorController> controller) {
    DispatchStateChanges();  // what the old controller's states still owe their behaviours
    const float speed = runtime_.Speed();
    runtime_.SetController(std::move(controller));
    runtime_.SetSpeed(speed);
    bones_ = {};  // the controller's bone names may differ
    missing_ = {};
    rest_ = {};
    MakeBehaviours();
}

// Sets the same controller again, which puts parameters and layers back to their defaults. The
// behaviour objects are kept, with whatever their fields hold by now, because their indices still
// fit.
void Animator::Rebind() {
    DispatchStateChanges();
    const float speed = runtime_.Speed();
    runtime_.SetController(runtime_.ControllerShared());
    runtime_.SetSpeed(speed);
    bones_ = {};
    missing_ = {};
    rest_ = {};
}

// behaviours_ gets an entry for each state, even one without behaviours, so that the indices in a
// state change find the right list. A behaviour that cannot be made is logged and left out.
void Animator::MakeBehaviours() {
    behaviours_.clear();
    animated_ = {};
    const AnimatorController* c = runtime_.Controller();
    runtime_.SetRecordStateChanges(false);
    if (!c) return;
    bool any = false;
    for (const AnimatorLayer& layer : c->layers) {
        for (const AnimatorState& state : layer.states) {
            any = any || !state.behaviours.empty();
            for (const BoneCurve& curve : state.bones) {
                // Evaluate skips masked bones, so a curve that the mask blocks does not make
                // ApplyPose look for its bone.
                const bool allowed = layer.mask.empty() || std::find(layer.mask.begin(), layer.mask.end(), curve.bone) != layer.mask.end();
                if (allowed) animated_[static_cast<std::size_t>(curve.bone)] = true;
            }
        }
    }
    runtime_.SetRecordStateChanges(any);  // state changes cost nothing without behaviours
    const std::string file = "animator controller \"" + c->name + "\"";
    for (std::size_t l = 0; l < c->layers.size(); ++l) {
        auto& layer = behaviours_.emplace_back();
        for (std::size_t s = 0; s < c->layers[l].states.size(); ++s) {
            auto& state = layer.emplace_back();
            const auto& decls = c->layers[l].states[s].behaviours;
            for (std::size_t b = 0; b < decls.size(); ++b) {
                ContentErrors errors;
                const std::string path = "layers[" + std::to_string(l) + "].states[" + std::to_string(s) + "].behaviours[" +
                                         std::to_string(b) + "]";
                Ref<StateBehaviour> made = MakeBehaviour(decls[b], file, path, errors);
                for (const ContentError& e : errors) base::Log::Error(kContext, e.Text());
                if (made) state.push_back(std::move(made));
            }
        }
    }
}

// Really builds each behaviour and throws it away, so it finds the same problems that
// MakeBehaviours would otherwise log only when the controller is put to use.
ContentErrors Animator::CheckBehaviours(const AnimatorController& controller, const std::string& file) {
    ContentErrors errors;
    for (std::size_t l = 0; l < controller.layers.size(); ++l) {
        for (std::size_t s = 0; s < controller.layers[l].states.size(); ++s) {
            const auto& decls = controller.layers[l].states[s].behaviours;
            for (std::size_t b = 0; b < decls.size(); ++b) {
                const std::string path = "fields.layers[" + std::to_string(l) + "].states[" + std::to_string(s) +
                                         "].behaviours[" + std::to_string(b) + "]";
                (void)MakeBehaviour(decls[b], file, path, errors);
            }
        }
    }
    return errors;
}

void Animator::DispatchStateChanges() {
    if (dispatching_) return;  // the outer loop picks up what a callback causes
    dispatching_ = true;
    // Taken only if something already holds the animator. The copy constructor can get here too,
    // and a Ref made while the count is 0 would bring it back to 0 on release and could destroy
    // the object.
    const Ref<Animator> self(RefCount() > 0 ? this : nullptr);  // a callback may destroy the object
    for (;;) {
        std::vector<AnimatorStateChange> changes = runtime_.TakeStateChanges();
        if (changes.empty()) break;
        const std::uint64_t epoch = runtime_.Epoch();
        for (const AnimatorStateChange& change : changes) {
            if (runtime_.Epoch() != epoch) break;  // a callback swapped the controller
            const auto l = static_cast<std::size_t>(change.layer);
            const auto s = static_cast<std::size_t>(change.state);
            if (l >= behaviours_.size() || s >= behaviours_[l].size()) continue;
            const std::vector<Ref<StateBehaviour>> list = behaviours_[l][s];  // a copy: callbacks may rebuild them
            for (const Ref<StateBehaviour>& b : list) {
                if (!b) continue;
                RunSafely("State behaviour of '" + change.info.name + "'", [&] {
                    switch (change.kind) {
                        case AnimatorStateChange::Kind::Enter: b->OnStateEnter(*this, change.info, change.layer); break;
                        case AnimatorStateChange::Kind::Update: b->OnStateUpdate(*this, change.info, change.layer); break;
                        case AnimatorStateChange::Kind::Exit: b->OnStateExit(*this, change.info, change.layer); break;
                    }
                });
            }
        }
    }
    dispatching_ = false;
}

// Like the other Play and CrossFade forms, this delivers Enter and Exit before it returns, unless
// a behaviour callback made the call; then the outer dispatch delivers them.
void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    runtime_.Play(state, layer, normalizedTime);
    DispatchStateChanges();
}

void Animator::Play(std::int32_t stateHash, int layer, float normalizedTime) {
    runtime_.Play(stateHash, layer, normalizedTime);
    DispatchStateChanges();
}

void Animator::CrossFade(std::string_view state, float normalizedDuration, int layer, float normalizedOffset) {
    runtime_.CrossFade(state, normalizedDuration, layer, normalizedOffset);
    DispatchStateChanges();
}

void Animator::CrossFade(std::int32_t stateHash, float normalizedDuration, int layer, float normalizedOffset) {
    runtime_.CrossFade(stateHash, normalizedDuration, layer, normalizedOffset);
    DispatchStateChanges();
}

void Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer, float normalizedOffset) {
    runtime_.CrossFadeInFixedTime(state, seconds, layer, normalizedOffset);
    DispatchStateChanges();
}

void Animator::CrossFadeInFixedTime(std::int32_t stateHash, float seconds, int layer, float normalizedOffset) {
    runtime_.CrossFadeInFixedTime(stateHash, seconds, layer, normalizedOffset);
    DispatchStateChanges();
}

void Animator::Update(float delta) {
    const bool offScreen = !visible_;
    // Off screen, CullCompletely halts even the clocks and events. Other modes except
    // AlwaysAnimate keep those running and leave only the bones alone.
    if (offScreen && runtime_.CullingMode() == AnimatorCullingMode::CullCompletely) return;
    const Ref<Animator> self(RefCount() > 0 ? this : nullptr);  // events and behaviours may destroy the object
    runtime_.Update(delta);
    DispatchStateChanges();
    if (IsDestroyed() || (offScreen && runtime_.CullingMode() != AnimatorCullingMode::AlwaysAnimate)) return;
    ApplyPose();
    // Raised between pose and look-at, so a listener sees this frame's pose and can still set the
    // look-at for it. It may also destroy the object, hence the second check.
    afterAnimation.Raise();
    if (!IsDestroyed()) LookAtWithHead();
}

void Animator::SetRig(Ref<HumanoidRigAsset> rig) {
    rig_ = std::move(rig);
    bones_ = {};
    missing_ = {};
    rest_ = {};
}

Ref<SceneObject> Animator::GetBone(HumanBone bone) const {
    const auto i = static_cast<std::size_t>(bone);
    if (i >= kHumanBoneCount) return {};
    const Ref<SceneObject> owner = Owner();
    if (!owner) return {};
    Ref<SceneObject>& cached = bones_[i];
    // A cached bone counts only while it still hangs below the owner; one that was moved elsewhere
    // is searched for again.
    if (cached && cached->GetTransform().IsChildOf(owner)) return cached;
    cached.Reset();
    // A failed search is remembered to avoid walking the hierarchy on every frame. An object added
    // later is found only once SetRig, Rebind or UseController has cleared the flag.
    if (missing_[i]) return {};
    // With a rig set, only its paths count; the controller's names are not tried as a fallback.
    if (rig_) {
        if (const auto path = rig_->PathOf(bone)) cached = owner->GetTransform().FindChild(*path);
    } else if (const auto name = runtime_.HumanBone(HumanBoneName(bone))) {
        // Depth first in child order, so every client with the same hierarchy finds the same one.
        std::vector<Ref<SceneObject>> stack = owner->GetTransform().Children();
        // The stack pops from the back, so pushing in reverse visits the first child first: for
        // children A and B, A and all below it come before B.
        std::reverse(stack.begin(), stack.end());
        while (!stack.empty() && !cached) {
            Ref<SceneObject> o = std::move(stack.back());
            stack.pop_back();
            if (!o) continue;
            if (o->Name() == *name) {
                cached = o;
                break;
            }
            std::vector<Ref<SceneObject>> children = o->GetTransform().Children();
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }
    if (!cached) {
        missing_[i] = true;
        return {};
    }
    // Stored on the first find only; finding the bone again must not replace it with a rotation
    // that animation has set.
    if (!rest_.rotations[i]) rest_.rotations[i] = cached->GetTransform().LocalRotation();
    return cached;
}

void Animator::ApplyPose() {
    if (!runtime_.Controller()) return;
    // Must come before Evaluate, which needs the rest rotations that GetBone stores.
    for (std::size_t b = 0; b < kHumanBoneCount; ++b) {
        if (animated_[b]) (void)GetBone(static_cast<HumanBone>(b));  // finds it and its rest pose
    }
    const HumanPose pose = runtime_.Evaluate(rest_);
    for (std::size_t b = 0; b < kHumanBoneCount; ++b) {
        // The pose also holds the rest rotation of found bones that no curve drives, so these are
        // put back each time. A head turned by the look-at therefore starts from rest and its
        // turns do not add up.
        if (!pose.rotations[b] || !bones_[b]) continue;
        bones_[b]->GetTransform().SetLocalRotation(*pose.rotations[b]);
    }
}

void Animator::LookAtWithHead() {
    // Overall weight times head weight: 0.5 and 0.8 turn the head 40 percent of the way.
    const float weight = std::clamp(lookAt_[0] * lookAt_[2], 0.0f, 1.0f);
    if (!(weight > 0.0f)) return;
    const Ref<SceneObject> head = GetBone(HumanBone::Head);
    if (!head) return;
    Transform& t = head->GetTransform();
    const glm::quat before = t.Rotation();
    t.LookAt(lookAtPosition_);
    t.SetRotation(glm::normalize(glm::slerp(before, t.Rotation(), weight)));
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
    const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    lookAt_ = {unit(weight), unit(body), unit(head), unit(eyes), unit(clamp)};
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    Goal(goal).positionWeight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    Goal(goal).rotationWeight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

void Animator::OnCreate() {
    // The receiver runs inside runtime_.Update, thus before the behaviours hear of this frame's
    // state changes and before the pose is written.
    runtime_.SetEventReceiver([this](const AnimationEvent& e) { Deliver(e); });
}

void Animator::OnActivate() { Set().active.emplace_back(this); }

void Animator::OnDeactivate() {
    // The update loop runs over a copy of this list, so an event may switch animators off while
    // the loop is under way.
    std::erase_if(Set().active, [this](const Ref<Animator>& a) { return a.Get() == this; });
}

void Animator::Deliver(const AnimationEvent& event) {
    Ref<SceneObject> owner = Owner();
    if (!owner) return;
    const std::vector<Ref<Component>> components = owner->Components();
    for (const Ref<Component>& c : components) {
        if (!c || !Methods::Has(*c, event.method)) continue;
        // The method's own parameter type decides which value of the event it gets. No parameter
        // means a plain call, and a type other than string or int gets the float.
        const auto type = Methods::ArgumentType(*c, event.method);
        if (!type) {
            Methods::Invoke(*c, event.method);
        } else if (*type == std::type_index(typeid(std::string))) {
            const std::any arg = event.stringParameter;
            Methods::Invoke(*c, event.method, &arg);
        } else if (*type == std::type_index(typeid(int))) {
            const std::any arg = event.intParameter;
            Methods::Invoke(*c, event.method, &arg);
        } else {
            const std::any arg = event.floatParameter;
            Methods::Invoke(*c, event.method, &arg);
        }
    }
}

}  // namespace engine
