/*
 * Runs a shooter AI on one client and replays it on the others. IsOwner splits most of the work:
 * the owner thinks, aims and attacks through the kit's controller, while copies follow two
 * channels. One-off events such as attacks, rolls, animator triggers and target changes go out as
 * remote calls through Tell. Lasting state such as the aim pose, flags, health and behaviour state
 * goes through OnSerializeView, whose write and read order must match. Receivers call the kit's
 * methods by qualified name, so a replayed event is not sent again. The last part supplies targets
 * for the mineral hunt.
 */
#include <game/match/GameScene/AI/MP_vControlAIShooter.h>

#include <game/match/GameScene/LevelManager.h>
#include <game/match/MineralHunt/LevelManagerMineralHunt.h>
#include <game/match/MineralHunt/Mineral/MineralPointManager.h>
#include <game/match/MineralHunt/Mineral/MineralPointObject.h>
#include <game/player/DeathMatch/PlayerControllerParent.h>

#include <base/Log.h>
#include <character/AIShooterManager.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterController.h>
#include <character/DamageReceiver.h>
#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Archive.h>
#include <netplay/Network.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace game {
namespace {

constexpr const char* kContext = "match.ai";
constexpr const char* kReactionTrigger = "TriggerReaction";
constexpr const char* kRecoilTrigger = "TriggerRecoil";
constexpr const char* kResetStateTrigger = "ResetState";

bool InRoom() {
    const net::room::RoomClient* room = netplay::Network::Room();
    return room != nullptr && room->InRoom();
}

// Used on values that come from other clients. A NaN multiplied into a bone would stay there,
// since Pose builds on the bone's current rotation.
bool Finite(glm::quat q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
bool Finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The shortest turn taking the unit vector `from` onto the unit vector `to`.
glm::quat TurnBetween(glm::vec3 from, glm::vec3 to) {
    // Rounding can push the dot product of two unit vectors just past 1, for which acos gives NaN;
    // hence the clamp.
    const float c = glm::clamp(glm::dot(from, to), -1.0f, 1.0f);
    const glm::vec3 axis = glm::cross(from, to);
    // Parallel vectors give a cross product near zero, which cannot be normalized. The same
    // direction needs no turn; opposite directions get a half turn about Y, which fits because the
    // caller's `from` is (0, 0, 1), at right angles to Y.
    if (glm::dot(axis, axis) < 1e-12f) return c > 0.0f ? glm::quat(1, 0, 0, 0) : glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0));
    // From (0, 0, 1) to (1, 0, 0) the dot is 0 and the cross is (0, 1, 0), which makes 90 degrees
    // about Y.
    return glm::angleAxis(std::acos(c), glm::normalize(axis));
}

/// Degrees made positive, then brought to -180..180.
float Signed180(float degrees) {
    // fmod keeps the sign of its input, so negatives need the extra 360. -90 becomes 270 and then
    // -90 again, 190 becomes -170, and 540 becomes 180, which stays.
    float d = std::fmod(degrees, 360.0f);
    if (d < 0.0f) d += 360.0f;
    return d > 180.0f ? d - 360.0f : d;
}

}  // namespace

void MP_vControlAIShooter::Serialize(engine::Archive& a) {
    kit::AIShooterController::Serialize(a);
    a.Method("setHeadAim", &MP_vControlAIShooter::setHeadAim);
}

void MP_vControlAIShooter::RegisterRemoteMethods() {
    using netplay::RemoteMethods;
    using M = MP_vControlAIShooter;
    RemoteMethods::Register<M>("vControlAIShooter_Attack", &M::vControlAIShooter_Attack);
    RemoteMethods::Register<M>("vControlAIShooter_RollTo", &M::vControlAIShooter_RollTo);
    // Both overloads are registered under one name, and the cast picks which of the two is meant.
    // TriggerDamageReaction sends the hash form; the other takes parameter names.
    RemoteMethods::Register<M>(
        "vControlAIShooter_Triggers",
        static_cast<void (M::*)(const net::room::IntArray&, const netplay::CallInfo&)>(&M::vControlAIShooter_Triggers));
    RemoteMethods::Register<M>(
        "vControlAIShooter_Triggers",
        static_cast<void (M::*)(const net::room::TextArray&, const netplay::CallInfo&)>(&M::vControlAIShooter_Triggers));
    RemoteMethods::Register<M>("vControlAIShooter_ResetTriggers", &M::vControlAIShooter_ResetTriggers);
    RemoteMethods::Register<M>("vControlAIShooter_SetCurrentTarget", &M::vControlAIShooter_SetCurrentTarget);
}

