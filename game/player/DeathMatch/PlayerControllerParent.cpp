#include <game/player/DeathMatch/PlayerControllerParent.h>

namespace game {

void PlayerControllerParent::UpdateMineralPointVisual() {
    mineralPointCount = mineralPointIds.is_array() ? static_cast<int>(mineralPointIds.size()) : 0;
}

base::Json PlayerControllerParent::GetPlayerStateJSON() {
    return base::Json{{"EnemyKill", enemyKill}, {"DeathCount", deathCount}};
}

}  // namespace game
