/*
 * Places a camera behind a target, framed by named states and kept in front of level geometry.
 * ChangeState picks the wanted state, either taking it at once or letting Blend move current_
 * towards it over later frames. RotateCamera and Zoom change only the stored angles and distance;
 * UpdateCamera, run late in each frame, turns them into a position, shortens it with sphere casts
 * and sets the transform and field of view. The limits in current_ bind angle and distance alike,
 * so a state has to be in place before the angles are reset.
 */
#include <character/ThirdPersonCamera.h>

#include <base/Log.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Physics.h>
#include <engine/render/RenderComponents.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

// Replaces NaN and infinities, which would otherwise stay in the stored angles from then on.
float Finite(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

float Approach(float from, float to, float factor) { return from + (to - from) * factor; }

// The values a state may hold: a bad content value gets a usable one and a warning.
CameraState Checked(CameraState s) {
    const CameraState defaults;
    bool bad = false;
    auto fix = [&bad](float& value, float fallback, float low, float high) {
        // Finiteness is tested explicitly because NaN fails both range comparisons and would slip
        // through.
        if (!std::isfinite(value) || value < low || value > high) {
            value = fallback;
            bad = true;
        }
    };
    fix(s.defaultDistance, defaults.defaultDistance, 0.0f, 1000.0f);
    fix(s.minDistance, 0.0f, 0.0f, 1000.0f);
    // The fallback uses the two distances above, so they must be fixed first: with a default of 3
    // and a minimum of 1, a bad maximum becomes 3.
    fix(s.maxDistance, std::max(s.defaultDistance, s.minDistance), 0.0f, 1000.0f);
    fix(s.height, defaults.height, -100.0f, 100.0f);
    fix(s.right, 0.0f, -100.0f, 100.0f);
    fix(s.fieldOfView, defaults.fieldOfView, 1.0f, 179.0f);
    // Zero and negative values are accepted; ChangeState takes them to mean a change without
    // blending.
    fix(s.smooth, defaults.smooth, -1e6f, 1e6f);
    fix(s.xMouseSensitivity, defaults.xMouseSensitivity, -1e3f, 1e3f);
    fix(s.yMouseSensitivity, defaults.yMouseSensitivity, -1e3f, 1e3f);
    fix(s.yMinLimit, defaults.yMinLimit, -89.0f, 89.0f);
    fix(s.yMaxLimit, defaults.yMaxLimit, -89.0f, 89.0f);
    // Limits given in the wrong order are exchanged, since std::clamp requires the lower one
    // first. The default distance is then clamped to the corrected pair.
    if (s.minDistance > s.maxDistance) std::swap(s.minDistance, s.maxDistance);
    if (s.yMinLimit > s.yMaxLimit) std::swap(s.yMinLimit, s.yMaxLimit);
    s.defaultDistance = std::clamp(s.defaultDistance, s.minDistance, s.maxDistance);
    if (bad) base::Log::Warning("kit.camera", "camera state \"" + s.name + "\" has values out of range; defaults used for them");
    return s;
}

}  // namespace

void CameraState::Serialize(engine::Archive& a) {
    a.Field("name", name);
    a.Field("defaultDistance", defaultDistance);
    a.Field("minDistance", minDistance);
    a.Field("maxDistance", maxDistance);
    a.Field("height", height);
    a.Field("right", right);
    a.Field("fieldOfView", fieldOfView);
    a.Field("smooth", smooth);
    a.Field("xMouseSensitivity", xMouseSensitivity);
    a.Field("yMouseSensitivity", yMouseSensitivity);
    a.Field("yMinLimit", yMinLimit);
    a.Field("yMaxLimit", yMaxLimit);
}

void ThirdPersonCameraStates::Serialize(engine::Archive& a) { a.Field("states", states); }

void ThirdPersonCamera::Serialize(engine::Archive& a) {
    a.Field("cameraStates", cameraStates);
    a.Field("startState", startState);
    a.Field("target", target);
    a.Field("cullingLayer", cullingLayer.bits);
    a.Field("clipRadius", clipRadius);
    a.Field("returnSpeed", returnSpeed);
    a.Field("lockCamera", lockCamera);
    a.Method("ResetAngle", &ThirdPersonCamera::ResetAngle);
    a.Method("ResetState", &ThirdPersonCamera::ResetState);
}

