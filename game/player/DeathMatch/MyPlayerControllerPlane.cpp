// The human player's start of a life in the online modes: the ride in the survival plane with
// the jump and the forced drop, and the team modes' check of a player staying in its spawn room.
#include <game/player/DeathMatch/MyPlayerController.h>

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/GameScene/MapSceneDetails.h>
#include <game/match/GameScene/SurvivalPlaneController.h>
#include <game/multiplayer/Player/SyncPlayer.h>
#include <game/player/MP_vParachuteController.h>
#include <game/player/PlayerShaderEffect.h>

#include <base/Log.h>
#include <character/ParachuteController.h>
#include <character/ThirdPersonInput.h>
#include <engine/core/Clock.h>
#include <engine/render/RenderComponents.h>

#include <cmath>

namespace game {

namespace {

// Carries a player through the start of an online life. In survival the plane's events drive it:
// boarding saves the body's settings and freezes it inside the plane, opening the parachute
// releases it, and landing puts the saved settings back. The flags isTravelInPlane and leftPlane_
// link these steps and keep one from running without the step before it. In the team modes a
// repeating check measures how long the owner stays in its spawn room, first warning and then
// damaging it until it leaves, dies or the match ends.
constexpr std::string_view kLog = "player";
constexpr std::string_view kSpawnHouseCheck = "SpawnHouseValidationChecking";

void RefreshControls() {
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) LevelUI::instance->onScreenControlManager->UpdateControlls();
}

// The start of the spawn room check and its later ticks must read the same clock, since their
// difference decides on warning and damage.
double RealNow() { return engine::Clock::Current().RealTime(); }

void SetFootstepsReact(engine::SceneObject& owner, bool react) {
    for (const auto& step : owner.FindAllInChildren<kit::Footstep>(true)) {
        if (step) step->reactToTriggerContacts = react;
    }
}

}  // namespace

// Subscribes to the plane and to the player's own parachute, keeping each handle for ReleasePlane.
// Every copy listens for the start, so that it is carried along, but the jump window concerns only
// the owner, who has the controls.
void MyPlayerController::SetupForSurvivalPlane() {
    plane_ = SurvivalPlaneController::intance;
    const engine::Ref<MyPlayerController> self(this);
    if (plane_) {
        planeStart_ = plane_->OnPlaneStart.AddListener([self] {
            if (self) self->OnPlaneStart();
        });
        if (OwnedHere()) {
            planeJumpEnable_ = plane_->OnPlaneJumpEnable.AddListener([self] {
                if (self) self->OnPlaneJumpEnable();
            });
            planeJumpDisable_ = plane_->OnPlaneJumpDisable.AddListener([self] {
                if (self) self->OnPlaneJumpDisable();
            });
        }
    }
    if (const engine::Ref<kit::ParachuteController> chute = Owner()->FindInChildren<kit::ParachuteController>(true)) {
        parachuteOpen_ = chute->openStarted.AddListener([self] {
            if (self) self->OnParachuteOpen();
        });
        // A landed player cannot open it again.
        const engine::Ref<kit::ParachuteController> held = chute;
        // Opening is barred before the body is restored. The chute has its own reference here
        // because the event may outlive the player's search for it.
        parachuteClosed_ = chute->closed.AddListener([held, self] {
            if (held) held->SetCanUseParachute(false);
            if (self) self->OnLandedFromPlane();
        });
    }
}

// Takes back the subscriptions by their stored handles. Clearing plane_ comes last, since the
// handles are removed through it; afterwards OnPlaneStart returns at once.
void MyPlayerController::ReleasePlane() {
    if (plane_) {
        (void)plane_->OnPlaneStart.RemoveListener(planeStart_);
        (void)plane_->OnPlaneJumpEnable.RemoveListener(planeJumpEnable_);
        (void)plane_->OnPlaneJumpDisable.RemoveListener(planeJumpDisable_);
    }
    if (const engine::Ref<kit::ParachuteController> chute = Owner()->FindInChildren<kit::ParachuteController>(true)) {
        (void)chute->openStarted.RemoveListener(parachuteOpen_);
        (void)chute->closed.RemoveListener(parachuteClosed_);
    }
    if (LevelManager::instance) (void)LevelManager::instance->OnGameStartEvent.RemoveListener(gameStart_);
    plane_ = {};
}

