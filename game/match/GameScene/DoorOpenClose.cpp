/*
 * Moves a door and keeps its open state the same across a room. Scene events and received states
 * go through OpenDoor and CloseDoor; an automatic door opens in OnTriggerStay and closes through
 * the delayed CloseLater routine. Each of these paths updates isOpenDoor and then calls
 * ShareState, which sends that field. StopAllRoutines is how a pending close is cancelled.
 */
#include <game/match/GameScene/DoorOpenClose.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/PropNetwork.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>

#include <base/Log.h>

#include <algorithm>

namespace game {

void DoorOpenClose::Serialize(engine::Archive& a) {
    a.Field("animType", animType);
    a.Field("ToPos", ToPos);
    a.Field("animTime", animTime);
    a.Field("animationCurve", animationCurve);
    a.Field("isAutoOpen", isAutoOpen);
    a.Field("OnOpenDoor", OnOpenDoor);
    a.Field("OnCloseDoor", OnCloseDoor);
    a.Field("tagsToOpen", tagsToOpen);
    a.Field("delayDoor", delayDoor);
    a.Field("isOpenDoor", isOpenDoor);
    a.Field("openDoorSfx", openDoorSfx);
    a.Field("CloseDoorSfx", CloseDoorSfx);
    a.Field("myAudioSource", myAudioSource);
    a.Method("OpenDoor", &DoorOpenClose::OpenDoor);
    a.Method("CloseDoor", &DoorOpenClose::CloseDoor);
}

void DoorOpenClose::RegisterRemoteMethods() {
    // The name must match the one ShareState sends.
    netplay::RemoteMethods::Register<DoorOpenClose>("RPC_DoorState", &DoorOpenClose::RPC_DoorState);
}

void DoorOpenClose::ShareState() const {
    PropNetwork::ShareState(*this, "RPC_DoorState", netplay::Arguments(isOpenDoor));
}

// Control of the view has changed hands, so the state is sent again from the current copy.
void DoorOpenClose::OnOwnershipTransferred(netplay::NetView& /*view*/, netplay::ActorNumber /*previousController*/) {
    ShareState();
}

void DoorOpenClose::RPC_DoorState(bool open, const netplay::CallInfo& info) {
    // A state that matches the door's own is dropped, so a repeated message does not replay the
    // movement, sound and event.
    if (!PropNetwork::FromAuthority(*this, info) || open == isOpenDoor) return;
    // If the door is told to close while its own delay is running, the leftover routine would
    // close it a second time.
    StopAllRoutines();
    if (open) {
        OpenDoor();
    } else {
        CloseDoor();
    }
}

void DoorOpenClose::OnStart() {
    // Taken before any tween moves the door, so the door must stand closed in the scene when it
    // starts.
    closedPosition_ = GetTransform().LocalPosition();
    if (animType == AnimType::Type_Animator || isAutoOpen) DoorAnimator = Get<engine::Animator>();
    if (isAutoOpen && !DoorAnimator) {
        base::Log::Error("game.match", "automatic door '" + std::string(Name()) + "' has no animator; it will not move");
    }
}

void DoorOpenClose::OpenDoor() {
    if (animType == AnimType::Type_AnimTween) {
        engine::Tweens::Start(engine::Tweens::Move(Owner(), ToPos, animTime).WithEase(animationCurve));
    } else {
        StopAllRoutines();
        if (DoorAnimator) DoorAnimator->Play("Open");
    }
    // Set before the event and ShareState, so listeners and the other clients get the new state.
    isOpenDoor = true;
    OnOpenDoor.Raise();
    GameManager::PlaySFXSound(engine::ClipOf(openDoorSfx), 1.0f);
    ShareState();
}

void DoorOpenClose::CloseDoor() {
    if (animType == AnimType::Type_AnimTween) {
        engine::Tweens::Start(engine::Tweens::Move(Owner(), closedPosition_, animTime).WithEase(animationCurve));
    } else if (DoorAnimator) {
        DoorAnimator->Play("Close");
    }
    GameManager::PlaySFXSound(engine::ClipOf(CloseDoorSfx), 1.0f);
    OnCloseDoor.Raise();
    // Has to change before ShareState, which reads it.
    isOpenDoor = false;
    ShareState();
}

bool DoorOpenClose::Opens(const engine::Collider& other) const {
    const engine::Ref<engine::SceneObject> object = other.Owner();
    if (!object) return false;
    const std::string_view tag = object->Tag();
    // Compares the tag of the collider's own object exactly; parents are not searched. An empty
    // tagsToOpen opens for nobody.
    return std::find(tagsToOpen.begin(), tagsToOpen.end(), tag) != tagsToOpen.end();
}

void DoorOpenClose::OnTriggerStay(engine::Collider& other) {
    if (!isAutoOpen || !Opens(other)) return;
    // Each step a character stays cancels a pending close.
    StopAllRoutines();
    // This callback repeats while someone stands inside; the flag limits the animation, event,
    // sound and message to one per opening.
    if (isOpenDoor) return;
    isOpenDoor = true;
    base::Log::Info("game.match", "Door opend True");
    if (DoorAnimator) DoorAnimator->Play("Open");
    OnOpenDoor.Raise();
    // This sound plays on the door's own source, so the effects setting is checked here.
    if (myAudioSource && GameManager::isSfxEffects()) {
        myAudioSource->SetLoop(false);
        myAudioSource->SetClip(engine::ClipOf(openDoorSfx));
        myAudioSource->Play();
    }
    ShareState();
}

void DoorOpenClose::OnTriggerExit(engine::Collider& other) {
    if (!isAutoOpen || !Opens(other) || !isOpenDoor) return;
    // Restarts the delay so that only one close is pending: with delayDoor 2, exits at 0 s and 1.5
    // s close the door at 3.5 s. If another character is still inside, its next OnTriggerStay
    // cancels the close.
    StopAllRoutines();
    StartRoutine(CloseLater());
}

engine::Routine DoorOpenClose::CloseLater() {
    if (!isOpenDoor) co_return;
    // The state is not tested again after the wait; whoever wants the door kept open must stop
    // this routine first.
    co_await engine::Seconds(delayDoor);
    CloseDoor();
}

}  // namespace game
