#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>
#include <engine/core/Routine.h>
#include <engine/sound/SoundComponents.h>

namespace game {

/// A story level's music source: music fades in when the player reaches a waypoint that starts
/// it and out when the next one is activated, and a living creature plays its own. Follows the
/// music setting.
class AudioManager final : public engine::Component {
public:
    void Serialize(engine::Archive& a) {
        a.Field("fadeDuration", fadeDuration);
        a.Field("GenralBgMusic", GenralBgMusic);
    }

    static inline thread_local engine::Ref<AudioManager> instance;

    engine::Ref<engine::SoundSource> musicSource;
    float fadeDuration = 1.0f;
    engine::Ref<engine::AudioClipAsset> GenralBgMusic;
    bool isCreatureMusicStarted = false;

    /// Fades `clip` in; without one, the level's default music.
    void StartMusic(const engine::Ref<engine::AudioClipAsset>& clip);
    void StopMusic();
    /// Once until `StopCreatureMusic`.
    void PlayCreatureMusic(const engine::Ref<engine::AudioClipAsset>& clip);
    void StopCreatureMusic();
    void OnSoundSettingChange();

protected:
    void OnStart() override;
    void OnDestroyed() override;

private:
    void StartFade(engine::Routine fade);
    engine::Routine FadeIn();
    engine::Routine FadeOut();
    engine::RoutineHandle fade_;
};

}  // namespace game
