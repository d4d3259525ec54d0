/*
 * Turns a behaviour graph written as text records into runnable states, and refuses the whole
 * graph when an error is found. Node types are registered by name in a process-wide table; Build
 * looks them up there, gives each factory a NodeParams reader and resolves state names to indices.
 * Problems are gathered in one list, so a single log entry can show them together. Node types have
 * to be registered before a graph that uses them is first built, because the outcome of Build is
 * cached, good or bad.
 */
#include <character/BehaviourGraph.h>

#include <base/Log.h>

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace kit {
namespace {

constexpr std::string_view kContext = "kit.behaviour";

// One mutex guards both maps. std::less<> lets them be searched with a string_view without
// building a string.
struct NodeTable {
    std::mutex mutex;
    std::map<std::string, std::pair<BehaviourNodes::Info, BehaviourNodes::ActionFactory>, std::less<>> actions;
    std::map<std::string, std::pair<BehaviourNodes::Info, BehaviourNodes::DecisionFactory>, std::less<>> decisions;
};

NodeTable& Table() {
    // A function-local static is created on first use, so a registration made from a static
    // initialiser elsewhere still finds a constructed table.
    static NodeTable table;
    return table;
}

}  // namespace

// ---- parameters -----------------------------------------------------------------------------

NodeParams::NodeParams(std::string node, const std::vector<std::pair<std::string, std::string>>& values,
                       std::vector<std::string>& errors)
    : node_(std::move(node)), values_(values), used_(values.size(), false), errors_(errors) {
    // A repeated name is an error even though Take could still serve the first copy.
    std::set<std::string, std::less<>> seen;
    for (const auto& [name, value] : values_) {
        if (!seen.insert(name).second) Bad(name, "is given twice");
    }
}

// Marking the entry as used is how Finish tells a known parameter from a misspelt one. A factory
// therefore has to ask for each parameter it supports, even one it goes on to ignore; otherwise a
// graph that gives it is refused.
const std::string* NodeParams::Take(std::string_view name) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].first == name && !used_[i]) {
            used_[i] = true;
            return &values_[i].second;
        }
    }
    return nullptr;
}

// Nothing is thrown: the reader goes on with its fallback so that later parameters are checked
// too, and the cleared ok_ makes Finish reject the node.
void NodeParams::Bad(std::string_view name, std::string_view what) {
    ok_ = false;
    errors_.push_back(node_ + ": parameter \"" + std::string(name) + "\" " + std::string(what));
}

bool NodeParams::Bool(std::string_view name, bool fallback) {
    const std::string* v = Take(name);
    if (v == nullptr) return fallback;
    if (*v == "true") return true;
    if (*v == "false") return false;
    Bad(name, "must be \"true\" or \"false\", not \"" + *v + "\"");
    return fallback;
}

float NodeParams::Float(std::string_view name, float fallback) {
    const std::string* v = Take(name);
    if (v == nullptr) return fallback;
    float out = 0.0f;
    // from_chars ignores the locale and skips no leading space. The end check refuses trailing
    // text, so "1.5" passes while "1.5s", " 1", "+1" and an empty value fail; "inf" parses but is
    // stopped by the finite check.
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || end != v->data() + v->size() || !std::isfinite(out)) {
        Bad(name, "must be a number, not \"" + *v + "\"");
        return fallback;
    }
    return out;
}

MoveSpeed NodeParams::Speed(std::string_view name, MoveSpeed fallback) {
    const std::string* v = Take(name);
    if (v == nullptr) return fallback;
    constexpr std::pair<std::string_view, MoveSpeed> kSpeeds[] = {
        {"Idle", MoveSpeed::Idle}, {"Walking", MoveSpeed::Walking}, {"Running", MoveSpeed::Running},
        {"Sprinting", MoveSpeed::Sprinting}};
    // The match is exact and case-sensitive, so "walking" is refused.
    for (const auto& [text, speed] : kSpeeds) {
        if (*v == text) return speed;
    }
    Bad(name, "must be Idle, Walking, Running or Sprinting, not \"" + *v + "\"");
    return fallback;
}

std::string NodeParams::Text(std::string_view name, std::string fallback) {
    const std::string* v = Take(name);
    // A parameter given with an empty value counts as given and wins over the fallback.
    return v == nullptr ? std::move(fallback) : *v;
}

