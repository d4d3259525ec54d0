/*
 * Checks the behaviour graph itself, apart from any real AI behaviour: run order, state changes,
 * refusal of faulty graphs and the node registry. Two small test nodes write into a shared log,
 * and one flag steers every test decision, so the exact sequence of a frame can be compared as a
 * list of strings. GraphFixture connects the log, resets the flag and leaves the graph stopped
 * until a test starts it.
 */
#include <character/AICombatController.h>
#include <character/BehaviourGraph.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterTypes.h>

#include "KitTestSupport.h"

#include <engine/core/Client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Ref;
using engine::SceneObject;

namespace {

// Nodes that record what runs, registered by name as the game registers its own. The log
// lives on the test's thread; nodes keep only their settings.
thread_local std::vector<std::string>* calls = nullptr;
// Set by a test and read by each FlagDecision; the fixture lowers it so that no test inherits a
// raised flag.
thread_local bool flag = false;

// Appends its label to the log each time it acts. Without a connected log it does nothing, so it
// may outlive the fixture.
class RecordAction final : public kit::Action {
public:
    explicit RecordAction(std::string label) : label_(std::move(label)) {}
    void Act(kit::IAIController&) override {
        if (calls) calls->push_back(label_);
    }

private:
    std::string label_;
};

// Logs every evaluation before it compares, so "decide" appears whether or not a change of state
// follows. With want_ false it holds while the flag is down, which gives the way back from "B" to
// "A".
class FlagDecision final : public kit::Decision {
public:
    explicit FlagDecision(bool want) : want_(want) {}
    bool Decide(kit::IAIController&) override {
        if (calls) calls->push_back("decide");
        return flag == want_;
    }

private:
    bool want_;
};

// Runs for every fixture, so the same names are registered many times in one process and the
// registry has to accept that.
void RegisterTestNodes() {
    kit::RegisterCharacterTypes();
    kit::BehaviourNodes::RegisterAction({"TestRecord", "Test/", "Record"}, [](kit::NodeParams& p) -> std::unique_ptr<kit::Action> {
        // The factory reads its settings through NodeParams, with "?" as the label when none is
        // given. A setting that no node reads, such as "colour" below, is reported as an error.
        return std::make_unique<RecordAction>(p.Text("label", "?"));
    });
    kit::BehaviourNodes::RegisterDecision({"TestFlag", "Test/", "Flag"}, [](kit::NodeParams& p) -> std::unique_ptr<kit::Decision> {
        // The default is true, so a plain TestFlag node holds while the flag is up.
        return std::make_unique<FlagDecision>(p.Bool("is", true));
    });
}

kit::BehaviourNodeSpec Node(std::string type, std::vector<kit::BehaviourNodeParam> params = {}) {
    return {std::move(type), std::move(params)};
}

kit::BehaviourStateSpec StateOf(std::string name, std::vector<kit::BehaviourNodeSpec> actions,
                                std::vector<kit::BehaviourTransitionSpec> transitions = {}) {
    return {std::move(name), std::move(actions), std::move(transitions)};
}

// Two states: "A" records a1, a2 and goes to "B" when the flag is up; "B" records b and goes
// back when it is down.
Ref<kit::BehaviourGraph> TwoStates() {
    auto graph = engine::MakeRef<kit::BehaviourGraph>();
    graph->states.push_back(StateOf("A", {Node("TestRecord", {{"label", "a1"}}), Node("TestRecord", {{"label", "a2"}})},
                                    {{Node("TestFlag"), "B", ""}}));
    graph->states.push_back(StateOf("B", {Node("TestRecord", {{"label", "b"}})},
                                    {{Node("TestFlag", {{"is", "false"}}), "A", ""}}));
    return graph;
}

struct GraphFixture {
    // The members already exist when this body runs, so the client is there before any object is
    // created. It is also declared before the object references and is therefore destroyed after
    // them.
    GraphFixture() {
        RegisterTestNodes();
        calls = &log;
        flag = false;
        ai = SceneObject::Create("AI");
        ai->AddComponent<kit::CharacterController>();
        ai->AddComponent<kit::AICombatController>();
        controller = ai->AddComponent<kit::BehaviourGraphController>();
        // Left on, the graph would start with its object, and the tests could not check what
        // happens before Start.
        controller->startOnStart = false;
    }
    // The shared pointer is cleared before the log it points to is destroyed.
    ~GraphFixture() { calls = nullptr; }
    engine::Client client;
    std::vector<std::string> log;
    Ref<SceneObject> ai;
    Ref<kit::BehaviourGraphController> controller;
};

}  // namespace

