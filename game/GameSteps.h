#pragma once

namespace game {

/// The game's own step kinds for scripted players ("expectSignedIn", "waitSignedIn" and the
/// match's steps); once per process.
void RegisterGameSteps();

}  // namespace game
