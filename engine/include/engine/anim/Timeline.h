#pragma once

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Animator;

/// What a timeline track drives.
enum class TimelineTrackKind : std::uint8_t {
    Animation,   ///< an animator: each clip plays its state when the clip begins
    Activation,  ///< an object: active while a clip holds the time, inactive elsewhere
    Signal,      ///< nothing bound: only markers
};

/// A stretch of a track's time.
struct TimelineClip {
    float start = 0.0f;     ///< seconds from the timeline's start
    float duration = 0.0f;  ///< seconds
    std::string state;      ///< animation tracks: the animator state played at the clip's start
    int layer = -1;         ///< animation tracks: the animator layer, -1 for the state's own
    void Serialize(Archive& a);
};

/// A named moment on a track: when the time reaches it, the player raises the receivers of
/// that signal.
struct TimelineMarker {
    float time = 0.0f;
    std::string signal;
    void Serialize(Archive& a);
};

struct TimelineTrack {
    std::string name;  ///< what the player's bindings name
    TimelineTrackKind kind = TimelineTrackKind::Animation;
    std::vector<TimelineClip> clips;
    std::vector<TimelineMarker> markers;
    void Serialize(Archive& a);
};

/// A timeline as content: a data asset of type "Timeline" (`Resources/<path>.asset.json`),
/// its tracks in order. Tracks bind to scene things through the player that plays it.
class TimelineAsset final : public DataAsset {
public:
    /// Seconds; 0 means "to the end of the last clip or marker".
    float duration = 0.0f;
    std::vector<TimelineTrack> tracks;

    [[nodiscard]] double Duration() const noexcept;
    /// The index of the track of that name; -1 when none.
    [[nodiscard]] int TrackIndex(std::string_view name) const noexcept;

    void Serialize(Archive& a);
    [[nodiscard]] FieldProblems CheckFields() const;
};

/// Binds one track of the timeline to the scene: an animation track to an animator, an
/// activation track to an object.
struct TimelineBinding {
    std::string track;
    Ref<Animator> animator;
    Ref<SceneObject> object;
    void Serialize(Archive& a);
};

/// What a signal calls: the bindings of `reaction`, when the marker of that name is reached.
struct TimelineSignalReceiver {
    std::string signal;
    ContentEvent<> reaction;
    void Serialize(Archive& a);
};

/// One track's output as the player drives it, in track order.
struct TimelineOutput {
    std::string track;
    TimelineTrackKind kind = TimelineTrackKind::Animation;
    Ref<Animator> animator;  ///< animation tracks
    Ref<SceneObject> object;  ///< activation tracks
};

/// Plays a timeline on its object's scene. While it plays and is active and enabled, it is
/// evaluated once per frame at the start of the animation phase, before the animators, on
/// scaled time (or real time with `unscaledTime`, so it runs while the game is paused). Each
/// evaluation moves the time on by the frame's delta and, for what the step crossed: plays
/// the state of every animation clip that began, sets each activation track's object active
/// or not for the new time, then raises the signals of the markers passed, in time order.
/// At the end the time stops on the duration, the player stops and `onCompleted` is raised,
/// once per play. A step includes its start time on the first step after `Play` or `SetTime`,
/// so what sits at the start is not missed.
class TimelinePlayer final : public Component {
public:
    Ref<TimelineAsset> timeline;
    bool playOnStart = false;
    bool unscaledTime = false;
    std::vector<TimelineBinding> bindings;
    std::vector<TimelineSignalReceiver> signals;
    ContentEvent<> onCompleted;

    /// Plays from the start; nothing when it already plays. Without a timeline it logs a
    /// warning and stays stopped.
    void Play();
    /// Stops and rewinds, without raising `onCompleted`.
    void Stop();
    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }
    /// Seconds from the start.
    [[nodiscard]] double Time() const noexcept { return time_; }
    /// Jumps to `seconds` (clamped to 0..duration); what lies between is not replayed.
    void SetTime(double seconds);
    [[nodiscard]] double Duration() const noexcept { return timeline ? timeline->Duration() : 0.0; }

    /// The tracks' outputs in track order, with what each is bound to.
    [[nodiscard]] std::vector<TimelineOutput> Outputs() const;
    /// The animator an animation track drives; empty when unbound or unknown.
    [[nodiscard]] Ref<Animator> GetAnimator(std::string_view track) const;
    /// Binds a track (false when the timeline has no track of that name).
    bool SetAnimator(std::string_view track, Ref<Animator> animator);
    bool SetObject(std::string_view track, Ref<SceneObject> object);
    /// Walks the outputs in order; the first animation track bound to `from` is bound to `to`
    /// and the walk stops there. False when no track was bound to `from`.
    bool Rebind(const Ref<Animator>& from, const Ref<Animator>& to);

    /// One evaluation of `delta` seconds (the frame calls it with the chosen clock's delta).
    void Evaluate(double delta);

    void Serialize(Archive& a);
    void OnFieldsRead() { resolved_.clear(); }
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;
    void OnStart() override;

private:
    [[nodiscard]] TimelineBinding* BindingOf(std::size_t track);
    [[nodiscard]] const TimelineBinding* BindingOf(std::size_t track) const;
    // The binding of a track of that name, made when it has none; nullptr when no such track.
    [[nodiscard]] TimelineBinding* BindingFor(std::string_view track);
    void Resolve() const;
    void Apply(double from, double to, bool inclusive);

    double time_ = 0.0;
    bool playing_ = false;
    bool inclusive_ = false;  // the next step includes its start time
    // Per track of the timeline, the index of its binding (-1 none); empty until resolved.
    mutable std::vector<int> resolved_;
    mutable Ref<TimelineAsset> resolvedFor_;
    mutable std::size_t resolvedBindings_ = 0;
};

}  // namespace engine
