/*
 * Drives a client through frames of chosen lengths and compares what ran, and in what order, with
 * an expected log. In the main test, phases, systems and component hooks write to one list, so it
 * shows which phase each call fell into. Time moves only through Advance, which makes the fixed
 * steps predictable. The later tests cover the clock, jobs posted from another thread, the order
 * of systems, and which components take part in the passes as they are disabled, cloned or
 * destroyed.
 */
#include <engine/core/Client.h>
#include <engine/core/Dispatcher.h>
#include <engine/core/SceneObject.h>

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Client;
using engine::FramePhase;
using enginetest::Calls;
using enginetest::Recorder;

// One frame per row: its length, and what the frame must log.
struct FrameCase {
    double seconds;
    // Rounds of the fixed step expected in this frame, checked by counting the entries of the
    // system in that phase.
    int fixedSteps;
    std::vector<std::string> log;
};

TEST(Frame, RunsThePhasesInOrderWithFixedStepsAndTheirCap) {
    Client client;
    // The same list that Recorder writes to, so hooks and phases end up interleaved; it is cleared
    // because earlier tests may have left entries.
    std::vector<std::string>& log = Calls();
    log.clear();
    // The observer is told of a phase before its work starts, so "[Input]" comes ahead of "system
    // Input".
    client.SetPhaseObserver([&log](FramePhase p) { log.push_back('[' + std::string(engine::FramePhaseName(p)) + ']'); });
    for (FramePhase p : {FramePhase::Input, FramePhase::FixedSteps, FramePhase::Animation, FramePhase::NetworkSend,
                         FramePhase::SceneActivation}) {
        client.AddSystem(p, "probe", [&log, p] { log.push_back("system " + std::string(engine::FramePhaseName(p))); });
    }

    auto templ = engine::SceneObject::Create("T");
    // Made inactive before the component is added, so the template's own hooks never run and no
    // plain "T" entry appears in any log.
    templ->SetActive(false);
    templ->AddComponent<Recorder>();
    auto a = engine::SceneObject::Create("A");
    auto b = engine::SceneObject::Create("B");
    auto ra = a->AddComponent<Recorder>();
    auto rb = b->AddComponent<Recorder>();
    ra->onFrame = [templ](Recorder& self) {
        if (self.frames == 1) {
            auto copy = engine::Clone(templ);
            // Activation runs the clone's OnCreate and OnActivate at once, inside A's OnFrame and
            // so ahead of B's. The clone gets no OnFrame in this frame; it is started in the next
            // one.
            copy->SetActive(true);
        }
    };
    rb->onLateFrame = [](Recorder& self) {
        // Destroy only marks the object: B's OnDeactivate and OnDestroyed wait for the
        // DeferredDestroy phase.
        if (self.frames == 2) engine::Destroy(self.Owner());
    };
    EXPECT_EQ(log, (std::vector<std::string>{"A.OnCreate", "A.OnActivate", "B.OnCreate", "B.OnActivate"}));
    log.clear();

    // The fixed step is 0.02 s and time left over is carried along: 0.005 s gives no step, and
    // with the next 0.05 s it makes 0.055 s, which gives two. New components are started before
    // the first fixed step if the frame has one, and otherwise in the Start phase, so
    // T(Clone).OnStart appears under "[FixedSteps]" in the second row.
    const std::vector<FrameCase> frames = {
        {0.005, 0,
         {"[AdvanceClock]", "[Dispatch]", "[Input]", "system Input", "[FixedSteps]", "[Start]", "A.OnStart",
          "B.OnStart", "[Frame]", "A.OnFrame", "T(Clone).OnCreate", "T(Clone).OnActivate", "B.OnFrame",
          "[Animation]", "system Animation", "[LateFrame]", "A.OnLateFrame", "B.OnLateFrame", "[NetworkSend]",
          "system NetworkSend", "[EndOfFrame]", "[DeferredDestroy]", "[SceneActivation]", "system SceneActivation"}},
        {0.05, 2,
         {"[AdvanceClock]", "[Dispatch]", "[Input]", "system Input", "[FixedSteps]", "T(Clone).OnStart",
          "A.OnFixedStep", "B.OnFixedStep", "T(Clone).OnFixedStep", "system FixedSteps", "A.OnFixedStep",
          "B.OnFixedStep", "T(Clone).OnFixedStep", "system FixedSteps", "[Start]", "[Frame]", "A.OnFrame",
          "B.OnFrame", "T(Clone).OnFrame", "[Animation]", "system Animation", "[LateFrame]", "A.OnLateFrame",
          "B.OnLateFrame", "T(Clone).OnLateFrame", "[NetworkSend]", "system NetworkSend", "[EndOfFrame]",
          "[DeferredDestroy]", "B.OnDeactivate", "B.OnDestroyed", "[SceneActivation]", "system SceneActivation"}},
        // 0.5 s is cut to the largest delta (1/3 s), whose 16 fixed steps are cut to the cap of 5.
        {0.5, 5,
         {"[AdvanceClock]", "[Dispatch]", "[Input]", "system Input", "[FixedSteps]", "A.OnFixedStep",
          "T(Clone).OnFixedStep", "system FixedSteps", "A.OnFixedStep", "T(Clone).OnFixedStep", "system FixedSteps",
          "A.OnFixedStep", "T(Clone).OnFixedStep", "system FixedSteps", "A.OnFixedStep", "T(Clone).OnFixedStep",
          "system FixedSteps", "A.OnFixedStep", "T(Clone).OnFixedStep", "system FixedSteps", "[Start]", "[Frame]",
          "A.OnFrame", "T(Clone).OnFrame", "[Animation]", "system Animation", "[LateFrame]", "A.OnLateFrame",
          "T(Clone).OnLateFrame", "[NetworkSend]", "system NetworkSend", "[EndOfFrame]", "[DeferredDestroy]",
          "[SceneActivation]", "system SceneActivation"}},
    };
    int frameNumber = 0;
    for (const FrameCase& f : frames) {
        SCOPED_TRACE("frame " + std::to_string(++frameNumber) + " of " + std::to_string(f.seconds) + " s");
        log.clear();
        client.Advance(f.seconds);
        EXPECT_EQ(log, f.log);
        int steps = 0;
        // The system runs once at the end of each fixed step, so its entries count the steps.
        for (const std::string& line : log) steps += line == "system FixedSteps" ? 1 : 0;
        EXPECT_EQ(steps, f.fixedSteps);
    }
    // A reference to a destroyed object tests as false, though it can still be followed.
    EXPECT_FALSE(b);
    EXPECT_EQ(b->Name(), "B");  // a destroyed object's fields stay readable
    // Game time advances by the limited delta, while real time below takes the full 0.5 s.
    EXPECT_NEAR(client.GetClock().Time(), 0.005 + 0.05 + 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(client.GetClock().RealTime(), 0.555, 1e-9);
    EXPECT_EQ(client.GetClock().Frame(), 3u);
}

TEST(Frame, DeltaIsTheFixedStepInsideOnFixedStep) {
    // Asks the same clock from both hooks, so any difference comes from the phase in which it is
    // asked.
    struct Probe : engine::Component {
        std::vector<double> fixedDeltas;
        std::vector<double> frameDeltas;
        void OnFixedStep() override { fixedDeltas.push_back(engine::Clock::Current().Delta()); }
        void OnFrame() override { frameDeltas.push_back(engine::Clock::Current().Delta()); }
    };
    Client client;
    auto probe = engine::SceneObject::Create("probe")->AddComponent<Probe>();
    client.Advance(0.05);
    client.GetClock().SetScale(0.5);
    client.Advance(0.1);
    // 0.05 s gives two steps and leaves 0.01 s; 0.05 s more of scaled time gives three.
    EXPECT_EQ(probe->fixedDeltas, (std::vector<double>{0.02, 0.02, 0.02, 0.02, 0.02}));
    // Stops here if a frame is missing, since the next lines index the vector.
    ASSERT_EQ(probe->frameDeltas.size(), 2u);
    EXPECT_DOUBLE_EQ(probe->frameDeltas[0], 0.05);
    EXPECT_DOUBLE_EQ(probe->frameDeltas[1], 0.05);  // 0.1 s at scale 0.5
    EXPECT_DOUBLE_EQ(client.GetClock().UnscaledDelta(), 0.1);
}

TEST(Frame, DispatcherJobsPostedFromAnotherThreadRunInTheDispatchPhase) {
    Client client;
    std::vector<std::string> log;
    client.SetPhaseObserver([&log](FramePhase p) {
        if (p == FramePhase::Dispatch || p == FramePhase::Input) log.push_back(std::string(engine::FramePhaseName(p)));
    });
    std::shared_ptr<base::Executor> executor = client.GetDispatcher();
    std::thread worker([executor, &log] {
        executor->Post([&log] { log.push_back("job 1"); });
        executor->Post([&log] { log.push_back("job 2"); });
    });
    // Joined before the frame, so both jobs are surely queued, and the log is touched by one
    // thread at a time.
    worker.join();
    client.Advance(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"Dispatch", "job 1", "job 2", "Input"}));
}

