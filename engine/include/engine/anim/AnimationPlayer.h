#pragma once

#include <engine/content/Archive.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/core/Component.h>

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One clip of an `AnimationPlayer`: its name and length; a looping clip plays until stopped.
struct AnimationClipInfo {
    std::string name;
    float length = 1.0f;  ///< seconds
    bool loop = false;

    void Serialize(Archive& a);
};

/// Plays clips by name, one at a time, on game time: simple animations of UI and props (a card
/// sliding in, a list opening) that need no state machine. Nothing is posed; what the clips do
/// is theirs, and callers wait on `IsPlaying`.
class AnimationPlayer final : public Component {
public:
    /// The clips, by name (content field "clips").
    std::vector<AnimationClipInfo> clips;
    /// The clip `Play()` plays, and plays when the component starts with `playAutomatically`.
    std::string clip;
    bool playAutomatically = true;

    /// Plays the default clip; false when it has none.
    bool Play();
    /// Plays the clip of that name from its start, stopping any other; false with a warning
    /// naming it when the player has no such clip.
    bool Play(std::string_view name);
    /// Stops whatever plays.
    void Stop() noexcept;
    /// Stops the clip of that name when it is the one playing.
    void Stop(std::string_view name) noexcept;
    [[nodiscard]] bool IsPlaying() const noexcept { return playing_; }
    [[nodiscard]] bool IsPlaying(std::string_view name) const noexcept { return playing_ && current_ == name; }
    /// The clip playing, "" when none.
    [[nodiscard]] const std::string& PlayingClip() const noexcept;
    /// Seconds into the playing clip.
    [[nodiscard]] float Time() const noexcept { return time_; }
    /// The clip of that name; nullptr when there is none.
    [[nodiscard]] const AnimationClipInfo* GetClip(std::string_view name) const noexcept;
    /// Adds a clip, replacing one of the same name.
    void AddClip(AnimationClipInfo info);
    [[nodiscard]] int GetClipCount() const noexcept { return static_cast<int>(clips.size()); }

    /// Moves the playing clip by `seconds`; a clip that does not loop stops at its end.
    void Advance(float seconds) noexcept;

    void Serialize(Archive& a);
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDeactivate() override { Stop(); }

private:
    void BoundPlay(std::string name) { Play(name); }

    std::string current_;
    float time_ = 0.0f;
    float length_ = 0.0f;
    bool loop_ = false;
    bool playing_ = false;
};

}  // namespace engine