// Has to run after the factory has done its reading, since whatever is still unused by then is
// reported as unknown.
bool NodeParams::Finish() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (!used_[i]) Bad(values_[i].first, "is not a parameter of this node");
    }
    return ok_;
}

// ---- node registry --------------------------------------------------------------------------

void BehaviourNodes::RegisterAction(Info info, ActionFactory factory) {
    NodeTable& t = Table();
    const std::lock_guard lock(t.mutex);
    // The name is copied out first because info is moved into the entry in the same statement,
    // which could leave info.name empty before it serves as the key. Registering a name again
    // replaces the earlier entry.
    std::string name = info.name;
    t.actions[std::move(name)] = {std::move(info), std::move(factory)};
}

void BehaviourNodes::RegisterDecision(Info info, DecisionFactory factory) {
    NodeTable& t = Table();
    const std::lock_guard lock(t.mutex);
    std::string name = info.name;
    t.decisions[std::move(name)] = {std::move(info), std::move(factory)};
}

std::optional<BehaviourNodes::Info> BehaviourNodes::FindAction(std::string_view name) {
    NodeTable& t = Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.actions.find(name);
    if (it == t.actions.end()) return std::nullopt;
    // Returned as a copy, so the caller's result does not depend on the lock or on a later
    // replacement of the entry.
    return it->second.first;
}

std::optional<BehaviourNodes::Info> BehaviourNodes::FindDecision(std::string_view name) {
    NodeTable& t = Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.decisions.find(name);
    if (it == t.decisions.end()) return std::nullopt;
    return it->second.first;
}

std::unique_ptr<Action> BehaviourNodes::MakeAction(std::string_view name, NodeParams& params,
                                                   std::vector<std::string>& errors) {
    // The factory is copied under the lock but called after it is released. A factory that used
    // the registry itself would otherwise lock the same non-recursive mutex twice.
    ActionFactory factory;
    {
        NodeTable& t = Table();
        const std::lock_guard lock(t.mutex);
        const auto it = t.actions.find(name);
        if (it != t.actions.end()) factory = it->second.second;
    }
    if (!factory) {
        errors.push_back("unknown action \"" + std::string(name) + "\"");
        return {};
    }
    std::unique_ptr<Action> node = factory(params);
    // Finish stands first in the condition so that unknown parameters are reported even when the
    // factory returned null.
    if (!params.Finish() || !node) return {};
    return node;
}

std::unique_ptr<Decision> BehaviourNodes::MakeDecision(std::string_view name, NodeParams& params,
                                                       std::vector<std::string>& errors) {
    // Follows the same steps as MakeAction, including the call outside the lock.
    DecisionFactory factory;
    {
        NodeTable& t = Table();
        const std::lock_guard lock(t.mutex);
        const auto it = t.decisions.find(name);
        if (it != t.decisions.end()) factory = it->second.second;
    }
    if (!factory) {
        errors.push_back("unknown decision \"" + std::string(name) + "\"");
        return {};
    }
    std::unique_ptr<Decision> node = factory(params);
    if (!params.Finish() || !node) return {};
    return node;
}

// ---- content records ------------------------------------------------------------------------

void BehaviourNodeParam::Serialize(engine::Archive& a) {
    a.Field("name", name);
    a.Field("value", value);
}

void BehaviourNodeSpec::Serialize(engine::Archive& a) {
    a.Field("type", type);
    a.Field("params", params);
}

void BehaviourTransitionSpec::Serialize(engine::Archive& a) {
    a.Field("decision", decision);
    a.Field("trueState", trueState);
    a.Field("falseState", falseState);
}

void BehaviourStateSpec::Serialize(engine::Archive& a) {
    a.Field("name", name);
    a.Field("actions", actions);
    a.Field("transitions", transitions);
}

void BehaviourGraph::Serialize(engine::Archive& a) {
    a.Field("startState", startState);
    a.Field("states", states);
}

// ---- building -------------------------------------------------------------------------------

std::string BehaviourGraph::DisplayName() const {
    return Path().empty() ? std::string("(graph made in code)") : Path();
}

