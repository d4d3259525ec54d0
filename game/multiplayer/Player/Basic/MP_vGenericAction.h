#pragma once

#include <character/GenericAction.h>

#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <cstdint>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// The character's generic action, mirrored on the other clients of the room: the owner
/// announces the trigger's action state and animation when an action starts, and its end.
/// A copy never starts actions of its own (walking into an automatic trigger does nothing
/// there); it only applies what the owner announced.
///
/// Main loop only. Receivers act only on calls from the character view's controller.
class MP_vGenericAction : public kit::GenericAction {
public:
    void Serialize(engine::Archive& a);
    /// Registers the remote-call receivers (next to the component type's registration).
    static void RegisterRemoteMethods();

    /// Logs the trigger resets.
    bool debugMode = false;
    /// Seconds the animation behaviour waits before it reads the animator; set on each trigger.
    float animationBehaviourDelay = 0.0f;

    /// Refused on a copy: actions run on the owner only.
    bool StartAction(const engine::Ref<kit::TriggerGenericAction>& trigger) override;

    /// Plays the current trigger's action state and animation here and announces them.
    virtual void TriggerAnimation();
    /// Announces the end (owner), raises the end events, resets and destroys a destroy-after trigger.
    virtual void EndAction();
    /// The action state back to 0 when the trigger has one.
    virtual void ResetActionState();
    /// Forgets the current trigger and puts the character back to normal.
    virtual void ResetTriggerSettings(bool removeTrigger);

    [[nodiscard]] bool ActionStarted() const noexcept { return actionStarted_; }
    [[nodiscard]] bool PlayingAnimation() const noexcept { return playingAnimation_; }
    [[nodiscard]] const engine::Ref<kit::TriggerGenericAction>& CurrentTrigger() const noexcept { return trigger_; }

    // ---- remote-call receivers -------------------------------------------------------------
    void AnimatorActionState(std::int32_t state, const netplay::CallInfo& info);
    void GenericAction_EndAction(const netplay::CallInfo& info);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    [[nodiscard]] const engine::Ref<netplay::NetView>& View() const;
    [[nodiscard]] bool OwnedHere() const;
    [[nodiscard]] bool FromOwner(const netplay::CallInfo& info) const;
    [[nodiscard]] engine::Ref<kit::CharacterController> Body() const;
    void SendOthers(const char* method, netplay::ObjectArray args) const;
    /// The steps of `EndAction`; the kit has raised the end events itself when `raiseEvents` is off.
    void Finish(bool raiseEvents);

    mutable engine::Ref<netplay::NetView> view_;
    engine::Ref<kit::TriggerGenericAction> trigger_;
    engine::ListenerId endListener_{};
    bool actionStarted_ = false;
    bool playingAnimation_ = false;
    bool doingAction_ = false;
    bool ending_ = false;
};

}  // namespace game
