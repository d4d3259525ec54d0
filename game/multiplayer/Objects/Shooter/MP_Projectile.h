#pragma once

#include <character/Damage.h>
#include <character/Projectile.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>

namespace engine {
class Archive;
}  // namespace engine

namespace game {

/// On a projectile template: a round of one player does no harm to a team mate. It checks each
/// record the projectile is about to deliver. Main loop only.
class MP_Projectile : public engine::Component {
public:
    MP_Projectile() = default;
    MP_Projectile(const MP_Projectile& other) : Component(other) {}

    /// No content fields.
    void Serialize(engine::Archive&) {}

    /// Between two player objects with the same `playerTeamId` the damage becomes harmless (no
    /// hit reaction, no ragdoll, value 0). Unchanged without a sender, for a sender tagged
    /// "Enemy" that is not a networked player's copy, and when either side is not a player.
    virtual void TeamDamageCheck(kit::Damage& damage);

protected:
    void OnCreate() override;
    void OnDestroyed() override;

private:
    engine::Ref<kit::Projectile> projectile_;
    engine::ListenerId listener_{};
};

}  // namespace game
