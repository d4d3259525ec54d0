#include <character/AICombatController.h>

#include <character/HealthController.h>

#include "AIFieldRanges.h"

#include <base/Log.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>
#include <engine/navigation/NavAgent.h>
#include <engine/physics/Collider.h>
#include <engine/physics/Physics.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {
namespace {

constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr float kArrived = 0.2f;         // metres from a destination that count as there
constexpr float kIdleAgentDrift = 0.3f;  // an idle agent further than this from its body is put back
constexpr float kRetarget = 0.3f;        // a destination moved less than this keeps the planned path

double Now() { return engine::Clock::Current().Time(); }

glm::vec3 Flat(glm::vec3 v) { return {v.x, 0.0f, v.z}; }

float YawTowards(glm::vec3 from, glm::vec3 to) {
    const glm::vec3 d = Flat(to - from);
    return glm::degrees(std::atan2(d.x, d.z));
}

float YawOf(const engine::Transform& t) {
    const glm::vec3 f = t.Forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

}  // namespace

// ---- life -----------------------------------------------------------------------------------

void AICombatController::OnCreate() {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return;
    if (!controller || controller->Owner() != owner) controller = Get<CharacterController>();
    if (!controller) base::Log::Warning("kit.ai", std::string(owner->Name()) + ": no CharacterController to drive");
    Subscribe();
}

void AICombatController::OnActivate() {
    Subscribe();
    if (agentObject_.value) agentObject_.value->SetActive(true);
}

void AICombatController::OnDeactivate() {
    moving_.value = false;
    if (agentObject_.value) agentObject_.value->SetActive(false);
}

void AICombatController::OnDestroyed() {
    Unsubscribe();
    if (agentObject_.value) engine::Destroy(agentObject_.value);
    agentObject_.value = {};
    agent_.value = {};
    target_.value = {};
    controller = {};
    detectionPoint = {};
    waypointArea = {};
    targetMineralPoint = {};
    overlapBuffer_.value.clear();
    weighed_.value.clear();
    died.RemoveAllListeners();
}

void AICombatController::Subscribe() {
    if (!controller || subscribed_.value == controller) return;
    Unsubscribe();
    const engine::Ref<AICombatController> self(this);
    damageListener_.value = controller->damageReceived.AddListener(self, &AICombatController::OnBodyDamaged);
    deathListener_.value = controller->died.AddListener(self, &AICombatController::OnBodyDied);
    subscribed_.value = controller;
}

void AICombatController::Unsubscribe() {
    if (const engine::Ref<CharacterController> body = subscribed_.value) {
        body->damageReceived.RemoveListener(damageListener_.value);
        body->died.RemoveListener(deathListener_.value);
    }
    subscribed_.value = {};
}

void AICombatController::OnBodyDamaged(const Damage& damage) { TriggerDamageReaction(damage); }

void AICombatController::OnBodyDied(engine::Ref<engine::SceneObject> dead) {
    StopMoving();
    attacking_.value = false;
    died.Raise(std::move(dead));
}

void AICombatController::OnFrame() {
    if (!controller) return;
    UpdateAI();
}

void AICombatController::UpdateAI() {
    if (attacking_.value && Now() >= attackEndTime_.value) attacking_.value = false;
    UpdateSight();
    isInCombat = HasTarget() && target_.value.positionKnown;
    facing_.value = false;
    if (!controller->IsDead()) UpdateAimBehaviour();
    DriveBody();
}

void AICombatController::OnFieldsRead() {
    const std::string owner = Name().empty() ? std::string("AICombatController") : std::string(Name());
    detail::FixAIRange(owner, "eyeHeight", eyeHeight, 0.0f, 10.0f);
    detail::FixAIRange(owner, "targetHeight", targetHeight, 0.0f, 10.0f);
    detail::FixAIRange(owner, "maxDetectDistance", maxDetectDistance, 0.0f, 10000.0f);
    detail::FixAIRange(owner, "viewAngle", viewAngle, 0.0f, 360.0f);
    detail::FixAIRange(owner, "findTargetInterval", findTargetInterval, 0.0f, 60.0f);
    detail::FixAIRange(owner, "overlapBufferSize", overlapBufferSize, 1, 1024);
    detail::FixAIRange(owner, "agentLeash", agentLeash, 0.3f, 100.0f);
    detail::FixAIRange(owner, "attackDistance", attackDistance, 0.0f, 100.0f);
    detail::FixAIRange(owner, "attackInterval", attackInterval, 0.0f, 60.0f);
}

// ---- sight and targets ----------------------------------------------------------------------

engine::Ref<engine::SceneObject> AICombatController::CharacterOf(const engine::Ref<engine::SceneObject>& object) const {
    if (!object) return {};
    const engine::Ref<HealthController> health = object->FindInParents<HealthController>(true);
    return health ? health->Owner() : engine::Ref<engine::SceneObject>();
}

glm::vec3 AICombatController::EyePosition() const {
    if (detectionPoint) return detectionPoint->GetTransform().Position();
    return GetTransform().Position() + kUp * eyeHeight;
}

glm::vec3 AICombatController::AimPointOf(const engine::Ref<engine::SceneObject>& target) const {
    return target ? target->GetTransform().Position() + kUp * targetHeight : glm::vec3(0.0f);
}

bool AICombatController::CanSeeTarget(const engine::Ref<engine::SceneObject>& target) const {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!target || !owner || target == owner || !target->IsActiveInHierarchy()) return false;
    const glm::vec3 eye = EyePosition();
    const glm::vec3 point = AimPointOf(target);
    const glm::vec3 to = point - eye;
    const float distance = glm::length(to);
    if (distance > maxDetectDistance) return false;
    const glm::vec3 flat = Flat(to);
    if (glm::length(flat) > 0.5f && viewAngle < 360.0f) {
        const glm::vec3 forward = Flat(GetTransform().Forward());
        if (glm::length(forward) > 1e-4f) {
            const float cosine = glm::dot(glm::normalize(forward), glm::normalize(flat));
            if (cosine < std::cos(glm::radians(std::clamp(viewAngle, 0.0f, 360.0f) * 0.5f))) return false;
        }
    }
    if (distance < 1e-3f) return true;
    const auto hit = engine::Physics::Linecast(eye, point, obstacleLayers, engine::QueryTriggers::Ignore);
    if (!hit) return true;
    // The target's own body in the way is the target itself.
    const engine::Ref<engine::SceneObject> hitObject = hit->Object();
    return hitObject && (hitObject == target || hitObject->GetTransform().IsChildOf(target));
}

