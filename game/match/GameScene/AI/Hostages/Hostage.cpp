/*
 * Brings a freed hostage to the gathering point. It waits with its agent off until Releashostage
 * sets the flag that OnFrame tests, then is steered each frame until the arrival test ends the
 * run.
 */
#include <game/match/GameScene/AI/Hostages/Hostage.h>

#include <game/match/GameScene/AI/Hostages/HostageManager.h>

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/navigation/NavAgent.h>
#include <engine/sound/SoundComponents.h>

namespace game {

void Hostage::Serialize(engine::Archive& a) {
    a.Field("prisonId", prisonId);
    a.Field("RuningSpeed", RuningSpeed);
    a.Field("stoppingDistanceOffset", stoppingDistanceOffset);
    a.Field("myAudio", myAudio);
}

void Hostage::OnStart() {
    navMeshAgent = Get<engine::NavAgent>();
    animator = Get<engine::Animator>();
    if (!navMeshAgent || !animator) {
        base::Log::Error("game.match", Owner()->Name() + std::string(": a hostage needs a navigation agent and an animator"));
        // OnFrame uses the animator without testing it and relies on this switch-off.
        SetEnabled(false);
        return;
    }
    navMeshAgent->SetEnabled(false);
    // Taken once; without a manager or target here, OnFrame returns early.
    if (const engine::Ref<HostageManager> manager = HostageManager::intance) targetPosition = manager->TargetPosition;
}

void Hostage::OnFrame() {
    if (!isRescued || isReachedDestination || !targetPosition || !navMeshAgent) return;
    navMeshAgent->SetEnabled(true);
    // Read again each frame, so a moving target is followed.
    const glm::vec3 target = targetPosition->GetTransform().Position();
    (void)navMeshAgent->SetDestination(target);
    animator->SetBool("isRunning", true);
    navMeshAgent->SetSpeed(RuningSpeed);
    // Straight-line distance, not path length: a stopping distance of 0.5 plus the default offset
    // 1.0 counts as arrived within 1.5.
    if (glm::distance(Owner()->GetTransform().Position(), target) <= navMeshAgent->StoppingDistance() + stoppingDistanceOffset) {
        animator->SetBool("isRunning", false);
        navMeshAgent->Stop();
        isReachedDestination = true;
    }
}

void Hostage::Releashostage() {
    // Set before the manager is told, so its end-of-level check already sees this hostage as
    // rescued.
    isRescued = true;
    if (const engine::Ref<HostageManager> manager = HostageManager::intance) manager->OnHostageRelased();
    if (myAudio) myAudio->PlayDelayed(1.0f);
}

}  // namespace game
