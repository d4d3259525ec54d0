#pragma once

#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>

#include <string_view>
#include <vector>

namespace game {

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
