/*
 * Tracks when a character was acquired as the aim target and uses that moment to hold automatic
 * fire back. SetTargetGetAim stamps the time and CanAutoShoot compares the elapsed time with the
 * delay.
 */
#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>

#include <engine/core/Clock.h>

namespace game {

void PlayerTarget::Serialize(engine::Archive& a) {
    PlayerTargetBase::Serialize(a);
    a.Field("useShootStartDelay", useShootStartDelay);
    a.Field("shootStartDelay", shootStartDelay);
}

void PlayerTarget::OnCreate() {
    healthController_ = Get<kit::HealthController>();
    isOnAim = false;
}

double PlayerTarget::totalAimTime() const { return engine::Clock::Current().TimeSinceSceneLoad() - targetGetAimAt; }

bool PlayerTarget::CanAim() const { return IsEnabled() && !(healthController_ && healthController_->IsDead()); }

// False only during the start delay of a living, aimed-at target. With a delay of 0.5 s and
// acquisition at 10.0, it is false at 10.3 and true from 10.5.
bool PlayerTarget::CanAutoShoot() const {
    const bool alive = healthController_ && !healthController_->IsDead();
    return !(isOnAim && alive && useShootStartDelay && totalAimTime() < shootStartDelay);
}

bool PlayerTarget::SetTargetGetAim() {
    if (!CanAim()) return false;
    targetGetAimAt = engine::Clock::Current().TimeSinceSceneLoad();
    isOnAim = true;
    onTargetGetAim.Raise();
    return true;
}

}  // namespace game
