#pragma once

namespace game {

/// The game's own step kinds for scripted players ("expectSignedIn", "waitSignedIn"); once per
/// process.
void RegisterGameSteps();

}  // namespace game
