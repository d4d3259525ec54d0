/*
 * Slides the parts of a gate to their end positions and spreads the open state through
 * PropNetwork. Open serves both scene events and received calls; `opened_` stops a repeated call
 * and tells a new owner to share the state again.
 */
#include <game/match/GameScene/OpenGate.h>

#include <game/core/GameManager.h>
#include <game/match/GameScene/PropNetwork.h>

#include <engine/anim/Tweens.h>
#include <engine/content/AssetViews.h>

namespace game {

void OpenGate::Serialize(engine::Archive& a) {
    a.Field("animationCurve", animationCurve);
    a.Field("movingObjects", movingObjects);
    a.Field("soundEffect", soundEffect);
    a.Field("moveDuration", moveDuration);
    a.Method("Open", &OpenGate::Open);
}

void OpenGate::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<OpenGate>("RPC_GateOpened", &OpenGate::RPC_GateOpened);
}

void OpenGate::OnOwnershipTransferred(netplay::NetView& /*view*/, netplay::ActorNumber /*previousController*/) {
    // Runs on any client told of the transfer, but ShareState sends only from the one that now
    // owns the view.
    if (opened_) PropNetwork::ShareState(*this, "RPC_GateOpened", {});
}

void OpenGate::RPC_GateOpened(const netplay::CallInfo& info) {
    if (!PropNetwork::FromAuthority(*this, info) || opened_) return;
    Open();
}

void OpenGate::Open() {
    opened_ = true;
    PropNetwork::ShareState(*this, "RPC_GateOpened", {});
    for (const MovingGateData& part : movingObjects) {
        // A part with no object is skipped, and the others still move.
        if (!part.objectToMove) continue;
        engine::Tweens::Start(
            engine::Tweens::Move(part.objectToMove, part.endPosition, moveDuration).WithEase(animationCurve));
    }
    GameManager::PlaySFXSound(engine::ClipOf(soundEffect), 0.5f);
}

}  // namespace game