bool AICombatController::HasTarget() const {
    const engine::Ref<engine::SceneObject>& t = target_.value.object;
    return t && t->IsActiveInHierarchy();
}

bool AICombatController::CanSeeTarget() const { return HasTarget() && target_.value.inLineOfSight; }

void AICombatController::UpdateSight() {
    Target& t = target_.value;
    if (!t.object) {
        if (t.positionKnown || t.inLineOfSight) t = Target{};
        return;
    }
    const engine::Ref<HealthController> health = t.object->Get<HealthController>();
    if (!t.object->IsActiveInHierarchy() || (health && health->IsDead())) {
        // nothing left to fight there
        t = Target{};
        return;
    }
    t.inLineOfSight = CanSeeTarget(t.object);
    if (t.inLineOfSight) {
        t.positionKnown = true;
        t.lastKnownPosition = t.object->GetTransform().Position();
    }
}

void AICombatController::SetTeamFilterInFindTarget(bool enabled, std::int64_t teamId) {
    isFindOtherTeamPlayer = enabled;
    playerTeamId = teamId;
}

bool AICombatController::isValidTeamPlayerTarget(const engine::Ref<engine::SceneObject>& target) const {
    if (!isFindOtherTeamPlayer) return true;
    if (!target) return false;
    const engine::Ref<AICombatController> other = target->Get<AICombatController>();
    return other && other->playerTeamId != playerTeamId;
}

void AICombatController::FindTarget(bool checkObstacles) { FindSpecificTarget(detectTags, detectLayers, checkObstacles); }

