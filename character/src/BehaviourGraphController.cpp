/*
 * Runs a behaviour graph for the scene object this component sits on, driving the object's AI
 * controller. SetGraph installs and builds a graph, Start enters its start state, and OnFrame then
 * performs the current state's actions and takes at most one transition. The current state is kept
 * as index plus one, so zero means no state. Stopping clears only the running flag; the state
 * stays readable until Start or SetGraph resets it. Actions and decisions may call back into this
 * component, so UpdateGraph rechecks the shared state after each of them.
 */
#include <character/BehaviourGraphController.h>

#include <character/IAIController.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>

namespace kit {
namespace {
constexpr std::string_view kContext = "kit.behaviour";
}

// Looks the controller up afresh on each call, by cast, since IAIController is an interface and
// not a component type. The first match in component order wins; null means no owner or no match.
IAIController* BehaviourGraphController::FindAIController() const {
    const engine::Ref<engine::SceneObject> owner = Owner();
    if (!owner) return nullptr;
    for (const engine::Ref<engine::Component>& c : owner->Components()) {
        if (auto* ai = dynamic_cast<IAIController*>(c.Get())) return ai;
    }
    return nullptr;
}

// Leaves the new graph stopped, even if the old one was running; the caller must call Start.
void BehaviourGraphController::SetGraph(const engine::Ref<BehaviourGraph>& newGraph) {
    running_.value = false;
    current_.value = 0;
    graph = newGraph;
    if (graph) (void)graph->Build();  // logs a refused graph now, not at the first start
}

void BehaviourGraphController::Start() {
    if (running_.value) return;
    if (!graph) {
        base::Log::Error(kContext, std::string(Name()) + ": no behaviour graph to start");
        return;
    }
    if (!graph->IsValid()) {
        base::Log::Error(kContext, std::string(Name()) + ": behaviour graph " + graph->DisplayName() +
                                       " was refused; it does not start");
        return;
    }
    if (FindAIController() == nullptr) {
        base::Log::Error(kContext, std::string(Name()) + ": no AI controller on the object; the graph does not start");
        return;
    }
    // A start index of 0 is stored as 1; a start index of -1 would give 0, which UpdateGraph
    // skips.
    current_.value = graph->StartStateIndex() + 1;
    running_.value = true;
}

void BehaviourGraphController::Stop() {
    if (!running_.value) return;
    running_.value = false;
    if (IAIController* ai = FindAIController()) ai->StopMoving();
}

std::string BehaviourGraphController::CurrentStateName() const {
    if (!graph || current_.value <= 0) return {};
    const std::vector<State>& states = graph->BuiltStates();
    const auto i = static_cast<std::size_t>(current_.value - 1);
    return i < states.size() ? states[i].Name() : std::string();
}

// Works while stopped too, but does not start the graph, and a later Start goes back to the start
// state.
bool BehaviourGraphController::ChangeState(std::string_view name) {
    const std::optional<int> index = graph ? graph->FindState(name) : std::nullopt;
    if (!index) {
        // a copy may be told the same unknown name at every stream update: say it once
        if (lastUnknownState_.value == name) return false;
        lastUnknownState_.value = std::string(name);
        base::Log::Warning(kContext, std::string(Name()) + ": no state \"" + std::string(name) + "\" in " +
                                         (graph ? graph->DisplayName() : std::string("(no graph)")) +
                                         "; the state stays \"" + CurrentStateName() + "\"");
        return false;
    }
    current_.value = *index + 1;
    // After a successful change, the same unknown name is logged again.
    lastUnknownState_.value.clear();
    return true;
}

std::vector<std::string> BehaviourGraphController::StateNames() const {
    std::vector<std::string> names;
    if (!graph) return names;
    for (const State& s : graph->BuiltStates()) names.push_back(s.Name());
    return names;
}

void BehaviourGraphController::OnStart() {
    if (startOnStart && graph && !running_.value) Start();
}

void BehaviourGraphController::OnFrame() {
    if (!running_.value || !graph) return;
    IAIController* ai = FindAIController();
    if (ai == nullptr) return;
    UpdateGraph(*ai);
}

void BehaviourGraphController::UpdateGraph(IAIController& ai) {
    // Hold the graph: an action may replace it (SetGraph) while its state runs.
    const engine::Ref<BehaviourGraph> held = graph;
    const std::vector<State>& states = held->BuiltStates();
    const int index = current_.value - 1;
    if (index < 0 || static_cast<std::size_t>(index) >= states.size()) return;
    const State& state = states[static_cast<std::size_t>(index)];
    for (const std::unique_ptr<Action>& action : state.Actions()) {
        action->Act(ai);
        // Carrying on would mix the old state's remaining actions with the new state. An action
        // that selects the same state again is not noticed.
        if (!running_.value || graph != held || current_.value - 1 != index) return;  // stopped or changed by the action
    }
    for (const State::Transition& t : state.Transitions()) {
        const int next = t.decision->Decide(ai) ? t.trueState : t.falseState;
        if (!running_.value || graph != held || current_.value - 1 != index) return;
        // A negative target means stay. Staying, or a target equal to this state, lets the next
        // transition be tried, so order is priority. The new state's actions first run next frame.
        if (next >= 0 && next != index) {
            current_.value = next + 1;
            return;
        }
    }
}

void BehaviourGraphController::OnDestroyed() {
    running_.value = false;
    graph = {};
}

}  // namespace kit
