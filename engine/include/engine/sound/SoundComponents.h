#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/core/Component.h>
#include <engine/sound/Sound.h>

#include <glm/vec3.hpp>

#include <memory>

namespace engine {

/// A sound source on an object: the logic of `SoundSourceState`, advanced by real time (and
/// game time for delayed plays) every frame. Plays are recorded by the client's sound system.
class SoundSource final : public Component {
public:
    SoundSource() = default;
    SoundSource(const SoundSource& other)
        : Component(other), playOnStart(other.playOnStart), state_(other.state_), clipAsset_(other.clipAsset_) {}

    [[nodiscard]] SoundSourceState& State() noexcept { return state_; }
    [[nodiscard]] const SoundSourceState& State() const noexcept { return state_; }

    [[nodiscard]] const std::shared_ptr<const SoundClip>& Clip() const noexcept { return state_.Clip(); }
    void SetClip(std::shared_ptr<const SoundClip> clip) { state_.SetClip(std::move(clip)); }
    [[nodiscard]] float Volume() const noexcept { return state_.Volume(); }
    void SetVolume(float volume) noexcept { state_.SetVolume(volume); }
    [[nodiscard]] bool IsMuted() const noexcept { return state_.IsMuted(); }
    void SetMuted(bool muted) noexcept { state_.SetMuted(muted); }
    [[nodiscard]] bool Loops() const noexcept { return state_.Loops(); }
    void SetLoop(bool loop) noexcept { state_.SetLoop(loop); }
    [[nodiscard]] float SpatialBlend() const noexcept { return state_.SpatialBlend(); }
    void SetSpatialBlend(float blend) noexcept { state_.SetSpatialBlend(blend); }
    [[nodiscard]] bool IsPlaying() const noexcept { return state_.IsPlaying(); }
    void Play();
    /// Plays after `delaySeconds` of game time (or real time); see `SoundSourceState`.
    void PlayDelayed(float delaySeconds, SoundDelayTime time = SoundDelayTime::Scaled) {
        state_.PlayDelayed(delaySeconds, time);
    }
    void PlayOneShot(const std::shared_ptr<const SoundClip>& clip, float volumeScale = 1.0f);
    void Stop() noexcept { state_.Stop(); }
    void Pause() noexcept { state_.Pause(); }
    void UnPause() noexcept { state_.UnPause(); }

    /// A one-shot at a world point through a temporary source, gone after the clip's length.
    static void PlayClipAtPoint(const std::shared_ptr<const SoundClip>& clip, glm::vec3 point, float volume = 1.0f);

    bool playOnStart = false;

    /// The clip asset content named ("res:<path>"); empty when the clip was set in code.
    [[nodiscard]] const Ref<AudioClipAsset>& ClipSource() const noexcept { return clipAsset_; }
    void Serialize(Archive& a);
    void OnFieldsRead();
    void OnClonedFrom(const SoundSource& original);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDeactivate() override;

private:
    SoundSourceState state_;
    Ref<AudioClipAsset> clipAsset_;
};

/// The listener: the whole game's volume and pause.
class SoundListener final : public Component {
public:
    [[nodiscard]] static float Volume();
    static void SetVolume(float volume);
    [[nodiscard]] static bool IsPaused();
    static void SetPaused(bool paused);

    void Serialize(Archive& a);

private:
    void BoundSetVolume(float volume) { SetVolume(volume); }
    void BoundSetPaused(bool paused) { SetPaused(paused); }
};

}  // namespace engine
