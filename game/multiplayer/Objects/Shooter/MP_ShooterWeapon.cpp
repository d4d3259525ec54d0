/*
 * Keeps the base start steps and sends no shot itself.
 */
#include <game/multiplayer/Objects/Shooter/MP_ShooterWeapon.h>

namespace game {

void MP_ShooterWeapon::SendNetworkShot() {}

void MP_ShooterWeapon::OnStart() { MP_BaseShooterWeapon::OnStart(); }

}  // namespace game
