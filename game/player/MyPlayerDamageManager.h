#pragma once

#include <character/Damage.h>

#include <base/Json.h>
#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

namespace game {

class HealthController;
class PlayerControllerParent;

/// Decides for every hit the kit produces on a player whether it is applied here, reported to
/// the server or dropped; applies the hits and health the server pushes back; reports the
/// owner's healing. With sync on (online matches of real players) nothing is applied where it
/// happened: the shooter's device reports it and every device applies the server's answer.
/// Main loop only.
class MyPlayerDamageManager : public engine::Component {
public:
    void Serialize(engine::Archive& a);

    /// The smallest rise of health above `lastHealthCatch` that is reported.
    float updateHealthOffset = 5.0f;
    engine::Ref<HealthController> healthController;
    engine::Ref<PlayerControllerParent> playerController;
    bool enableHealthSyncOverNetwrok = false;
    /// The last health known to agree with the server.
    float lastHealthCatch = 120.0f;

    /// The intake rule, bound to the health component's damage-starting event.
    virtual void OnStartReceiveDamage(kit::Damage& damage);
    /// "REPORT_HEALTH_DAMAGE" for a hit of at least 1.
    virtual void SendDamageOverNetwork(const kit::Damage& damage);
    /// Applies a hit the server returned ("DamageData" form) to this player's health component.
    virtual void ReceiveDamageOverNetwork(const base::Json& damageData);
    virtual void SetLastHelathCatch(float health);
    /// Sets the health the server holds, except while respawning.
    virtual void ReceiveHealthChangeNetwork(float health);
    /// The report rule, bound to the health-changed event.
    virtual void OnChangeHealth(float health);

    /// The wire form of one hit: "DamageValue", "DamageType", "HitPosition", "SenderId", "ReceiverId".
    [[nodiscard]] static base::Json DamageData(const kit::Damage& damage);
    /// The request "REPORT_HEALTH_DAMAGE" carries for a hit: "RoomId", "DamageData".
    [[nodiscard]] static base::Json DamageReport(const kit::Damage& damage);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    /// The hit marker of this device's own hits.
    void ShowHitMarker(const kit::Damage& damage) const;

private:
    engine::ListenerId startingListener_{};
    engine::ListenerId changedListener_{};
};

}  // namespace game
