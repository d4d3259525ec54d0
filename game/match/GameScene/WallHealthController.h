#pragma once

#include <game/player/HealthController.h>

#include <engine/content/Archive.h>

#include <string>
#include <vector>

namespace game {

/// The health of a wall that only some kinds of damage hurt (explosions and projectiles by
/// default); other hits are dropped before they reach the health.
class WallHealthController final : public HealthController {
public:
    WallHealthController() = default;
    WallHealthController(const WallHealthController& other) = default;

    std::vector<std::string> acceptableAttacks{"explosion", "projectile"};

    void TakeDamage(kit::Damage& damage) override;
    void DestroyMe();

    void Serialize(engine::Archive& a);
};

}  // namespace game
