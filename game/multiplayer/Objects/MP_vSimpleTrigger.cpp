/*
 * Shares the contacts of a simple trigger between the clients of a room. The trigger's
 * `admitContact` filter lets its local events run only for objects this client controls or that
 * have no view. For a controlled object with a view, Send announces the contact to the others by
 * view id, and the receiver finds the object's collider and raises the same event on its own
 * trigger. Each client thus gets a contact once: from its own physics, or from the call.
 */
#include <game/multiplayer/Objects/MP_vSimpleTrigger.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/physics/Collider.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr const char* kContext = "MP_vSimpleTrigger";

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

/// The local events run for what this client controls; a remote object's contact is raised
/// here when its controller announces it.
bool ControlledHere(const engine::Collider& other) {
    // Outside a room no one else would announce the contact, so each one counts as local. In a
    // room, an object without a view is handled by each client for itself.
    if (!InRoom()) return true;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(other.Owner());
    return !view || view->OwnedHere();
}

}  // namespace

void MP_vSimpleTrigger::Serialize(engine::Archive& a) {
    a.Field("trigger", trigger);
}

void MP_vSimpleTrigger::RegisterRemoteMethods() {
    // The names must equal the texts passed to Send, which hands them on to Rpc.
    netplay::RemoteMethods::Register<MP_vSimpleTrigger>("SyncTriggerEnter", &MP_vSimpleTrigger::SyncTriggerEnter);
    netplay::RemoteMethods::Register<MP_vSimpleTrigger>("SyncTriggerExit", &MP_vSimpleTrigger::SyncTriggerExit);
}

void MP_vSimpleTrigger::OnCreate() {
    if (!trigger) trigger = Get<kit::SimpleTrigger>();
    if (!trigger) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no simple trigger; contacts are not shared");
        return;
    }
    // Counted once, at creation. With no such listeners on either event nothing is sent and no
    // filter is installed, so the trigger works as it would without this component.
    networkEnabled = trigger->onTriggerEnter.DataListenerCount() > 0 || trigger->onTriggerExit.DataListenerCount() > 0;
    if (networkEnabled) trigger->admitContact = [](const engine::Collider& other) { return ControlledHere(other); };
}

void MP_vSimpleTrigger::OnDestroyed() {
    // The trigger may belong to another object and outlive this one, so the filter is taken off
    // again.
    if (trigger) trigger->admitContact = {};
}

void MP_vSimpleTrigger::OnTriggerEnter(engine::Collider& other) { Send("SyncTriggerEnter", other); }

void MP_vSimpleTrigger::OnTriggerExit(engine::Collider& other) { Send("SyncTriggerExit", other); }

void MP_vSimpleTrigger::Send(const char* method, engine::Collider& other) const {
    // `Detects` applies the trigger's own test, so a contact it would not react to is not
    // announced.
    if (!networkEnabled || !trigger || !trigger->Detects(other) || !InRoom()) return;
    const engine::Ref<netplay::NetView> entering = netplay::Network::ViewOf(other.Owner());
    // The other clients may see the same contact in their physics; they stop here, which leaves
    // one announcement.
    if (!entering || !entering->OwnedHere()) return;
    const engine::Ref<netplay::NetView> own = netplay::Network::ViewOf(*this);
    if (!own) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; " + method + " is not sent");
        return;
    }
    // Sent to the others only, because the local trigger already handles the contact on this
    // client.
    if (!own->Rpc(method, net::room::Target::Others, Number(entering->ViewId()))) {
        base::Log::Warning(kContext, std::string(method) + " of " + std::string(Owner()->Name()) + " could not be sent");
    }
}

// Turns an announced view id into a collider, or returns an empty reference when the trigger, view
// or collider is absent or the sender does not control the view. Callers may use `trigger` once
// they get a collider.
engine::Ref<engine::Collider> MP_vSimpleTrigger::ColliderOfCall(netplay::ViewId viewId,
                                                                const netplay::CallInfo& info) const {
    if (!trigger) return {};
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(viewId);
    if (!view) {
        base::Log::Warning(kContext, "a contact of view " + std::to_string(Number(viewId)) + ", which is not here; ignored");
        return {};
    }
    // Only the entering object's controller announces its contacts.
    if (view->Controller() != info.sender) {
        base::Log::Error(kContext, std::string(info.method) + " of view " + std::to_string(Number(viewId)) +
                                       " from actor " + std::to_string(Number(info.sender)) +
                                       ", which does not control it; refused");
        return {};
    }
    // The call carries just the view id, so the collider handed to listeners is the one this
    // search finds, not necessarily the one that touched.
    const engine::Ref<engine::Collider> collider = view->Owner()->FindInChildren<engine::Collider>(true);
    if (!collider) base::Log::Warning(kContext, "view " + std::to_string(Number(viewId)) + " has no collider; contact ignored");
    return collider;
}

void MP_vSimpleTrigger::SyncTriggerEnter(std::int32_t viewId, const netplay::CallInfo& info) {
    const engine::Ref<engine::Collider> collider = ColliderOfCall(netplay::ViewId{viewId}, info);
    // Raises the event directly, past the trigger's own contact handling, so `admitContact` is not
    // asked about a remote object it would refuse.
    if (collider) trigger->onTriggerEnter.Raise(collider);
}

void MP_vSimpleTrigger::SyncTriggerExit(std::int32_t viewId, const netplay::CallInfo& info) {
    const engine::Ref<engine::Collider> collider = ColliderOfCall(netplay::ViewId{viewId}, info);
    if (collider) trigger->onTriggerExit.Raise(collider);
}

}  // namespace game
