#pragma once

#include <game/multiplayer/Objects/Shooter/MP_BaseShooterWeapon.h>

namespace game {

/// The network companion of a player's weapon. A player's shots travel with the networked
/// shooter input, which reads this weapon's `childTree`; this companion sends the other weapon
/// events. Main loop only.
class MP_ShooterWeapon : public MP_BaseShooterWeapon {
public:
    /// Nothing: a player's shots are not sent from the weapon.
    virtual void SendNetworkShot();

protected:
    /// As the base's start step. The engine's weapon sounds carry no distance attenuation, so
    /// the owner hears its own weapon at full level without a change here.
    void OnStart() override;
};

}  // namespace game
