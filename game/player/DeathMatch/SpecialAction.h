#pragma once

namespace game {

/// What the player's context button does now.
enum class SpecialAction { CaptureMonster = 0, CollectMineral = 1, CollectableItem = 2 };

}  // namespace game