TEST(Frame, SystemsRunByOrderAndCanBeRemoved) {
    Client client;
    std::vector<std::string> log;
    // The last argument is the order, lower first: tweens is added first but, with 10 against 0,
    // runs after animators.
    client.AddSystem(FramePhase::Animation, "tweens", [&log] { log.push_back("tweens"); }, 10);
    const auto animator = client.AddSystem(FramePhase::Animation, "animators", [&log] { log.push_back("animators"); }, 0);
    client.Advance(0.016);
    EXPECT_TRUE(client.RemoveSystem(animator));
    EXPECT_FALSE(client.RemoveSystem(animator));
    client.Advance(0.016);
    EXPECT_EQ(log, (std::vector<std::string>{"animators", "tweens", "tweens"}));
}

}  // namespace

namespace {

// Counts the per-frame hooks it overrides; the others stay at the engine's defaults.
struct LateOnly : engine::Component {
    int late = 0;
    void OnLateFrame() override { ++late; }
};
struct FrameBase : engine::Component {
    int frames = 0;
    void OnFrame() override { ++frames; }
};
// Calls up to an override, which is how a hook may reach its base class.
struct FrameDerived : FrameBase {
    int derived = 0;
    void OnFrame() override {
        FrameBase::OnFrame();
        ++derived;
    }
    void OnFixedStep() override { ++fixed; }
    int fixed = 0;
};

TEST(Frame, AComponentGetsEveryHookItOverridesInEveryFrameThroughDisableAndCloning) {
    Client client;
    auto object = engine::SceneObject::Create("hooks");
    auto late = object->AddComponent<LateOnly>();
    auto derived = object->AddComponent<FrameDerived>();
    for (int i = 0; i < 3; ++i) client.Advance(0.02);  // one fixed step each
    EXPECT_EQ(late->late, 3);
    EXPECT_EQ(derived->frames, 3);
    EXPECT_EQ(derived->derived, 3);
    EXPECT_EQ(derived->fixed, 3);

    // Leaving and rejoining the frame, and a copy of a component that has skipped hooks.
    late->SetEnabled(false);
    client.Advance(0.02);
    late->SetEnabled(true);
    client.Advance(0.02);
    // The disabled frame is not made up for: three frames, none while disabled, then one more.
    EXPECT_EQ(late->late, 4);
    auto copy = engine::Clone(object);  // the counts come along with the fields
    client.Advance(0.02);
    client.Advance(0.02);
    // The clone starts from the counts at the time of copying, 4 and 5, and then counts on its own
    // for two frames. The original's derived count reaches 7 as well, so the copy took no calls
    // away from it.
    EXPECT_EQ(copy->Get<LateOnly>()->late, 4 + 2);
    EXPECT_EQ(copy->Get<FrameDerived>()->derived, 5 + 2);
    EXPECT_EQ(derived->derived, 7);
}

TEST(Frame, APassNoComponentNeedsComesBackWithItsFirstUser) {
    Client client;
    auto lateObject = engine::SceneObject::Create("late");
    auto late = lateObject->AddComponent<LateOnly>();
    client.Advance(0.02);
    client.Advance(0.02);  // nothing left that uses the frame pass or the fixed step

    auto frameObject = engine::SceneObject::Create("frame");
    auto frame = frameObject->AddComponent<FrameDerived>();
    client.Advance(0.02);
    // Added between frames, the component gets both passes in the very next frame, although the
    // frames before had no use for them.
    EXPECT_EQ(frame->derived, 1);
    EXPECT_EQ(frame->fixed, 1);

    // Leaving and rejoining, by its own switch and by its object's, keeps the passes' users counted.
    frame->SetEnabled(false);
    client.Advance(0.02);
    frame->SetEnabled(true);
    // The component is enabled again but its object is not active, so the coming frame skips it
    // too; both switches have to be on.
    frameObject->SetActive(false);
    client.Advance(0.02);
    frameObject->SetActive(true);
    client.Advance(0.02);
    EXPECT_EQ(frame->derived, 2);
    EXPECT_EQ(frame->fixed, 2);

    // The last user of the late pass goes; a new one brings it back.
    engine::DestroyNow(lateObject);
    // In this frame no component overrides OnLateFrame, as the one left on frameObject uses only
    // the other two passes.
    client.Advance(0.02);
    auto again = frameObject->AddComponent<LateOnly>();
    client.Advance(0.02);
    // Six frames ran before its object was destroyed, and the two after that added nothing.
    EXPECT_EQ(late->late, 6);
    EXPECT_EQ(again->late, 1);
    EXPECT_EQ(frame->derived, 4);
}

}  // namespace