void AICombatController::FindSpecificTarget(const std::vector<std::string>& tags, engine::LayerMask layers,
                                            bool checkObstacles) {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner || !controller || controller->IsDead()) return;
    const double now = Now();
    if (nextSearchTime_.value > now) return;
    nextSearchTime_.value = now + std::max(findTargetInterval, 0.0f);
    if (!lookForOtherTargets && HasTarget()) return;

    std::vector<engine::Ref<engine::Collider>>& buffer = overlapBuffer_.value;
    buffer.assign(static_cast<std::size_t>(std::clamp(overlapBufferSize, 1, 1024)), {});
    const glm::vec3 centre = GetTransform().Position() + kUp;
    const std::size_t count =
        engine::Physics::OverlapSphere(centre, maxDetectDistance, buffer, layers, engine::QueryTriggers::Collide);
    if (count == 0) return;

    const Target& current = target_.value;
    engine::Ref<engine::SceneObject> candidate = current.object && current.positionKnown ? current.object : engine::Ref<engine::SceneObject>();
    float best = candidate && current.inLineOfSight
                     ? glm::distance(GetTransform().Position(), candidate->GetTransform().Position())
                     : std::numeric_limits<float>::infinity();
    // A character shows several colliders in the sphere; the checks below depend only on the
    // character, so each is weighed once (its sight check is a ray cast).
    std::vector<engine::Ref<engine::SceneObject>>& weighed = weighed_.value;
    weighed.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const engine::Ref<engine::Collider>& collider = buffer[i];
        if (!collider) continue;
        const engine::Ref<engine::SceneObject> object = collider->Owner();
        if (!object) continue;
        // The tag first: most colliders are untagged body parts, and finding their character
        // walks up the hierarchy.
        if (std::find(tags.begin(), tags.end(), object->Tag()) == tags.end()) continue;
        const engine::Ref<engine::SceneObject> character = CharacterOf(object);
        if (!character || character == owner) continue;
        if (std::find(weighed.begin(), weighed.end(), character) != weighed.end()) continue;
        weighed.push_back(character);
        if (const auto health = character->Get<HealthController>(); health && health->IsDead()) continue;
        if (!isValidTeamPlayerTarget(character)) continue;
        if (checkObstacles && !CanSeeTarget(character)) continue;
        if (findByDistance) {
            const float d = glm::distance(GetTransform().Position(), character->GetTransform().Position());
            if (d < best) {
                best = d;
                candidate = character;
            }
        } else {
            candidate = character;
            break;
        }
    }
    for (auto& c : buffer) c = {};  // hold nothing between searches
    weighed.clear();
    if (!candidate) return;
    if (candidate != current.object) {
        SetCurrentTarget(candidate);
    } else {
        // detected again where it is now
        target_.value.positionKnown = true;
        target_.value.lastKnownPosition = candidate->GetTransform().Position();
    }
}

void AICombatController::SetCurrentTarget(const engine::Ref<engine::SceneObject>& target, bool overrideCanSee) {
    Target& t = target_.value;
    if (!target) {
        t = Target{};
        return;
    }
    if (t.object != target) t = Target{};
    t.object = target;
    // Whoever names a target tells where it is: a search detected it, or a hit came from it.
    t.positionKnown = true;
    t.lastKnownPosition = target->GetTransform().Position();
    t.inLineOfSight = overrideCanSee || CanSeeTarget(target);
}

void AICombatController::SetCurrentTarget(const engine::Ref<engine::SceneObject>& target) { SetCurrentTarget(target, false); }

void AICombatController::RemoveCurrentTarget() { target_.value = Target{}; }

void AICombatController::SetLastTargetPosition(glm::vec3 position) {
    target_.value.positionKnown = true;
    target_.value.lastKnownPosition = position;
}

void AICombatController::TriggerDamageReaction(const Damage& damage) {
    const engine::Ref<engine::SceneObject> attacker = CharacterOf(damage.sender);
    if (!attacker || attacker == Owner() || !controller || controller->IsDead()) return;
    if (CanSeeTarget()) return;  // busy with a target it sees
    if (fixedTarget && !lookForOtherTargets && HasTarget()) return;
    if (!isValidTeamPlayerTarget(attacker)) return;
    SetCurrentTarget(attacker, true);
}

// ---- facing ---------------------------------------------------------------------------------

void AICombatController::UpdateAimBehaviour() {
    const Target& t = target_.value;
    if (!HasTarget()) return;
    if (t.inLineOfSight) {
        FaceTowards(AimPointOf(t.object));
    } else if (t.positionKnown && !moving_.value) {
        FaceTowards(t.lastKnownPosition + kUp * targetHeight);
    }
}