bool BehaviourGraph::Build() {
    if (built_) return valid_;
    // Set before the work starts, so a refused graph is not built and logged again on each query.
    // Changes to the records after this point have no effect on the built states.
    built_ = true;
    errors_.clear();
    builtStates_.clear();
    std::vector<std::string> errors;
    if (states.empty()) errors.push_back("the graph has no state");

    std::map<std::string, int, std::less<>> index;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::string& name = states[i].name;
        if (name.empty()) {
            errors.push_back("state " + std::to_string(i) + " has no name");
        } else if (!index.emplace(name, static_cast<int>(i)).second) {
            // emplace keeps the index of the first state with that name, so transitions to it
            // still resolve while the rest of the graph is checked.
            errors.push_back("two states are named \"" + name + "\"");
        }
    }
    // An empty name is allowed and gives -1, meaning the transition names no state for that
    // outcome. An unknown name gives -1 as well but adds an error, so in an accepted graph -1
    // stands only for a name left empty.
    const auto stateIndex = [&](const std::string& name, const std::string& where) -> int {
        if (name.empty()) return -1;
        const auto it = index.find(name);
        if (it == index.end()) {
            errors.push_back(where + ": no state is named \"" + name + "\"");
            return -1;
        }
        return it->second;
    };
    const auto paramsOf = [](const BehaviourNodeSpec& spec) {
        std::vector<std::pair<std::string, std::string>> values;
        values.reserve(spec.params.size());
        for (const BehaviourNodeParam& p : spec.params) values.emplace_back(p.name, p.value);
        return values;
    };

    // Sized in full at once so that each built state has the same position as its record; the
    // indices gathered above depend on that, and even an unnamed state keeps its slot.
    std::vector<State> built(states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        const BehaviourStateSpec& spec = states[i];
        State& state = built[i];
        state.name_ = spec.name;
        const std::string where = "state \"" + spec.name + "\"";
        for (const BehaviourNodeSpec& a : spec.actions) {
            NodeParams params(where + " action \"" + a.type + "\"", paramsOf(a), errors);
            if (std::unique_ptr<Action> node = BehaviourNodes::MakeAction(a.type, params, errors)) {
                state.actions_.push_back(std::move(node));
            }
        }
        for (std::size_t t = 0; t < spec.transitions.size(); ++t) {
            const BehaviourTransitionSpec& ts = spec.transitions[t];
            const std::string at = where + " transition " + std::to_string(t);
            State::Transition transition;
            NodeParams params(at + " decision \"" + ts.decision.type + "\"", paramsOf(ts.decision), errors);
            transition.decision = BehaviourNodes::MakeDecision(ts.decision.type, params, errors);
            transition.trueState = stateIndex(ts.trueState, at);
            transition.falseState = stateIndex(ts.falseState, at);
            // Dropped only after both target names were looked up, so a bad decision does not hide
            // a bad state name in the same transition.
            if (transition.decision) state.transitions_.push_back(std::move(transition));
        }
    }
    // An empty startState selects the first state.
    start_ = 0;
    if (!startState.empty()) {
        const auto it = index.find(startState);
        if (it == index.end()) {
            errors.push_back("the start state \"" + startState + "\" is not a state of the graph");
        } else {
            start_ = it->second;
        }
    }
    // States are published only when the error list is empty. After a refusal builtStates_ stays
    // empty, so callers see no half-built graph.
    valid_ = errors.empty();
    if (valid_) {
        builtStates_ = std::move(built);
    } else {
        errors_ = std::move(errors);
        std::string text = "behaviour graph " + DisplayName() + " is refused and will not run:";
        for (const std::string& e : errors_) text += "\n  " + e;
        base::Log::Error(kContext, text);
    }
    return valid_;
}

bool BehaviourGraph::IsValid() { return Build(); }

const std::vector<State>& BehaviourGraph::BuiltStates() {
    (void)Build();
    // Empty for a refused graph, so a caller has to check before indexing.
    return builtStates_;
}

std::optional<int> BehaviourGraph::FindState(std::string_view name) {
    if (!Build()) return std::nullopt;
    for (std::size_t i = 0; i < builtStates_.size(); ++i) {
        if (builtStates_[i].Name() == name) return static_cast<int>(i);
    }
    return std::nullopt;
}

// The -1 is needed because start_ can hold 0 or a found index even when the graph was refused and
// has no built states.
int BehaviourGraph::StartStateIndex() { return Build() ? start_ : -1; }

}  // namespace kit
