/*
 * Plays one named clip at a time by keeping a clock for it. Play copies the clip's name, length
 * and loop flag and rewinds the clock; OnFrame feeds frame time to Advance, which wraps the time
 * or stops at the end. Because the settings are copied at Play, changing the clip list later does
 * not touch a clip that is already running.
 */
#include <engine/anim/AnimationPlayer.h>

#include <base/Log.h>

#include <engine/core/Clock.h>

#include <cmath>
#include <set>

namespace engine {
namespace {

constexpr std::string_view kContext = "engine.animation";
const std::string kNone;

}  // namespace

void AnimationClipInfo::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("length", length);
    a.Field("loop", loop);
}

bool AnimationPlayer::Play() {
    // An unset default clip is no error, so it fails without the warning that an unknown name
    // gets.
    if (clip.empty()) return false;
    return Play(clip);
}

bool AnimationPlayer::Play(std::string_view name) {
    const AnimationClipInfo* info = GetClip(name);
    if (info == nullptr) {
        base::Log::Warning(kContext, "'" + std::string(Name()) + "' has no clip \"" + std::string(name) + "\"");
        return false;
    }
    current_ = info->name;
    // A length that is NaN, infinite or not positive becomes 0, which makes the first Advance stop
    // the clip.
    length_ = std::isfinite(info->length) && info->length > 0.0f ? info->length : 0.0f;
    loop_ = info->loop;
    time_ = 0.0f;
    playing_ = true;
    return true;
}

void AnimationPlayer::Stop() noexcept {
    playing_ = false;
    time_ = 0.0f;
}

void AnimationPlayer::Stop(std::string_view name) noexcept {
    if (IsPlaying(name)) Stop();
}

const std::string& AnimationPlayer::PlayingClip() const noexcept { return playing_ ? current_ : kNone; }

const AnimationClipInfo* AnimationPlayer::GetClip(std::string_view name) const noexcept {
    for (const AnimationClipInfo& c : clips) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Replacing a clip of the same name keeps names unique; GetClip returns the first match only.
void AnimationPlayer::AddClip(AnimationClipInfo info) {
    for (AnimationClipInfo& c : clips) {
        if (c.name == info.name) {
            c = std::move(info);
            return;
        }
    }
    clips.push_back(std::move(info));
}

void AnimationPlayer::Advance(float seconds) noexcept {
    if (!playing_ || !std::isfinite(seconds) || seconds <= 0.0f) return;
    time_ += seconds;
    if (time_ < length_) return;
    if (loop_ && length_ > 0.0f) {
        // fmod also covers a step longer than several cycles: at length 1.0, a time of 3.25
        // becomes 0.25.
        time_ = std::fmod(time_, length_);
    } else {
        Stop();
    }
}

void AnimationPlayer::OnStart() {
    if (playAutomatically && !clip.empty()) Play();
}

void AnimationPlayer::OnFrame() { Advance(static_cast<float>(Clock::Current().Delta())); }

void AnimationPlayer::Serialize(Archive& a) {
    a.Field("clips", clips);
    a.Field("clip", clip);
    a.Field("playAutomatically", playAutomatically);
    a.Method("Play", &AnimationPlayer::BoundPlay);
    // Stop is overloaded, so the cast picks the one without arguments.
    a.Method("Stop", static_cast<void (AnimationPlayer::*)()>(&AnimationPlayer::Stop));
}

FieldProblems AnimationPlayer::CheckFields() const {
    FieldProblems problems;
    // Views into the names in `clips`, which do not change during this check.
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const std::string at = "clips[" + std::to_string(i) + "]";
        const AnimationClipInfo& c = clips[i];
        if (c.name.empty()) problems.push_back({at + ".name", "a clip needs a name"});
        else if (!names.insert(c.name).second) problems.push_back({at + ".name", "a second clip named \"" + c.name + "\""});
        if (!std::isfinite(c.length) || c.length <= 0.0f) problems.push_back({at + ".length", "a clip lasts more than 0 seconds"});
    }
    if (!clip.empty() && GetClip(clip) == nullptr) problems.push_back({"clip", "no clip named \"" + clip + "\" in \"clips\""});
    return problems;
}

}  // namespace engine
