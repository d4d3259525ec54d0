/*
 * Switches off physics contact between the two assigned capsules at start, and does nothing if
 * either is missing.
 */
#include <game/match/GameScene/BlockCharecterCollison.h>

#include <engine/physics/Physics.h>

namespace game {

void BlockCharecterCollison::OnStart() {
    if (CharecterCollider && CharecterBlockerCollider) {
        engine::Physics::IgnoreCollision(*CharecterCollider, *CharecterBlockerCollider, true);
    }
}

}  // namespace game
