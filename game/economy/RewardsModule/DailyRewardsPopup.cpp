#include <game/economy/RewardsModule/DailyRewardsPopup.h>

namespace game {

void DailyRewardsPopup::setupRewardsPopup(const base::Json& /*days*/) {}

}  // namespace game
