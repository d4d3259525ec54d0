/*
 * Models sound playback as state and a log of started sounds. A source keeps its clip, wait, pause
 * and one-shots, and reports each start to the current SoundSystem, which applies the listener
 * volume and stores the record. Time passes only through the two Advance methods, which must be
 * called with the elapsed time.
 */
#include <engine/sound/Sound.h>

#include <engine/core/Client.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Infinity counts as invalid and gives 0, not 1.
float Clamp01(float v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float Seconds(float v) noexcept { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

SoundSystem& SoundSystem::Current() {
    if (Client* client = Client::Current()) return client->Extension<SoundSystem>();
    thread_local SoundSystem system;  // no client on this thread: plain logic tests
    return system;
}

void SoundSystem::SetListenerVolume(float volume) noexcept { listenerVolume_ = Clamp01(volume); }

// There is no source to track this sound, so a temporary counts down its length; a clip of length
// 0 is gone at the next unpaused Advance.
void SoundSystem::PlayClipAtPoint(const std::shared_ptr<const SoundClip>& clip, glm::vec3 point, float volume) {
    if (!clip) return;
    SoundPlay play;
    play.clip = clip->name;
    play.volume = Clamp01(volume);
    play.oneShot = true;
    play.position = point;
    play.spatialBlend = 1.0f;
    Record(std::move(play));
    temporaries_.push_back({Seconds(clip->length)});
}

void SoundSystem::Advance(float unscaledDelta) {
    if (paused_) return;
    const float dt = Seconds(unscaledDelta);
    for (Temporary& t : temporaries_) t.remaining -= dt;
    std::erase_if(temporaries_, [](const Temporary& t) { return t.remaining <= 0.0f; });
}

void SoundSystem::Record(SoundPlay play) {
    // Fixed when recorded: 0.8 at listener volume 0.5 gives 0.4, and later changes of the listener
    // volume leave it alone.
    play.effectiveVolume = play.muted ? 0.0f : play.volume * listenerVolume_;
    plays_.push_back(std::move(play));
}

void SoundSystem::Reset() {
    plays_.clear();
    temporaries_.clear();
    listenerVolume_ = 1.0f;
    paused_ = false;
}

void SoundSourceState::SetClip(std::shared_ptr<const SoundClip> clip) {
    // Changing the clip also ends a pending wait and running one-shots.
    Stop();
    clip_ = std::move(clip);
}

void SoundSourceState::SetVolume(float volume) noexcept { volume_ = Clamp01(volume); }

void SoundSourceState::SetSpatialBlend(float blend) noexcept { spatialBlend_ = Clamp01(blend); }

void SoundSourceState::Play() {
    waiting_ = false;
    Start(0.0f);
}

// Starts from the beginning even when already playing. The delay is only noted in the record; the
// waiting is over by now.
void SoundSourceState::Start(float delay) {
    if (!clip_) return;
    playing_ = true;
    paused_ = false;
    time_ = 0.0f;
    SoundPlay play;
    play.clip = clip_->name;
    play.volume = volume_;
    play.loop = loop_;
    play.muted = muted_;
    play.source = id_;
    play.spatialBlend = spatialBlend_;
    play.delay = delay;
    SoundSystem::Current().Record(std::move(play));
}

void SoundSourceState::PlayDelayed(float delaySeconds, SoundDelayTime time) {
    if (!clip_) return;
    const float delay = Seconds(delaySeconds);
    if (delay <= 0.0f) {
        Play();
        return;
    }
    // The wait replaces what plays now, as a fresh play would.
    playing_ = false;
    paused_ = false;
    time_ = 0.0f;
    waiting_ = true;
    delayLeft_ = delay;
    // delayLeft_ counts down to nothing, so the asked delay is kept apart for the record.
    delayAsked_ = delay;
    delayTime_ = time;
}

void SoundSourceState::PlayOneShot(const std::shared_ptr<const SoundClip>& clip, float volumeScale) {
    if (!clip) return;
    SoundPlay play;
    play.clip = clip->name;
    // The scale has no upper limit: volume 0.5 with scale 3 records 1.5.
    play.volume = volume_ * (std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 0.0f);
    play.oneShot = true;
    play.muted = muted_;
    play.source = id_;
    play.spatialBlend = spatialBlend_;
    SoundSystem::Current().Record(std::move(play));
    oneShots_.push_back(Seconds(clip->length));
}

void SoundSourceState::Stop() noexcept {
    waiting_ = false;
    playing_ = false;
    paused_ = false;
    time_ = 0.0f;
    oneShots_.clear();
}

void SoundSourceState::Pause() noexcept {
    // A wait can be paused too, but a source with only one-shots running ignores the call.
    if (playing_ || waiting_) paused_ = true;
}

void SoundSourceState::UnPause() noexcept { paused_ = false; }

void SoundSourceState::Advance(float unscaledDelta, float scaledDelta) {
    if (paused_ || SoundSystem::Current().IsPaused()) return;
    const float dt = Seconds(unscaledDelta);
    for (float& left : oneShots_) left -= dt;
    std::erase_if(oneShots_, [](float left) { return left <= 0.0f; });
    if (waiting_) {
        // A real-time wait goes on when scaled time stands still; one-shots and the clip below use
        // unscaled time as well.
        delayLeft_ -= delayTime_ == SoundDelayTime::Real ? dt : Seconds(scaledDelta);
        if (delayLeft_ > 0.0f) return;
        waiting_ = false;
        // The clip starts when the wait ends; the rest of this step is not played.
        Start(delayAsked_);
        return;
    }
    if (!playing_ || !clip_) return;
    time_ += dt;
    const float length = Seconds(clip_->length);
    if (time_ < length) return;
    // A clip of length 2 at time 2.3 wraps to 0.3. Length 0 stops even when looping, which keeps
    // zero out of fmod.
    if (loop_ && length > 0.0f) {
        time_ = std::fmod(time_, length);
    } else {
        playing_ = false;
        time_ = 0.0f;
    }
}

}  // namespace engine