engine::Ref<netplay::NetView> MP_vControlAIShooter::View() const { return netplay::Network::ViewOf(*this); }

// In a room, a character without a view counts as not owned, so its AI stays idle. Offline the
// answer is true, and the same code runs the AI alone.
bool MP_vControlAIShooter::IsOwner() const {
    if (!InRoom()) return true;  // offline: nobody else decides
    const engine::Ref<netplay::NetView> view = View();
    return view && view->OwnedHere();
}

bool MP_vControlAIShooter::FromOwner(const netplay::CallInfo& info) const {
    return netplay::FromController(info, View(), kContext, Name());
}

// Falls back to a search below the character while the controller or its animator is not set. The
// result can still be empty, so callers test it.
engine::Ref<engine::Animator> MP_vControlAIShooter::Anim() const {
    if (controller && controller->animator) return controller->animator;
    return Owner() ? Owner()->FindInChildren<engine::Animator>(true) : nullptr;
}

template <class... A>
void MP_vControlAIShooter::Tell(const std::string& method, A&&... args) const {
    // Offline, without a view or with view number 0 the call is dropped silently; a send that was
    // tried and failed is logged. Ownership is not tested here, so each caller checks IsOwner
    // first.
    if (!InRoom()) return;
    const engine::Ref<netplay::NetView> view = View();
    if (!view || net::room::Number(view->ViewId()) == 0) return;
    if (!view->Rpc(method, net::room::Target::Others, std::forward<A>(args)...)) {
        base::Log::Warning(kContext, method + " of " + std::string(Name()) + " could not be sent");
    }
}

void MP_vControlAIShooter::OnStart() {
    kit::AIShooterController::OnStart();
    if (const engine::Ref<engine::Animator> animator = Anim()) {
        // Looked up once and kept for Pose, which skips an empty ref: a rig without one of these
        // bones is just not turned there.
        _leftUpperArm = animator->GetBone(engine::HumanBone::LeftUpperArm);
        _rightUpperArm = animator->GetBone(engine::HumanBone::RightUpperArm);
        _leftHand = animator->GetBone(engine::HumanBone::LeftHand);
        _rightHand = animator->GetBone(engine::HumanBone::RightHand);
    }
}

void MP_vControlAIShooter::OnDestroyed() {
    _leftUpperArm = {};
    _rightUpperArm = {};
    _leftHand = {};
    _rightHand = {};
    kit::AIShooterController::OnDestroyed();
}

bool MP_vControlAIShooter::isValidTeamPlayerTarget(const engine::Ref<engine::SceneObject>& target) const {
    // With the filter off anything passes, even a null target. With it on, the target must carry a
    // PlayerControllerParent of another team, so an object without that component fails.
    if (!isFindOtherTeamPlayer) return true;
    const engine::Ref<PlayerControllerParent> player = target ? target->Get<PlayerControllerParent>() : nullptr;
    return player && player->playerTeamId != playerTeamId;
}

void MP_vControlAIShooter::setHeadAim() {
    // Moves detection to the damage receiver found below the character. Without one,
    // detectionPoint keeps its old value.
    if (const engine::Ref<kit::DamageReceiver> receiver = Owner()->FindInChildren<kit::DamageReceiver>(true)) {
        detectionPoint = receiver->Owner();
    }
}

// ---- the owner decides; copies replay -------------------------------------------------------

void MP_vControlAIShooter::UpdateAI() {
    // The kit's UpdateAI does not run on a copy, so a copy takes no decisions. The two calls
    // further down replay the pose on the right arm, which `false` selects.
    if (IsOwner()) {
        kit::AIShooterController::UpdateAI();
        return;
    }
    // A copy only holds the pose its owner streams.
    RotateAimArm(false);
    RotateAimHand(false);
}

