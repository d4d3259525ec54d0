#include <engine/anim/AnimatorComponent.h>

#include <engine/core/Client.h>
#include <engine/core/Methods.h>
#include <engine/core/SceneObject.h>

#include <any>
#include <string>
#include <typeindex>
#include <vector>

namespace engine {
namespace {

// The animators of one client that are active now, in the order they became active.
struct AnimatorSet {
    std::vector<Ref<Animator>> active;
    bool installed = false;
};

AnimatorSet& Set() {
    Client* client = Client::Current();
    if (!client) {
        thread_local AnimatorSet none;
        return none;
    }
    AnimatorSet& set = client->Extension<AnimatorSet>();
    if (!set.installed) {
        set.installed = true;
        client->AddSystem(FramePhase::Animation, "animators", [client] {
            const float delta = static_cast<float>(client->GetClock().Delta());
            // A copy: events may enable, disable or destroy animators.
            const std::vector<Ref<Animator>> animators = client->Extension<AnimatorSet>().active;
            for (const Ref<Animator>& a : animators) {
                if (a && a->IsActiveAndEnabled()) a->Runtime().Update(delta);
            }
        });
    }
    return set;
}

}  // namespace

Animator::Animator(const Animator& other) : Component(other) { runtime_.SetController(other.runtime_.ControllerShared()); }

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    runtime_.SetController(std::move(controller));
}

void Animator::OnCreate() {
    runtime_.SetEventReceiver([this](const AnimationEvent& e) { Deliver(e); });
}

void Animator::OnActivate() { Set().active.emplace_back(this); }

void Animator::OnDeactivate() {
    std::erase_if(Set().active, [this](const Ref<Animator>& a) { return a.Get() == this; });
}

void Animator::Deliver(const AnimationEvent& event) {
    Ref<SceneObject> owner = Owner();
    if (!owner) return;
    const std::vector<Ref<Component>> components = owner->Components();
    for (const Ref<Component>& c : components) {
        if (!c || !Methods::Has(*c, event.method)) continue;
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
