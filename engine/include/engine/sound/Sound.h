#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// A sound asset. Nothing is decoded: a clip is its name and its length.
struct SoundClip {
    std::string name;
    float length = 0.0f;  ///< seconds
};

/// One play as the sound system records it; tests read these instead of listening.
struct SoundPlay {
    std::string clip;
    float volume = 1.0f;           ///< the source's volume times the one-shot's scale
    float effectiveVolume = 1.0f;  ///< `volume` times the listener volume, 0 when muted
    bool oneShot = false;
    bool loop = false;
    bool muted = false;
    std::optional<glm::vec3> position;  ///< set for plays at a point
    std::uint64_t source = 0;           ///< the playing source's id; 0 for plays at a point
    /// 0 heard flat (2D), 1 fully positional (3D); plays at a point are positional.
    float spatialBlend = 0.0f;
    /// Seconds the play waited after it was asked for (`PlayDelayed`); 0 for a plain play.
    float delay = 0.0f;
};

/// Which clock a delayed play waits on: game time (stops with a time scale of 0) or real time.
enum class SoundDelayTime : std::uint8_t { Scaled, Real };

/// The sound state of one client: the listener's volume, the global pause and the record of
/// plays. One per client (`Current()`), or per thread where no client runs.
class SoundSystem final {
public:
    /// This thread's sound system.
    [[nodiscard]] static SoundSystem& Current();

    [[nodiscard]] float ListenerVolume() const noexcept { return listenerVolume_; }
    /// Clamped to [0, 1].
    void SetListenerVolume(float volume) noexcept;
    /// While paused no source advances and nothing new is heard (plays are still recorded).
    [[nodiscard]] bool IsPaused() const noexcept { return paused_; }
    void SetPaused(bool paused) noexcept { paused_ = paused; }

    /// A one-shot at a world point through a temporary source, gone after the clip's length.
    /// A missing clip is ignored.
    void PlayClipAtPoint(const std::shared_ptr<const SoundClip>& clip, glm::vec3 point, float volume = 1.0f);
    /// Temporary sources of `PlayClipAtPoint` still playing.
    [[nodiscard]] std::size_t TemporaryCount() const noexcept { return temporaries_.size(); }
    /// Advances the temporary sources by real seconds.
    void Advance(float unscaledDelta);

    [[nodiscard]] std::span<const SoundPlay> Plays() const noexcept { return plays_; }
    void ClearPlays() noexcept { plays_.clear(); }
    void Record(SoundPlay play);

    /// Back to the start state: volume 1, not paused, nothing playing or recorded.
    void Reset();

private:
    struct Temporary {
        float remaining = 0.0f;
    };
    std::vector<SoundPlay> plays_;
    std::vector<Temporary> temporaries_;
    float listenerVolume_ = 1.0f;
    bool paused_ = false;
};

/// The logic of a sound source: its clip, play state and settings. The `SoundSource`
/// component holds one and advances it by real time each frame. Plays go to
/// `SoundSystem::Current()`.
class SoundSourceState final {
public:
    explicit SoundSourceState(std::uint64_t id = 0) : id_(id) {}
    /// The id its plays are recorded with (the owner's instance id).
    void SetId(std::uint64_t id) noexcept { id_ = id; }

    [[nodiscard]] const std::shared_ptr<const SoundClip>& Clip() const noexcept { return clip_; }
    /// Setting a clip stops the current one.
    void SetClip(std::shared_ptr<const SoundClip> clip);

    [[nodiscard]] float Volume() const noexcept { return volume_; }
    void SetVolume(float volume) noexcept;
    [[nodiscard]] bool IsMuted() const noexcept { return muted_; }
    void SetMuted(bool muted) noexcept { muted_ = muted; }
    [[nodiscard]] bool Loops() const noexcept { return loop_; }
    void SetLoop(bool loop) noexcept { loop_ = loop; }
    /// 0 flat (2D) to 1 fully positional (3D), clamped; recorded with every play.
    [[nodiscard]] float SpatialBlend() const noexcept { return spatialBlend_; }
    void SetSpatialBlend(float blend) noexcept;

    /// Plays the clip from the start (also when it is already playing); cancels a delayed play.
    /// Without a clip, nothing.
    void Play();
    /// Plays the clip from the start once `delaySeconds` of `time` have passed (at once for 0
    /// or less); asking again replaces the wait. Waiting is not playing; `Stop`, `Play` and a
    /// new clip cancel it, and it holds while the source or the sound system is paused.
    void PlayDelayed(float delaySeconds, SoundDelayTime time = SoundDelayTime::Scaled);
    /// True while a delayed play waits.
    [[nodiscard]] bool IsWaitingToPlay() const noexcept { return waiting_; }
    /// Seconds the delayed play still waits (0 when none waits) and the clock it waits on.
    [[nodiscard]] float DelayRemaining() const noexcept { return waiting_ ? delayLeft_ : 0.0f; }
    [[nodiscard]] SoundDelayTime DelayTime() const noexcept { return delayTime_; }
    /// Plays `clip` once beside whatever plays, at the source's volume times `volumeScale`.
    void PlayOneShot(const std::shared_ptr<const SoundClip>& clip, float volumeScale = 1.0f);
    void Stop() noexcept;
    void Pause() noexcept;
    void UnPause() noexcept;

    /// True while the clip plays (paused or ended is not playing); one-shots are not counted.
    [[nodiscard]] bool IsPlaying() const noexcept { return playing_ && !paused_; }
    [[nodiscard]] bool IsPaused() const noexcept { return paused_; }
    /// Seconds into the clip.
    [[nodiscard]] float Time() const noexcept { return time_; }
    /// One-shots still sounding.
    [[nodiscard]] std::size_t OneShotCount() const noexcept { return oneShots_.size(); }

    /// Advances by real seconds: a clip ends after its length unless it loops. Nothing moves
    /// while the source or the whole sound system is paused. A delayed play waiting on game
    /// time moves by `scaledDelta`; the one-argument form takes both as equal.
    void Advance(float unscaledDelta, float scaledDelta);
    void Advance(float unscaledDelta) { Advance(unscaledDelta, unscaledDelta); }

private:
    void Start(float delay);

    friend class SoundSource;  // declares the settings as content fields
    std::shared_ptr<const SoundClip> clip_;
    std::vector<float> oneShots_;  // seconds left of each
    std::uint64_t id_ = 0;
    float volume_ = 1.0f;
    float time_ = 0.0f;
    float spatialBlend_ = 0.0f;
    float delayLeft_ = 0.0f;
    float delayAsked_ = 0.0f;
    SoundDelayTime delayTime_ = SoundDelayTime::Scaled;
    bool waiting_ = false;
    bool muted_ = false;
    bool loop_ = false;
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace engine
