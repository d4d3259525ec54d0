#pragma once

#include <character/DamageReceiver.h>

namespace game {

/// The character's ragdoll in a room: hits never switch it on (a death or the network does),
/// so every client shows the same fall. Main loop only.
class MP_vRagdoll : public kit::Ragdoll {
public:
    void ActivateOnDamage(const kit::Damage& damage) override;
};

}  // namespace game
