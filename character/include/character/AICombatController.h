#pragma once

#include <character/CharacterController.h>
#include <character/IAIController.h>
#include <character/WaypointArea.h>
#include <character/detail/FreshOnCopy.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Event.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/navigation/NavAgent.h>
#include <engine/physics/Collider.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

/// The AI of a character that fights hand to hand: it finds targets (an overlap on the detect
/// layers, then tags, team and sight), walks the navigation mesh with a `NavAgent` whose
/// velocity drives the character's `CharacterController`, faces what it fights, attacks, rolls,
/// reacts to hits by turning to the attacker, patrols a waypoint area, and seeks mineral
/// points. Every step a game subclass replaces on copies is virtual. Main loop only.
///
/// Order within a frame: the body moves in the fixed steps; `OnFrame` runs `UpdateAI` (sight,
/// movement input, facing); the agent steers after `OnFrame`.
class AICombatController : public engine::Component, public IAIController {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);

    /// The body it drives; the one on the same object when empty.
    engine::Ref<CharacterController> controller;
    /// Where it looks from; `eyeHeight` above the feet when empty.
    engine::Ref<engine::SceneObject> detectionPoint;
    float eyeHeight = 1.6f;
    /// Height above a target's feet that sight and aim go to.
    float targetHeight = 1.2f;

    // ---- target search ---------------------------------------------------------------------
    std::vector<std::string> detectTags{"Player"};
    engine::LayerMask detectLayers = engine::LayerMask::Everything();
    /// What blocks sight.
    engine::LayerMask obstacleLayers = engine::LayerMask::Of(0);
    float maxDetectDistance = 20.0f;
    /// Whole view cone, degrees; targets outside it are not seen.
    float viewAngle = 160.0f;
    /// Seconds between two searches.
    float findTargetInterval = 0.25f;
    /// Off: a current target is kept until it is gone.
    bool lookForOtherTargets = true;
    /// On: the current target is never replaced while `lookForOtherTargets` is off.
    bool fixedTarget = false;
    /// On: the nearest qualifying collider; off: the first one.
    bool findByDistance = true;
    /// Colliders one search looks at, at most.
    int overlapBufferSize = 32;
    /// On: only characters of another team are targets.
    bool isFindOtherTeamPlayer = false;
    std::int64_t playerTeamId = -1;

    // ---- movement and combat ---------------------------------------------------------------
    /// Farthest the agent runs ahead of the body before it is put back on it.
    float agentLeash = 1.5f;
    float attackDistance = 1.5f;
    /// Seconds between two attacks started by `AttackTarget`.
    float attackInterval = 1.0f;
    engine::Ref<WaypointArea> waypointArea;

    // ---- mineral hunt ----------------------------------------------------------------------
    bool canMoveToCollectMineralPoint = false;
    engine::Ref<engine::SceneObject> targetMineralPoint;
    double updateFindTargetMineralTime = 0.0;
    static constexpr float findTargetMineralUpdateQuality = 0.75f;

    // ---- state (kept by the owner's decisions; written from a stream on copies) -----------
    /// Fighting: it has a target whose position it knows.
    bool isInCombat = false;
    /// Guarding against hits (a game or melee step sets it; the AI itself never blocks).
    bool isBlocking = false;

    /// Raised once when the body dies, with the dead object.
    engine::Event<engine::Ref<engine::SceneObject>> died;

    /// Brings content values into range, with a logged error for each one fixed.
    void OnFieldsRead();
    void SetTeamFilterInFindTarget(bool enabled, std::int64_t teamId);
    [[nodiscard]] virtual bool isValidTeamPlayerTarget(const engine::Ref<engine::SceneObject>& target) const;
    void SetTargetMineralPoint(const engine::Ref<engine::SceneObject>& point);
    [[nodiscard]] bool CheckCanSeeMineralPoint(const engine::Ref<engine::SceneObject>& point) const;
    /// The agent that steers this character (made on the first move); empty before.
    [[nodiscard]] engine::Ref<engine::NavAgent> Agent() const { return agent_.value; }
    [[nodiscard]] bool IsAttacking() const noexcept { return attacking_.value; }
    /// Whether the body now faces `point` within `degrees` (about the up axis).
    [[nodiscard]] bool IsFacing(glm::vec3 point, float degrees) const;

    // ---- IAIController ---------------------------------------------------------------------
    [[nodiscard]] engine::Ref<engine::SceneObject> AIObject() const override { return Owner(); }
    [[nodiscard]] engine::Ref<CharacterController> Body() const override { return controller; }
    void FindTarget(bool checkObstacles) override;
    void FindSpecificTarget(const std::vector<std::string>& tags, engine::LayerMask layers, bool checkObstacles) override;
    void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target, bool overrideCanSee) override;
    void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target) override;
    void RemoveCurrentTarget() override;
    [[nodiscard]] engine::Ref<engine::SceneObject> CurrentTarget() const override { return target_.value.object; }
    [[nodiscard]] bool HasTarget() const override;
    [[nodiscard]] bool CanSeeTarget() const override;
    [[nodiscard]] bool CanSeeTarget(const engine::Ref<engine::SceneObject>& target) const override;
    [[nodiscard]] glm::vec3 LastTargetPosition() const override { return target_.value.lastKnownPosition; }
    /// Where the current target was last known to be (a copy takes its owner's).
    void SetLastTargetPosition(glm::vec3 position);
    void MoveTo(glm::vec3 position, MoveSpeed speed) override;
    void StopMoving() override;
    [[nodiscard]] bool IsMoving() const override { return moving_.value; }
    void Patrol(MoveSpeed speed) override;
    [[nodiscard]] engine::Ref<WaypointArea> GetWaypointArea() const override { return waypointArea; }
    void SetWaypointArea(const engine::Ref<WaypointArea>& area) override;
    void AttackTarget() override;
    void Attack(bool strongAttack, int attackId, bool forceCanAttack) override;
    void ResetAttackTriggers() override;
    void RollTo(glm::vec3 direction) override;
    [[nodiscard]] bool _canMoveToCollectMineralPoint() const override { return canMoveToCollectMineralPoint; }
    [[nodiscard]] engine::Ref<engine::SceneObject> _targetMineralPoint() const override { return targetMineralPoint; }
    void FindTargetMineralPoint(bool checkForObstacles) override;
    void MoveToCollectMineralPoint(MoveSpeed speed) override;

    AICombatController() = default;
    AICombatController(const AICombatController&) = default;

