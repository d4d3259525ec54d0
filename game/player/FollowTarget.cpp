/*
 * Moves and turns an object a little each frame, as two independent followings that each have a
 * target and a running flag. The start methods only store the target and raise the flag; OnFrame
 * does the work and lowers it once the distance or angle is within its offset. The position step
 * comes first, so the turn is worked out from the new place. While a target is gone its following
 * pauses with the flag still up.
 */
#include <game/player/FollowTarget.h>

#include <engine/core/Clock.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace game {

namespace {

/// The spherical interpolation of two points as vectors from the origin.
glm::vec3 Slerp(glm::vec3 a, glm::vec3 b, float t) {
    const float la = glm::length(a);
    const float lb = glm::length(b);
    // A vector of almost no length has no direction to turn, so the points are blended in a
    // straight line.
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    const glm::vec3 na = a / la;
    const glm::vec3 nb = b / lb;
    // Rounding can push the dot product just past 1, where acos would give NaN.
    const float angle = std::acos(std::clamp(glm::dot(na, nb), -1.0f, 1.0f));
    const float length = la + (lb - la) * t;
    // For nearly equal directions the sine below is close to zero and unfit as a divisor, so a
    // normalized linear blend takes over.
    if (angle < 1e-4f) return glm::normalize(na + (nb - na) * t) * length;
    const float s = std::sin(angle);
    // Direction and length are blended separately: from (2,0,0) to (0,0,4) at t 0.5 the angle is
    // 90 degrees and the length 3, giving about (2.12, 0, 2.12).
    const glm::vec3 dir = (std::sin((1.0f - t) * angle) / s) * na + (std::sin(t * angle) / s) * nb;
    return dir * length;
}

/// Yaw in degrees, 0 to 360.
float Yaw(const glm::quat& q) {
    const glm::vec3 f = q * glm::vec3(0, 0, 1);
    float yaw = glm::degrees(std::atan2(f.x, f.z));
    // Facing +Z is 0 and +X is 90; -X comes out of atan2 as -90 and becomes 270.
    if (yaw < 0.0f) yaw += 360.0f;
    return yaw;
}

}  // namespace

void FollowTarget::Serialize(engine::Archive& a) {
    a.Field("speed", speed);
    a.Field("distanceOffset", distanceOffset);
    a.Field("rotationOffset", rotationOffset);
    a.Method("StopFollowPosition", &FollowTarget::StopFollowPosition);
    a.Method("StopFollowRotation", &FollowTarget::StopFollowRotation);
    a.Method("StopFollowPositionRotation", &FollowTarget::StopFollowPositionRotation);
}

void FollowTarget::StartFollowPosition(const engine::Ref<engine::SceneObject>& target, float distance) {
    pos_Target = target;
    // A NaN or infinite distance would spread through the goal into the object's position.
    pos_Distance = std::isfinite(distance) ? distance : 0.0f;
    pos_IsUpdating = true;
}

void FollowTarget::StopFollowPosition() { pos_IsUpdating = false; }

void FollowTarget::StartFollowRotation(const engine::Ref<engine::SceneObject>& target) {
    rot_Target = target;
    rot_IsUpdating = true;
}

void FollowTarget::StopFollowRotation() { rot_IsUpdating = false; }

void FollowTarget::StartFollowPositionRotation(const engine::Ref<engine::SceneObject>& target, float distance) {
    StartFollowPosition(target, distance);
    StartFollowRotation(target);
}

void FollowTarget::StopFollowPositionRotation() {
    StopFollowPosition();
    StopFollowRotation();
}

void FollowTarget::OnFrame() {
    const float dt = static_cast<float>(engine::Clock::Current().Delta());
    engine::Transform& self = GetTransform();
    if (pos_IsUpdating && pos_Target) {
        const glm::vec3 at = self.Position();
        const glm::vec3 target = pos_Target->GetTransform().Position();
        const glm::vec3 to = target - at;
        // Normalizing a zero vector would give NaN. A zero direction instead puts the goal at the
        // target's own origin.
        const glm::vec3 dir = glm::length(to) < 0.00001f ? glm::vec3(0.0f) : glm::normalize(to);
        // The goal stands off the target, seen in the target's own frame, at the follower's height.
        glm::vec3 goal = pos_Target->GetTransform().TransformPoint(-dir * pos_Distance);
        goal.y = at.y;
        // With speed 5 and a frame of 0.02 s this covers a tenth of the way. The clamp stops a
        // long frame from overshooting the goal.
        self.SetPosition(Slerp(at, goal, std::clamp(dt * speed, 0.0f, 1.0f)));
        if (glm::distance(self.Position(), target) <= distanceOffset) pos_IsUpdating = false;
    }
    if (rot_IsUpdating && rot_Target) {
        glm::vec3 flat = rot_Target->GetTransform().Position() - self.Position();
        // Dropping the height difference keeps the turn about the vertical axis, so the object
        // does not tilt.
        flat.y = 0.0f;
        if (glm::length(flat) > 1e-6f) {
            // glm's look-at points -Z along the given direction; the minus sign makes +Z face the
            // target, the same axis Yaw measures.
            const glm::quat wanted = glm::quatLookAt(-glm::normalize(flat), glm::vec3(0, 1, 0));
            self.SetRotation(glm::slerp(self.Rotation(), wanted, std::clamp(dt * 5.0f, 0.0f, 1.0f)));
            float diff = std::abs(Yaw(self.Rotation()) - Yaw(wanted));
            // Takes the shorter way round: yaws of 350 and 10 differ by 340, which becomes 20.
            diff = std::min(diff, 360.0f - diff);
            if (diff <= rotationOffset) rot_IsUpdating = false;
        } else {
            // A target straight above or below gives no heading to turn to, so the turn counts as
            // finished.
            rot_IsUpdating = false;
        }
    }
}

}  // namespace game
