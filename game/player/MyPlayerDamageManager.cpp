#include <game/player/MyPlayerDamageManager.h>

namespace game {

void MyPlayerDamageManager::SetLastHelathCatch(float /*health*/) {}
void MyPlayerDamageManager::ReceiveDamageOverNetwork(const base::Json& /*damage*/) {}
void MyPlayerDamageManager::ReceiveHealthChangeNetwork(float /*health*/) {}

}  // namespace game
