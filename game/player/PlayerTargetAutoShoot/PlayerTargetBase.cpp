/*
 * Holds the default aim state and its two events, which derived targets extend or redirect.
 * Gaining aim depends on CanAim, whereas losing it is unconditional.
 */
#include <game/player/PlayerTargetAutoShoot/PlayerTargetBase.h>
#include <game/player/PlayerTargetAutoShoot/PlayerTargetBaseExtension.h>

namespace game {

void PlayerTargetBase::Serialize(engine::Archive& a) {
    a.Field("onTargetGetAim", onTargetGetAim);
    a.Field("onTargetLostAim", onTargetLostAim);
}

void PlayerTargetBase::OnCreate() { isOnAim = false; }

void PlayerTargetBase::OnDeactivate() { SetTargetLostAim(); }

void PlayerTargetBase::OnDestroyed() {
    onTargetGetAim.RemoveAllListeners();
    onTargetLostAim.RemoveAllListeners();
    healthController_ = {};
}

bool PlayerTargetBase::CanAim() const { return IsEnabled(); }

bool PlayerTargetBase::CanAutoShoot() const { return isOnAim; }

bool PlayerTargetBase::SetTargetGetAim() {
    if (!CanAim()) return false;
    isOnAim = true;
    onTargetGetAim.Raise();
    return true;
}

// Raises the event even when the target was not aimed at, for example on deactivation, so
// listeners must accept a loss without a preceding gain.
void PlayerTargetBase::SetTargetLostAim() {
    isOnAim = false;
    onTargetLostAim.Raise();
}

// Two targets without a health component are not the same, even if both arguments are one object.
bool PlayerTargetBaseExtension::IsSameTarget(const engine::Ref<PlayerTargetBase>& a, const engine::Ref<PlayerTargetBase>& b) {
    if (!a || !b) return false;
    const engine::Ref<kit::HealthController> ha = a->healthController();
    return ha && ha == b->healthController();
}

}  // namespace game
