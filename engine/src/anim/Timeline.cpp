/*
 * Plays timeline assets on scene objects. An asset holds tracks of clips and markers, and a player
 * binds those tracks by name to its own animators and objects. A system walks the active players
 * each frame and calls Evaluate, which moves the time forward and has Apply start animator states,
 * switch objects on or off and raise signals for the stretch just passed. Resolve caches which
 * binding serves which track. Signals may run other code, so the new time is stored before they
 * are raised and the player is checked again after them.
 */
#include <engine/anim/Timeline.h>

#include "core/ActiveComponents.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <base/Log.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace engine {

template <>
struct EnumNames<TimelineTrackKind> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Animation"}, {1, "Activation"}, {2, "Signal"}};
        return e;
    }
};

namespace {

constexpr std::string_view kContext = "engine.timeline";

void Install(Client& client);

std::vector<Ref<TimelinePlayer>>& Players() { return detail::ActiveComponents<TimelinePlayer>(&Install); }

void Install(Client& client) {
    // First in the animation phase, so the animators step the states a timeline just played.
    Client* c = &client;
    client.AddSystem(FramePhase::Animation, "timelines", [c] {
        const Clock& clock = c->GetClock();
        const std::vector<Ref<TimelinePlayer>> players = Players();  // a copy: signals may switch them
        for (const Ref<TimelinePlayer>& p : players) {
            // Tested at each player's turn, since a signal raised by an earlier one may have
            // stopped, disabled or destroyed it.
            if (p && p->IsActiveAndEnabled() && p->IsPlaying()) p->Evaluate(p->unscaledTime ? clock.UnscaledDelta() : clock.Delta());
        }
    }, -100);
}

// Leaves out `from` and takes in `to`, so steps that follow each other pass a moment once: with
// steps 0 to 0.5 and 0.5 to 1, a clip at 0.5 fires in the first only. `inclusive` adds the start
// itself after Play or a seek; without it an item at 0 would be missed.
bool Within(double t, double from, double to, bool inclusive) { return (inclusive ? t >= from : t > from) && t <= to; }

}  // namespace

// ---- asset ------------------------------------------------------------------------------

void TimelineClip::Serialize(Archive& a) {
    a.Field("start", start);
    a.Field("duration", duration);
    a.Field("state", state);
    a.Field("layer", layer);
}

void TimelineMarker::Serialize(Archive& a) {
    a.Field("time", time);
    a.Field("signal", signal);
}

void TimelineTrack::Serialize(Archive& a) {
    a.Field("name", name);
    a.Field("kind", kind);
    a.Field("clips", clips);
    a.Field("markers", markers);
}

void TimelineAsset::Serialize(Archive& a) {
    a.Field("duration", duration);
    a.Field("tracks", tracks);
}

double TimelineAsset::Duration() const noexcept {
    // A positive finite duration wins even when clips run past it. Otherwise the latest clip end
    // or marker counts: a clip of 2 seconds starting at 1 and a marker at 4 give 4.
    if (duration > 0.0f && std::isfinite(duration)) return duration;
    double end = 0.0;
    for (const TimelineTrack& t : tracks) {
        for (const TimelineClip& c : t.clips) end = std::max(end, static_cast<double>(c.start) + c.duration);
        for (const TimelineMarker& m : t.markers) end = std::max(end, static_cast<double>(m.time));
    }
    return std::isfinite(end) ? end : 0.0;
}

