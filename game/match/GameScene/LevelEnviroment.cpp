/*
 * Keeps a level's ambience running: a looping sound, endless thunder and a smooth trail behind the
 * main camera. OnStart remembers the camera's object and calls setupSound, which starts the loop,
 * follows setting changes and launches the Thunder routine. OnFrame then moves the owner, and
 * OnDestroyed ends the subscription.
 */
#include <game/match/GameScene/LevelEnviroment.h>

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>

#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/render/RenderComponents.h>

#include <algorithm>

namespace game {

void LevelEnviroment::OnStart() {
    if (const engine::Ref<engine::Camera> camera = engine::Camera::Main()) mainCameraTransform = camera->Owner();
    setupSound();
}

void LevelEnviroment::OnDestroyed() {
    SettingScreen::Unfollow({engine::Ref<LevelEnviroment>(this), &LevelEnviroment::OnSoundSettingChange});
}

void LevelEnviroment::setupSound() {
    if (myAudioSource) {
        myAudioSource->SetLoop(true);
        myAudioSource->SetVolume(0.3f);
        myAudioSource->Play();
        SettingScreen::Follow({engine::Ref<LevelEnviroment>(this), &LevelEnviroment::OnSoundSettingChange});
    }
    StartRoutine(Thunder());
}

void LevelEnviroment::OnSoundSettingChange() {
    if (myAudioSource) myAudioSource->SetMuted(!GameManager::isBGMusic());
}

engine::Routine LevelEnviroment::Thunder() {
    for (;;) {
        // The wait comes first, so no thunder sounds as the level starts; with the defaults the
        // first clap comes 5 to 15 seconds in.
        co_await engine::Seconds(engine::Random::Shared().Range(minTimeBetweenLightning, maxTimeBetweenLightning));
        const auto* clip = engine::Random::Shared().Element(std::span(LightningClips));
        // The effects player logs a missing clip and plays nothing, as it does while effects are off.
        GameManager::PlaySFXSound(clip ? engine::ClipOf(*clip) : nullptr, 1.0f);
    }
}

void LevelEnviroment::OnFrame() {
    if (!mainCameraTransform) return;
    engine::Transform& t = Owner()->GetTransform();
    const glm::vec3 target = mainCameraTransform->GetTransform().Position() + glm::vec3(0.0f, yOffset, 0.0f);
    // Each frame covers a share of the remaining gap: at speed 5 and a 0.02 s frame, 10%. The
    // clamp to 1 keeps a long frame from overshooting the target.
    const float step = std::clamp(followSpeed * static_cast<float>(engine::Clock::Current().Delta()), 0.0f, 1.0f);
    t.SetPosition(t.Position() + (target - t.Position()) * step);
}

}  // namespace game
