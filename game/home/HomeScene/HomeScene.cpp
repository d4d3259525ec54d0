#include <game/home/HomeScene/HomeScene.h>

namespace game {

// The hub's panels come with the hub scene; until then there is nothing to refresh.
void HomeScene::UpdateUI() {}

}  // namespace game
