/*
 * Plays one camera shot at a time for a level. PlayCinematic checks the index, switches the rig
 * camera on, puts it on the shot's track and starts Shot, which moves it frame by frame. When the
 * track is done, Shot raises the completion event, turns the camera off and calls the touch
 * control helper. The camera may be missing; the timing and the event still run.
 */
#include <game/match/CinematicManager.h>

#include <game/hud/LevelUI.h>

#include <base/Log.h>
#include <engine/core/Clock.h>

#include <algorithm>

namespace game {

namespace {
void ShowTouchControls() {
    // Levels without a HUD or without touch controls pass through here unchanged.
    if (LevelUI::instance && LevelUI::instance->onScreenControlManager) {
        LevelUI::instance->onScreenControlManager->disableAllControll(false);
    }
}
}  // namespace

void CinematicManager::OnStart() {
    // The first manager to start keeps the static reference; a later one does not replace it.
    if (!instance) instance = engine::Ref<CinematicManager>(this);
    if (cinematicCamera) cinematicCamera->Owner()->SetActive(false);
}

void CinematicManager::OnDestroyed() {
    if (instance.Get() == this) instance = {};
}

void CinematicManager::PlayCinematic(int shotIndex) {
    if (shotIndex < 0 || shotIndex >= static_cast<int>(cameraShots.size())) {
        base::Log::Error("game.match", "Invalid shot index.");
        return;
    }
    const CameraShot& shot = cameraShots[static_cast<std::size_t>(shotIndex)];
    if (cinematicCamera) {
        cinematicCamera->Owner()->SetActive(true);
        cinematicCamera->Body().type = engine::RigBodyType::Dolly;
        cinematicCamera->Body().path = shot.dollyTrack;
        // Normalized units make position run from 0 to 1, which is what Shot writes.
        cinematicCamera->Body().positionUnits = engine::PathUnits::Normalized;
        cinematicCamera->lookAt = shot.target;
    }
    StartRoutine(Shot(shotIndex));
}

engine::Routine CinematicManager::Shot(int shotIndex) {
    const CameraShot& shot = cameraShots[static_cast<std::size_t>(shotIndex)];
    const float length = shot.dollyTrack ? shot.dollyTrack->PathLength() : 0.0f;
    float distance = 0.0f;
    // The dolly's position is the fraction of the track travelled; a track of no length ends at once.
    if (!(shot.speed > 0.0f)) base::Log::Error("game.match", "shot " + shot.shotName + " has no speed; it ends at once");
    while (shot.speed > 0.0f && length > distance) {
        // With a track of length 10, speed 2 and a frame of 0.5 s, distance grows by 1 and
        // position by 0.1, so the ride takes 5 s. The cap at 1 catches the last frame's overshoot.
        distance += static_cast<float>(engine::Clock::Current().Delta()) * shot.speed;
        if (cinematicCamera) cinematicCamera->Body().position = std::min(distance / length, 1.0f);
        co_await engine::NextFrame{};
    }
    co_await engine::Seconds(0.5);
    // Raised while the rig camera is still on, so listeners run before the view is handed back.
    cameraShots[static_cast<std::size_t>(shotIndex)].onComplete.Raise();
    if (cinematicCamera) cinematicCamera->Owner()->SetActive(false);
    ShowTouchControls();
}

}  // namespace game