TEST(BehaviourGraph, RunsTheActionsOfTheCurrentStateEveryFrameThenItsTransitions) {
    GraphFixture f;
    f.controller->SetGraph(TwoStates());
    kittest::Frames(f.client, 1);
    EXPECT_TRUE(f.log.empty()) << "nothing runs before the graph starts";
    f.controller->Start();
    EXPECT_EQ(f.controller->CurrentStateName(), "A");
    // The flag is down, so each of the two frames runs both actions and one failed decision and
    // stays in "A".
    kittest::Frames(f.client, 2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"a1", "a2", "decide", "a1", "a2", "decide"}));
    f.log.clear();
    // The first frame still runs a1 and a2, then decides and changes to "B". The second runs b,
    // and the decision there fails because the flag is up, so the graph stays in "B".
    flag = true;
    kittest::Frames(f.client, 2);
    // the change happens after the state's actions; the new state runs from the next frame
    EXPECT_EQ(f.log, (std::vector<std::string>{"a1", "a2", "decide", "b", "decide"}));
    EXPECT_EQ(f.controller->CurrentStateName(), "B");
    f.log.clear();
    f.controller->Stop();
    kittest::Frames(f.client, 3);
    EXPECT_TRUE(f.log.empty()) << "a stopped graph runs nothing";
    EXPECT_EQ(f.controller->CurrentStateName(), "B") << "and keeps its state";
    // Start is called on a switched-off controller here, which shows that being started is not
    // enough to run.
    f.controller->SetEnabled(false);
    f.controller->Start();
    kittest::Frames(f.client, 2);
    EXPECT_TRUE(f.log.empty()) << "a disabled controller runs nothing";
}