void MP_vControlAIShooter::UpdateAimBehaviour() {
    if (!IsOwner()) return;
    kit::AIShooterController::UpdateAimBehaviour();
    // While aiming, RotateAimArm fills the pose. Once aiming stops, the last aim would otherwise
    // stay in aimPose and go on being streamed, so it is replaced here by one without the aim.
    if (!isAiming) ComputeAimPose(false);
}

void MP_vControlAIShooter::Attack(bool strongAttack, int attackId, bool forceCanAttack) {
    if (!IsOwner()) return;
    // The others get true for forceCanAttack whatever was passed here, while the local call below
    // keeps the caller's value.
    Tell("vControlAIShooter_Attack", strongAttack, attackId, true);
    kit::AIShooterController::Attack(strongAttack, attackId, forceCanAttack);
}

void MP_vControlAIShooter::ResetAttackTriggers() {
    if (!IsOwner()) return;
    // The triggers go by name, and the receiver skips a name its animator does not have.
    Tell("vControlAIShooter_ResetTriggers", net::room::TextArray{"StrongAttack", "WeakAttack"});
    kit::AIShooterController::ResetAttackTriggers();
}

bool MP_vControlAIShooter::FreeToRoll() const {
    return controller && !controller->turning && !controller->rolling && !controller->jumping && controller->grounded &&
           !controller->movementLocked && !controller->inCustomAction;
}

void MP_vControlAIShooter::RollTo(glm::vec3 direction) {
    if (!IsOwner()) return;
    // Tested before the kit's roll, since afterwards the flags could already show the new roll and
    // the call would not go out. The kit's RollTo runs whether or not the roll is announced.
    if (FreeToRoll()) Tell("vControlAIShooter_RollTo", direction);
    kit::AIShooterController::RollTo(direction);
}

void MP_vControlAIShooter::TriggerDamageReaction(const kit::Damage& damage) {
    if (!IsOwner()) return;
    const engine::Ref<engine::Animator> animator = Anim();
    // Decides just whether the others are told; the owner's kit reaction below runs either way.
    // Copies return at the top and wait for the triggers.
    const bool reacts = controller && !controller->rolling && animator && animator->IsActiveAndEnabled() &&
                        !damage.activeRagdoll && controller->currentHealth > 0.0f;
    if (reacts) {
        const auto valid = [&](const char* name) { return animator->Runtime().HasParameter(name); };
        const char* first = damage.hitReaction ? kReactionTrigger : kRecoilTrigger;
        // Names are checked against this animator and sent as hashes, in order. A hit with
        // hitReaction set gives TriggerReaction, then ResetState; without it TriggerRecoil comes
        // first. If neither parameter exists, no call goes out.
        net::room::IntArray hashes;
        if (valid(first)) hashes.push_back(engine::AnimatorHash(first));
        if (valid(kResetStateTrigger)) hashes.push_back(engine::AnimatorHash(kResetStateTrigger));
        if (!hashes.empty()) Tell("vControlAIShooter_Triggers", std::move(hashes));
    }
    kit::AIShooterController::TriggerDamageReaction(damage);
}

void MP_vControlAIShooter::SetCurrentTarget(const engine::Ref<engine::SceneObject>& target, bool overrideCanSee) {
    // The comparison must come before the kit's call, or it would see the new target and nothing
    // would be sent. It also keeps repeated calls with the same target off the network. A null
    // target is not announced.
    if (target && IsOwner() && target != CurrentTarget()) {
        // Other clients find the target by its view number, so a target without a view, or with
        // number 0, is set here alone.
        if (const engine::Ref<netplay::NetView> view = netplay::Network::ViewOf(target);
            view && net::room::Number(view->ViewId()) != 0) {
            Tell("vControlAIShooter_SetCurrentTarget", net::room::Number(view->ViewId()), overrideCanSee);
        }
    }
    kit::AIShooterController::SetCurrentTarget(target, overrideCanSee);
}

void MP_vControlAIShooter::SetCurrentTarget(const engine::Ref<engine::SceneObject>& target) { SetCurrentTarget(target, false); }

// ---- aim pose -------------------------------------------------------------------------------