void AICombatController::FaceTowards(glm::vec3 point) {
    facing_.value = true;
    facePoint_.value = point;
}

bool AICombatController::IsFacing(glm::vec3 point, float degrees) const {
    const glm::vec3 at = GetTransform().Position();
    if (glm::length(Flat(point - at)) < 0.3f) return true;
    float d = std::fmod(YawTowards(at, point) - YawOf(GetTransform()), 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return std::abs(d) <= degrees;
}

// ---- movement -------------------------------------------------------------------------------

float AICombatController::SpeedFor(MoveSpeed speed) const {
    if (!controller) return 0.0f;
    const LocomotionSettings& mode = controller->strafing ? controller->strafeMove : controller->freeMove;
    switch (speed) {
        case MoveSpeed::Idle: return 0.0f;
        case MoveSpeed::Walking: return controller->crouching ? controller->crouchSpeed : mode.walkSpeed;
        case MoveSpeed::Running: return mode.walkByDefault ? mode.walkSpeed : mode.runningSpeed;
        case MoveSpeed::Sprinting: return mode.sprintSpeed;
    }
    return 0.0f;
}

void AICombatController::EnsureAgent() {
    if (agent_.value) return;
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return;
    // The agent walks a stand-in of its own, so that the body (moved by physics) and the
    // agent (moved by the crowd) never fight over one transform; the body follows it.
    agentObject_.value = engine::SceneObject::Create(std::string(owner->Name()) + " Agent");
    agentObject_.value->GetTransform().SetPosition(GetTransform().Position());
    agent_.value = agentObject_.value->AddComponent<engine::NavAgent>();
    const float radius = controller ? controller->capsule.radius + 0.1f : 0.4f;
    agent_.value->SetRadius(radius);
    agent_.value->SetHeight(controller ? controller->capsule.height : 1.8f);
    agent_.value->SetStoppingDistance(kArrived * 0.5f);
    agent_.value->SetAngularSpeed(720.0f);
    agent_.value->SetAcceleration(20.0f);
}

void AICombatController::MoveTo(glm::vec3 position, MoveSpeed speed) {
    if (!controller || controller->IsDead() || !IsActiveAndEnabled()) return;
    if (speed == MoveSpeed::Idle) {
        StopMoving();
        return;
    }
    EnsureAgent();
    const engine::Ref<engine::NavAgent> agent = agent_.value;
    if (!agent) return;
    const glm::vec3 at = GetTransform().Position();
    moveSpeed_.value = speed;
    if (glm::length(Flat(position - at)) <= kArrived && std::abs(position.y - at.y) < 1.0f) {
        if (moving_.value) StopMoving();
        return;
    }
    engine::Transform& stand = agentObject_.value->GetTransform();
    if (!moving_.value && glm::distance(stand.Position(), at) > kIdleAgentDrift) stand.SetPosition(at);
    const bool newGoal = !moving_.value || !agent->HasPath() || glm::distance(destination_.value, position) > kRetarget;
    if (newGoal) {
        agent->Resume();
        if (!agent->SetDestination(position)) {
            moving_.value = false;
            if (!moveWarned_.value) {  // asked again every frame: say it once per character
                moveWarned_.value = true;
                base::Log::Warning("kit.ai", std::string(Owner() ? Owner()->Name() : "") +
                                                 ": no way to the destination (no navigation mesh, or it is off the mesh); it stays");
            }
            return;
        }
        moveWarned_.value = false;
        destination_.value = position;
    }
    const float wanted = SpeedFor(speed);
    if (std::abs(agent->Speed() - wanted) > 0.01f) agent->SetSpeed(wanted);
    moving_.value = true;
}

void AICombatController::StopMoving() {
    moving_.value = false;
    if (agent_.value) agent_.value->ResetPath();
    if (controller) {
        controller->moveInput = {0.0f, 0.0f};
        controller->sprintInput = false;
    }
}

void AICombatController::DriveBody() {
    const engine::Ref<CharacterController> body = controller;
    if (!body) return;
    if (body->IsDead()) {
        if (moving_.value) StopMoving();
        body->strafing = false;
        return;
    }
    const glm::vec3 at = GetTransform().Position();
    glm::vec3 direction{0.0f};
    float magnitude = 0.0f;
    const engine::Ref<engine::NavAgent> agent = agent_.value;
    if (moving_.value && agent && agentObject_.value) {
        engine::Transform& stand = agentObject_.value->GetTransform();
        glm::vec3 to = Flat(stand.Position() - at);
        float d = glm::length(to);
        if (d > agentLeash || std::abs(stand.Position().y - at.y) > 2.0f) {
            // the body was held up (or pushed): start the agent again from the body
            stand.SetPosition(at);
            to = glm::vec3(0.0f);
            d = 0.0f;
        }
        const glm::vec3 velocity = Flat(agent->Velocity());
        if (glm::length(velocity) > 0.1f) {
            const glm::vec3 steer = velocity + to * 2.0f;
            direction = glm::length(steer) > 1e-4f ? glm::normalize(steer) : glm::normalize(velocity);
        } else if (d > 0.15f) {
            direction = to / d;
        } else if (!agent->HasPath()) {
            moving_.value = false;  // arrived
        }
        if (glm::length(direction) > 0.0f) {
            magnitude = moveSpeed_.value == MoveSpeed::Walking ? 0.4f : 1.0f;
        }
        const float wanted = SpeedFor(moveSpeed_.value);
        if (std::abs(agent->Speed() - wanted) > 0.01f) agent->SetSpeed(wanted);
    } else if (agent && agentObject_.value) {
        engine::Transform& stand = agentObject_.value->GetTransform();
        if (glm::distance(stand.Position(), at) > kIdleAgentDrift) stand.SetPosition(at);
    }
    body->sprintInput = magnitude > 0.0f && moveSpeed_.value == MoveSpeed::Sprinting;
    if (facing_.value) {
        body->strafing = true;
        body->cameraYaw = YawTowards(at, facePoint_.value);
        const glm::quat yaw = glm::angleAxis(glm::radians(YawOf(GetTransform())), kUp);
        const glm::vec3 local = glm::inverse(yaw) * direction;
        body->moveInput = glm::vec2(local.x, local.z) * magnitude;
    } else {
        body->strafing = false;
        body->cameraYaw = 0.0f;
        body->moveInput = glm::vec2(direction.x, direction.z) * magnitude;
    }
}

void AICombatController::SetWaypointArea(const engine::Ref<WaypointArea>& area) {
    waypointArea = area;
    waypointIndex_.value = 0;
    waypointLeaveTime_.value = 0.0;
}

void AICombatController::Patrol(MoveSpeed speed) {
    if (!waypointArea) return;
    const std::vector<glm::vec3> points = waypointArea->Points();
    if (points.empty()) return;
    int& index = waypointIndex_.value;
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) index = 0;
    const glm::vec3 point = points[static_cast<std::size_t>(index)];
    const glm::vec3 at = GetTransform().Position();
    if (glm::length(Flat(point - at)) > 0.5f) {
        waypointLeaveTime_.value = 0.0;
        MoveTo(point, speed);
        return;
    }
    const double now = Now();
    if (waypointLeaveTime_.value <= 0.0) {
        waypointLeaveTime_.value = now + std::max(waypointArea->stayTime, 0.0f);
        if (moving_.value) StopMoving();
    }
    if (now >= waypointLeaveTime_.value) {
        index = (index + 1) % static_cast<int>(points.size());
        waypointLeaveTime_.value = 0.0;
    }
}

