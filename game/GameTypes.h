#pragma once

namespace game {

/// Registers every game component and data-asset type that content may name, so scenes,
/// templates and the catalogue load and `squadfall check-content` knows them. Idempotent;
/// call once at start-up before content loads.
void RegisterGameTypes();

}  // namespace game