void MP_vControlAIShooter::ComputeAimPose(bool aiming) {
    // Built apart and assigned at the end, so a value not set below returns to its default instead
    // of keeping the one from the last step.
    AimPose pose;
    const engine::Ref<engine::Animator> animator = Anim();
    if (animator) {
        const int arms = animator->Runtime().LayerIndex("OnlyArms");
        // A negative index means the animator has no such layer; the weight then keeps its
        // default.
        if (arms >= 0) pose.onlyArmsLayerWeight = animator->GetLayerWeight(arms);
    }
    if (aiming) {
        // The turn from the body's facing to the aim point, in the body's frame.
        const engine::Transform& body = GetTransform();
        // The inverse rotation brings the world direction into the body's frame, where forward is
        // (0, 0, 1). A body turned 90 degrees about Y faces +X, so a point along +X from the eyes
        // becomes (0, 0, 1) and needs no turn.
        const glm::vec3 local = glm::inverse(body.Rotation()) * (aimPosition - EyePosition());
        // An aim point at the eyes has no direction, and normalizing it would divide by zero. The
        // rotations then keep their defaults while the weights are still set.
        if (glm::length(local) > 1e-4f) {
            const glm::quat turn = TurnBetween(glm::vec3(0.0f, 0.0f, 1.0f), glm::normalize(local));
            pose.upperArmRotation = turn;
            pose.handRotation = turn;
        }
        // Copies turn the arm and hand just when this weight is above 0.1, so it also tells them
        // that the pose is in use.
        pose.armAlignmentWeight = 1.0f;
        pose.handIKWeight = 1.0f;
        pose.weaponIKWeight = 1.0f;
        pose.rightRotationWeight = 1.0f;
    }
    aimPose = pose;
}

void MP_vControlAIShooter::Pose(const engine::Ref<engine::SceneObject>& bone, glm::quat rotation, float weight) {
    if (!bone) return;
    const glm::vec3 euler = glm::degrees(glm::eulerAngles(rotation));
    // The angles are brought to -180..180 before the weight scales them: 350 degrees at weight 0.5
    // would give 175, while -10 gives the intended -5.
    const glm::vec3 scaled(Signed180(euler.x) * weight, Signed180(euler.y) * weight, Signed180(euler.z) * weight);
    engine::Transform& t = bone->GetTransform();
    // The turn is added to the rotation the bone has now, in the bone's own frame. A second call
    // on the same animated pose would therefore turn it twice.
    t.SetLocalRotation(t.LocalRotation() * glm::quat(glm::radians(scaled)));
}

void MP_vControlAIShooter::RotateAimArm(bool isUsingLeftHand) {
    // The owner just measures its aim here and moves no bone. ComputeAimPose fills the arm and the
    // hand together, so RotateAimHand has nothing left to do for the owner.
    if (IsOwner()) {
        ComputeAimPose(true);
        return;
    }
    const engine::Ref<kit::ShooterWeapon> weapon = shooterManager ? shooterManager->CurrentWeapon() : nullptr;
    const glm::quat r = aimPose.upperArmRotation;
    // A copy leaves the arm as animated unless it holds a weapon that aligns the arm, the weight
    // is above 0.1 and the rotation is finite.
    if (!weapon || aimPose.armAlignmentWeight <= 0.1f || !weapon->alignUpperArmToAim || !Finite(r)) return;
    Pose(isUsingLeftHand ? _leftUpperArm : _rightUpperArm, r, aimPose.armAlignmentWeight);
}

void MP_vControlAIShooter::RotateAimHand(bool isUsingLeftHand) {
    if (IsOwner()) return;  // computed with the arm
    const engine::Ref<kit::ShooterWeapon> weapon = shooterManager ? shooterManager->CurrentWeapon() : nullptr;
    const glm::quat r = aimPose.handRotation;
    // Stricter than the arm: the character must also be aiming, and the weapon must align both arm
    // and hand, so the hand is not turned without the arm. The strength is the arm's weight, not
    // handIKWeight.
    if (!weapon || aimPose.armAlignmentWeight <= 0.1f || !isAiming || !weapon->alignHandToAim || !weapon->alignUpperArmToAim ||
        !Finite(r)) {
        return;
    }
    Pose(isUsingLeftHand ? _leftHand : _rightHand, r, aimPose.armAlignmentWeight);
}

// ---- the state stream -----------------------------------------------------------------------

