#pragma once

namespace game {

/// The match's step kinds ("walkTo", "aimAtOpponent", "fire", "waitMatchEvent", "expectScore");
/// called once by `RegisterGameSteps`.
void RegisterMatchSteps();

}  // namespace game
