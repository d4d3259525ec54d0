/*
 * Supplies the concrete actions and decisions a behaviour graph is put together from, and
 * registers a factory for each under a name. The graph runner calls Act on the current state's
 * actions, then Decide on its transitions, passing in the AI controller that does the real work.
 * Node objects hold only the settings given at construction, so nothing is carried over from one
 * call to the next. RegisterKitBehaviourNodes has to run before a graph using these names can find
 * them.
 */
#include <character/BehaviourGraph.h>

#include <character/IAIController.h>

#include <glm/geometric.hpp>

#include <memory>
#include <mutex>

namespace kit {
namespace {

// ---- actions --------------------------------------------------------------------------------

class FindTargetAction final : public Action {
public:
    explicit FindTargetAction(bool checkObstacles) : checkObstacles_(checkObstacles) {}
    void Act(IAIController& ai) override { ai.FindTarget(checkObstacles_); }

private:
    bool checkObstacles_;
};

/// Goes where the target was last seen; stands once within `stopDistance` of a target in sight.
class MoveToTargetAction final : public Action {
public:
    MoveToTargetAction(MoveSpeed speed, float stopDistance) : speed_(speed), stopDistance_(stopDistance) {}
    void Act(IAIController& ai) override {
        // The object is needed only for its position; without it or without a target the action
        // does nothing, and a move already under way is left alone.
        const engine::Ref<engine::SceneObject> self = ai.AIObject();
        if (!ai.HasTarget() || !self) return;
        const glm::vec3 at = self->GetTransform().Position();
        // CurrentTarget is dereferenced unchecked, so a controller must report a target as visible
        // only while it has one. Out of sight, the goal is the remembered position.
        const glm::vec3 goal = ai.CanSeeTarget() ? ai.CurrentTarget()->GetTransform().Position() : ai.LastTargetPosition();
        // With a stopDistance of 2, a visible target 1.5 away makes the character stand, while a
        // remembered position 1.5 away is still walked to. At 0 it stands only when exactly on the
        // target.
        if (ai.CanSeeTarget() && glm::distance(at, goal) <= stopDistance_) {
            if (ai.IsMoving()) ai.StopMoving();
            return;
        }
        ai.MoveTo(goal, speed_);
    }

private:
    MoveSpeed speed_;
    float stopDistance_;
};

// Asks for an attack on every call and keeps no timer, so any pause between attacks has to come
// from the controller.
class AttackTargetAction final : public Action {
public:
    void Act(IAIController& ai) override { ai.AttackTarget(); }
};

// Keeps no route or waypoint of its own; progress along the patrol is up to the controller.
class PatrolAction final : public Action {
public:
    explicit PatrolAction(MoveSpeed speed) : speed_(speed) {}
    void Act(IAIController& ai) override { ai.Patrol(speed_); }

private:
    MoveSpeed speed_;
};

// Can stay in a state that runs every frame, because StopMoving is sent only while the controller
// reports movement.
class StopMovingAction final : public Action {
public:
    void Act(IAIController& ai) override {
        if (ai.IsMoving()) ai.StopMoving();
    }
};

class FindMineralPointAction final : public Action {
public:
    explicit FindMineralPointAction(bool checkForObstacles) : checkForObstacles_(checkForObstacles) {}
    void Act(IAIController& ai) override { ai.FindTargetMineralPoint(checkForObstacles_); }

private:
    bool checkForObstacles_;
};

// Pairs with CanMoveToCollectMineralPointDecision, which can guard the transition into a state
// using this action.
class MoveToCollectMineralPointAction final : public Action {
public:
    explicit MoveToCollectMineralPointAction(MoveSpeed speed) : speed_(speed) {}
    void Act(IAIController& ai) override { ai.MoveToCollectMineralPoint(speed_); }

private:
    MoveSpeed speed_;
};

// ---- decisions ------------------------------------------------------------------------------

class HasTargetDecision final : public Decision {
public:
    bool Decide(IAIController& ai) override { return ai.HasTarget(); }
};

class CanSeeTargetDecision final : public Decision {
public:
    bool Decide(IAIController& ai) override { return ai.CanSeeTarget(); }
};

// Passes on the controller's own answer, so the conditions for collecting are decided there and
// not in the graph.
class CanMoveToCollectMineralPointDecision final : public Decision {
public:
    bool Decide(IAIController& ai) override { return ai._canMoveToCollectMineralPoint(); }
};

}  // namespace

// Can be called from several places or threads: call_once lets one call register while the others
// wait for it. If the registration throws, the flag stays unset and the next call tries again.
void RegisterKitBehaviourNodes() {
    static std::once_flag once;
    std::call_once(once, [] {
        using N = BehaviourNodes;
        // The return type is spelled out because a deduced one would be a pointer to the concrete
        // class. Each factory call makes a new node, owned by whoever receives it.
        N::RegisterAction({"FindTarget", "AI/", "Find Target"}, [](NodeParams& p) -> std::unique_ptr<Action> {
            return std::make_unique<FindTargetAction>(p.Bool("checkObstacles", true));
        });
        N::RegisterAction({"MoveToTarget", "AI/", "Move To Target"}, [](NodeParams& p) -> std::unique_ptr<Action> {
            // Read into a local first, since C++ does not fix the order in which function
            // arguments are evaluated; speed is thus always read before stopDistance.
            const MoveSpeed speed = p.Speed("speed", MoveSpeed::Running);
            return std::make_unique<MoveToTargetAction>(speed, p.Float("stopDistance", 0.0f));
        });
        N::RegisterAction({"AttackTarget", "AI/", "Attack Target"},
                          [](NodeParams&) -> std::unique_ptr<Action> { return std::make_unique<AttackTargetAction>(); });
        N::RegisterAction({"Patrol", "AI/", "Patrol"}, [](NodeParams& p) -> std::unique_ptr<Action> {
            return std::make_unique<PatrolAction>(p.Speed("speed", MoveSpeed::Walking));
        });
        N::RegisterAction({"StopMoving", "AI/", "Stop Moving"},
                          [](NodeParams&) -> std::unique_ptr<Action> { return std::make_unique<StopMovingAction>(); });
        N::RegisterAction({"FindMineralPoint", "MineralHunt/", "Find MineralPoint"},
                          [](NodeParams& p) -> std::unique_ptr<Action> {
                              return std::make_unique<FindMineralPointAction>(p.Bool("checkForObstacles", true));
                          });
        N::RegisterAction({"MoveToCollectMineralPoint", "MineralHunt/", "MoveToCollectMineralPoint"},
                          [](NodeParams& p) -> std::unique_ptr<Action> {
                              return std::make_unique<MoveToCollectMineralPointAction>(p.Speed("speed", MoveSpeed::Walking));
                          });
        // Decisions without settings ignore their parameters but keep the same factory signature
        // as the others.
        N::RegisterDecision({"HasTarget", "AI/", "Has Target"},
                            [](NodeParams&) -> std::unique_ptr<Decision> { return std::make_unique<HasTargetDecision>(); });
        N::RegisterDecision({"CanSeeTarget", "AI/", "Can See Target"}, [](NodeParams&) -> std::unique_ptr<Decision> {
            return std::make_unique<CanSeeTargetDecision>();
        });
        N::RegisterDecision({"CanMoveToCollectMineralPoint", "MineralHunt/", "CanMoveToCollectMineralPoint"},
                            [](NodeParams&) -> std::unique_ptr<Decision> {
                                return std::make_unique<CanMoveToCollectMineralPointDecision>();
                            });
    });
}

}  // namespace kit
