#pragma once

#include <game/player/PlayerTargetAutoShoot/PlayerTargetBase.h>

namespace game {

/// The aim target on a body part: every question goes to its character's `PlayerTarget`.
/// Main loop only.
class PlayerTargetChild : public PlayerTargetBase {
public:
    void Serialize(engine::Archive& a);

    /// The character's target; found among the parents at creation when empty.
    engine::Ref<PlayerTargetBase> parentTarget;

    [[nodiscard]] bool CanAim() const override;
    [[nodiscard]] bool CanAutoShoot() const override;
    bool SetTargetGetAim() override;
    void SetTargetLostAim() override;

protected:
    void OnCreate() override;
    void OnDestroyed() override;
};

}  // namespace game