void MP_vControlAIShooter::OnSerializeView(netplay::Stream& stream, bool writing) {
    if (!InRoom()) return;
    const engine::Ref<kit::BehaviourGraphController> graph = Get<kit::BehaviourGraphController>();
    if (writing) {
        const AimPose& p = aimPose;
        // Two kinds of crouching are merged into one flag, which the reader stores in `crouching`.
        const bool crouched = controller && (controller->crouching || controller->crouchedUnderObstacle);
        // The reader below takes the values in exactly this order and with these types. A value
        // added, removed or moved here needs the same change at the same place there, or what
        // follows is misread.
        stream.Write(p.upperArmRotation);
        stream.Write(p.handRotation);
        stream.Write(p.armAlignmentWeight);
        stream.Write(p.handIKWeight);
        stream.Write(p.handRotationAlignment);
        stream.Write(p.upperArmRotationAlignment);
        stream.Write(p.onlyArmsLayerWeight);
        stream.Write(p.weaponIKWeight);
        stream.Write(p.rightRotationWeight);
        stream.Write(crouched);
        stream.Write(controller && controller->ragdolled);
        stream.Write(isInCombat);
        stream.Write(isAiming);
        stream.Write(isBlocking);
        stream.Write(controller && controller->jumping);
        stream.Write(controller && controller->grounded);
        stream.Write(controller && controller->rolling);
        stream.Write(shooterManager && shooterManager->IsReloading());
        stream.Write(aimPosition);
        // Without a target the aim position is sent a second time, so the number of values stays
        // fixed. For the same reason a missing controller sends 0 health and a missing graph an
        // empty name.
        stream.Write(HasTarget() ? AimPointOf(CurrentTarget()) : aimPosition);
        stream.Write(LastTargetPosition());
        stream.Write(controller ? controller->currentHealth : 0.0f);
        stream.Write(graph ? graph->CurrentStateName() : std::string());
        return;
    }
    // Each value is applied as it is read: a failed read keeps what came before.
    AimPose p = aimPose;
    // The chain stops at the first failed read, so `p` then holds new values up to that point and
    // the previous ones after it.
    if (!stream.Read(p.upperArmRotation) || !stream.Read(p.handRotation) || !stream.Read(p.armAlignmentWeight) ||
        !stream.Read(p.handIKWeight) || !stream.Read(p.handRotationAlignment) || !stream.Read(p.upperArmRotationAlignment) ||
        !stream.Read(p.onlyArmsLayerWeight) || !stream.Read(p.weaponIKWeight) || !stream.Read(p.rightRotationWeight)) {
        aimPose = p;
        return;
    }
    aimPose = p;
    bool flag = false;
    if (!stream.Read(flag)) return;
    if (controller) controller->crouching = flag;
    if (!stream.Read(flag)) return;
    if (controller) controller->ragdolled = flag;
    if (!stream.Read(flag)) return;
    isInCombat = flag;
    if (!stream.Read(flag)) return;
    isAiming = flag;
    if (!stream.Read(flag)) return;
    isBlocking = flag;
    // These go into `streamed` and not into the controller, so reading them does not overwrite the
    // copy's own movement flags.
    if (!stream.Read(streamed.jumping) || !stream.Read(streamed.grounded) || !stream.Read(streamed.rolling) ||
        !stream.Read(streamed.reloading) || !stream.Read(streamed.aimPosition) || !stream.Read(streamed.aimTarget)) {
        return;
    }
    if (Finite(streamed.aimPosition)) aimPosition = streamed.aimPosition;
    glm::vec3 lastKnown{0.0f};
    if (!stream.Read(lastKnown)) return;
    if (Finite(lastKnown)) SetLastTargetPosition(lastKnown);
    float health = 0.0f;
    if (!stream.Read(health)) return;
    // A dead copy stays dead: only its owner's respawn brings it back.
    if (controller && !controller->IsDead() && std::isfinite(health)) {
        const int value = static_cast<int>(health);
        // Health is compared in whole points: 57.8 streamed against 57.2 here gives 57 for both,
        // and ChangeHealth is not called for the fraction.
        if (value != static_cast<int>(controller->currentHealth)) controller->ChangeHealth(value);
    }
    std::string state;
    if (!stream.Read(state)) return;
    // An unchanged name is skipped, or the state would be entered again with each update. A name
    // the local graph does not know is ignored, and the copy stays in its current state.
    if (graph && !state.empty() && state != graph->CurrentStateName()) {
        const std::vector<std::string> names = graph->StateNames();
        if (std::find(names.begin(), names.end(), state) != names.end()) (void)graph->ChangeState(state);
    }
}

