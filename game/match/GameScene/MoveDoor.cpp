/*
 * Opens a door locally and spreads that state through PropNetwork. OpenDoor is the one path for
 * both a scene event and a received call, and `opened_` remembers the result for repeats and
 * ownership changes.
 */
#include <game/match/GameScene/MoveDoor.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/PropNetwork.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

void MoveDoor::Serialize(engine::Archive& a) {
    a.Field("ToPos", ToPos);
    a.Field("animTime", animTime);
    a.Field("Delay", Delay);
    a.Field("animationCurve", animationCurve);
    a.Field("OnOpened", OnOpened);
    a.Field("DoorOpenSfx", DoorOpenSfx);
    a.Method("OpenDoor", &MoveDoor::OpenDoor);
}

void MoveDoor::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<MoveDoor>("RPC_MoveDoorOpened", &MoveDoor::RPC_MoveDoorOpened);
}

void MoveDoor::OnOwnershipTransferred(netplay::NetView& /*view*/, netplay::ActorNumber /*previousController*/) {
    // A new owner shares the open state again under its own ownership; on clients that don't own
    // the view ShareState does nothing.
    if (opened_) PropNetwork::ShareState(*this, "RPC_MoveDoorOpened", {});
}

void MoveDoor::RPC_MoveDoorOpened(const netplay::CallInfo& info) {
    if (!PropNetwork::FromAuthority(*this, info) || opened_) return;
    OpenDoor();
}

void MoveDoor::OpenDoor() {
    opened_ = true;
    // When a received call led here, this sends nothing, as ShareState only sends from the view's
    // owner.
    PropNetwork::ShareState(*this, "RPC_MoveDoorOpened", {});
    if (const engine::Ref<engine::SceneObject> door = Owner()) {
        engine::Tweens::Start(engine::Tweens::Move(door, ToPos, animTime).WithEase(animationCurve).Delay(Delay));
    }
    GameManager::PlaySFXSound(engine::ClipOf(DoorOpenSfx), 1.0f);
    OnOpened.Raise();
}

}  // namespace game
