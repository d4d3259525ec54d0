/*
 * Breaking runs in three steps: BreakObject records the break, SceneBreak sends a buffered call,
 * and SendNetworkBreakObject does the breaking on each client that receives it, the sender
 * included. All three return early once isBroken is set, and the receiver is where that happens. A
 * replay that enters at SceneBreak skips the recording step. The receiver asks for the drop on
 * each client, but only the master goes on to create the object, so the room gets one.
 */
#include <game/multiplayer/Objects/NetworkBreakObject.h>

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/multiplayer/Objects/SceneRecordWriter.h>

#include <character/Damage.h>
#include <character/HealthController.h>

#include <base/Log.h>
#include <engine/content/Archive.h>
#include <engine/physics/RigidBody.h>
#include <netplay/Network.h>

namespace game {

namespace {

constexpr const char* kContext = "NetworkBreakObject";
/// Enough to break anything that can be hit.
constexpr std::int32_t kBreakDamage = 100000;

}  // namespace

void NetworkBreakObject::Serialize(engine::Archive& a) {
    a.Field("syncCrossScenes", syncCrossScenes);
    a.Field("holder", holder);
    a.Field("dropPrefab", dropPrefab);
    a.Field("prefabName", prefabName);
    a.Field("dropPoint", dropPoint);
    a.Field("isBroken", isBroken);
    a.Method("BreakObject", &NetworkBreakObject::BreakObject);
    a.Method("SceneBreak", &NetworkBreakObject::SceneBreak);
}

void NetworkBreakObject::RegisterRemoteMethods() {
    netplay::RemoteMethods::Register<NetworkBreakObject>("SendNetworkBreakObject",
                                                         &NetworkBreakObject::SendNetworkBreakObject);
}

// The record's name and position come from here, while the view, the body and the health are
// looked up from this component itself.
engine::Ref<engine::SceneObject> NetworkBreakObject::Holder() const {
    return holder ? holder : Owner();
}

void NetworkBreakObject::BreakObject() {
    if (isBroken) return;
    // The record names SceneBreak rather than BreakObject, so replaying it does not write another
    // record. The result is dropped: a failed recording does not hold back the break.
    if (syncCrossScenes && SceneRecordWriter::HasChatBox()) (void)SceneRecordWriter::Write(Holder(), "SceneBreak", {});
    SceneBreak();
}

void NetworkBreakObject::SceneBreak() {
    if (isBroken) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    if (!view) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " has no network view; the break is not sent");
        return;
    }
    // isBroken stays false here, since the call also comes back to this client and its receiver
    // would return at once if the flag were already set.
    if (!view->Rpc("SendNetworkBreakObject", net::room::Target::AllBuffered)) {
        base::Log::Warning(kContext, "the break of " + std::string(Owner()->Name()) + " could not be sent");
    }
}

void NetworkBreakObject::SendNetworkBreakObject(const netplay::CallInfo& /*info*/) {
    // Any player may break a scene object (the call is not the owner's); once is all it does.
    if (isBroken) return;
    // Set before the damage, so that a reaction to it which leads back to BreakObject stops at the
    // guard.
    isBroken = true;
    if (const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>()) Owner()->RemoveComponentNow(body);
    if (dropPrefab) DropObject();
    if (const engine::Ref<kit::HealthController> health = Get<kit::HealthController>()) {
        kit::Damage damage(kBreakDamage);
        health->TakeDamage(damage);
    }
}

void NetworkBreakObject::DropObject() {
    const net::room::RoomClient* room = netplay::Network::Room();
    if (room == nullptr || !room->IsMasterClient()) return;
    if (prefabName.empty()) {
        base::Log::Error(kContext, std::string(Owner()->Name()) + " drops an object but names no template");
        return;
    }
    const engine::Transform& at = (dropPoint ? dropPoint : Owner())->GetTransform();
    const net::room::ObjectArray data{netplay::Value(std::int32_t{1})};
    const engine::Ref<engine::SceneObject> made =
        MyRealtimeManager::instance
            ? MyRealtimeManager::instance->NetworkInstantiatePersistantPrefab(prefabName, at.Position(), at.Rotation(),
                                                                            0, netplay::Value(data))
            : netplay::Network::InstantiateRoomObject(prefabName, at.Position(), at.Rotation(), 0,
                                                      netplay::Value(data));
    if (!made) base::Log::Error(kContext, "could not drop " + prefabName);
}

}  // namespace game
