/*
 * Drives cameras from lightweight rig cameras that follow, look at or ride along a track. One
 * late-frame system first advances the noise and places each active RigCamera, then steps each
 * active RigOutput. An output picks the live camera with the highest priority and copies its pose
 * to its own transform and Camera, blending over blendTime when the choice changes. Cameras and
 * outputs enter and leave the shared lists as they are activated and deactivated.
 */
#include <engine/render/CameraRig.h>

#include "core/ActiveComponents.h"
#include "render/SmoothNoise.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Ease.h>
#include <engine/core/Clock.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/render/RenderComponents.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

template <>
struct EnumNames<RigBodyType> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "None"}, {1, "Dolly"}};
        return e;
    }
};

template <>
struct EnumNames<PathUnits> {
    static std::span<const EnumEntry> Entries() {
        static constexpr EnumEntry e[] = {{0, "Normalized"}, {1, "Distance"}};
        return e;
    }
};

namespace {

void Install(Client& client);

std::vector<Ref<RigCamera>>& Cameras() { return detail::ActiveComponents<RigCamera>(&Install); }
// One system steps cameras and outputs, installed by whichever comes first.
std::vector<Ref<RigOutput>>& Outputs() {
    return detail::ActiveComponents<RigOutput>(+[](Client&) { (void)Cameras(); });
}

void Install(Client& client) {
    // Late phase, after every OnLateFrame has moved what cameras follow; shakes come after.
    Client* c = &client;
    client.AddSystem(FramePhase::LateFrame, "camera rig", [c] {
        const Clock& clock = c->GetClock();
        const std::vector<Ref<RigCamera>> cameras = Cameras();  // copies: callers may switch them
        // Entries of the copied list can become empty or inactive while the loop runs, so each is
        // checked just before use.
        for (const Ref<RigCamera>& camera : cameras) {
            if (!camera || !camera->IsActiveAndEnabled()) continue;
            if (Ref<RigNoise> noise = camera->Noise(); noise && noise->IsEnabled()) {
                noise->Advance(static_cast<float>(clock.Delta()));
            }
            camera->Place();
        }
        // Outputs run only after the loop above has placed the cameras, so they show this frame's
        // positions and not those of the last frame.
        const std::vector<Ref<RigOutput>> outputs = Outputs();
        for (const Ref<RigOutput>& output : outputs) {
            if (output && output->IsActiveAndEnabled()) {
                // Only the blend can run on unscaled time. Noise above follows the scaled clock,
                // so it stands still when the scaled delta is 0.
                output->Step(static_cast<float>(output->unscaledTime ? clock.UnscaledDelta() : clock.Delta()));
            }
        }
    });
}

// Starts at 1 and grows with each activation, so a larger stamp means a camera that went live
// later. The counter is per thread, so stamps compare only within one thread.
std::uint64_t NextLiveStamp() {
    thread_local std::uint64_t stamp = 0;
    return ++stamp;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

// ---- track ------------------------------------------------------------------------------

void TrackPath::Serialize(Archive& a) {
    a.Field("waypoints", waypoints_);
    a.Field("looped", looped_);
}

void TrackPath::SetWaypoints(std::vector<glm::vec3> waypoints, bool looped) {
    waypoints_ = std::move(waypoints);
    looped_ = looped;
    OnFieldsRead();
}

FieldProblems TrackPath::CheckFields() const {
    if (path_.Waypoints().size() < 2) return {{"waypoints", "a track needs at least two different waypoints"}};
    return {};
}

// Turns a distance into a share of the path: 2.5 on a length of 10 gives 0.25. A normalized
// position passes through without clamping. The length is measured before the object's transform
// is applied, and a path without length gives 0 to avoid the division.
float TrackPath::Fraction(float position, PathUnits units) const noexcept {
    if (units == PathUnits::Normalized) return position;
    const float length = path_.Length();
    return length > 0.0f ? position / length : 0.0f;
}

glm::vec3 TrackPath::EvaluatePosition(float position, PathUnits units) const {
    return GetTransform().TransformPoint(path_.PointAt(Fraction(position, units)));
}

glm::vec3 TrackPath::EvaluateTangent(float position, PathUnits units) const {
    const glm::vec3 d = GetTransform().TransformDirection(path_.TangentAt(Fraction(position, units)));
    const float length = glm::length(d);
    // A zero tangent cannot be normalized, so the z axis is answered and the result keeps length
    // 1.
    return length > 0.0f ? d / length : glm::vec3{0.0f, 0.0f, 1.0f};
}

// ---- noise ------------------------------------------------------------------------------

void RigNoise::Serialize(Archive& a) {
    a.Field("amplitudeGain", amplitudeGain);
    a.Field("frequencyGain", frequencyGain);
    a.Field("positionAmplitude", positionAmplitude);
    a.Field("rotationAmplitude", rotationAmplitude);
    a.Field("frequency", frequency);
}

FieldProblems RigNoise::CheckFields() const {
    FieldProblems problems;
    // Written as a negated comparison so that NaN is reported as well; `frequency < 0.0f` would
    // let it through.
    if (!(frequency >= 0.0f)) problems.push_back({"frequency", "the frequency is not negative"});
    if (!(frequencyGain >= 0.0f)) problems.push_back({"frequencyGain", "the frequency gain is not negative"});
    return problems;
}

// A random seed and starting point keep two cameras with the same settings from shaking in step.
void RigNoise::OnCreate() {
    Random& random = Random::Shared();
    seed_ = random.NextUInt32();
    tick_ = random.Range(0.0f, 1000.0f);
}

// Ignores a bad step, because a NaN added to tick_ would stay there and spoil each later sample.
void RigNoise::Advance(float delta) noexcept {
    if (Finite(delta) && delta > 0.0f && Finite(frequency * frequencyGain)) tick_ += delta * frequency * frequencyGain;
}

RigPose RigNoise::Apply(RigPose pose) const noexcept {
    if (amplitudeGain == 0.0f || !Finite(amplitudeGain)) return pose;
    const glm::vec3 n{detail::SmoothNoise(tick_, seed_), detail::SmoothNoise(tick_, seed_ + 1),
                      detail::SmoothNoise(tick_, seed_ + 2)};
    const glm::vec3 m{detail::SmoothNoise(tick_, seed_ + 3), detail::SmoothNoise(tick_, seed_ + 4),
                      detail::SmoothNoise(tick_, seed_ + 5)};
    pose.position += pose.rotation * (n * positionAmplitude * amplitudeGain);
    pose.rotation = pose.rotation * glm::quat(glm::radians(m * rotationAmplitude * amplitudeGain));
    return pose;
}

// ---- rig camera -------------------------------------------------------------------------

void RigBody::Serialize(Archive& a) {
    a.Field("type", type);
    a.Field("path", path);
    a.Field("position", position);
    a.Field("positionUnits", positionUnits);
}

void RigCamera::Serialize(Archive& a) {
    a.Field("priority", priority);
    a.Field("follow", follow);
    a.Field("followBone", followBone);
    a.Field("followOffset", followOffset);
    a.Field("lookAt", lookAt);
    a.Field("body", body);
    a.Field("fieldOfView", fieldOfView);
}

FieldProblems RigCamera::CheckFields() const {
    FieldProblems problems;
    if (!followBone.empty() && !ParseHumanBone(followBone)) {
        problems.push_back({"followBone", "\"" + followBone + "\" is not a humanoid bone name"});
    }
    if (!followBone.empty() && follow.IsNull()) {
        problems.push_back({"followBone", "a bone is followed on the \"follow\" object, which is not set"});
    }
    if (body.type == RigBodyType::Dolly && body.path.IsNull()) {
        problems.push_back({"body.path", "a dolly body needs its track"});
    }
    if (!(fieldOfView > 0.0f && fieldOfView < 180.0f)) {
        problems.push_back({"fieldOfView", "the field of view is between 0 and 180 degrees"});
    }
    return problems;
}

Ref<RigNoise> RigCamera::Noise() const { return Get<RigNoise>(); }

// Without a bone name this is the followed object itself. With one, the Animator is sought on that
// object and then in its children. An empty answer makes Place leave the position alone.
Ref<SceneObject> RigCamera::FollowTarget() const {
    if (!follow || followBone.empty()) return follow;
    const std::optional<HumanBone> bone = ParseHumanBone(followBone);
    Ref<Animator> animator = follow->Get<Animator>();
    if (!animator) animator = follow->FindInChildren<Animator>(true);
    if (!bone || !animator) return {};
    return animator->GetBone(*bone);
}

// Sets the position first, because the look direction is measured from the new position. A dolly
// without a track falls back to following.
void RigCamera::Place() {
    Transform& t = GetTransform();
    if (body.type == RigBodyType::Dolly && body.path) {
        t.SetPosition(body.path->EvaluatePosition(body.position, body.positionUnits));
    } else if (const Ref<SceneObject> target = FollowTarget()) {
        t.SetPosition(target->GetTransform().Position() + followOffset);
    }
    if (lookAt) {
        const glm::vec3 direction = lookAt->GetTransform().Position() - t.Position();
        // Compares the squared length, so 1e-12 means a distance of a millionth. A target on the
        // camera gives no direction, and the old rotation is kept.
        if (glm::dot(direction, direction) > 1e-12f) t.SetRotation(LookRotation(direction));
    }
}

// Adds the noise to a copy and leaves the transform untouched. Written back, the shake would pile
// up from frame to frame for a camera that nothing repositions.
RigPose RigCamera::Pose() const {
    const Transform& t = GetTransform();
    RigPose pose{t.Position(), t.Rotation(), fieldOfView};
    if (const Ref<RigNoise> noise = Noise(); noise && noise->IsEnabled()) pose = noise->Apply(pose);
    return pose;
}

void RigCamera::OnActivate() {
    // Taken anew on each activation, so switching a camera off and on puts it ahead of others with
    // the same priority.
    liveSince_ = NextLiveStamp();
    Cameras().emplace_back(this);
}

void RigCamera::OnDeactivate() { detail::Leave(Cameras(), this); }

// ---- output -----------------------------------------------------------------------------

void RigOutput::Serialize(Archive& a) {
    a.Field("blendTime", blendTime);
    a.Field("unscaledTime", unscaledTime);
}

FieldProblems RigOutput::CheckFields() const {
    if (!(blendTime >= 0.0f)) return {{"blendTime", "the blend time is not negative"}};
    return {};
}

// Reads what the output shows now, which is the starting pose of a blend. Without a Camera the
// field of view is taken as 60 degrees.
RigPose RigOutput::Current() const {
    const Transform& t = GetTransform();
    const Ref<Camera> camera = Get<Camera>();
    return {t.Position(), t.Rotation(), camera ? camera->model.fieldOfView : 60.0f};
}

void RigOutput::Show(const RigPose& pose) {
    GetTransform().SetPositionAndRotation(pose.position, pose.rotation);
    if (const Ref<Camera> camera = Get<Camera>()) camera->model.fieldOfView = pose.fieldOfView;
    shown_ = true;
}

void RigOutput::Step(float delta) {
    Ref<RigCamera> best;
    for (const Ref<RigCamera>& c : Cameras()) {
        if (!c || !c->IsActiveAndEnabled()) continue;
        // Higher priority wins, and on a tie the camera that went live last.
        if (!best || c->priority > best->priority || (c->priority == best->priority && c->LiveSince() > best->LiveSince())) {
            best = c;
        }
    }
    // With no live camera the output stays where it is. Clearing active_ makes the next camera
    // count as a change, even if it is the same one.
    if (!best) {
        active_ = {};
        blending_ = false;
        return;
    }
    if (best != active_) {
        const bool cut = !shown_ || !(blendTime > 0.0f);
        // Starts from the shown pose and not from the old camera's, so a change in the middle of a
        // blend continues without a jump.
        from_ = Current();
        active_ = best;
        elapsed_ = 0.0f;
        blending_ = !cut;
    }
    // Read anew each frame, so a blend heads for where the camera is now and ends on it even while
    // it moves.
    const RigPose target = active_->Pose();
    if (!blending_) {
        Show(target);
        return;
    }
    if (Finite(delta) && delta > 0.0f) elapsed_ += delta;
    if (elapsed_ >= blendTime) {
        blending_ = false;
        Show(target);
        return;
    }
    // elapsed_ is below blendTime here, so the share is between 0 and 1: 0.5 seconds of a 2 second
    // blend hands 0.25 to the easing.
    const float k = EaseValue(Ease::InOutQuad, elapsed_ / blendTime);
    Show({glm::mix(from_.position, target.position, k), glm::slerp(from_.rotation, target.rotation, k),
          from_.fieldOfView + (target.fieldOfView - from_.fieldOfView) * k});
}

void RigOutput::OnActivate() {
    // Makes the first camera after activation a cut, since the transform does not yet hold a pose
    // shown by this output.
    shown_ = false;
    Outputs().emplace_back(this);
}

void RigOutput::OnDeactivate() {
    detail::Leave(Outputs(), this);
    active_ = {};
    blending_ = false;
}

}  // namespace engine