protected:
    struct Target {
        engine::Ref<engine::SceneObject> object;
        bool positionKnown = false;
        bool inLineOfSight = false;
        glm::vec3 lastKnownPosition{0.0f};
    };

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnFrame() override;
    void OnDestroyed() override;

    /// The per-frame decisions: sight of the target, movement input, facing. Copies skip it.
    virtual void UpdateAI();
    /// Keeps what the character faces and aims at; copies skip it.
    virtual void UpdateAimBehaviour();
    /// Reacts to a hit that took health: turns to the attacker when it has no target in sight.
    virtual void TriggerDamageReaction(const Damage& damage);
    /// The mineral points not collected yet; by default the active objects tagged "Mineral".
    /// The game answers from its own point manager (and nothing outside its mineral hunt).
    [[nodiscard]] virtual std::vector<engine::Ref<engine::SceneObject>> UnCollectedMineralPoints() const;

    /// The character an object belongs to (the nearest health in its parents), or none.
    [[nodiscard]] engine::Ref<engine::SceneObject> CharacterOf(const engine::Ref<engine::SceneObject>& object) const;
    [[nodiscard]] glm::vec3 EyePosition() const;
    [[nodiscard]] glm::vec3 AimPointOf(const engine::Ref<engine::SceneObject>& target) const;
    /// Faces `point` (turning at the body's strafe speed) while keeping the movement going.
    void FaceTowards(glm::vec3 point);

    detail::FreshOnCopy<Target> target_;

private:
    void OnBodyDamaged(const Damage& damage);
    void OnBodyDied(engine::Ref<engine::SceneObject> dead);
    void Subscribe();
    void Unsubscribe();
    void EnsureAgent();
    void DriveBody();
    void UpdateSight();
    [[nodiscard]] float SpeedFor(MoveSpeed speed) const;

    detail::FreshOnCopy<engine::Ref<engine::SceneObject>> agentObject_;
    detail::FreshOnCopy<engine::Ref<engine::NavAgent>> agent_;
    detail::FreshOnCopy<engine::Ref<CharacterController>> subscribed_;
    detail::FreshOnCopy<engine::ListenerId> damageListener_;
    detail::FreshOnCopy<engine::ListenerId> deathListener_;
    detail::FreshOnCopy<bool> moving_;
    detail::FreshOnCopy<bool> moveWarned_;
    detail::FreshOnCopy<bool> attacking_;
    detail::FreshOnCopy<bool> facing_;
    detail::FreshOnCopy<glm::vec3> facePoint_;
    detail::FreshOnCopy<MoveSpeed> moveSpeed_;
    detail::FreshOnCopy<glm::vec3> destination_;
    detail::FreshOnCopy<double> nextSearchTime_;
    detail::FreshOnCopy<double> nextAttackTime_;
    detail::FreshOnCopy<double> attackEndTime_;
    detail::FreshOnCopy<int> waypointIndex_;
    detail::FreshOnCopy<double> waypointLeaveTime_;
    detail::FreshOnCopy<std::vector<engine::Ref<engine::Collider>>> overlapBuffer_;
    detail::FreshOnCopy<std::vector<engine::Ref<engine::SceneObject>>> weighed_;  // characters of one search
};

}  // namespace kit
