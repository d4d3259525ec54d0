#pragma once

#include <engine/anim/SplinePath.h>
#include <engine/content/Archive.h>
#include <engine/content/ContentError.h>
#include <engine/core/Component.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/// Where a rig camera stands and looks, and its vertical field of view (degrees).
struct RigPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
};

/// How a position on a track is counted.
enum class PathUnits : std::uint8_t {
    Normalized,  ///< 0 at the start, 1 at the end: a fraction of the track's length
    Distance,    ///< track units from the start
};

/// A track for rig cameras: a smooth path through waypoints given in the object's local
/// space, optionally looped. Lengths are in local units.
class TrackPath final : public Component {
public:
    [[nodiscard]] const std::vector<glm::vec3>& Waypoints() const noexcept { return waypoints_; }
    [[nodiscard]] bool Looped() const noexcept { return looped_; }
    void SetWaypoints(std::vector<glm::vec3> waypoints, bool looped);
    [[nodiscard]] float PathLength() const noexcept { return path_.Length(); }
    /// The world point at a position on the track (clamped to its ends; round a loop it wraps).
    [[nodiscard]] glm::vec3 EvaluatePosition(float position, PathUnits units = PathUnits::Normalized) const;
    /// The world direction of travel there.
    [[nodiscard]] glm::vec3 EvaluateTangent(float position, PathUnits units = PathUnits::Normalized) const;
    [[nodiscard]] const SplinePath& Path() const noexcept { return path_; }

    void Serialize(Archive& a);
    void OnFieldsRead() { path_ = SplinePath::Through(waypoints_, looped_); }
    [[nodiscard]] FieldProblems CheckFields() const;

private:
    [[nodiscard]] float Fraction(float position, PathUnits units) const noexcept;

    std::vector<glm::vec3> waypoints_;
    bool looped_ = false;
    SplinePath path_;
};

/// What places a rig camera.
enum class RigBodyType : std::uint8_t {
    None,   ///< its own object, or the follow target plus `followOffset`
    Dolly,  ///< on a track at a position
};

/// The body of a rig camera ("body" in content).
struct RigBody {
    RigBodyType type = RigBodyType::None;
    Ref<TrackPath> path;  ///< the dolly's track
    float position = 0.0f;  ///< where on the track, in `positionUnits`
    PathUnits positionUnits = PathUnits::Normalized;
    void Serialize(Archive& a);
};

/// Noise on a rig camera (a component beside it): smooth wobble of its pose, scaled by
/// `amplitudeGain` (0 leaves the pose alone) and sped up by `frequencyGain`. The offsets are
/// in the camera's own frame: world units and degrees at gain 1.
class RigNoise final : public Component {
public:
    float amplitudeGain = 1.0f;
    float frequencyGain = 1.0f;
    glm::vec3 positionAmplitude{0.0f};
    glm::vec3 rotationAmplitude{1.0f};
    float frequency = 1.0f;  ///< swings per second at gain 1

    /// Moves the noise on by `delta` seconds.
    void Advance(float delta) noexcept;
    /// `pose` with this moment's noise added.
    [[nodiscard]] RigPose Apply(RigPose pose) const noexcept;

    void Serialize(Archive& a);
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnCreate() override;

private:
    float tick_ = 0.0f;
    std::uint32_t seed_ = 0;
};

/// A virtual camera of the rig: a pose the main camera's `RigOutput` shows while this camera
/// is live (active and enabled) and has the highest priority of the live ones; of equal
/// priorities the one made live last wins. Each frame the rig places its object: on the dolly
/// track, or at the follow target (an object, or a humanoid bone of the target's animator)
/// plus `followOffset`, or where it is; turned toward `lookAt` when set. Noise from a
/// `RigNoise` beside it is added to the pose it shows, never to its object.
class RigCamera final : public Component {
public:
    int priority = 10;
    Ref<SceneObject> follow;
    /// A humanoid bone name ("Head"): follow that bone of the follow target's animator.
    std::string followBone;
    glm::vec3 followOffset{0.0f};
    Ref<SceneObject> lookAt;
    RigBody body;
    float fieldOfView = 60.0f;

    /// The body, for code that drives the dolly (its track and position).
    [[nodiscard]] RigBody& Body() noexcept { return body; }
    /// The noise beside this camera; empty when it has none.
    [[nodiscard]] Ref<RigNoise> Noise() const;
    /// The object followed: the bone when `followBone` names one, else `follow`; empty when
    /// none (or the bone is not found).
    [[nodiscard]] Ref<SceneObject> FollowTarget() const;
    /// Places the object for this frame (the rig calls it before its outputs).
    void Place();
    /// The pose the output shows now: the object's world pose plus noise.
    [[nodiscard]] RigPose Pose() const;
    /// Counts how often cameras were made live; the larger, the later.
    [[nodiscard]] std::uint64_t LiveSince() const noexcept { return liveSince_; }

    void Serialize(Archive& a);
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    std::uint64_t liveSince_ = 0;
};

/// The rig's output, on the main camera's object: each frame (late phase, after the frame's
/// other late work) it shows the live rig camera of highest priority, writing its pose to this
/// object and its field of view to the `Camera` here. When that camera changes it blends from
/// where the view is to the new camera over `blendTime` seconds (ease in-out); a blend started
/// during a blend starts from the blended view. Without a live rig camera it leaves the view
/// alone.
class RigOutput final : public Component {
public:
    float blendTime = 2.0f;
    bool unscaledTime = false;

    /// The camera shown (or blended to); empty when none is live.
    [[nodiscard]] const Ref<RigCamera>& ActiveCamera() const noexcept { return active_; }
    [[nodiscard]] bool IsBlending() const noexcept { return blending_; }
    /// One step of `delta` seconds (the rig calls it after placing the cameras).
    void Step(float delta);

    void Serialize(Archive& a);
    [[nodiscard]] FieldProblems CheckFields() const;

protected:
    void OnActivate() override;
    void OnDeactivate() override;

private:
    [[nodiscard]] RigPose Current() const;
    void Show(const RigPose& pose);

    Ref<RigCamera> active_;
    RigPose from_;
    float elapsed_ = 0.0f;
    bool blending_ = false;
    bool shown_ = false;  // something was shown since the output became active
};

}  // namespace engine