TEST(BehaviourGraph, ChangesStateOnlyByAnExactName) {
    GraphFixture f;
    f.controller->SetGraph(TwoStates());
    f.controller->Start();
    EXPECT_EQ(f.controller->StateNames(), (std::vector<std::string>{"A", "B"}));
    kittest::LogCapture capture;
    // The names cover wrong letter case, a trailing space and a state that does not exist. Each
    // must be refused without leaving "A".
    for (const char* name : {"b", "B ", "C", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(f.controller->ChangeState(name));
        EXPECT_EQ(f.controller->CurrentStateName(), "A");
    }
    EXPECT_TRUE(capture.Contains("no state \"C\""));
    // The loop ended with a different name, so this call makes "C" the latest unknown one. The
    // lines are counted only after it, and the repeat must then add none while "D" adds exactly
    // one.
    EXPECT_FALSE(f.controller->ChangeState("C"));
    const std::size_t lines = capture.lines.size();
    EXPECT_FALSE(f.controller->ChangeState("C"));
    EXPECT_EQ(capture.lines.size(), lines) << "the same unknown name again is not logged again";
    EXPECT_FALSE(f.controller->ChangeState("D"));
    EXPECT_EQ(capture.lines.size(), lines + 1);
    EXPECT_TRUE(f.controller->ChangeState("B"));
    EXPECT_EQ(f.controller->CurrentStateName(), "B");
    kittest::Frames(f.client, 1);
    // No frame ran before the change, so the log holds only what "B" did. The flag is down, so its
    // decision already leads back to "A" at the end of this frame.
    EXPECT_EQ(f.log, (std::vector<std::string>{"b", "decide"}));
}

TEST(BehaviourGraph, RefusesAGraphWithAnyProblemAndNeverRunsIt) {
    struct Case {
        const char* what;
        std::vector<kit::BehaviourStateSpec> states;
        std::string startState;
        const char* error;
    };
    // Each case holds a single fault and a fragment of the message it must cause. Where a graph
    // has a fault in a node's settings, the rest of it is valid, so the message can only come from
    // that fault.
    const std::vector<Case> cases = {
        {"unknown action", {StateOf("A", {Node("TestRecord"), Node("Teleport")})}, "", "unknown action \"Teleport\""},
        {"unknown decision", {StateOf("A", {Node("TestRecord")}, {{Node("IsHappy"), "A", ""}})}, "",
         "unknown decision \"IsHappy\""},
        {"unknown parameter", {StateOf("A", {Node("TestRecord", {{"colour", "red"}})})}, "",
         "parameter \"colour\" is not a parameter of this node"},
        {"bad value", {StateOf("A", {Node("TestRecord")}, {{Node("TestFlag", {{"is", "yes"}}), "A", ""}})}, "",
         "parameter \"is\" must be \"true\" or \"false\""},
        {"bad speed", {StateOf("A", {Node("MoveToTarget", {{"speed", "Fast"}})})}, "",
         "parameter \"speed\" must be Idle, Walking, Running or Sprinting"},
        {"bad number", {StateOf("A", {Node("MoveToTarget", {{"stopDistance", "8m"}})})}, "",
         "parameter \"stopDistance\" must be a number"},
        {"parameter twice", {StateOf("A", {Node("TestRecord", {{"label", "x"}, {"label", "y"}})})}, "",
         "parameter \"label\" is given twice"},
        {"missing state", {StateOf("A", {Node("TestRecord")}, {{Node("TestFlag"), "Z", ""}})}, "",
         "no state is named \"Z\""},
        {"two states of one name", {StateOf("A", {}), StateOf("A", {})}, "", "two states are named \"A\""},
        {"nameless state", {StateOf("", {})}, "", "state 0 has no name"},
        {"unknown start", {StateOf("A", {Node("TestRecord")})}, "Begin", "the start state \"Begin\""},
        {"no state", {}, "", "the graph has no state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture per case keeps the log and the controller free of traces from the case
        // before.
        GraphFixture f;
        auto graph = engine::MakeRef<kit::BehaviourGraph>();
        graph->states = c.states;
        graph->startState = c.startState;
        kittest::LogCapture capture;
        // The graph is checked as soon as it is set, so the cause is logged here, before anything
        // tries to start it.
        f.controller->SetGraph(graph);
        EXPECT_FALSE(graph->IsValid());
        EXPECT_TRUE(capture.Contains(c.error)) << "logged when set";
        EXPECT_TRUE(capture.Contains("is refused and will not run"));
        // Starting a refused graph must log its own message and leave the controller stopped.
        f.controller->Start();
        EXPECT_FALSE(f.controller->IsRunning());
        EXPECT_TRUE(capture.Contains("was refused; it does not start"));
        kittest::Frames(f.client, 2);
        EXPECT_TRUE(f.log.empty());
        EXPECT_EQ(f.controller->CurrentStateName(), "");
        EXPECT_TRUE(f.controller->StateNames().empty());
        // Many of the cases do contain a state "A", yet a refused graph offers no states to change
        // to.
        EXPECT_FALSE(f.controller->ChangeState("A"));
    }
}

TEST(BehaviourGraph, NodesAreRegisteredByNameWithTheirCategory) {
    kit::RegisterCharacterTypes();
    struct Case {
        const char* name;
        bool action;
        const char* category;
        const char* defaultName;
    };
    constexpr Case cases[] = {
        {"FindMineralPoint", true, "MineralHunt/", "Find MineralPoint"},
        {"MoveToCollectMineralPoint", true, "MineralHunt/", "MoveToCollectMineralPoint"},
        {"CanMoveToCollectMineralPoint", false, "MineralHunt/", "CanMoveToCollectMineralPoint"},
        {"FindTarget", true, "AI/", "Find Target"},
        {"HasTarget", false, "AI/", "Has Target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks in the registry that fits the kind of node; the opposite one is asked below and
        // must not know the name.
        const auto info = c.action ? kit::BehaviourNodes::FindAction(c.name) : kit::BehaviourNodes::FindDecision(c.name);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->category, c.category);
        // The default name is stored apart from the registered name and can differ from it, as
        // "Find MineralPoint" does from "FindMineralPoint".
        EXPECT_EQ(info->defaultName, c.defaultName);
        EXPECT_FALSE(c.action ? kit::BehaviourNodes::FindDecision(c.name) : kit::BehaviourNodes::FindAction(c.name))
            << "actions and decisions are named apart";
    }
}