int TimelineAsset::TrackIndex(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

FieldProblems TimelineAsset::CheckFields() const {
    FieldProblems problems;
    // The range tests in this method are written as a negated comparison so that NaN, which fails
    // the comparison, is reported too.
    if (!(duration >= 0.0f)) problems.push_back({"duration", "the duration is not negative"});
    // Names must differ because bindings find their track by name and TrackIndex returns the first
    // match.
    std::set<std::string> names;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TimelineTrack& t = tracks[i];
        const std::string at = "tracks[" + std::to_string(i) + "]";
        if (t.name.empty()) problems.push_back({at + ".name", "a track has a name"});
        else if (!names.insert(t.name).second) problems.push_back({at + ".name", "two tracks are named \"" + t.name + "\""});
        // Markers are allowed on the other kinds as well, since Apply gathers them from every
        // track.
        if (t.kind == TimelineTrackKind::Signal && !t.clips.empty()) {
            problems.push_back({at + ".clips", "a signal track has markers only"});
        }
        for (std::size_t k = 0; k < t.clips.size(); ++k) {
            const TimelineClip& c = t.clips[k];
            const std::string clip = at + ".clips[" + std::to_string(k) + "]";
            if (!(c.start >= 0.0f)) problems.push_back({clip + ".start", "a clip starts at 0 or later"});
            if (!(c.duration > 0.0f)) problems.push_back({clip + ".duration", "a clip lasts longer than 0"});
            if (t.kind == TimelineTrackKind::Animation && c.state.empty()) {
                problems.push_back({clip + ".state", "an animation clip names the state it plays"});
            }
        }
        for (std::size_t k = 0; k < t.markers.size(); ++k) {
            const TimelineMarker& m = t.markers[k];
            const std::string marker = at + ".markers[" + std::to_string(k) + "]";
            if (!(m.time >= 0.0f)) problems.push_back({marker + ".time", "a marker stands at 0 or later"});
            if (m.signal.empty()) problems.push_back({marker + ".signal", "a marker names its signal"});
        }
    }
    return problems;
}

// ---- player -----------------------------------------------------------------------------

void TimelineBinding::Serialize(Archive& a) {
    a.Field("track", track);
    a.Field("animator", animator);
    a.Field("object", object);
}

void TimelineSignalReceiver::Serialize(Archive& a) {
    a.Field("signal", signal);
    a.Field("reaction", reaction);
}

void TimelinePlayer::Serialize(Archive& a) {
    a.Field("timeline", timeline);
    a.Field("playOnStart", playOnStart);
    a.Field("unscaledTime", unscaledTime);
    a.Field("bindings", bindings);
    a.Field("signals", signals);
    a.Field("onCompleted", onCompleted);
    a.Method("Play", &TimelinePlayer::Play);
    a.Method("Stop", &TimelinePlayer::Stop);
}

FieldProblems TimelinePlayer::CheckFields() const {
    FieldProblems problems;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const TimelineBinding& b = bindings[i];
        const std::string at = "bindings[" + std::to_string(i) + "]";
        if (!timeline) {
            problems.push_back({at, "bindings name tracks of a timeline, and none is set"});
            continue;
        }
        const int track = timeline->TrackIndex(b.track);
        if (track < 0) {
            problems.push_back({at + ".track", "the timeline has no track \"" + b.track + "\""});
            continue;
        }
        const TimelineTrackKind kind = timeline->tracks[static_cast<std::size_t>(track)].kind;
        // The kind decides which of the two references must be set, and the other must stay null.
        // The tests form one chain, so a binding gets at most one message.
        if (kind == TimelineTrackKind::Animation && (b.animator.IsNull() || !b.object.IsNull())) {
            problems.push_back({at, "an animation track binds an \"animator\" only"});
        } else if (kind == TimelineTrackKind::Activation && (b.object.IsNull() || !b.animator.IsNull())) {
            problems.push_back({at, "an activation track binds an \"object\" only"});
        } else if (kind == TimelineTrackKind::Signal) {
            problems.push_back({at + ".track", "a signal track binds nothing"});
        }
    }
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (signals[i].signal.empty()) problems.push_back({"signals[" + std::to_string(i) + "].signal", "a receiver names its signal"});
    }
    return problems;
}

// Does nothing while already playing, so a restart needs Stop first. The time goes back to 0, so a
// seek must come after this call. Nothing is applied until the next Evaluate.
void TimelinePlayer::Play() {
    if (playing_) return;
    if (!timeline) {
        base::Log::Warning(kContext, "Play on \"" + std::string(Name()) + "\" without a timeline; nothing plays");
        return;
    }
    time_ = 0.0;
    playing_ = true;
    inclusive_ = true;
}

