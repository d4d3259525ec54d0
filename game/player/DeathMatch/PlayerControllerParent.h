#pragma once

#include <game/player/MyPlayerDamageManager.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <cstdint>
#include <string>

namespace game {

/// A player of the level, as far as the health push finds it.
class PlayerControllerParent : public engine::Component {
public:
    std::string userId;
    std::string playerName;
    engine::Ref<MyPlayerDamageManager> damageManager;
    /// Two player objects with the same id are team mates.
    std::int64_t playerTeamId = 0;
    bool isBot = false;
    std::int64_t enemyKill = 0;
    std::int64_t deathCount = 0;
    /// The server counts the player alive.
    bool isAliveOnServer = false;
    /// Ids of the mineral points the player carries (a JSON array of texts).
    base::Json mineralPointIds = base::Json::array();
    int mineralPointCount = 0;

    /// Shows or hides the carried-mineral marker from `mineralPointIds`.
    virtual void UpdateMineralPointVisual();
    /// The player's state for the game-over report: {"EnemyKill", "DeathCount"}.
    [[nodiscard]] virtual base::Json GetPlayerStateJSON();

protected:
    ~PlayerControllerParent() override = default;
};

}  // namespace game