// ---- combat ---------------------------------------------------------------------------------

void AICombatController::AttackTarget() {
    if (!HasTarget() || !CanSeeTarget() || !controller || controller->IsDead()) return;
    const engine::Ref<engine::SceneObject> target = target_.value.object;
    if (glm::distance(GetTransform().Position(), target->GetTransform().Position()) > attackDistance) return;
    FaceTowards(AimPointOf(target));
    const double now = Now();
    if (now < nextAttackTime_.value) return;
    nextAttackTime_.value = now + std::max(attackInterval, 0.0f);
    Attack(false, 0, false);
}

void AICombatController::Attack(bool strongAttack, int attackId, bool forceCanAttack) {
    if (!controller) return;
    if (!forceCanAttack && (controller->IsDead() || attacking_.value || controller->inCustomAction || controller->rolling))
        return;
    attacking_.value = true;
    attackEndTime_.value = Now() + std::max(attackInterval, 0.0f);
    const engine::Ref<engine::Animator> animator = controller->animator;
    if (!animator) return;
    if (animator->Runtime().HasParameter("AttackID")) animator->SetInt("AttackID", attackId);
    const std::string_view trigger = strongAttack ? "StrongAttack" : "WeakAttack";
    if (animator->Runtime().HasParameter(trigger)) animator->SetTrigger(trigger);
}

