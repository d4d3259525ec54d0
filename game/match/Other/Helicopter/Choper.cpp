/*
 * Plays the landing and pick-up sequences around a copy of the player's agent, and leans or shakes
 * the helicopter's body on request. On start it hides both timelines and puts the copy in the
 * placeholder's seat. Starting a sequence shows its timeline and schedules the closing step after
 * a fixed delay, whatever the timeline's own length. The closing step raises an event, hides the
 * timeline and hands over to ChoperManager, whose landed and away flags turn a repeated call into
 * nothing.
 */
#include <game/match/Other/Helicopter/Choper.h>

#include <game/core/GameManager.h>
#include <game/core/LevelScript/GameData.h>
#include <game/economy/ClothSelection/PreviewPlayerController.h>
#include <game/match/Other/Helicopter/ChoperManager.h>

#include <base/Log.h>
#include <character/ShooterMeleeInput.h>
#include <engine/anim/Tweens.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/physics/RigidBody.h>

namespace game {

namespace {
constexpr std::string_view kLog = "match.helicopter";
}

void Choper::Serialize(engine::Archive& a) {
    a.Field("ChoperObject", ChoperObject);
    a.Field("turbulenceIntensity", turbulenceIntensity);
    a.Field("isTurbulenceActive", isTurbulenceActive);
    a.Field("playerAnimator", playerAnimator);
    a.Field("takeDownTimeline", takeDownTimeline);
    a.Field("takeUpTimeline", takeUpTimeline);
    a.Field("leanAngle", leanAngle);
    a.Field("leanDuration", leanDuration);
    a.Field("returnDuration", returnDuration);
    a.Field("OnPlayerLandedEvent", OnPlayerLandedEvent);
    a.Field("OnPlayerAwayEvent", OnPlayerAwayEvent);
    a.Field("OnTakeUpStartedEvent", OnTakeUpStartedEvent);
    a.Method("StartLean", &Choper::StartLean);
    a.Method("StopLean", &Choper::StopLean);
    a.Method("ActivateTurbulence", &Choper::ActivateTurbulence);
    a.Method("DeactivateTurbulence", &Choper::DeactivateTurbulence);
    a.Method("StartTakeDown", &Choper::StartTakeDown);
    a.Method("StartTakeUp", &Choper::StartTakeUp);
    a.Method("OnPlayerLand", &Choper::OnPlayerLand);
    a.Method("OnPlayerAway", &Choper::OnPlayerAway);
}

void Choper::OnStart() {
    if (takeDownTimeline) takeDownTimeline->Owner()->SetActive(false);
    if (takeUpTimeline) takeUpTimeline->Owner()->SetActive(false);
    SetupPlayer();
}

void Choper::SetupPlayer() {
    if (!playerAnimator) return;
    const engine::Ref<engine::SceneObject> placeholder = playerAnimator->Owner();
    // Hidden before the copy is attempted, so every early return below leaves the seat without a
    // visible placeholder, while the timed landing and leaving still work.
    placeholder->SetActive(false);
    const std::shared_ptr<DBPlayerInfo> agent = GameData::intance().currentPlayerInfo();
    // Created under the placeholder's parent, so the copy moves with the cabin. A missing agent
    // and a failed creation both end in the empty reference handled below.
    cabinPlayer = agent ? PreviewPlayerController::Create(agent->AssetId, placeholder->GetTransform().Parent()) : engine::Ref<PreviewPlayerController>();
    if (!cabinPlayer) {
        base::Log::Warning(kLog, "no copy of the player's agent in the cabin: the sequences play with the placeholder hidden");
        return;
    }
    const engine::Ref<engine::SceneObject> copy = cabinPlayer->Owner();
    // The copy is carried by its parent. A rigid body of its own could let physics move it off the
    // seat, and live input could steer it.
    if (const auto body = copy->Get<engine::RigidBody>()) copy->RemoveComponent(body);
    if (const auto input = copy->Get<kit::ShooterMeleeInput>()) input->SetEnabled(false);
    // The player's look and story loadout, with the weapon skins.
    cabinPlayer->ShowLook(GameData::intance().GetMyPlayerData(), "storyModeWeapon");
    copy->GetTransform().SetPosition(placeholder->GetTransform().Position());
    copy->GetTransform().SetRotation(placeholder->GetTransform().Rotation());
    cabinPlayer->UpdatePlayerDissolve();
    const engine::Ref<engine::Animator> animator = copy->FindInChildren<engine::Animator>(true);
    // Without an animator the copy just sits there, and the timelines stay bound to the hidden
    // placeholder.
    if (!animator) return;
    ReplaceAnimatorInTimeLine(takeDownTimeline, playerAnimator, animator);
    ReplaceAnimatorInTimeLine(takeUpTimeline, playerAnimator, animator);
}

void Choper::ReplaceAnimatorInTimeLine(const engine::Ref<engine::TimelinePlayer>& timeline,
                                       const engine::Ref<engine::Animator>& oldAnimator,
                                       const engine::Ref<engine::Animator>& newAnimator) {
    if (timeline) (void)timeline->Rebind(oldAnimator, newAnimator);
}

void Choper::StartLean() {
    if (isLeaning || !ChoperObject) return;
    // Flipped when the tween starts, not when it ends: with the default 0.5 second lean, a
    // StopLean after 0.1 seconds is already accepted.
    isLeaning = true;
    (void)engine::Tweens::Start(
        engine::Tweens::Rotate(ChoperObject, glm::vec3(leanAngle, 0.0f, 0.0f), leanDuration).WithEase(engine::Ease::InOutSine));
}

void Choper::StopLean() {
    if (!isLeaning || !ChoperObject) return;
    isLeaning = false;
    (void)engine::Tweens::Start(engine::Tweens::Rotate(ChoperObject, glm::vec3(0.0f), returnDuration).WithEase(engine::Ease::InOutSine));
}

void Choper::ActivateTurbulence() {
    isTurbulenceActive = true;
    // Each start adds a shaker: two started legs shake twice as hard until it is switched off.
    StartRoutine(Shake());
}

// The flag is shared, so one call ends every running shaker at its next check. The body stays
// where the shaking left it.
void Choper::DeactivateTurbulence() { isTurbulenceActive = false; }

engine::Routine Choper::Shake() {
    // Counted while it runs, also when the routine is stopped with its object.
    struct Count {
        int& n;
        explicit Count(int& counter) : n(counter) { ++n; }
        ~Count() { --n; }
        // A copy would count down on destruction without ever having counted up.
        Count(const Count&) = delete;
        Count& operator=(const Count&) = delete;
    } const count(shakers_);
    while (isTurbulenceActive) {
        if (ChoperObject) {
            engine::Random& random = engine::Random::Shared();
            const float a = random.Range(-1.0f, 1.0f);
            const float b = random.Range(-1.0f, 1.0f);
            const float c = random.Range(-1.0f, 1.0f);
            // Scaled by frame time: intensity 1 and a frame of 0.02 seconds move each axis by at
            // most 0.02. The offset is added to the current position, so the body wanders instead
            // of shaking around a fixed point.
            const float step = turbulenceIntensity * static_cast<float>(engine::Clock::Current().Delta());
            engine::Transform& t = ChoperObject->GetTransform();
            t.SetLocalPosition(t.LocalPosition() + glm::vec3(a, b, c) * step);
        }
        co_await engine::NextFrame{};
    }
}

void Choper::StartTakeDown() {
    // ChoperManager::OnRouteEnded reads this flag to tell that a landing is on its way and its
    // fallback is not needed. It is set even without a timeline, since the timer below lands the
    // squad anyway.
    takeDownStarted_ = true;
    if (takeDownTimeline) {
        takeDownTimeline->Owner()->SetActive(true);
        takeDownTimeline->Play();
    }
    base::Log::Info(kLog, "takeDownTimeline Called!");
    const engine::Ref<Choper> self(this);
    Schedule("OnPlayerLand", kTakeDownSeconds, [self] { self->OnPlayerLand(); });
}

void Choper::OnPlayerLand() {
    const engine::Ref<ChoperManager> manager = ChoperManager::instance;
    if (manager && manager->IsPlayerLanded) return;
    base::Log::Info(kLog, "OnPlayerLand Called!");
    // Raised before the manager sets IsPlayerLanded, so a listener that reads the flag still finds
    // it false. Without a manager nothing sets it, and each call raises the event again.
    OnPlayerLandedEvent.Raise();
    if (takeDownTimeline) takeDownTimeline->Owner()->SetActive(false);
    if (manager) manager->OnChoperLandLevelStart();
}

void Choper::StartTakeUp() {
    takeUpStarted_ = true;
    if (takeUpTimeline) {
        takeUpTimeline->Owner()->SetActive(true);
        takeUpTimeline->Play();
    }
    OnTakeUpStartedEvent.Raise();
    // The player in the level goes at the start of the pick-up, kTakeUpSeconds before
    // OnPlayerAway, so only the cabin copy is shown during the sequence.
    if (const engine::Ref<ChoperManager> manager = ChoperManager::instance) manager->DisablePlayer();
    const engine::Ref<Choper> self(this);
    Schedule("OnPlayerAway", kTakeUpSeconds, [self] { self->OnPlayerAway(); });
}

void Choper::OnPlayerAway() {
    const engine::Ref<ChoperManager> manager = ChoperManager::instance;
    // The same guard as for the landing: the manager sets the flag in OnChoperAwayLevelComplete,
    // after the event below.
    if (manager && manager->IsPlayerAway) return;
    OnPlayerAwayEvent.Raise();
    if (takeUpTimeline) takeUpTimeline->Owner()->SetActive(false);
    if (manager) manager->OnChoperAwayLevelComplete();
}

}  // namespace game
