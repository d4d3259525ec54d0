#include <game/multiplayer/Objects/Shooter/MP_Projectile.h>

#include <game/player/DeathMatch/PlayerControllerParent.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <engine/core/SceneObject.h>

namespace game {

void MP_Projectile::OnCreate() {
    projectile_ = FindInParents<kit::Projectile>(true);
    if (!projectile_) projectile_ = FindInChildren<kit::Projectile>(true);
    if (projectile_) listener_ = projectile_->damageStarting.AddListener(engine::Ref<MP_Projectile>(this), &MP_Projectile::TeamDamageCheck);
}

void MP_Projectile::OnDestroyed() {
    if (projectile_ && !projectile_->IsDestroyed()) (void)projectile_->damageStarting.RemoveListener(listener_);
    projectile_ = {};
}

void MP_Projectile::TeamDamageCheck(kit::Damage& damage) {
    if (!damage.sender || !damage.receiver) return;
    // Every copy of another player is tagged "Enemy" by its sync; only a sender tagged so on its
    // own account (an AI enemy) always deals its damage.
    if (damage.sender->CompareTag("Enemy") && !damage.sender->FindInParents<SyncPlayer>(true)) return;
    const engine::Ref<PlayerControllerParent> hurt = damage.receiver->FindInParents<PlayerControllerParent>(true);
    const engine::Ref<PlayerControllerParent> shooter = damage.sender->FindInParents<PlayerControllerParent>(true);
    if (!hurt || !shooter) return;
    if (hurt->playerTeamId != shooter->playerTeamId) return;
    damage.hitReaction = false;
    damage.activeRagdoll = false;
    damage.damageValue = 0;
    damage.Reduce(100.0f);
}

}  // namespace game
