/*
 * Takes one waypoint through its life: set up and switched off, activated, reached by the local
 * player, switched off again. isActive gates the trigger and the marker updates, while isReached
 * is a latch that lets the reaching steps run once. Activation stops the music and can draw a
 * navigation path; reaching can start the point's own music and clears that path. The managers
 * involved are looked up at each use and may be absent.
 */
#include <game/match/Indicator/ReachPoint.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/match/GameScene/AI/Creature/CreatureManager.h>
#include <game/match/GameScene/AI/Enemy/EnemyManager.h>
#include <game/match/GameScene/AudioManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/Collectable/LocalPickupTaker.h>
#include <game/match/GameScene/LevelSceneDetails.h>
#include <game/match/Indicator/ReachPointIndicator.h>
#include <game/match/Indicator/ReachPointManager.h>
#include <game/match/Other/Helicopter/ChoperManager.h>
#include <game/player/DeathMatch/MyPlayerController.h>
#include <game/player/HealthController.h>

#include <base/Log.h>
#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>

namespace game {

namespace {

constexpr const char* kLog = "match.reach";

// Empty when there is no LevelManager, so callers test the result before using it.
engine::Ref<MyPlayerController> LocalPlayer() {
    const engine::Ref<LevelManager> level = LevelManager::instance;
    return level ? engine::RefCast<MyPlayerController>(level->localPlayerController) : engine::Ref<MyPlayerController>();
}

}  // namespace

void ReachPoint::Serialize(engine::Archive& a) {
    a.Field("uiSpawnTransform", uiSpawnTransform);
    a.Field("objectTransform", objectTransform);
    a.Field("objectTransformGreen", objectTransformGreen);
    a.Field("onActivate", onActivate);
    a.Field("onReach", onReach);
    a.Field("titleText", titleText);
    a.Field("isStartMusic", isStartMusic);
    a.Field("isRechClipEnable", isRechClipEnable);
    a.Field("ReachBgMusic", ReachBgMusic);
    a.Field("showReachMessage", showReachMessage);
    a.Field("isDrawNavigationPath", isDrawNavigationPath);
    a.Method("Activate", &ReachPoint::Activate);
    a.Method("Deactivate", &ReachPoint::Deactivate);
}

void ReachPoint::OnCreate() {
    // Both world markers wait for the point's activation.
    if (objectTransform) objectTransform->SetActive(false);
    if (objectTransformGreen) objectTransformGreen->SetActive(false);
}

// The marker follows uiSpawnTransform, not the point's own object, so it can sit apart from the
// trigger. With no prefab or canvas the point still works, just without a HUD marker.
void ReachPoint::SetupReachPointIndicator(const engine::Ref<ReachPointIndicator>& prefab, const engine::Ref<ui::Canvas>& canvas,
                                          bool isLast) {
    if (prefab && canvas) {
        reachPointIndicator = engine::Clone(prefab, canvas->Owner());
        if (reachPointIndicator) {
            if (reachPointIndicator->titleText) reachPointIndicator->titleText->SetText(titleText);
            reachPointIndicator->InitialiseTargetIndicator(uiSpawnTransform, canvas);
            const engine::Ref<LevelManager> level = LevelManager::instance;
            if (level && level->localPlayerController) reachPointIndicator->targetPlayer = level->localPlayerController->Owner();
            if (isLast) reachPointIndicator->EnableGreenColor();
        }
    }
    Deactivate();
}

// The marker has no frame handler of its own and relies on this call to move.
void ReachPoint::OnLateFrame() {
    if (isActive && reachPointIndicator) reachPointIndicator->UpdateTargetIndicator();
}

// Leaves isReached alone: a point switched off before it was reached can still be reached after
// the next Activate.
void ReachPoint::Deactivate() {
    if (objectTransform) objectTransform->SetActive(false);
    if (objectTransformGreen) objectTransformGreen->SetActive(false);
    if (reachPointIndicator) reachPointIndicator->Owner()->SetActive(false);
    isActive = false;
    Owner()->SetActive(false);
}

void ReachPoint::Activate() {
    if (isDrawNavigationPath) {
        if (const engine::Ref<MyPlayerController> player = LocalPlayer()) player->SetNavMeshDrawTarget(Owner()->GetTransform().Position());
    }
    isActive = true;
    Owner()->SetActive(true);
    // One world marker is chosen, with no fallback: a last point that has no green marker shows
    // none, even if the plain one is set.
    if (isLastReachPoint) {
        if (objectTransformGreen) objectTransformGreen->SetActive(true);
    } else if (objectTransform) {
        objectTransform->SetActive(true);
    }
    if (reachPointIndicator) reachPointIndicator->Owner()->SetActive(true);
    // Handlers run when the point is already active and its markers are on.
    onActivate.Raise();
    if (const engine::Ref<AudioManager> audio = AudioManager::instance) audio->StopMusic();
    activateTime = engine::Clock::Current().Time();
    GameManager::ReportEvent("ReachPoint_Activated_" + Owner()->Name(), std::to_string(GameManager::StoryModeHumanLevelIndex));
}

void ReachPoint::OnTriggerEnter(engine::Collider& other) {
    // An entry counts just while the point is active and not yet reached, and LocalPickupTaker
    // must accept the collider.
    if (isReached || !isActive || !LocalPickupTaker(other)) return;
    OnPlayerReached();
}

void ReachPoint::OnPlayerReached() {
    if (isReached) return;
    // Set before the other steps so that a second entry, or an onReach handler that leads back
    // here, returns at once.
    isReached = true;
    base::Log::Info(kLog, "Player reached the reach point!");
    if (isStartMusic) {
        if (const engine::Ref<AudioManager> audio = AudioManager::instance) audio->StartMusic(ReachBgMusic);
    }
    if (isDrawNavigationPath) {
        if (const engine::Ref<MyPlayerController> player = LocalPlayer()) player->ClearNavmeshDrawTarget();
    }
    reachTime = engine::Clock::Current().Time();
    // Activated at 12.5 and reached at 40.0, the point logs a difference of 27.5.
    base::Log::Info(kLog, "Time difference in seconds: " + std::to_string(reachTime - activateTime));
    GameManager::ReportEvent("ReachPoint_OnPlayerReached_" + Owner()->Name(), std::to_string(GameManager::StoryModeHumanLevelIndex));
    // Switching off comes before onReach, so a handler that activates this point again does not
    // have its work undone here.
    Deactivate();
    onReach.Raise();
    const engine::Ref<ReachPointManager> manager = ReachPointManager::instance;
    // The clip is shared by the whole chain and lives in the manager, while ReachBgMusic belongs
    // to the point.
    if (isRechClipEnable && manager && manager->ReachClip) GameManager::PlaySFXSound(engine::ClipOf(manager->ReachClip), 1.0f);
    if (isLastReachPoint) {
        // The fighting is over: nothing may hurt the player while the level ends.
        if (const engine::Ref<MyPlayerController> player = LocalPlayer()) player->DisableScopeView();
        const engine::Ref<LevelManager> level = LevelManager::instance;
        if (level && level->localPlayerController && level->localPlayerController->healthController) {
            level->localPlayerController->healthController->isImmortal = true;
        }
        if (const engine::Ref<EnemyManager> enemies = EnemyManager::intance) enemies->DisableAliveEnemy();
        if (const engine::Ref<CreatureManager> creatures = CreatureManager::intance) creatures->DisableAliveCreature();
        const engine::Ref<ChoperManager> helicopter = ChoperManager::instance;
        const engine::Ref<LevelSceneDetails> details = LevelSceneDetails::instance;
        const LevelSceneData* entry = details ? details->currentLevel() : nullptr;
        // The pickup flight needs all of these: a helicopter, an entry for the current level, its
        // flag and a path. If one is lacking, no flight is started.
        if (helicopter && entry != nullptr && entry->isHelicopterPickupPointAvaialble && entry->helicopterPickupPath) {
            helicopter->StartChoperPath(entry->helicopterPickupPath, false);
        }
    }
    // When onReach moves the chain through ActivateNextReachPoint, the next message comes 0.25 s
    // later and so is not cleared by this call.
    if (const engine::Ref<LevelUI> ui = LevelUI::instance) ui->DisableReachMessage();
}

}  // namespace game
