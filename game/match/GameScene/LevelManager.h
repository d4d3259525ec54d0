#pragma once

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <base/Json.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// A player's damage component, as far as the health push calls it.
class MyPlayerDamageManager : public engine::Component {
public:
    virtual void SetLastHelathCatch(float health);
    virtual void ReceiveDamageOverNetwork(const base::Json& damage);
    virtual void ReceiveHealthChangeNetwork(float health);

protected:
    ~MyPlayerDamageManager() override = default;
};

/// A player of the level, as far as the health push, the match records and the kill feed
/// reach it.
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

class LevelManagerDeathMatch;

/// The level's manager, as far as the session and the party manager call it: present while a
/// level is open.
class LevelManager : public engine::Component {
public:
    static inline thread_local engine::Ref<LevelManager> instance;
    /// The level manager seen as the team-mode manager; empty in other modes and outside a level.
    [[nodiscard]] static engine::Ref<LevelManagerDeathMatch> instanceDeathMatch();

    /// Raised just before the server's game over for this room is shown.
    engine::Event<> OnGameOverEvent;
    bool isGameLevelSetupCompleted = false;
    /// Every registered player object, human and bot.
    std::vector<engine::Ref<PlayerControllerParent>> playerControllers;

    [[nodiscard]] virtual engine::Ref<PlayerControllerParent> GetPlayerControllerByUserId(std::string_view userId);
    /// Refreshes and decides the end of the match.
    virtual void CheckGameOver();
    /// Shows the end of the match the server decided (the GameOver push).
    virtual engine::Routine ShowingGameOver(base::Json data);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~LevelManager() override = default;
};

}  // namespace game
