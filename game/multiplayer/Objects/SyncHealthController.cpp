/*
 * Shares damage to an object by sending each local hit to the rest of the room, where it is
 * checked and applied to that client's health component. Applying it raises the same damage event
 * that sends hits, so waitingResponse marks the network's hit and keeps it from going out again.
 * When a hit can no longer be cached, sendState_ turns on and the controller also sends the
 * resulting health, which receivers take from the controller alone.
 */
#include <game/multiplayer/Objects/SyncHealthController.h>

#include <game/core/GameManager.h>
#include <game/multiplayer/Player/SerializedDamage.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <netplay/Network.h>

#include <cmath>

namespace game {

namespace {

constexpr const char* kContext = "SyncHealthController";

}  // namespace

void SyncHealthController::Serialize(engine::Archive& a) {
    a.Field("hc", hc);
}

void SyncHealthController::RegisterRemoteMethods() {
    // The names here must match the strings passed to Rpc below and the one compared in
    // OnCallNotCached.
    netplay::RemoteMethods::Register<SyncHealthController>("NetworkOnReceiveDamage",
                                                           &SyncHealthController::NetworkOnReceiveDamage);
    netplay::RemoteMethods::Register<SyncHealthController>("NetworkSyncHealth", &SyncHealthController::NetworkSyncHealth);
}

void SyncHealthController::OnCreate() {
    // A component set in content is kept; the lookup only fills an empty reference.
    if (!hc) hc = Get<kit::HealthController>();
    if (!hc) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no health component; its hits are not shared");
        return;
    }
    // The listener holds a reference to this component and tests it before use, so an event raised
    // after the component is gone does nothing.
    damageListener_ = hc->damageReceived.AddListener([self = engine::Ref<SyncHealthController>(this)](const kit::Damage& d) {
        if (self) self->SendDamageOverNetwork(d);
    });
}

void SyncHealthController::OnDestroyed() {
    if (hc) hc->damageReceived.RemoveListener(damageListener_);
}

void SyncHealthController::SendDamageOverNetwork(const kit::Damage& damage) {
    // This event comes from the TakeDamage call in NetworkOnReceiveDamage. Sending it would make
    // each receiver repeat the hit to the room, and every repeat would be repeated in turn.
    if (waitingResponse) {
        waitingResponse = false;
        if (sendState_) SendHealthState();  // the controller's health now includes this hit
        return;
    }
    const net::room::RoomClient* room = netplay::Network::Room();
    // Outside a room the hit has already been applied locally and there is nobody to tell.
    if (room == nullptr || !room->InRoom()) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; its hit is not sent");
        return;
    }
    if (!view->Rpc("NetworkOnReceiveDamage", net::room::Target::OthersBuffered, SerializedDamage(damage).ToJson())) {
        base::Log::Warning(kContext, "the hit on " + std::string(Owner()->Name()) + " could not be sent");
    }
    // Sent after the hit, so the health that follows it already counts that hit. SendHealthState
    // does nothing on clients that do not control the view.
    if (sendState_) SendHealthState();
}

void SyncHealthController::OnCallNotCached(netplay::NetView& view, const std::string& method) {
    // Only a lost hit matters here, and only the controller may answer for it, because
    // NetworkSyncHealth refuses a health from any other sender.
    if (method != "NetworkOnReceiveDamage" || !view.OwnedHere() || !hc) return;
    // The hits no longer all reach a late joiner: the latest health stands for them.
    if (!sendState_) base::Log::Info(kContext, std::string(Owner()->Name()) + "'s hits fill the room's cache; its health is kept instead");
    // Stays on for the life of the component: from here each hit that raises the damage event on
    // the controller is followed by its health.
    sendState_ = true;
    SendHealthState();
}

void SyncHealthController::SendHealthState() {
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view || !view->OwnedHere() || !hc) return;
    if (!view->Rpc("NetworkSyncHealth", net::room::Target::OthersBuffered, hc->currentHealth)) {
        base::Log::Warning(kContext, "the health of " + std::string(Owner()->Name()) + " could not be sent");
    }
}

void SyncHealthController::NetworkSyncHealth(float health, const netplay::CallInfo& info) {
    if (!hc) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    // Health replaces the local value outright, so unlike a hit it is accepted only from the
    // view's controller.
    if (!view || info.sender != view->Controller()) {
        base::Log::Error(kContext, "the health of " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + ", who does not control it; refused");
        return;
    }
    // Must come before the rounding, since lround gives no usable result for NaN or infinity.
    if (!std::isfinite(health)) {
        base::Log::Error(kContext, "a health that is not a number for " + std::string(Owner()->Name()) + "; refused");
        return;
    }
    // Rounds to the nearest whole number, with halves away from zero: 49.4 becomes 49 and 49.5
    // becomes 50.
    hc->ChangeHealth(static_cast<int>(std::lround(health)));
}

void SyncHealthController::NetworkOnReceiveDamage(std::string damage, const netplay::CallInfo& info) {
    if (!hc) return;
    const std::optional<SerializedDamage> hit = SerializedDamage::FromJson(damage);
    if (!hit) return;
    // A negative hit could raise the health instead of lowering it. Zero passes this test and the
    // next one.
    if (hit->damageValue < 0) {
        base::Log::Error(kContext, "a negative hit on " + std::string(Owner()->Name()) + " from actor " +
                                       std::to_string(Number(info.sender)) + "; refused");
        return;
    }
    // The server takes no hit above its largest; neither does anyone's copy of a shared object.
    if (hit->damageValue > GameManager::MaxDamagePerHit) {
        base::Log::Error(kContext, "a hit of " + std::to_string(hit->damageValue) + " on " + std::string(Owner()->Name()) +
                                       " from actor " + std::to_string(Number(info.sender)) +
                                       " is above the largest one hit may do; refused");
        return;
    }
    // Anyone may hit a shared object, but not in the name of something another player controls
    // (an attacker that is gone, as for a late joiner's buffered hits, leaves the hit nameless).
    if (hit->senderViewId != SerializedDamage::kNoView) {
        const engine::Ref<netplay::NetView> attacker = netplay::Network::Find(netplay::ViewId{hit->senderViewId});
        if (attacker && attacker->Controller() != info.sender) {
            base::Log::Error(kContext, "a hit on " + std::string(Owner()->Name()) + " from actor " +
                                           std::to_string(Number(info.sender)) + " names an attacker it does not control; refused");
            return;
        }
    }
    kit::Damage d = hit->TovDamage();
    // The receiver is set from this object and not from the message, so the hit lands on the
    // object whose view got the call.
    d.receiver = Owner();
    // Set right before TakeDamage, because the damage event runs SendDamageOverNetwork, which
    // reads the flag and clears it.
    waitingResponse = true;
    hc->TakeDamage(d);
    // A hit that took nothing (the object dead or immortal, the hit reduced to 0) raises no
    // damage event; the flag must not swallow the next local hit.
    waitingResponse = false;
}

}  // namespace game
