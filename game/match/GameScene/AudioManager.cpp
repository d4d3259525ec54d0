/*
 * Plays one music clip at a time through the sound source on its own object, fading by writing the
 * volume once a frame. The first manager to start becomes the shared instance and follows the
 * sound setting. Starting and stopping both go through StartFade, so a new fade replaces the
 * running one.
 */
#include <game/match/GameScene/AudioManager.h>

#include <game/core/GameManager.h>
#include <game/home/SettingScreen.h>

#include <engine/content/AssetViews.h>
#include <engine/core/Clock.h>

#include <algorithm>

namespace game {

void AudioManager::OnStart() {
    musicSource = Get<engine::SoundSource>();
    // A second manager in the scene keeps its source but registers nothing.
    if (instance) return;
    instance = engine::Ref<AudioManager>(this);
    SettingScreen::Follow({engine::Ref<AudioManager>(this), &AudioManager::OnSoundSettingChange});
}

void AudioManager::OnDestroyed() {
    SettingScreen::Unfollow({engine::Ref<AudioManager>(this), &AudioManager::OnSoundSettingChange});
    // A second manager must not clear the first one's registration.
    if (instance.Get() == this) instance = {};
}

void AudioManager::OnSoundSettingChange() {
    // Muting leaves the volume alone, so a running fade carries on unheard.
    if (musicSource) musicSource->SetMuted(!GameManager::isBGMusic());
}

void AudioManager::StartFade(engine::Routine fade) {
    // Two live fades would both write the volume each frame and pull against each other.
    if (!fade_.IsEmpty()) StopRoutine(fade_);
    fade_ = StartRoutine(std::move(fade));
}

void AudioManager::StartMusic(const engine::Ref<engine::AudioClipAsset>& clip) {
    if (!musicSource) return;
    musicSource->SetClip(engine::ClipOf(clip ? clip : GenralBgMusic));
    StartFade(FadeIn());
}

void AudioManager::StopMusic() { StartFade(FadeOut()); }

void AudioManager::PlayCreatureMusic(const engine::Ref<engine::AudioClipAsset>& clip) {
    if (isCreatureMusicStarted || !musicSource) return;
    // Set only once a source is known to exist, so a call made without one can be repeated later.
    isCreatureMusicStarted = true;
    musicSource->SetClip(engine::ClipOf(clip));
    StartFade(FadeIn());
}

void AudioManager::StopCreatureMusic() {
    // Without this check, a stop with no creature music on would fade out the level's own music.
    if (!isCreatureMusicStarted) return;
    isCreatureMusicStarted = false;
    StopMusic();
}

engine::Routine AudioManager::FadeIn() {
    if (!musicSource) co_return;
    musicSource->SetVolume(0.0f);
    musicSource->Play();
    const double start = engine::Clock::Current().Time();
    // It stops just above half volume, where the level's music stays.
    while (musicSource && musicSource->Volume() < 0.5f) {
        // The ramp aims at volume 1 over fadeDuration, so with 1 s the loop ends after about 0.5
        // s. The small floor avoids dividing by zero.
        const double t = (engine::Clock::Current().Time() - start) / std::max(fadeDuration, 1e-6f);
        musicSource->SetVolume(static_cast<float>(std::clamp(t, 0.0, 1.0)));
        co_await engine::NextFrame{};
    }
    fade_ = {};
}

engine::Routine AudioManager::FadeOut() {
    if (!musicSource) co_return;
    const float from = musicSource->Volume();
    const double start = engine::Clock::Current().Time();
    while (musicSource && musicSource->Volume() > 0.0f) {
        const double t = std::clamp((engine::Clock::Current().Time() - start) / std::max(fadeDuration, 1e-6f), 0.0, 1.0);
        // Scales from the starting volume: from 0.5, a quarter of the way through gives 0.375.
        musicSource->SetVolume(from * static_cast<float>(1.0 - t));
        co_await engine::NextFrame{};
    }
    if (musicSource) {
        musicSource->Stop();
        // Puts back the volume the fade began with, now that the source is stopped.
        musicSource->SetVolume(from);
    }
    fade_ = {};
}

}  // namespace game