// Raises no onCompleted and leaves animators and objects as the last step set them.
void TimelinePlayer::Stop() {
    playing_ = false;
    time_ = 0.0;
}

// Animation clips and markers that are jumped over do not fire, but those exactly at the new time
// do, at the next Evaluate while playing. Activation tracks take the state of the new time in that
// same step.
void TimelinePlayer::SetTime(double seconds) {
    time_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, Duration()) : 0.0;
    inclusive_ = true;
}

void TimelinePlayer::Resolve() const {
    // The cached table is kept while the timeline, the number of bindings and the number of tracks
    // stay the same.
    if (resolvedFor_ == timeline && resolvedBindings_ == bindings.size() && (timeline.IsNull() || resolved_.size() == timeline->tracks.size())) {
        return;
    }
    resolvedFor_ = timeline;
    resolvedBindings_ = bindings.size();
    resolved_.assign(timeline ? timeline->tracks.size() : 0, -1);
    // Tracks A and B with a single binding for B give {-1, 0}. When several bindings name one
    // track, the first wins.
    for (std::size_t b = 0; b < bindings.size(); ++b) {
        const int track = timeline ? timeline->TrackIndex(bindings[b].track) : -1;
        if (track >= 0 && resolved_[static_cast<std::size_t>(track)] < 0) resolved_[static_cast<std::size_t>(track)] = static_cast<int>(b);
    }
}

// The pointer leads into `bindings`, so it must not be kept once that vector grows.
const TimelineBinding* TimelinePlayer::BindingOf(std::size_t track) const {
    Resolve();
    const int b = track < resolved_.size() ? resolved_[track] : -1;
    return b >= 0 ? &bindings[static_cast<std::size_t>(b)] : nullptr;
}

TimelineBinding* TimelinePlayer::BindingOf(std::size_t track) {
    // as_const picks the const overload; without it this would call itself without end. Casting
    // const away is allowed because the player itself is not const here.
    return const_cast<TimelineBinding*>(std::as_const(*this).BindingOf(track));
}

std::vector<TimelineOutput> TimelinePlayer::Outputs() const {
    std::vector<TimelineOutput> out;
    if (!timeline) return out;
    for (std::size_t i = 0; i < timeline->tracks.size(); ++i) {
        TimelineOutput o{timeline->tracks[i].name, timeline->tracks[i].kind, {}, {}};
        if (const TimelineBinding* b = BindingOf(i)) {
            o.animator = b->animator;
            o.object = b->object;
        }
        out.push_back(std::move(o));
    }
    return out;
}

Ref<Animator> TimelinePlayer::GetAnimator(std::string_view track) const {
    const int i = timeline ? timeline->TrackIndex(track) : -1;
    const TimelineBinding* b = i >= 0 ? BindingOf(static_cast<std::size_t>(i)) : nullptr;
    return b != nullptr ? b->animator : Ref<Animator>();
}

// Gives null only when the timeline or the track is missing. An unbound track gets a new empty
// binding, which lets the setters bind tracks that had no entry before.
TimelineBinding* TimelinePlayer::BindingFor(std::string_view track) {
    const int i = timeline ? timeline->TrackIndex(track) : -1;
    if (i < 0) return nullptr;
    if (TimelineBinding* b = BindingOf(static_cast<std::size_t>(i))) return b;
    bindings.push_back({std::string(track), {}, {}});  // resolved again at the next look-up
    return &bindings.back();
}

bool TimelinePlayer::SetAnimator(std::string_view track, Ref<Animator> animator) {
    TimelineBinding* b = BindingFor(track);
    if (b != nullptr) b->animator = std::move(animator);
    return b != nullptr;
}

bool TimelinePlayer::SetObject(std::string_view track, Ref<SceneObject> object) {
    TimelineBinding* b = BindingFor(track);
    if (b != nullptr) b->object = std::move(object);
    return b != nullptr;
}