// ---- receivers ------------------------------------------------------------------------------

void MP_vControlAIShooter::vControlAIShooter_Attack(bool strongAttack, int attackId, bool forceCanAttack,
                                                    const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    // The call must name the kit's version: this class's Attack returns at once on a copy, so the
    // event would be lost. RollTo and SetCurrentTarget below are called the same way.
    kit::AIShooterController::Attack(strongAttack, attackId, forceCanAttack);
}

void MP_vControlAIShooter::vControlAIShooter_RollTo(glm::vec3 direction, const netplay::CallInfo& info) {
    if (!FromOwner(info) || !Finite(direction)) return;
    kit::AIShooterController::RollTo(direction);
}

void MP_vControlAIShooter::vControlAIShooter_Triggers(const net::room::IntArray& hashes, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (const engine::Ref<engine::Animator> animator = Anim()) {
        // The sender has already matched these hashes to its own animator in
        // TriggerDamageReaction. They are set in the order sent.
        for (const std::int32_t hash : hashes) animator->SetTrigger(hash);
    }
}

void MP_vControlAIShooter::vControlAIShooter_Triggers(const net::room::TextArray& names, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (const engine::Ref<engine::Animator> animator = Anim()) {
        for (const std::string& name : names) {
            if (animator->Runtime().HasParameter(name)) animator->SetTrigger(name);
        }
    }
}

// Plays the owner's ResetAttackTriggers on a copy, so an attack trigger not yet used up does not
// fire later.
void MP_vControlAIShooter::vControlAIShooter_ResetTriggers(const net::room::TextArray& names, const netplay::CallInfo& info) {
    if (!FromOwner(info)) return;
    if (const engine::Ref<engine::Animator> animator = Anim()) {
        for (const std::string& name : names) {
            if (animator->Runtime().HasParameter(name)) animator->ResetTrigger(name);
        }
    }
}

void MP_vControlAIShooter::vControlAIShooter_SetCurrentTarget(int viewId, bool overrideCanSeeTarget,
                                                              const netplay::CallInfo& info) {
    // The sender announces no target whose view number is 0, so 0 and negative numbers are dropped
    // before the lookup.
    if (!FromOwner(info) || viewId <= 0) return;
    const engine::Ref<netplay::NetView> view = netplay::Network::Find(netplay::ViewId{viewId});
    if (!view || !view->Owner()) return;  // not here (yet): ignored
    kit::AIShooterController::SetCurrentTarget(view->Owner(), overrideCanSeeTarget);
}

// ---- mineral hunt ----------------------------------------------------------------------------

namespace {
engine::Ref<MineralPointManager> MineralPoints() {
    const engine::Ref<LevelManagerMineralHunt> level = LevelManager::instanceMineralHunt();
    // Empty when there is no mineral hunt level; both callers below test for it.
    return level ? level->mineralPointManager : engine::Ref<MineralPointManager>();
}
}  // namespace

void MP_vControlAIShooter::FindTargetMineralPoint(bool checkForObstacles) {
    const engine::Ref<MineralPointManager> points = MineralPoints();
    // With no mineral on the map there is nothing to pick, so the kit's search is not started.
    if (!points || points->totalMineralOnMap() <= 0) return;
    kit::AIShooterController::FindTargetMineralPoint(checkForObstacles);
}

std::vector<engine::Ref<engine::SceneObject>> MP_vControlAIShooter::UnCollectedMineralPoints() const {
    std::vector<engine::Ref<engine::SceneObject>> out;
    if (const engine::Ref<MineralPointManager> points = MineralPoints()) {
        // The list holds scene objects, so each mineral component is replaced by the object it
        // sits on. Without a manager the list is simply empty.
        for (const engine::Ref<MineralPointObject>& point : points->GetUnCollectedMinerals()) out.push_back(point->Owner());
    }
    return out;
}

}  // namespace game
