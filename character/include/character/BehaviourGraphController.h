#pragma once

#include <character/BehaviourGraph.h>
#include <character/detail/FreshOnCopy.h>

#include <engine/content/Archive.h>
#include <engine/core/Component.h>
#include <engine/core/Ref.h>

#include <string>
#include <string_view>
#include <vector>

namespace kit {

class IAIController;

/// Runs a behaviour graph for the AI controller on the same object: while running and enabled,
/// every frame runs the current state's actions, then its transitions (the first one that
/// leads to another state changes to it). Main loop only.
class BehaviourGraphController : public engine::Component {
public:
    /// Content fields (see RegisterCharacterTypes).
    void Serialize(engine::Archive& a);
    /// The graph to run; set it with `SetGraph` once the object runs.
    engine::Ref<BehaviourGraph> graph;
    /// Starts the graph when the object starts.
    bool startOnStart = true;

    /// Replaces the graph (stopping the old one); a graph that does not build is logged and
    /// kept, but `Start` refuses it. None clears it.
    void SetGraph(const engine::Ref<BehaviourGraph>& newGraph);
    /// Enters the start state and runs; refused (logged) without a valid graph or AI
    /// controller. Nothing when already running.
    void Start();
    /// Stops running and the character's movement; the current state is kept.
    void Stop();
    [[nodiscard]] bool IsRunning() const noexcept { return running_.value; }
    /// The current state's name; "" when none was entered.
    [[nodiscard]] std::string CurrentStateName() const;
    /// Changes to the state of exactly that name (running or not, so a copy can follow its
    /// owner); an unknown name changes nothing and answers false, with a warning (once while
    /// the same unknown name is asked for again).
    bool ChangeState(std::string_view name);
    /// The graph's state names in file order (empty without a valid graph).
    [[nodiscard]] std::vector<std::string> StateNames() const;

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroyed() override;
    /// One update of the graph; copies driven by a stream override it to do nothing.
    virtual void UpdateGraph(IAIController& ai);
    /// The AI controller the graph drives: the first component of this object that is one.
    [[nodiscard]] IAIController* FindAIController() const;

private:
    detail::FreshOnCopy<bool> running_;
    detail::FreshOnCopy<int> current_;  // index + 1; 0 = none entered
    detail::FreshOnCopy<std::string> lastUnknownState_;
};

}  // namespace kit
