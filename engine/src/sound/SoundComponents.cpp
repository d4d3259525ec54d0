/*
 * Connects scene objects to the sound system. A source forwards its calls to its own playback
 * state and feeds that state the clock on each frame, while the listener settings go straight to
 * the current sound system. Plays at a point belong to no source, so a system added to the client
 * ages them instead.
 */
#include <engine/sound/SoundComponents.h>

#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

namespace engine {
namespace {

// The temporary sources of plays at a point age with the client's real time.
void EnsureTemporariesAdvance() {
    // Stored as a client extension, so the flag belongs to one client and repeated plays add the
    // system once.
    struct Installed {
        bool done = false;
    };
    Client* client = Client::Current();
    if (!client) return;
    Installed& installed = client->Extension<Installed>();
    if (installed.done) return;
    installed.done = true;
    client->AddSystem(FramePhase::Frame, "sound", [client] {
        SoundSystem::Current().Advance(static_cast<float>(client->GetClock().UnscaledDelta()));
    });
}

}  // namespace

void SoundSource::OnCreate() { state_.SetId(static_cast<std::uint64_t>(Id())); }

void SoundSource::OnStart() {
    if (playOnStart) Play();
}

void SoundSource::Play() { state_.Play(); }

void SoundSource::PlayOneShot(const std::shared_ptr<const SoundClip>& clip, float volumeScale) {
    state_.PlayOneShot(clip, volumeScale);
}

void SoundSource::OnFrame() {
    const Clock& clock = Clock::Current();
    // The unscaled delta goes first. Both arguments are floats, so swapping them would still
    // compile.
    state_.Advance(static_cast<float>(clock.UnscaledDelta()), static_cast<float>(clock.Delta()));
}

void SoundSource::OnDeactivate() { state_.Stop(); }

void SoundSource::PlayClipAtPoint(const std::shared_ptr<const SoundClip>& clip, glm::vec3 point, float volume) {
    EnsureTemporariesAdvance();
    SoundSystem::Current().PlayClipAtPoint(clip, point, volume);
}

float SoundListener::Volume() { return SoundSystem::Current().ListenerVolume(); }
void SoundListener::SetVolume(float volume) { SoundSystem::Current().SetListenerVolume(volume); }
bool SoundListener::IsPaused() { return SoundSystem::Current().IsPaused(); }
void SoundListener::SetPaused(bool paused) { SoundSystem::Current().SetPaused(paused); }

}  // namespace engine