// Boards the player. The body is frozen for copies as well as for the owner, while input,
// streaming, camera and controls are changed for the owner alone.
void MyPlayerController::OnPlaneStart() {
    if (!plane_ || !plane_->playerContainer || !healthController) return;
    const engine::Ref<HealthController> body = healthController;
    const bool owner = OwnedHere();
    // Saved only when not yet aboard. A second start event would otherwise store the frozen body,
    // kinematic and without gravity, as the state to return to after landing.
    if (!isTravelInPlane) {
        beforePlane_ = {body->rigidbody.isKinematic, body->useGravity, body->capsule.isTrigger, body->freeMove.rotateWithCamera,
                        body->strafeMove.rotateWithCamera};
    }
    if (owner) {
        // Frozen in the air: no jump, no fall, nothing streamed while aboard.
        body->jumping = false;
        body->verticalSpeed = 0.0f;
        body->reachedHeight = Owner()->GetTransform().Position().y;
        // Set by hand and then held, because the ground check is switched off below and would find
        // no ground in the air.
        body->grounded = true;
        if (const engine::Ref<SyncPlayer> sync = Get<SyncPlayer>()) sync->EnableSendingPosRot(false);
        body->groundCheckEnabled = false;
        body->lockInput = true;
        if (const engine::Ref<kit::ThirdPersonInput> input = Get<kit::ThirdPersonInput>()) input->lockCameraInput = true;
        body->freeMove.rotateWithCamera = body->strafeMove.rotateWithCamera = false;
        body->crouching = false;
    }
    body->rigidbody.isKinematic = true;
    // The parent is set before the local position is zeroed, so zero means the container's origin
    // and not the world's.
    Owner()->GetTransform().SetParent(plane_->playerContainer, false);
    body->movementLocked = true;
    body->animationsOff = true;
    body->speedLocked = true;
    body->useGravity = false;
    body->capsule.isTrigger = true;
    // Must be set before RideThePlane starts, as its loop runs only while this flag holds.
    isTravelInPlane = true;
    if (owner) {
        Owner()->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        body->inputHorizontal = body->inputVertical = 0.0f;
        if (body->animator) {
            body->animator->SetFloat("InputHorizontal", 0.0f);
            body->animator->SetFloat("InputVertical", 0.0f);
        }
        if (plane_->planeCamera) plane_->planeCamera->SetEnabled(true);
        RefreshControls();
    }
    // Invisible and out of every contact while aboard.
    if (const engine::Ref<PlayerShaderEffect> effect = Get<PlayerShaderEffect>()) effect->Dissolve(0.0f);
    SetFootstepsReact(*Owner(), false);
    StartRoutine(RideThePlane());
}

// Puts the player back at the container's origin, unrotated, on each frame, so nothing else that
// moves the body can shift it inside the plane. It ends when OnParachuteOpen clears the flag, when
// the mode is no longer survival or when the player is gone.
engine::Routine MyPlayerController::RideThePlane() {
    const engine::Ref<MyPlayerController> self(this);
    while (self && self->isTravelInPlane && GameManager::currentGameMode() == GameMode::SurvivalMode) {
        self->Owner()->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        self->Owner()->GetTransform().SetLocalRotation(glm::quat(1, 0, 0, 0));
        co_await engine::NextFrame{};
    }
}

// Opens the jump window: from here the parachute accepts the player's own command, and the
// controls are refreshed to match.
void MyPlayerController::OnPlaneJumpEnable() {
    canParachuteJump = true;
    if (const engine::Ref<kit::ParachuteController> chute = Owner()->FindInChildren<kit::ParachuteController>(true)) {
        chute->SetCanUseParachute(true);
    }
    RefreshControls();
}

// Closes the jump window. A player who has already jumped is no longer travelling, so only the
// flag and the controls change for it.
void MyPlayerController::OnPlaneJumpDisable() {
    if (isTravelInPlane) {
        // The window closed with the player aboard: the forced drop.
        if (const engine::Ref<kit::ParachuteController> chute = Owner()->FindInChildren<kit::ParachuteController>(true)) {
            // Use is permitted before the forced opening, so the drop does not depend on
            // OnPlaneJumpEnable having run.
            chute->SetCanUseParachute(true);
            chute->ForceOpenParachute();
        }
    }
    canParachuteJump = false;
    RefreshControls();
}

void MyPlayerController::OnLandedFromPlane() {
    // The canopy gives back the body it took, which was the one frozen in the plane: on the
    // ground it is the body from before boarding again.
    const engine::Ref<HealthController> body = healthController;
    // Only the first landing after a ride restores the body. Clearing the flag keeps a later
    // closing of the parachute from writing the old values over newer ones.
    if (!leftPlane_ || !body) return;
    leftPlane_ = false;
    body->rigidbody.isKinematic = beforePlane_.kinematic;
    body->useGravity = beforePlane_.gravity;
    body->capsule.isTrigger = beforePlane_.trigger;
    body->freeMove.rotateWithCamera = beforePlane_.freeRotate;
    body->strafeMove.rotateWithCamera = beforePlane_.strafeRotate;
}

