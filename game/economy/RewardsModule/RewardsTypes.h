#pragma once

namespace game {

/// Registers the component types of the hub's rewards, news, leaderboards and tours.
void RegisterRewardsTypes();

}  // namespace game
