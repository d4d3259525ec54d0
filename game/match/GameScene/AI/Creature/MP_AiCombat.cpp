/*
 * Knocks a creature out when a bow hits it and wakes it after a delay. OnBowAttack sets the flag,
 * opens the capture volume, switches the brain off and schedules OnReleafPain, which undoes those
 * steps. isUnconscious guards both ends, so a second bow hit during the stun neither restarts nor
 * lengthens it.
 */
#include <game/match/GameScene/AI/Creature/MP_AiCombat.h>

#include <game/match/GameScene/AI/Creature/CaptureCreatureTrigger.h>
#include <game/match/GameScene/AI/Creature/CreaturePlayer.h>

#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <engine/anim/AnimatorComponent.h>
#include <netplay/Network.h>

namespace game {

void MP_AiCombat::Serialize(engine::Archive& a) {
    kit::AICombatController::Serialize(a);
    a.Field("unconsciousTime", unconsciousTime);
}

void MP_AiCombat::OnStart() {
    kit::AICombatController::OnStart();
    creature = Get<CreaturePlayer>();
}

void MP_AiCombat::OnDestroyed() {
    creature = {};
    kit::AICombatController::OnDestroyed();
}

void MP_AiCombat::OnBowAttack(const kit::Damage& damage) {
    if (damage.damageType != "Bow" || isUnconscious) return;
    // Looks the component up again if OnStart has not stored it. Later uses still test for null,
    // so the stun also runs without a CreaturePlayer, only without capture volume and events.
    if (!creature) creature = Get<CreaturePlayer>();
    isUnconscious = true;
    if (creature && creature->captureCreatureTrigger) creature->captureCreatureTrigger->Owner()->SetActive(true);
    DisableEnableComponent(false);
    if (creature) creature->OnUnconciuosCreature.Raise();
    TriggerUnconscious(true);
    // Scheduled on the creature, which stays enabled while this brain is switched off.
    const engine::Ref<MP_AiCombat> self(this);
    if (creature) {
        creature->Schedule("OnReleafPain", unconsciousTime, [self] { self->OnReleafPain(); });
    } else {
        Schedule("OnReleafPain", unconsciousTime, [self] { self->OnReleafPain(); });
    }
}

void MP_AiCombat::DisableEnableComponent(bool enabled) {
    // A copy's brain stays off: it thinks only where its view is controlled.
    const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(*this);
    // Without a view, or with view number 0, the brain simply follows `enabled`; with another
    // number it also needs OwnedHere(). Switching off always goes through.
    const bool on = enabled && (!view || net::room::Number(view->ViewId()) == 0 || view->OwnedHere());
    if (const engine::Ref<kit::BehaviourGraphController> brain = Get<kit::BehaviourGraphController>()) brain->SetEnabled(on);
    SetEnabled(on);
}

void MP_AiCombat::OnReleafPain() {
    if (!isUnconscious) return;
    if (creature && creature->captureCreatureTrigger) creature->captureCreatureTrigger->Owner()->SetActive(false);
    isUnconscious = false;
    DisableEnableComponent(true);
    if (creature) creature->OnConciuosCreature.Raise();
    TriggerUnconscious(false);
    // Comes last, so the listeners and the animator have been told of the waking before a captured
    // creature loses its components.
    if (creature && creature->isCaptured) creature->RemoveComponent();
}

void MP_AiCombat::TriggerUnconscious(bool value) {
    if (const engine::Ref<engine::Animator> animator = Owner()->FindInChildren<engine::Animator>(true)) animator->SetBool("isUnconscious", value);
}

void MP_AiCombat::TriggerRoarAnimation() {
    if (const engine::Ref<engine::Animator> animator = Owner()->FindInChildren<engine::Animator>(true)) animator->SetTrigger("Roar");
}

}  // namespace game
