#include <game/multiplayer/Player/Basic/MP_vGenericAction.h>

#include <character/CharacterController.h>
#include <character/ThirdPersonCamera.h>
#include <character/ThirdPersonInput.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <engine/core/SceneObject.h>

#include <string>
#include <utility>

namespace game {
namespace {

constexpr const char* kContext = "multiplayer.action";
constexpr float kCrossFade = 0.1f;

}  // namespace

void MP_vGenericAction::Serialize(engine::Archive& a) {
    kit::GenericAction::Serialize(a);
    a.Field("debugMode", debugMode);
}

void MP_vGenericAction::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    RemoteMethods::Register<MP_vGenericAction>("AnimatorActionState", &MP_vGenericAction::AnimatorActionState);
    RemoteMethods::Register<MP_vGenericAction>("GenericAction_EndAction", &MP_vGenericAction::GenericAction_EndAction);
}

void MP_vGenericAction::OnCreate() {
    kit::GenericAction::OnCreate();
    // The kit ends an action itself (do step or cancel); that end is what the others hear.
    endListener_ = actionEnded.AddListener([self = engine::Ref<MP_vGenericAction>(this)](
                                               const engine::Ref<kit::TriggerGenericAction>&) {
        if (self) self->Finish(false);
    });
}

void MP_vGenericAction::OnDestroyed() {
    actionEnded.RemoveListener(endListener_);
    view_ = {};
    trigger_ = {};
    kit::GenericAction::OnDestroyed();
}

const engine::Ref<netplay::NetView>& MP_vGenericAction::View() const {
    // Looked up when first needed: content may add the view after this component.
    if (!view_) view_ = Get<netplay::NetView>();
    return view_;
}

bool MP_vGenericAction::OwnedHere() const {
    // Without a view the character is a local one (single player): it owns itself.
    return !View() || View()->OwnedHere();
}

bool MP_vGenericAction::FromOwner(const netplay::CallInfo& info) const {
    return netplay::FromController(info, View(), kContext, Owner()->Name());
}

engine::Ref<kit::CharacterController> MP_vGenericAction::Body() const {
    return controller ? controller : Get<kit::CharacterController>();
}

void MP_vGenericAction::SendOthers(const char* method, netplay::ObjectArray args) const {
    if (!View() || !OwnedHere()) return;
    if (!View()->SendCall(method, net::room::Target::Others, std::move(args))) {
        base::Log::Warning(kContext, std::string(method) + " on " + Owner()->Name() + " could not be sent");
    }
}

bool MP_vGenericAction::StartAction(const engine::Ref<kit::TriggerGenericAction>& trigger) {
    if (!OwnedHere()) return false;
    if (!trigger || !trigger->IsActiveAndEnabled() || !CanPerformAction()) return kit::GenericAction::StartAction(trigger);
    // Known before the kit runs the action: a trigger without a press delay ends inside StartAction.
    trigger_ = trigger;
    doingAction_ = true;
    TriggerAnimation();
    if (kit::GenericAction::StartAction(trigger)) return true;
    ResetTriggerSettings(true);
    return false;
}

void MP_vGenericAction::TriggerAnimation() {
    if (!trigger_ || playingAnimation_ || actionStarted_) return;
    const engine::Ref<kit::CharacterController> body = Body();
    if (trigger_->actionState != 0) {
        if (body) body->actionState = trigger_->actionState;
        SendOthers("AnimatorActionState", netplay::Arguments(trigger_->actionState));
    }
    const std::string animation = trigger_->playAnimation;
    bool crossFaded = false;
    if (animation.empty()) {
        actionStarted_ = true;
    } else if (!actionStarted_) {
        actionStarted_ = true;
        playingAnimation_ = true;
        crossFaded = true;
        if (body && body->animator) body->animator->CrossFadeInFixedTime(animation, kCrossFade);
    }
    animationBehaviourDelay = 0.2f;
    if (crossFaded) SendOthers("CrossFadeInFixedTime", netplay::Arguments(animation, kCrossFade));
}

void MP_vGenericAction::ResetActionState() {
    // The kit's triggers hold no reset switch: a trigger that sets a state always resets it.
    if (!trigger_ || trigger_->actionState == 0) return;
    if (const engine::Ref<kit::CharacterController> body = Body()) body->actionState = 0;
    SendOthers("AnimatorActionState", netplay::Arguments(std::int32_t{0}));
}

void MP_vGenericAction::ResetTriggerSettings(bool removeTrigger) {
    (void)removeTrigger;  // the kit keeps no table of stored actions to remove the trigger from
    // Only the owner speaks for the character: copies resetting on its end stay silent.
    SendOthers("AnimatorActionState", netplay::Arguments(std::int32_t{0}));
    if (debugMode) base::Log::Info(kContext, "<b>GenericAction: </b>Reset Trigger Settings ");
    if (const engine::Ref<kit::CharacterController> body = Body()) body->useGravity = true;
    ResetActionState();
    trigger_ = {};
    doingAction_ = false;
    actionStarted_ = false;
    playingAnimation_ = false;
}

void MP_vGenericAction::EndAction() { Finish(true); }

void MP_vGenericAction::Finish(bool raiseEvents) {
    if (ending_) return;
    ending_ = true;
    const engine::Ref<MP_vGenericAction> self(this);
    const engine::Ref<kit::TriggerGenericAction> trigger = trigger_;
    SendOthers("GenericAction_EndAction", {});
    if (raiseEvents) {
        actionEnded.Raise(trigger);
        if (trigger) trigger->onEndAction.Raise(Owner());
    }
    if (!self) return;
    ResetTriggerSettings(true);
    // The kit destroys a destroy-after trigger itself when it ends the action.
    if (raiseEvents && trigger && trigger->destroyAfter) engine::Destroy(trigger->Owner(), trigger->destroyDelay);
    ending_ = false;
}

// ---- remote calls ------------------------------------------------------------------------------

void MP_vGenericAction::AnimatorActionState(std::int32_t state, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    engine::Ref<kit::ThirdPersonInput> input = Get<kit::ThirdPersonInput>();
    if (!input) return;
    if (!input->controller) input->controller = Get<kit::CharacterController>();
    if (input->controller) input->controller->actionState = state;
}

void MP_vGenericAction::GenericAction_EndAction(const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    // The owner's own end already ran here; only copies follow it.
    if (OwnedHere()) return;
    EndAction();
}

}  // namespace game
