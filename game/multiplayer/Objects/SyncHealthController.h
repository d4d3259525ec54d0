#pragma once

#include <character/Damage.h>
#include <character/HealthController.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <netplay/NetView.h>
#include <netplay/RemoteMethods.h>

#include <string>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// Applies the hits a shared damageable object (a level object with a kit health component)
/// takes on any client to that object on every client of the room, buffered for late joiners.
/// A hit that came from the network is not sent back out. Once the room's cache can take no
/// more of the object's hits, its controller keeps the latest health buffered instead
/// ("NetworkSyncHealth", which replaces the hits there), so a late joiner still sees the truth.
/// Main loop only.
class SyncHealthController : public engine::Component, public netplay::ViewCallbacks {
public:
    void Serialize(engine::Archive& a);
    static void RegisterRemoteMethods();

    /// The health component on the same object, taken when the component is created.
    engine::Ref<kit::HealthController> hc;
    /// True while a hit received from the network is being applied.
    bool waitingResponse = false;

    /// Bound to the health component's damage event: sends the hit to the others, buffered,
    /// unless it is the network's own hit being applied.
    virtual void SendDamageOverNetwork(const kit::Damage& damage);
    /// Receiver: applies the hit (JSON of a `SerializedDamage`) without sending it back. A hit
    /// that names an attacker the caller does not control, or a negative one, is refused.
    virtual void NetworkOnReceiveDamage(std::string damage, const netplay::CallInfo& info);
    /// Receiver: the controller's health of the object (its buffered state for late joiners).
    /// From anyone else, or not a finite health, it is refused.
    void NetworkSyncHealth(float health, const netplay::CallInfo& info);
    void OnCallNotCached(netplay::NetView& view, const std::string& method) override;

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    /// From now on the controller follows every hit with its health.
    void SendHealthState();

    engine::ListenerId damageListener_{};
    bool sendState_ = false;
};

}  // namespace game
