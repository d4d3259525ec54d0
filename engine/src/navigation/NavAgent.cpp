/*
 * Ties a scene object to the current NavWorld: it keeps the movement settings and the wanted
 * destination, and leaves pathing and crowd membership to that world. Setting changes do not reach
 * the crowd from here but raise paramsDirty_. A destination survives Stop so that Resume can send
 * it again, while ResetPath drops it. Without a current world the calls still update the agent's
 * own state where they can, or report failure or nothing.
 */
#include <engine/navigation/NavAgent.h>

#include "navigation/NavWorld.h"

#include <engine/content/Archive.h>
#include <engine/core/DebugOverlay.h>
#include <engine/core/SceneObject.h>

#include <cmath>

namespace engine {
namespace {

// Replaces NaN and infinity with the fallback and raises small values to the least: a radius of -1
// becomes 0.01, but NaN becomes 0.5. There is no upper limit.
float AtLeast(float value, float least, float fallback) {
    return std::isfinite(value) ? std::max(value, least) : fallback;
}

}  // namespace

// Copies the settings only. Destination, stop state and crowd index are left to their
// initialisers, since a copy must not act on the original's crowd slot.
NavAgent::NavAgent(const NavAgent& other)
    : Component(other),
      speed_(other.speed_),
      acceleration_(other.acceleration_),
      angularSpeed_(other.angularSpeed_),
      stoppingDistance_(other.stoppingDistance_),
      radius_(other.radius_),
      height_(other.height_),
      areaMask_(other.areaMask_) {}

void NavAgent::Serialize(Archive& a) {
    a.Field("speed", speed_);
    a.Field("acceleration", acceleration_);
    a.Field("angularSpeed", angularSpeed_);
    a.Field("stoppingDistance", stoppingDistance_);
    a.Field("radius", radius_);
    a.Field("height", height_);
    a.Field("areaMask", areaMask_);
    a.Method("SetDestination", &NavAgent::BoundSetDestination);
    a.Method("Stop", &NavAgent::Stop);
    a.Method("Resume", &NavAgent::Resume);
    a.Method("ResetPath", &NavAgent::ResetPath);
}

// The archive works on the fields directly, past the setters, so the limits are applied
// afterwards.
void NavAgent::OnFieldsRead() { ClampSettings(); }

void NavAgent::ClampSettings() {
    speed_ = AtLeast(speed_, 0.0f, 3.5f);
    acceleration_ = AtLeast(acceleration_, 0.0f, 8.0f);
    angularSpeed_ = AtLeast(angularSpeed_, 0.0f, 120.0f);
    stoppingDistance_ = AtLeast(stoppingDistance_, 0.0f, 0.0f);
    radius_ = AtLeast(radius_, 0.01f, 0.5f);
    height_ = AtLeast(height_, 0.01f, 2.0f);
    paramsDirty_ = true;
}

void NavAgent::OnActivate() {
    if (detail::NavWorld* world = detail::NavWorld::Current()) world->Add(*this);
}

void NavAgent::OnDeactivate() {
    if (detail::NavWorld* world = detail::NavWorld::Current()) world->Remove(*this);
    velocity_ = glm::vec3(0.0f);
}

bool NavAgent::SetDestination(glm::vec3 target) {
    detail::NavWorld* world = detail::NavWorld::Current();
    if (!world || !world->mesh || !std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        return false;
    }
    glm::vec3 onMesh = target;
    // A result of 0 refuses the target before any member has changed, so an earlier destination
    // stays in force. onMesh is not kept; destination_ takes the point as asked for.
    if (world->Nearest(target, {2.0f, 4.0f, 2.0f}, world->Filter(areaMask_), onMesh) == 0) return false;
    destination_ = target;
    hasDestination_ = true;
    pathPartial_ = false;
    targetSent_ = false;
    // A stopped agent only remembers the target, and the cleared targetSent_ makes Resume send it.
    if (!stopped_) world->SendTarget(*this);
    return true;
}

void NavAgent::Stop() {
    stopped_ = true;
    detail::NavWorld* world = detail::NavWorld::Current();
    if (world && world->crowd && crowdIndex_ >= 0) world->crowd->resetMoveTarget(crowdIndex_);
    // hasDestination_ stays set, so clearing this flag is what lets Resume send the same target
    // again.
    targetSent_ = false;
}

void NavAgent::Resume() {
    stopped_ = false;
    detail::NavWorld* world = detail::NavWorld::Current();
    if (world && hasDestination_ && !targetSent_) world->SendTarget(*this);
}

// Leaves stopped_ alone: an agent that was stopped still waits for Resume after it gets a new
// destination.
void NavAgent::ResetPath() {
    hasDestination_ = false;
    detail::NavWorld* world = detail::NavWorld::Current();
    if (world && world->crowd && crowdIndex_ >= 0) world->crowd->resetMoveTarget(crowdIndex_);
    targetSent_ = false;
}

float NavAgent::RemainingDistance() const {
    const detail::NavWorld* world = detail::NavWorld::Current();
    // Having no destination also reads as 0, so a distance of 0 alone does not prove arrival.
    if (!world || !hasDestination_) return 0.0f;
    return world->Remaining(*this);
}

std::vector<glm::vec3> NavAgent::PathCorners() const {
    const detail::NavWorld* world = detail::NavWorld::Current();
    if (!world || !hasDestination_) return {};
    return world->Corners(*this, 32);
}

void NavAgent::SetSpeed(float v) {
    speed_ = v;
    ClampSettings();
}
void NavAgent::SetAcceleration(float v) {
    acceleration_ = v;
    ClampSettings();
}
void NavAgent::SetAngularSpeed(float v) {
    angularSpeed_ = v;
    ClampSettings();
}
void NavAgent::SetStoppingDistance(float v) {
    stoppingDistance_ = v;
    ClampSettings();
}
void NavAgent::SetRadius(float v) {
    radius_ = v;
    ClampSettings();
}
void NavAgent::SetHeight(float v) {
    height_ = v;
    ClampSettings();
}
void NavAgent::SetAreaMask(int mask) {
    areaMask_ = mask;
    // Skips ClampSettings, as there is no range to enforce on a mask, and so has to raise the flag
    // itself. A destination already accepted is not tested again.
    paramsDirty_ = true;
}

void NavAgent::OnDebugOverlay(DebugOverlay& overlay) {
    // Empty without a world or destination. The loop below draws one line fewer than there are
    // corners, so a single corner draws nothing.
    const std::vector<glm::vec3> corners = PathCorners();
    const Ref<SceneObject> owner = Owner();
    const std::string text = "path " + (owner ? owner->Name() : std::string());
    // one line per leg, from where the agent stands
    for (std::size_t i = 1; i < corners.size(); ++i) {
        DebugOverlay::Shape leg;
        leg.kind = DebugOverlay::ShapeKind::Line;
        leg.a = corners[i - 1];
        leg.b = corners[i];
        leg.text = text;
        overlay.AddShape(std::move(leg));
    }
}

}  // namespace engine
