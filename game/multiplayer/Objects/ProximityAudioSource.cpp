/*
 * Each frame moves the source's volume one step towards setVolume, starts playback while that
 * target is above 0, and stops it once the volume has reached 0.
 */
#include <game/multiplayer/Objects/ProximityAudioSource.h>

#include <engine/content/Archive.h>
#include <engine/core/Client.h>

#include <algorithm>

namespace game {

void ProximityAudioSource::Serialize(engine::Archive& a) {
    a.Field("source", source);
    a.Field("canPlay", canPlay);
    a.Field("fadeSpeed", fadeSpeed);
    a.Field("setVolume", setVolume);
    a.Field("fadeIn", fadeIn);
}

void ProximityAudioSource::OnStart() {
    if (!source) source = Get<engine::SoundSource>();
    if (source) source->SetLoop(true);
}

void ProximityAudioSource::OnFrame() {
    if (!canPlay || !source) return;
    engine::Client* client = engine::Client::Current();
    // Without a client the step is 0 and the volume holds. At 0.25 per second a 0.1 s frame gives
    // 0.025, so 0.49 rising to 0.5 ends at 0.5, not 0.515.
    const float step = client ? static_cast<float>(client->GetClock().Delta()) * fadeSpeed : 0.0f;
    const float volume = source->Volume();
    if (fadeIn && volume < setVolume) {
        source->SetVolume(std::min(volume + step, setVolume));
    } else if (volume > setVolume) {
        source->SetVolume(std::max(volume - step, setVolume));
    }
    if (setVolume > 0.0f && !source->IsPlaying()) source->Play();
    if (source->Volume() <= 0.0f) {
        source->SetClip(nullptr);
        source->Stop();
    }
}

}  // namespace game