// Releases the player from the plane, for a chosen jump and for the forced drop alike. The body
// becomes visible and its footsteps react again on all copies; the part after the ownership test
// gives back the owner's input, streaming and view.
void MyPlayerController::OnParachuteOpen() {
    if (const engine::Ref<PlayerShaderEffect> effect = Get<PlayerShaderEffect>()) effect->DissolveToNormal(0.0f);
    SetFootstepsReact(*Owner(), true);
    // Read before the flag is cleared, because the detaching below depends on it. An opening
    // without a ride must neither change the parent nor arm the restore on landing.
    const bool wasAboard = isTravelInPlane;
    isTravelInPlane = false;
    canParachuteJump = false;
    // Out of the plane where it is now; the canopy flies it from here.
    if (wasAboard) {
        Owner()->GetTransform().SetParent({}, true);
        // Tells OnLandedFromPlane that the saved body settings are waiting to be put back.
        leftPlane_ = true;
    }
    if (healthController) healthController->movementLocked = false;
    if (!OwnedHere()) return;
    if (healthController) healthController->lockInput = false;
    if (const engine::Ref<kit::ThirdPersonInput> input = Get<kit::ThirdPersonInput>()) input->lockCameraInput = false;
    if (const engine::Ref<MP_vParachuteController> chute = Owner()->FindInChildren<MP_vParachuteController>(true)) {
        chute->openCloseInput.enabled = false;
    }
    // Streaming resumes only after the player has left the plane's container, so the first
    // position sent is that of the free body.
    if (const engine::Ref<SyncPlayer> sync = Get<SyncPlayer>()) sync->EnableSendingPosRot(true);
    if (plane_ && plane_->planeCamera) plane_->planeCamera->SetEnabled(false);
    RefreshControls();
}

// ---- the spawn-house check ----------------------------------------------------------------

void MyPlayerController::StartSpawnHouseValidationCheck() {
    // Copies are skipped, so the warning and the damage come from the owner's device alone.
    if (!GameManager::isCurrentGameTeamDeathMatch() || !OwnedHere()) return;
    // An earlier check is ended first, so a respawn starts a fresh count with a single timer and
    // no old message on the screen.
    StopSpawnHouseValidationCheck();
    const double start = RealNow();
    playerSpawnHouseValidationStartTime = start;
    // The damage clock starts at the moment damage becomes due, not at the spawn. With a limit of
    // 10 s, a first tick at 10.5 s charges for 0.5 s and not for 10.5 s.
    playerSpawnHouseValidationLastDamageAt = start + GameManager::playerSpawnHouseValidationGetDamageAt;
    const engine::Ref<MyPlayerController> self(this);
    ScheduleRepeating(std::string(kSpawnHouseCheck), GameManager::playerSpawnHouseValidationCheckInterval,
                      GameManager::playerSpawnHouseValidationCheckInterval, [self] {
                          if (self) self->SpawnHouseValidationChecking();
                      });
}

void MyPlayerController::StopSpawnHouseValidationCheck() {
    CancelScheduled(kSpawnHouseCheck);
    if (LevelUI::instance) LevelUI::instance->ShowSpawnHouseValidationMessage(false, true);
}

// A map or a team without a spawn room counts as outside, which ends the check at its first tick.
bool MyPlayerController::IsPlayerInSpawnHouse() const {
    const engine::Ref<MapSceneDetails> map = MapSceneDetails::instance;
    const engine::Ref<RoomArea> room = map ? map->SpawnRoomOf(playerTeamId) : engine::Ref<RoomArea>();
    return room && room->IsPointInside(Owner()->GetTransform().Position());
}

void MyPlayerController::SpawnHouseValidationChecking() {
    // Leaving the room ends the check, and walking back in does not resume it; it takes another
    // call of StartSpawnHouseValidationCheck.
    if (!IsPlayerInSpawnHouse() || isPlayerDeath() || GameManager::isGameOver) {
        StopSpawnHouseValidationCheck();
        return;
    }
    const double now = RealNow();
    const double elapsed = now - playerSpawnHouseValidationStartTime;
    const engine::Ref<LevelUI> hud = LevelUI::instance;
    // Tested before the warning: a time past the damage limit normally lies past the warning limit
    // too, and the warning branch would hide it.
    if (elapsed >= GameManager::playerSpawnHouseValidationGetDamageAt) {
        if (hud) hud->ShowSpawnHouseValidationMessage(true, false);
        // Fractions are cut off. At 3 points per second, 0.25 s gives 0.75, so no damage, and the
        // clock is left alone; at 0.5 s the sum is 1.5 and 1 point is dealt.
        const int damage = static_cast<int>(std::trunc((now - playerSpawnHouseValidationLastDamageAt) *
                                                       GameManager::playerSpawnHouseValidationDamagePerSecond));
        if (damage > 0 && healthController) {
            // Moved only when damage is dealt, so that short intervals add up until they reach a
            // whole point.
            playerSpawnHouseValidationLastDamageAt = now;
            base::Log::Info(kLog, "SpawnHouseValidation Give Damage = " + std::to_string(damage) + " at " + base::json::NumberText(now));
            kit::Damage hit(damage);
            // The player is both sender and receiver, so the hit names no opponent as its source.
            hit.sender = Owner();
            hit.receiver = Owner();
            hit.ignoreDefense = true;
            hit.activeRagdoll = true;
            hit.damageType = "SpawnHouseValidation";
            hit.hitPosition = Owner()->GetTransform().Position();
            healthController->TakeDamage(hit);
        }
    } else if (elapsed >= GameManager::playerSpawnHouseValidationShowWarningAt) {
        // Between the two limits the message appears without damage; the second argument separates
        // this warning from the damage message above.
        if (hud) hud->ShowSpawnHouseValidationMessage(true, true);
    }
}

}  // namespace game
