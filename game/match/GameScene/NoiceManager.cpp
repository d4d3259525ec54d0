/*
 * Fades a rig camera's noise gain by routines that run a step per frame. OnStart must have found
 * the noise first; without it the fades do nothing.
 */
#include <game/match/GameScene/NoiceManager.h>

#include <engine/content/Archive.h>
#include <engine/core/Clock.h>

#include <base/Log.h>

#include <algorithm>

namespace game {

void NoiceManager::Serialize(engine::Archive& a) {
    a.Field("virtualCamera", virtualCamera);
    a.Field("transitionDuration", transitionDuration);
    a.Method("EnableNoiseEffect", &NoiceManager::EnableNoiseEffect);
    a.Method("DisableNoiseEffect", &NoiceManager::DisableNoiseEffect);
    a.Method("PlayOnce", &NoiceManager::PlayOnce);
}

void NoiceManager::OnStart() {
    if (!virtualCamera) {
        base::Log::Error("game.match", "Virtual Camera not assigned!");
        return;
    }
    noise = virtualCamera->Noise();
    if (!noise) base::Log::Error("game.match", "Noise component not found on Virtual Camera!");
}

void NoiceManager::EnableNoiseEffect() {
    if (noise) StartRoutine(ChangeNoiseAmplitude(1.0f));
}

void NoiceManager::DisableNoiseEffect() {
    if (noise) StartRoutine(ChangeNoiseAmplitude(0.0f));
}

void NoiceManager::PlayOnce() { StartRoutine(PlayOnceOneTime(0.5f)); }

// The gain is read when the routine begins, so a fade continues from where the last one left it.
// With a duration of 1 s from 0 to 1, a timer of 0.25 s gives 0.25. A duration of 0 skips the
// loop, and with it the division, and sets the target at once.
engine::Routine NoiceManager::ChangeNoiseAmplitude(float targetAmplitude) {
    if (!noise) co_return;
    // A local reference keeps the whole fade on one noise component, even if the member is
    // reassigned between frames.
    const engine::Ref<engine::RigNoise> target = noise;
    const float start = target->amplitudeGain;
    float timer = 0.0f;
    while (timer < transitionDuration) {
        target->amplitudeGain = start + std::clamp(timer / transitionDuration, 0.0f, 1.0f) * (targetAmplitude - start);
        timer += static_cast<float>(engine::Clock::Current().Delta());
        co_await engine::NextFrame{};
    }
    target->amplitudeGain = targetAmplitude;
}

engine::Routine NoiceManager::PlayOnceOneTime(float waitTime) {
    EnableNoiseEffect();
    co_await engine::Seconds(waitTime);
    DisableNoiseEffect();
}

}  // namespace game
