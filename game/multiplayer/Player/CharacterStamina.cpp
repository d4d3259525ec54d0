/*
 * Passes the two stamina values to the archive without clamping either.
 */
#include <game/multiplayer/Player/CharacterStamina.h>

namespace game {

void CharacterStamina::Serialize(engine::Archive& a) {
    a.Field("maxStamina", maxStamina);
    a.Field("currentStamina", currentStamina);
}

}  // namespace game
