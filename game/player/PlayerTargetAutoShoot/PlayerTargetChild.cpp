/*
 * Forwards aim questions and aim changes to the character's target, so aim state and events live
 * in the parent and this object's own isOnAim stays false. Without a parent the questions answer
 * false and losing aim does nothing.
 */
#include <game/player/PlayerTargetAutoShoot/PlayerTargetChild.h>

#include <game/player/PlayerTargetAutoShoot/PlayerTarget.h>

namespace game {

void PlayerTargetChild::Serialize(engine::Archive& a) {
    PlayerTargetBase::Serialize(a);
    a.Field("parentTarget", parentTarget);
}

void PlayerTargetChild::OnCreate() {
    if (!parentTarget) parentTarget = FindInParents<PlayerTarget>(true);
    // The parent's own creation may come later: its health component is the character's.
    if (parentTarget) {
        // Falls back to looking the component up on the parent's object, so the result does not
        // depend on which OnCreate runs first.
        healthController_ = parentTarget->healthController();
        if (!healthController_ && parentTarget->Owner()) healthController_ = parentTarget->Owner()->Get<kit::HealthController>();
    }
    isOnAim = false;
}

void PlayerTargetChild::OnDestroyed() {
    parentTarget = {};
    PlayerTargetBase::OnDestroyed();
}

bool PlayerTargetChild::CanAim() const { return parentTarget && parentTarget->CanAim(); }

bool PlayerTargetChild::CanAutoShoot() const { return parentTarget && parentTarget->CanAutoShoot(); }

bool PlayerTargetChild::SetTargetGetAim() { return parentTarget && parentTarget->SetTargetGetAim(); }

void PlayerTargetChild::SetTargetLostAim() {
    if (parentTarget) parentTarget->SetTargetLostAim();
}

}  // namespace game
