#pragma once

#include <game/player/PlayerTargetAutoShoot/PlayerTargetBase.h>

namespace game {

class PlayerTargetBaseExtension {
public:
    PlayerTargetBaseExtension() = delete;
    /// Both targets exist and stand for the same health component (one character's body parts).
    [[nodiscard]] static bool IsSameTarget(const engine::Ref<PlayerTargetBase>& a, const engine::Ref<PlayerTargetBase>& b);
};

}  // namespace game
