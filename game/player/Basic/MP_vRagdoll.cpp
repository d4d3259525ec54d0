#include <game/player/Basic/MP_vRagdoll.h>

namespace game {

void MP_vRagdoll::ActivateOnDamage(const kit::Damage& /*damage*/) {}

}  // namespace game
