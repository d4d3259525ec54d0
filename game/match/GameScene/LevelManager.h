#pragma once

#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string_view>

namespace game {

/// The level's manager, as far as the session calls it: present while a level is open.
class LevelManager : public engine::Component {
public:
    static inline thread_local engine::Ref<LevelManager> instance;
    bool isGameLevelSetupCompleted = false;
    [[nodiscard]] virtual engine::Ref<PlayerControllerParent> GetPlayerControllerByUserId(std::string_view userId);

protected:
    void OnCreate() override;
    void OnDestroyed() override;
    ~LevelManager() override = default;
};

}  // namespace game
