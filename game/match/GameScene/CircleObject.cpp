#include <game/match/GameScene/CircleObject.h>

#include <game/hud/LevelUISurvivalMode.h>
#include <game/match/GameScene/LevelManagerSurvival.h>

#include <character/HealthController.h>
#include <character/Damage.h>

#include <glm/geometric.hpp>

#include <algorithm>

namespace game {

void CircleObject::StartCircle(const engine::Ref<LevelManagerSurvival>& manager) {
    levelManager = manager;
    setupControllerInfo(id, ControllerType::Object);
    localPlayer = {};
    if (manager && manager->localPlayerController) localPlayer = manager->localPlayerController->Get<kit::HealthController>();
    if (!manager) return;
    // The checks run on the manager: the zone itself stays hidden until its first stage.
    if (!checking_.IsEmpty()) manager->StopRoutine(checking_);
    checking_ = manager->StartRoutine(Checking(engine::Ref<CircleObject>(this)));
}

engine::Routine CircleObject::Checking(engine::Ref<CircleObject> self) {
    while (self) {
        self->CheckLocalPlayer();
        const int perSecond = self->levelManager ? std::max(1, self->levelManager->updateFrequncePerSec) : 1;
        co_await engine::Seconds(1.0 / perSecond);
    }
}

void CircleObject::CheckLocalPlayer() {
    // Height counts: a player high above the circle (plane, parachute) is outside it.
    const bool outside = localPlayer && !localPlayer->IsDead() &&
                         glm::distance(Owner()->GetTransform().Position(), localPlayer->Owner()->GetTransform().Position()) >
                             Owner()->GetTransform().LocalScale().x / 2.0f;
    if (outside) ApplyDamage();
    ShowCircleDamage(outside);
}

void CircleObject::ApplyDamage() {
    if (!levelManager || !localPlayer) return;
    const std::optional<CircleInfo> stage = levelManager->currentCircle();
    if (!stage) return;
    // Whole points per check; what the division drops is not dealt.
    kit::Damage damage(stage->damagePerSec / std::max(1, levelManager->updateFrequncePerSec));
    damage.hitReaction = true;
    damage.hitPosition = Owner()->GetTransform().Position();
    damage.receiver = localPlayer->Owner();
    damage.sender = Owner();
    localPlayer->TakeDamage(damage);
}

void CircleObject::ShowCircleDamage(bool show) {
    if (const engine::Ref<LevelUISurvivalMode> hud = SurvivalHud()) hud->ShowCircleDamage(show);
}

engine::Ref<LevelUISurvivalMode> CircleObject::SurvivalHud() {
    // Only the survival HUD has the zone flash; without one (or with another mode's) nothing shows.
    return RefCast<LevelUISurvivalMode>(LevelUI::instance);
}

void CircleObject::OnDestroyed() {
    levelManager = {};
    localPlayer = {};
    HealthController::OnDestroyed();
}

}  // namespace game
