#pragma once

#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <base/Json.h>

#include <cstdint>
#include <string>
#include <string_view>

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
