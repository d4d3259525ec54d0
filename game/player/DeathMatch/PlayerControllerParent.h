#pragma once

#include <game/player/MyPlayerDamageManager.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <cstdint>
#include <string>

namespace game {

/// A player of the level, as far as the health push finds it.
class PlayerControllerParent : public engine::Component {
public:
    std::string userId;
    engine::Ref<MyPlayerDamageManager> damageManager;
    /// Two player objects with the same id are team mates.
    std::int64_t playerTeamId = 0;

protected:
    ~PlayerControllerParent() override = default;
};

}  // namespace game
