#pragma once

#include <character/CharacterController.h>

#include <engine/content/Archive.h>
#include <engine/content/Asset.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class IAIController;

/// Runs on every update of the state that holds it. Nodes are shared by every character that
/// runs the same graph: they keep no state of their own, only their settings.
class Action {
public:
    Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    virtual ~Action() = default;
    virtual void Act(IAIController& ai) = 0;
};

/// Evaluated when the graph evaluates the transitions of its current state.
class Decision {
public:
    Decision() = default;
    Decision(const Decision&) = delete;
    Decision& operator=(const Decision&) = delete;
    virtual ~Decision() = default;
    [[nodiscard]] virtual bool Decide(IAIController& ai) = 0;
};

/// The settings a graph file gives one node, read strictly by the node's factory: every
/// parameter must be read once with the right kind, or the graph is refused.
class NodeParams {
public:
    NodeParams(std::string node, const std::vector<std::pair<std::string, std::string>>& values,
               std::vector<std::string>& errors);
    [[nodiscard]] bool Bool(std::string_view name, bool fallback);
    [[nodiscard]] float Float(std::string_view name, float fallback);
    [[nodiscard]] MoveSpeed Speed(std::string_view name, MoveSpeed fallback);
    [[nodiscard]] std::string Text(std::string_view name, std::string fallback);
    /// Reports the parameters nobody read; answers whether the node had no problem.
    bool Finish();

private:
    [[nodiscard]] const std::string* Take(std::string_view name);
    void Bad(std::string_view name, std::string_view what);

    std::string node_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<bool> used_;
    std::vector<std::string>& errors_;
    bool ok_ = true;
};

/// Action and decision types by name, as graph files name them. Register at start-up (any
/// thread; the table is shared and guarded); a name registered again keeps the last factory.
class BehaviourNodes final {
public:
    using ActionFactory = std::function<std::unique_ptr<Action>(NodeParams&)>;
    using DecisionFactory = std::function<std::unique_ptr<Decision>(NodeParams&)>;
    struct Info {
        std::string name;
        /// Where an editor lists it ("MineralHunt/") and the name it gives a new node.
        std::string category;
        std::string defaultName;
    };

    static void RegisterAction(Info info, ActionFactory factory);
    static void RegisterDecision(Info info, DecisionFactory factory);
    [[nodiscard]] static std::optional<Info> FindAction(std::string_view name);
    [[nodiscard]] static std::optional<Info> FindDecision(std::string_view name);
    /// Makes a node; empty, with a line in `errors`, for an unknown name or bad settings.
    [[nodiscard]] static std::unique_ptr<Action> MakeAction(std::string_view name, NodeParams& params,
                                                           std::vector<std::string>& errors);
    [[nodiscard]] static std::unique_ptr<Decision> MakeDecision(std::string_view name, NodeParams& params,
                                                               std::vector<std::string>& errors);
};

/// One node as a graph file writes it: {"type": "MoveToTarget", "params": [{"name": "speed", "value": "Running"}]}.
struct BehaviourNodeParam {
    std::string name;
    std::string value;
    void Serialize(engine::Archive& a);
};
struct BehaviourNodeSpec {
    std::string type;
    std::vector<BehaviourNodeParam> params;
    void Serialize(engine::Archive& a);
};
/// A decision and the states it leads to; an empty name stays in the current state.
struct BehaviourTransitionSpec {
    BehaviourNodeSpec decision;
    std::string trueState;
    std::string falseState;
    void Serialize(engine::Archive& a);
};
struct BehaviourStateSpec {
    std::string name;
    std::vector<BehaviourNodeSpec> actions;
    std::vector<BehaviourTransitionSpec> transitions;
    void Serialize(engine::Archive& a);
};

/// A built state: its actions in file order, then its transitions in file order.
class State {
public:
    struct Transition {
        std::unique_ptr<Decision> decision;
        int trueState = -1;   ///< index into the graph's states; -1 stays
        int falseState = -1;
    };
    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] const std::vector<std::unique_ptr<Action>>& Actions() const noexcept { return actions_; }
    [[nodiscard]] const std::vector<Transition>& Transitions() const noexcept { return transitions_; }

private:
    friend class BehaviourGraph;
    std::string name_;
    std::vector<std::unique_ptr<Action>> actions_;
    std::vector<Transition> transitions_;
};

/// A behaviour graph: a content asset ("BehaviourGraph") of named states. It is built once,
/// on first use, against the registered node types; a graph with any problem (an unknown
/// action or decision, a bad setting, a transition to a missing state, two states of one
/// name) is logged once with every problem and never runs. Main loop only.
class BehaviourGraph final : public engine::DataAsset {
public:
    /// Content fields.
    void Serialize(engine::Archive& a);
    /// The state a started graph enters; the first state when empty.
    std::string startState;
    std::vector<BehaviourStateSpec> states;

    /// Builds the graph when not built yet; answers whether it can run.
    bool Build();
    [[nodiscard]] bool IsValid();
    /// The problems found by the build (empty when valid or not built yet).
    [[nodiscard]] const std::vector<std::string>& Errors() const noexcept { return errors_; }
    /// The built states, in file order (empty when invalid).
    [[nodiscard]] const std::vector<State>& BuiltStates();
    /// Index of the state of exactly that name; nullopt when there is none.
    [[nodiscard]] std::optional<int> FindState(std::string_view name);
    [[nodiscard]] int StartStateIndex();
    /// The name shown in logs: the asset path, or "(graph made in code)".
    [[nodiscard]] std::string DisplayName() const;

private:
    bool built_ = false;
    bool valid_ = false;
    int start_ = 0;
    std::vector<State> builtStates_;
    std::vector<std::string> errors_;
};

}  // namespace kit