void AICombatController::ResetAttackTriggers() {
    if (!controller || !controller->animator) return;
    const engine::Ref<engine::Animator> animator = controller->animator;
    for (const std::string_view trigger : {std::string_view("StrongAttack"), std::string_view("WeakAttack")}) {
        if (animator->Runtime().HasParameter(trigger)) animator->ResetTrigger(trigger);
    }
}

void AICombatController::RollTo(glm::vec3 direction) {
    if (controller) controller->Roll(direction);
}

// ---- mineral hunt ---------------------------------------------------------------------------

std::vector<engine::Ref<engine::SceneObject>> AICombatController::UnCollectedMineralPoints() const {
    std::vector<engine::Ref<engine::SceneObject>> points = engine::FindAllWithTag("Mineral");
    std::erase_if(points, [](const engine::Ref<engine::SceneObject>& p) { return !p || !p->IsActiveInHierarchy(); });
    return points;
}

void AICombatController::SetTargetMineralPoint(const engine::Ref<engine::SceneObject>& point) {
    if (!point) return;
    targetMineralPoint = point;
    canMoveToCollectMineralPoint = true;
}

bool AICombatController::CheckCanSeeMineralPoint(const engine::Ref<engine::SceneObject>& point) const {
    if (!point) return false;
    engine::Ref<engine::Collider> collider = point->FindInChildren<engine::Collider>(true);
    const glm::vec3 centre = collider ? collider->WorldBounds().center : point->GetTransform().Position();
    const auto hit = engine::Physics::Linecast(EyePosition(), centre, obstacleLayers, engine::QueryTriggers::Ignore);
    if (!hit) return true;
    const engine::Ref<engine::SceneObject> hitObject = hit->Object();
    return hitObject && (hitObject == point || hitObject->GetTransform().IsChildOf(point));
}

void AICombatController::FindTargetMineralPoint(bool checkForObstacles) {
    const double now = Now();
    if (updateFindTargetMineralTime > now) return;
    updateFindTargetMineralTime = now + findTargetMineralUpdateQuality;
    if (targetMineralPoint) return;  // kept until it is gone
    std::vector<engine::Ref<engine::SceneObject>> points = UnCollectedMineralPoints();
    std::erase_if(points, [](const engine::Ref<engine::SceneObject>& p) { return !p; });
    if (points.empty()) return;
    const glm::vec3 at = GetTransform().Position();
    std::stable_sort(points.begin(), points.end(), [at](const auto& a, const auto& b) {
        return glm::distance(at, a->GetTransform().Position()) < glm::distance(at, b->GetTransform().Position());
    });
    if (!checkForObstacles) {
        SetTargetMineralPoint(points.front());
        return;
    }
    for (const engine::Ref<engine::SceneObject>& p : points) {
        if (CheckCanSeeMineralPoint(p)) {
            SetTargetMineralPoint(p);
            return;
        }
    }
}

void AICombatController::MoveToCollectMineralPoint(MoveSpeed speed) {
    if (targetMineralPoint) {
        MoveTo(targetMineralPoint->GetTransform().Position(), speed);
    } else {
        canMoveToCollectMineralPoint = false;
    }
}

// ---- waypoints ------------------------------------------------------------------------------

std::vector<glm::vec3> WaypointArea::Points() const {
    std::vector<glm::vec3> out;
    if (!waypoints.empty()) {
        for (const auto& w : waypoints) {
            if (w) out.push_back(w->GetTransform().Position());
        }
        return out;
    }
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return out;
    for (const engine::Ref<engine::SceneObject>& child : owner->GetTransform().Children()) {
        if (child && child->IsActiveInHierarchy()) out.push_back(child->GetTransform().Position());
    }
    return out;
}

}  // namespace kit
