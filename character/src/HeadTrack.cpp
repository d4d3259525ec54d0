/*
 * Turns a character's spine and head toward a point in the world once the animator has posed the
 * skeleton. OnStart repairs the settings and subscribes to afterAnimation; UpdateHeadLook then
 * converts the look point to yaw and pitch, clamps and eases them, and passes each bone its share
 * through Turn. Turn remembers the pose beneath its own rotation, so turns do not pile up on bones
 * the animation leaves alone. AIHeadTrack takes its point from a target object and eases its
 * weights as that target comes and goes.
 */
#include <character/HeadTrack.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace kit {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr glm::vec3 kRight{1.0f, 0.0f, 0.0f};

// A turn in the character's own space: yaw to the right about up, then pitch up.
glm::quat LocalTurn(float yawDegrees, float pitchDegrees) {
    // The right-hand factor acts first, so pitch tilts about the character's right axis and yaw
    // then swings the result about up. A positive angle about +X would tip +Z downward, hence the
    // minus sign.
    return glm::angleAxis(glm::radians(yawDegrees), kUp) * glm::angleAxis(glm::radians(-pitchDegrees), kRight);
}

float Clean(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

void HeadTrack::Serialize(engine::Archive& a) {
    a.Field("animator", animator);
    a.Field("minAngleY", minAngleY);
    a.Field("maxAngleY", maxAngleY);
    a.Field("minAngleX", minAngleX);
    a.Field("maxAngleX", maxAngleX);
    a.Field("headWeight", headWeight);
    a.Field("bodyWeight", bodyWeight);
    a.Field("smooth", smooth);
    a.Field("updateAfterAnimation", updateAfterAnimation);
}

void AIHeadTrack::Serialize(engine::Archive& a) {
    HeadTrack::Serialize(a);
    a.Field("targetHeight", targetHeight);
    a.Field("weightSmooth", weightSmooth);
}

// ---- player head look -----------------------------------------------------------------------

void HeadTrack::OnCreate() {
    // A copy of a live character starts with its own subscription and bone memory.
    subscribed_ = false;
    // With no bones remembered, the first Turn takes each bone's present rotation as its base.
    known_ = {};
    if (!animator) animator = Get<engine::Animator>();
    if (!animator) animator = FindInChildren<engine::Animator>(true);
}

void HeadTrack::OnStart() {
    float* limits[] = {&minAngleY, &maxAngleY, &minAngleX, &maxAngleX};
    const float defaults[] = {-60.0f, 60.0f, -40.0f, 40.0f};
    for (std::size_t i = 0; i < 4; ++i) {
        // Bad limits are replaced before the swaps below, which then guarantee min <= max as
        // std::clamp requires. A minAngleY of 200 becomes -60, for example.
        if (std::isfinite(*limits[i]) && std::abs(*limits[i]) <= 180.0f) continue;
        base::Log::Warning("kit.headtrack", std::string(Name()) + ": a look limit is out of -180..180; its default used");
        *limits[i] = defaults[i];
    }
    // Only a non-finite value is replaced here; zero or a negative one is kept and makes
    // UpdateHeadLook snap to its goal.
    smooth = Clean(smooth, 10.0f);
    if (minAngleY > maxAngleY) std::swap(minAngleY, maxAngleY);
    if (minAngleX > maxAngleX) std::swap(minAngleX, maxAngleX);
    headWeight = std::clamp(Clean(headWeight, 1.0f), 0.0f, 1.0f);
    bodyWeight = std::clamp(Clean(bodyWeight, 0.0f), 0.0f, 1.0f);
    if (animator && !subscribed_) {
        listener_ = animator->afterAnimation.AddListener(engine::Ref<HeadTrack>(this), &HeadTrack::OnAfterAnimation);
        subscribed_ = true;
    }
}

void HeadTrack::OnDestroyed() {
    if (animator && subscribed_) animator->afterAnimation.RemoveListener(listener_);
    subscribed_ = false;
    animator = {};
}

void HeadTrack::SetLookPoint(glm::vec3 point) {
    // A non-finite point is dropped and the previous point, if there was one, stays in force.
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return;
    lookPoint_ = point;
    hasLookPoint_ = true;
}

bool HeadTrack::GetLookPoint(glm::vec3& point) const {
    if (!hasLookPoint_) return false;
    point = lookPoint_;
    return true;
}

void HeadTrack::OnAfterAnimation() {
    if (updateAfterAnimation) UpdateHeadLook();
}

glm::vec3 HeadTrack::HeadPosition() const {
    if (animator) {
        if (const auto head = animator->GetBone(engine::HumanBone::Head)) return head->GetTransform().Position();
    }
    return GetTransform().Position() + glm::vec3(0.0f, 1.6f, 0.0f);
}

void HeadTrack::UpdateHeadLook() { UpdateHeadLook(static_cast<float>(engine::Clock::Current().Delta())); }

void HeadTrack::UpdateHeadLook(float delta) {
    if (!animator || !Owner()) return;
    const engine::Transform& root = GetTransform();
    const glm::quat facing = root.Rotation();
    float goalYaw = 0.0f;
    float goalPitch = 0.0f;
    glm::vec3 point;
    if (GetLookPoint(point)) {
        // Undoing the root rotation gives the direction in the character's axes, with +Z ahead and
        // +X to the right. A local offset of (1, 0, -1) gives yaw 135 and pitch 0; the default
        // limit then cuts the yaw to 60.
        const glm::vec3 local = glm::inverse(facing) * (point - HeadPosition());
        const float flat = std::sqrt(local.x * local.x + local.z * local.z);
        // A point practically at the head gives no usable direction, so both goals stay at 0, just
        // as they do without a look point.
        if (flat + std::abs(local.y) > 1e-4f) {
            goalYaw = glm::degrees(std::atan2(local.x, local.z));
            goalPitch = glm::degrees(std::atan2(local.y, flat));
        }
    }
    goalYaw = std::clamp(goalYaw, minAngleY, maxAngleY);
    goalPitch = std::clamp(goalPitch, minAngleX, maxAngleX);
    // Exponential easing covers the same share of the gap per unit of time at any step length:
    // smooth 10 and delta 0.02 give 1 - exp(-0.2), about 0.18.
    const float factor = smooth > 0.0f ? 1.0f - std::exp(-smooth * std::max(delta, 0.0f)) : 1.0f;
    yaw_ += (goalYaw - yaw_) * factor;
    pitch_ += (goalPitch - pitch_) * factor;

    // The spine takes its share, the head the rest of its own share on top of it.
    const float body = std::clamp(BodyShare(), 0.0f, 1.0f);
    const float head = std::clamp(HeadShare(), 0.0f, 1.0f);
    // Placing a turn between these two converts it from the character's axes to world axes, which
    // is what Turn expects.
    const glm::quat toWorld = facing;
    const glm::quat toLocal = glm::inverse(facing);
    const engine::HumanBone spine =
        animator->GetBone(engine::HumanBone::Spine) ? engine::HumanBone::Spine : engine::HumanBone::Chest;
    // With yaw 60, body 0.25 and head 0.8, the spine turns 12 degrees and the head 36 more, 48
    // together. The spine must go first, because Turn reads the head's world rotation and that
    // moves with the spine.
    Turn(spine, toWorld * LocalTurn(yaw_ * body * head, pitch_ * body * head) * toLocal);
    Turn(engine::HumanBone::Head, toWorld * LocalTurn(yaw_ * (1.0f - body) * head, pitch_ * (1.0f - body) * head) * toLocal);
}

void HeadTrack::Turn(engine::HumanBone bone, glm::quat offset) {
    const engine::Ref<engine::SceneObject> object = animator->GetBone(bone);
    if (!object) return;
    const std::size_t i = static_cast<std::size_t>(bone);
    engine::Transform& t = object->GetTransform();
    const glm::quat now = t.LocalRotation();
    // A bone the animation did not write this step still carries the last turn: start from
    // the pose under it instead.
    const bool untouched = known_[i] && std::abs(glm::dot(now, written_[i])) > 1.0f - 1e-6f;
    // The absolute dot product is used because q and -q are the same rotation. Starting from the
    // turned pose would add the offset again on each call.
    const glm::quat base = untouched ? base_[i] : now;
    base_[i] = base;
    // World rotation is parent times local, so this recovers the parent's. The product below then
    // makes the bone's new world rotation offset * parent * base.
    const glm::quat parent = t.Rotation() * glm::inverse(now);
    const glm::quat turned = glm::normalize(glm::inverse(parent) * offset * parent * base);
    t.SetLocalRotation(turned);
    // Read back from the transform, so the next comparison uses the value it really holds.
    written_[i] = t.LocalRotation();
    known_[i] = true;
}

// ---- AI head look ---------------------------------------------------------------------------

void AIHeadTrack::SetMainLookTarget(const engine::Ref<engine::SceneObject>& target) { mainLookTarget_ = target; }

void AIHeadTrack::RemoveMainLookTarget() { mainLookTarget_ = {}; }

void AIHeadTrack::OnDestroyed() {
    mainLookTarget_ = {};
    HeadTrack::OnDestroyed();
}

void AIHeadTrack::OnFixedStep() { updateIK = true; }

void AIHeadTrack::OnAfterAnimation() {
    if (!updateIK) return;
    const float delta = static_cast<float>(engine::Clock::Current().Delta());
    const bool looking = static_cast<bool>(mainLookTarget_);
    const float factor = weightSmooth > 0.0f ? 1.0f - std::exp(-weightSmooth * std::max(delta, 0.0f)) : 1.0f;
    // Without a target both weights ease toward 0 instead of dropping at once, so the pose is
    // released gradually.
    currentHeadWeight += ((looking ? headWeight : 0.0f) - currentHeadWeight) * factor;
    currentBodyWeight += ((looking ? bodyWeight : 0.0f) - currentBodyWeight) * factor;
    UpdateHeadLook(delta);
}

bool AIHeadTrack::GetLookPoint(glm::vec3& point) const {
    if (!mainLookTarget_) return false;
    engine::Ref<engine::Animator> other = mainLookTarget_->Get<engine::Animator>();
    if (!other) other = mainLookTarget_->FindInChildren<engine::Animator>(true);
    if (other) {
        // The target's head bone is preferred; without an animator or that bone, a point
        // targetHeight above the target's origin is used.
        if (const auto head = other->GetBone(engine::HumanBone::Head)) {
            point = head->GetTransform().Position();
            return true;
        }
    }
    point = mainLookTarget_->GetTransform().Position() + glm::vec3(0.0f, Clean(targetHeight, 1.6f), 0.0f);
    return true;
}

}  // namespace kit
