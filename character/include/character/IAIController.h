#pragma once

#include <character/CharacterController.h>

#include <engine/core/Ref.h>
#include <engine/core/SceneObject.h>
#include <engine/core/TagsAndLayers.h>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

namespace kit {

class WaypointArea;

/// What behaviour-graph nodes (and head look, and the game's AI classes) ask of an AI
/// character, whatever kind of fighter it is. Main loop only; every call is safe on a dead or
/// destroyed character (it does nothing and answers "none").
class IAIController {
public:
    IAIController() = default;
    IAIController(const IAIController&) = default;
    IAIController& operator=(const IAIController&) = default;
    virtual ~IAIController() = default;

    /// The character's own object; empty once destroyed.
    [[nodiscard]] virtual engine::Ref<engine::SceneObject> AIObject() const = 0;
    [[nodiscard]] virtual engine::Ref<CharacterController> Body() const = 0;

    // ---- targets ---------------------------------------------------------------------------
    /// Searches with the configured detect tags and layers (at most once per search interval).
    virtual void FindTarget(bool checkObstacles) = 0;
    virtual void FindSpecificTarget(const std::vector<std::string>& tags, engine::LayerMask layers,
                                    bool checkObstacles) = 0;
    /// Makes `target` (a character root) the current target; `overrideCanSee` treats it as seen
    /// until the next sight check. None clears the target.
    virtual void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target, bool overrideCanSee) = 0;
    virtual void SetCurrentTarget(const engine::Ref<engine::SceneObject>& target) = 0;
    virtual void RemoveCurrentTarget() = 0;
    [[nodiscard]] virtual engine::Ref<engine::SceneObject> CurrentTarget() const = 0;
    [[nodiscard]] virtual bool HasTarget() const = 0;
    /// Whether the current target is in line of sight (as of the last sight check).
    [[nodiscard]] virtual bool CanSeeTarget() const = 0;
    /// Whether `target` is within view distance and angle with nothing on the obstacle layers
    /// in between.
    [[nodiscard]] virtual bool CanSeeTarget(const engine::Ref<engine::SceneObject>& target) const = 0;
    [[nodiscard]] virtual glm::vec3 LastTargetPosition() const = 0;

    // ---- movement --------------------------------------------------------------------------
    /// Walks over the navigation mesh to `position` at `speed` (Idle stops).
    virtual void MoveTo(glm::vec3 position, MoveSpeed speed) = 0;
    virtual void StopMoving() = 0;
    [[nodiscard]] virtual bool IsMoving() const = 0;
    /// Walks the waypoints of the patrol area in turn; nothing without one.
    virtual void Patrol(MoveSpeed speed) = 0;
    [[nodiscard]] virtual engine::Ref<WaypointArea> GetWaypointArea() const = 0;
    virtual void SetWaypointArea(const engine::Ref<WaypointArea>& area) = 0;

    // ---- combat ----------------------------------------------------------------------------
    /// Fights the current target the way this character fights (strikes in reach, or shoots
    /// when in sight); nothing without a target.
    virtual void AttackTarget() = 0;
    virtual void Attack(bool strongAttack, int attackId, bool forceCanAttack) = 0;
    virtual void ResetAttackTriggers() = 0;
    virtual void RollTo(glm::vec3 direction) = 0;

    // ---- mineral hunt ----------------------------------------------------------------------
    [[nodiscard]] virtual bool _canMoveToCollectMineralPoint() const = 0;
    [[nodiscard]] virtual engine::Ref<engine::SceneObject> _targetMineralPoint() const = 0;
    virtual void FindTargetMineralPoint(bool checkForObstacles) = 0;
    virtual void MoveToCollectMineralPoint(MoveSpeed speed) = 0;
};

}  // namespace kit
