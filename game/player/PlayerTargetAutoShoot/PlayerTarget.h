#pragma once

#include <game/player/PlayerTargetAutoShoot/PlayerTargetBase.h>

namespace game {

/// The aim target on a character's root. It may hold automatic fire back for a start delay
/// after the character is acquired. Main loop only.
class PlayerTarget : public PlayerTargetBase {
public:
    void Serialize(engine::Archive& a);

    bool useShootStartDelay = false;
    /// Seconds.
    float shootStartDelay = 0.0f;
    /// Time since the level loaded when the target was last acquired.
    double targetGetAimAt = 0.0;
    [[nodiscard]] double totalAimTime() const;

    /// Enabled, and the character is alive.
    [[nodiscard]] bool CanAim() const override;
    [[nodiscard]] bool CanAutoShoot() const override;
    bool SetTargetGetAim() override;

protected:
    void OnCreate() override;
};

}  // namespace game