// Changes only the first animation track bound to `from`; further tracks with the same animator
// take further calls.
bool TimelinePlayer::Rebind(const Ref<Animator>& from, const Ref<Animator>& to) {
    if (!timeline || from.IsNull()) return false;
    for (std::size_t i = 0; i < timeline->tracks.size(); ++i) {
        if (timeline->tracks[i].kind != TimelineTrackKind::Animation) continue;
        TimelineBinding* b = BindingOf(i);
        if (b != nullptr && b->animator == from) {
            b->animator = to;
            return true;
        }
    }
    return false;
}

void TimelinePlayer::Evaluate(double delta) {
    if (!playing_ || !timeline) {
        playing_ = false;
        return;
    }
    // A bad delta counts as 0. The step still runs, so items waiting at the start time fire.
    if (!std::isfinite(delta) || delta < 0.0) delta = 0.0;
    const double end = Duration();
    const double from = time_;
    // The step is cut at the end: at 1.9 of 2 seconds, a delta of 0.2 gives 2.0.
    const double to = std::min(from + delta, end);
    const bool inclusive = inclusive_;
    // Stored before Apply, so a Stop or SetTime made by a signal is not overwritten afterwards.
    time_ = to;
    inclusive_ = false;
    const Ref<TimelinePlayer> self(this);  // signals may destroy the object; finish on a live player
    Apply(from, to, inclusive);
    if (self && playing_ && to >= end) {
        // Cleared before the event, so a handler can call Play to start over; Play returns early
        // while this is set.
        playing_ = false;
        onCompleted.Raise();
    }
}

// Handles all tracks first and raises the signals last, so a reaction finds the animators and
// objects already brought to this step.
void TimelinePlayer::Apply(double from, double to, bool inclusive) {
    const Ref<TimelineAsset> asset = timeline;  // held: a signal may change the field
    const double end = asset->Duration();
    struct Passed {
        double time;
        const std::string* signal;
    };
    std::vector<Passed> passed;
    for (std::size_t i = 0; i < asset->tracks.size(); ++i) {
        const TimelineTrack& track = asset->tracks[i];
        const TimelineBinding* b = BindingOf(i);
        if (track.kind == TimelineTrackKind::Animation && b != nullptr && b->animator) {
            for (const TimelineClip& c : track.clips) {
                // Fires only when the start is passed: a seek into the middle of a clip does not
                // play its state, and the clip's duration does not stop it here.
                if (Within(c.start, from, to, inclusive)) b->animator->Play(c.state, c.layer);
            }
        } else if (track.kind == TimelineTrackKind::Activation && b != nullptr && b->object) {
            // Worked out from the current moment and not from passed starts, so it also holds
            // after a seek. One clip covering the moment is enough, and between clips the object
            // is off.
            bool on = false;
            for (const TimelineClip& c : track.clips) {
                // A clip covers its start but not its stop. In a timeline of 5 seconds, a clip
                // from 3 to 4 is off at 4, while one from 3 to 5 is still on at 5.
                const double stop = static_cast<double>(c.start) + c.duration;
                // At the very end the last moment stands, so a clip that runs to the end stays on.
                on = on || (to >= c.start && (to < stop || (to >= end && stop >= end)));
            }
            if (b->object->IsActiveSelf() != on) b->object->SetActive(on);
        }
        for (const TimelineMarker& m : track.markers) {
            if (Within(m.time, from, to, inclusive)) passed.push_back({m.time, &m.signal});
        }
    }
    // Markers were gathered track by track, so they need sorting by time; the stable sort keeps
    // track order for equal times.
    std::stable_sort(passed.begin(), passed.end(), [](const Passed& a, const Passed& b) { return a.time < b.time; });
    for (const Passed& p : passed) {
        for (TimelineSignalReceiver& r : signals) {
            if (r.signal == *p.signal) r.reaction.Raise();
        }
    }
}

void TimelinePlayer::OnStart() {
    if (playOnStart) Play();
}

// The system sees only the players in this list, so a deactivated one stands still and keeps its
// time.
void TimelinePlayer::OnActivate() { Players().emplace_back(this); }

void TimelinePlayer::OnDeactivate() { detail::Leave(Players(), this); }

}  // namespace engine