// The first of several equal names wins. The pointer refers into the states vector, so it must not
// be kept across a change to it.
const CameraState* ThirdPersonCameraStates::Find(std::string_view name) const {
    for (const CameraState& s : states) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

engine::Ref<ThirdPersonCamera> ThirdPersonCamera::Find() {
    if (auto active = engine::FindObjectOfType<ThirdPersonCamera>()) return active;
    return engine::FindObjectOfType<ThirdPersonCamera>(true);
}

void ThirdPersonCamera::OnCreate() {
    initialised_ = false;
    current_.name = startState;
    wanted_ = current_;
}

void ThirdPersonCamera::OnStart() {
    // A character may have found this camera and called Init already; a second run would throw
    // away the angles.
    if (!initialised_) Init();
}

void ThirdPersonCamera::OnDestroyed() {
    target = {};
    mainTarget = {};
}

void ThirdPersonCamera::SetMainTarget(const engine::Ref<engine::SceneObject>& object) {
    mainTarget = object;
    target = object;
    // Starts the view behind the new target, at its own yaw.
    ResetAngle();
}

// The state comes first because ResetAngle clamps the pitch to its limits. The closing update with
// a delta of zero places the camera straight away, with no easing.
void ThirdPersonCamera::Init() {
    initialised_ = true;
    ResetState();
    ResetAngle();
    usedDistance_ = distance_;
    UpdateCamera(0.0f);
}

void ThirdPersonCamera::ResetState() {
    std::string name = startState;
    // ChangeState would only warn about an unknown start state and apply nothing, so the first
    // available one replaces it.
    if (cameraStates && !cameraStates->Find(name) && !cameraStates->states.empty()) {
        base::Log::Warning("kit.camera", std::string(Name()) + ": no camera state \"" + name + "\"; the first state used");
        name = cameraStates->states.front().name;
    }
    ChangeState(name, false);
}

void ThirdPersonCamera::ChangeState(std::string_view name, bool smooth) {
    const CameraState* found = cameraStates ? cameraStates->Find(name) : nullptr;
    if (found == nullptr) {
        // Without any states the built-in framing stands in for the start state.
        if (!cameraStates && name == startState) {
            CameraState fallback;
            fallback.name = startState;
            wanted_ = Checked(fallback);
        } else {
            base::Log::Warning("kit.camera", std::string(Name()) + ": no camera state \"" + std::string(name) +
                                                 "\"; the state stays \"" + stateName_ + "\"");
            return;
        }
    } else {
        wanted_ = Checked(*found);
    }
    // Each accepted change drops the old look-at point, even when the state stays the same. The
    // overload with a point therefore sets it after this call.
    lookAt_.reset();
    // Asking again for a settled state changes nothing more, so the player's zoom survives
    // repeated requests. During a blend the call goes on, and a non-smooth request can finish it
    // at once.
    if (stateName_ == wanted_.name && !blending_) return;
    stateName_ = wanted_.name;
    if (smooth && wanted_.smooth > 0.0f) {
        blending_ = true;
    } else {
        blending_ = false;
        current_ = wanted_;
        distance_ = wanted_.defaultDistance;
        pitch_ = std::clamp(pitch_, current_.yMinLimit, current_.yMaxLimit);
    }
}

void ThirdPersonCamera::ChangeState(std::string_view name, glm::vec3 lookAt, bool smooth) {
    ChangeState(name, smooth);
    // The name is compared because an unknown state leaves the old one in place, and the point
    // must not be attached to that.
    if (stateName_ == name && std::isfinite(lookAt.x) && std::isfinite(lookAt.y) && std::isfinite(lookAt.z)) lookAt_ = lookAt;
}

void ThirdPersonCamera::RotateCamera(float x, float y) {
    if (lockCamera) return;
    x = Finite(x, 0.0f);
    y = Finite(y, 0.0f);
    yaw_ = std::fmod(yaw_ + x * current_.xMouseSensitivity, 360.0f);
    // Pitch is positive downwards, so a positive y raises the view: from pitch 10, a y of 2 at
    // sensitivity 3 gives 4.
    pitch_ = std::clamp(pitch_ - y * current_.yMouseSensitivity, current_.yMinLimit, current_.yMaxLimit);
}

void ThirdPersonCamera::Zoom(float value) {
    if (lockCamera || !std::isfinite(value)) return;
    // A positive value moves the camera away. While a blend runs, the distance is still drawn to
    // the new state's default.
    distance_ = std::clamp(distance_ + value, current_.minDistance, current_.maxDistance);
}

void ThirdPersonCamera::ResetAngle() {
    yaw_ = target ? target->GetTransform().EulerAngles().y : 0.0f;
    pitch_ = std::clamp(0.0f, current_.yMinLimit, current_.yMaxLimit);
}

engine::Ref<engine::SceneObject> ThirdPersonCamera::FollowPoint() const {
    if (!target) return {};
    // A character may carry a point to follow (its chest, say) rather than its feet.
    if (auto look = target->GetTransform().FindChild("LookTarget")) return look;
    return target;
}

glm::vec3 ThirdPersonCamera::Pivot() const {
    const engine::Ref<engine::SceneObject> follow = FollowPoint();
    // Without a target, the camera's own position serves as the base.
    const glm::vec3 base = follow ? follow->GetTransform().Position() : GetTransform().Position();
    return base + glm::vec3(0.0f, current_.height, 0.0f);
}

void ThirdPersonCamera::Blend(float delta) {
    if (!blending_) return;
    // The exponential makes the blend independent of frame rate. With smooth 10, one step of 0.1
    // seconds covers about 63 percent of the way, and two steps of 0.05 cover the same.
    const float factor = 1.0f - std::exp(-wanted_.smooth * std::max(delta, 0.0f));
    float* from[] = {&current_.defaultDistance, &current_.minDistance, &current_.maxDistance, &current_.height,
                     &current_.right, &current_.fieldOfView, &current_.xMouseSensitivity,
                     &current_.yMouseSensitivity, &current_.yMinLimit, &current_.yMaxLimit};
    // Must list the fields in the same order as the pointers above, since the loop pairs them by
    // index.
    const float to[] = {wanted_.defaultDistance, wanted_.minDistance, wanted_.maxDistance, wanted_.height,
                        wanted_.right, wanted_.fieldOfView, wanted_.xMouseSensitivity,
                        wanted_.yMouseSensitivity, wanted_.yMinLimit, wanted_.yMaxLimit};
    bool settled = true;
    for (std::size_t i = 0; i < std::size(to); ++i) {
        *from[i] = Approach(*from[i], to[i], factor);
        if (std::abs(*from[i] - to[i]) > 1e-3f) settled = false;
    }
    distance_ = Approach(distance_, wanted_.defaultDistance, factor);
    if (std::abs(distance_ - wanted_.defaultDistance) > 1e-3f) settled = false;
    // The approach alone never quite arrives, so once every value is within 0.001 the target is
    // taken exactly and the blend ends.
    if (settled) {
        current_ = wanted_;
        distance_ = wanted_.defaultDistance;
        blending_ = false;
    }
    current_.name = wanted_.name;
    // The limits have just moved, so a pitch that was allowed before may now lie outside them.
    pitch_ = std::clamp(pitch_, current_.yMinLimit, current_.yMaxLimit);
}

void ThirdPersonCamera::OnLateFrame() { UpdateCamera(static_cast<float>(engine::Clock::Current().Delta())); }

void ThirdPersonCamera::UpdateCamera(float delta) {
    if (!target) return;
    Blend(delta);
    const glm::vec3 pivot = Pivot();
    const glm::quat turn = glm::angleAxis(glm::radians(yaw_), glm::vec3(0, 1, 0)) *
                           glm::angleAxis(glm::radians(pitch_), glm::vec3(1, 0, 0));
    glm::vec3 forward = turn * glm::vec3(0, 0, 1);
    // A look-at point overrides the view direction but leaves yaw and pitch alone. One that lies
    // on the pivot is ignored, as it gives no direction.
    if (lookAt_ && glm::length(*lookAt_ - pivot) > 1e-3f) forward = glm::normalize(*lookAt_ - pivot);
    const glm::vec3 flat(forward.x, 0.0f, forward.z);
    // Forward +Z gives right +X. Looking straight up or down leaves no flat part to build on, so
    // the turn's own right axis is used.
    const glm::vec3 right = glm::length(flat) > 1e-4f ? glm::normalize(glm::vec3(flat.z, 0.0f, -flat.x))
                                                      : turn * glm::vec3(1, 0, 0);

    // The shoulder point first, then back from it: either may be cut short by the level.
    glm::vec3 shoulder = pivot;
    if (std::abs(current_.right) > 1e-4f) {
        const glm::vec3 side = current_.right > 0.0f ? right : -right;
        const float reach = std::abs(current_.right);
        const auto hit = engine::Physics::SphereCast(pivot, clipRadius, side, reach, cullingLayer, engine::QueryTriggers::Ignore);
        shoulder = pivot + side * (hit ? hit->distance : reach);
    }
    const float wantedDistance = std::max(distance_, 0.0f);
    float clear = wantedDistance;
    if (wantedDistance > 0.0f) {
        if (const auto hit = engine::Physics::SphereCast(shoulder, clipRadius, -forward, wantedDistance, cullingLayer,
                                                         engine::QueryTriggers::Ignore)) {
            clear = std::max(hit->distance, 0.0f);
        }
    }
    // In at once before a wall; back out at `returnSpeed`, so the view does not jump.
    if (clear <= usedDistance_ || delta <= 0.0f) {
        usedDistance_ = clear;
    } else {
        usedDistance_ = std::min(clear, usedDistance_ + std::max(returnSpeed, 0.0f) * delta);
        // A speed of zero or less means no easing, rather than a camera stuck close to the target.
        if (returnSpeed <= 0.0f) usedDistance_ = clear;
    }
    const glm::vec3 position = shoulder - forward * usedDistance_;
    engine::Transform& transform = GetTransform();
    transform.SetPosition(position);
    // Looks along the view direction and not at the pivot, so a shoulder offset keeps the target
    // to one side of the picture.
    transform.LookAt(position + forward);
    if (const auto camera = Get<engine::Camera>()) camera->model.fieldOfView = current_.fieldOfView;
}

}  // namespace kit
