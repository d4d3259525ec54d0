/*
 * Checks coroutine routines and delayed calls by advancing a client by hand, so the length of a
 * frame is known. Host is a component whose member routines append to a log, and the tests compare
 * that log after chosen frames. A routine started through the host ends with it, while one started
 * with engine::StartRoutine has no host and outlives the object. Waits and delays count scaled
 * time, except RealSeconds, which counts real time. The later groups cover rounding of timed waits
 * and the order in which routines resume.
 */
#include <engine/core/Client.h>
#include <engine/core/Methods.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Client;
using engine::Ref;
using engine::Routine;
using engine::SceneObject;
using Log = std::vector<std::string>;

// Tests go on reading the log through their Ref after the object is destroyed, since the Ref keeps
// the component's fields readable.
struct Host : engine::Component {
    Log log;
    std::string label = "host";

    // Suspends after each step, so Steps(2) logs "step 0" at the start, "step 1" one frame later
    // and "done" the frame after that.
    Routine Steps(int count) {
        for (int i = 0; i < count; ++i) {
            log.push_back("step " + std::to_string(i));
            co_await engine::NextFrame{};
        }
        log.push_back("done");
    }
    Routine WaitSeconds(double seconds) {
        co_await engine::Seconds(seconds);
        log.push_back("waited");
    }
    // Destroys its own object, then still reaches a suspension point.
    Routine DestroyHostThenWait() {
        log.push_back("before");
        // The routine is still executing while its host goes, so it has to run on to the next
        // co_await. It is never resumed from there, which keeps "never" out of the log.
        engine::DestroyNow(Owner());
        co_await engine::NextFrame{};
        log.push_back("never");
    }
    // Takes a log of its own because the test lets go of its Ref to the component before the wait
    // is over.
    Routine ReadFieldsLater(std::shared_ptr<Log> out) {
        co_await engine::Seconds(1);
        out->push_back("read " + label);  // the object was destroyed meanwhile; its fields remain
    }
    Routine StopEverything() {
        log.push_back("stopping");
        // This stops the calling routine too, but the code keeps running until the co_await below,
        // where it ends.
        StopAllRoutines();
        co_await engine::NextFrame{};
        log.push_back("never");
    }
    Routine Throws() {
        // Suspending first makes the exception come out during a later Advance and not inside
        // StartRoutine.
        co_await engine::NextFrame{};
        throw std::runtime_error("bad data");
    }
    void Tick() { log.push_back("Tick"); }
    void Count(int n) { log.push_back("Count " + std::to_string(n)); }
};

// A free routine gets its values by copy; a reference would dangle after the first suspension.
Routine Record(std::shared_ptr<Log> log, std::string text, int frames) {
    // With n frames the text is logged during the n-th Advance after the start; with 0 it is
    // logged at once.
    for (int i = 0; i < frames; ++i) co_await engine::NextFrame{};
    log->push_back(text);
}

class Routines : public ::testing::Test {
protected:
    // Declared first, so the client exists before the object and host are made and is destroyed
    // after their Refs.
    Client client;
    Ref<SceneObject> object = SceneObject::Create("obj");
    Ref<Host> host = object->AddComponent<Host>();
};

TEST_F(Routines, TheFirstStepRunsAtOnce) {
    // The body runs up to its first co_await before StartRoutine returns, so "step 0" is there
    // without a frame.
    auto handle = host->StartRoutine(host->Steps(2));
    EXPECT_EQ(host->log, (Log{"step 0"}));
    EXPECT_TRUE(handle.IsRunning());
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "step 1"}));
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "step 1", "done"}));
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(Routines, SecondsCountScaledTime) {
    // At half speed, 2 s of scaled time take 4 s of real time.
    client.GetClock().SetScale(0.5);
    host->StartRoutine(host->WaitSeconds(2));
    for (int i = 0; i < 39; ++i) client.Advance(0.1);  // 3.9 s of real time
    EXPECT_TRUE(host->log.empty());
    client.Advance(0.1);
    client.Advance(0.001);  // the sum of 0.1 steps lands just under 4 s
    EXPECT_EQ(host->log, (Log{"waited"}));
    EXPECT_NEAR(client.GetClock().RealTime(), 4.0, 0.01);
}

TEST_F(Routines, EachAwaitableResumesInItsPhase) {
    auto log = std::make_shared<Log>();
    auto until = std::make_shared<bool>(false);
    // Coroutine lambdas capture nothing: what they use comes in by value.
    using Make = Routine (*)(std::shared_ptr<Log>, std::shared_ptr<bool>);
    // The entries are plain function pointers, which a lambda with captures cannot convert to, so
    // the compiler enforces the rule above.
    const std::vector<Make> cases = {
        [](std::shared_ptr<Log> l, std::shared_ptr<bool>) -> Routine {
            co_await engine::NextFrame{};
            l->push_back("next frame");
        },
        [](std::shared_ptr<Log> l, std::shared_ptr<bool>) -> Routine {
            co_await engine::EndOfFrame{};
            l->push_back("end of frame");
        },
        [](std::shared_ptr<Log> l, std::shared_ptr<bool>) -> Routine {
            co_await engine::NextFixedStep{};
            l->push_back("fixed step");
        },
        [](std::shared_ptr<Log> l, std::shared_ptr<bool>) -> Routine {
            co_await engine::RealSeconds(0.03);
            l->push_back("real seconds");
        },
        [](std::shared_ptr<Log> l, std::shared_ptr<bool> flag) -> Routine {
            engine::Until set([flag] { return *flag; });  // named: see the gcc 12 note on Routine
            co_await std::move(set);
            l->push_back("until");
        },
        [](std::shared_ptr<Log> l, std::shared_ptr<bool> flag) -> Routine {
            engine::While unset([flag] { return !*flag; });
            co_await std::move(unset);
            l->push_back("while");
        },
    };
    // Each one runs to its co_await here and logs nothing yet. They start in the order of the
    // list, which decides the order of "until" and "while" at the end.
    for (Make make : cases) engine::StartRoutine(make(log, until));
    client.GetClock().SetScale(0);  // scaled time stands still; real time does not
    EXPECT_TRUE(log->empty());
    client.Advance(0.01);  // no fixed step: scaled time is frozen
    EXPECT_EQ(*log, (Log{"next frame", "end of frame"}));
    client.GetClock().SetScale(1);
    // Real time has now reached 0.035 s, past the 0.03 s awaited, and the restored scale lets a
    // fixed step run. The fixed step comes first in the frame, so it is logged before the timed
    // wait.
    client.Advance(0.025);
    EXPECT_EQ(*log, (Log{"next frame", "end of frame", "fixed step", "real seconds"}));
    *until = true;
    // One flag releases both: Until waits for its condition to become true, While for its
    // condition to become false.
    client.Advance(0.01);
    EXPECT_EQ(*log, (Log{"next frame", "end of frame", "fixed step", "real seconds", "until", "while"}));
}

TEST_F(Routines, ARoutineCanAwaitAnotherAndAHandle) {
    auto log = std::make_shared<Log>();
    // Started before the outer routine, so in the second frame it finishes first and the outer
    // one, waiting on its handle, continues in that same frame.
    auto inner = engine::StartRoutine(Record(log, "inner", 2));
    auto outer = [](std::shared_ptr<Log> l, engine::RoutineHandle other) -> Routine {
        // Awaiting a routine directly runs it as a child. The parent goes on in the frame in which
        // the child ends, without losing another one.
        co_await Record(l, "child", 1);
        l->push_back("after child");
        co_await other;
        l->push_back("after handle");
    };
    host->StartRoutine(outer(log, inner));
    client.Advance(0.01);
    EXPECT_EQ(*log, (Log{"child", "after child"}));
    client.Advance(0.01);
    EXPECT_EQ(*log, (Log{"child", "after child", "inner", "after handle"}));
}

TEST_F(Routines, ARoutineDiesWithItsHostButNotWhenTheComponentIsDisabled) {
    host->StartRoutine(host->Steps(5));
    // Disabling the component leaves its routines running, so "step 1" still arrives.
    host->SetEnabled(false);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "step 1"}));
    // Deactivating the object does end them, and activating it again does not bring them back. A
    // new start is needed.
    object->SetActive(false);
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
    object->SetActive(true);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "step 1"}));

    host->SetEnabled(true);
    host->StartRoutine(host->Steps(5));
    engine::DestroyNow(object);
    client.Advance(0.01);
    // The last "step 0" was logged by the second start. The destruction came before its next
    // frame, so no "step 1" follows.
    EXPECT_EQ(host->log, (Log{"step 0", "step 1", "step 0"}));
    EXPECT_EQ(client.RunningRoutineCount(), 0u);
}

TEST_F(Routines, ARoutineThatDestroysItsOwnHostThenSuspendsEndsSafely) {
    host->StartRoutine(host->DestroyHostThenWait());
    // The Ref to the object already tests false, although the component behind host can still be
    // read.
    EXPECT_FALSE(object);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"before"}));
}

TEST_F(Routines, AMemberRoutineKeepsItsObjectReadableAfterTheObjectIsDestroyed) {
    auto out = std::make_shared<Log>();
    {
        auto other = SceneObject::Create("other")->AddComponent<Host>();
        other->label = "kept";
        engine::StartRoutine(other->ReadFieldsLater(out));  // no host: it outlives the object
        engine::DestroyNow(other->Owner());
    }
    // Only the routine's frame holds the component now; ASan would catch a read of freed memory.
    for (int i = 0; i < 12; ++i) client.Advance(0.1);
    // Twelve frames of 0.1 s make 1.2 s, enough for the 1 s wait to end after the object is gone.
    EXPECT_EQ(*out, (Log{"read kept"}));
    EXPECT_EQ(client.RunningRoutineCount(), 0u);
}

TEST_F(Routines, StopAllRoutinesFromInsideARoutine) {
    host->StartRoutine(host->Steps(3));
    // Runs up to its co_await at once, so the first routine is stopped after "step 0" and before
    // any frame.
    host->StartRoutine(host->StopEverything());
    client.Advance(0.01);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "stopping"}));
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(Routines, AnExceptionEndsThatRoutineOnly) {
    base::LogCapture capture;
    host->StartRoutine(host->Throws());
    // Started after the throwing routine, so it resumes later in the same frame. If the exception
    // escaped from Advance, "step 1" would be missing.
    host->StartRoutine(host->Steps(2));
    client.Advance(0.01);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0", "step 1", "done"}));
    EXPECT_TRUE(capture.Contains("a routine on \"obj\" failed and ends: bad data", base::LogLevel::Exception));
}

TEST_F(Routines, StartOnAnInactiveObjectIsRefused) {
    object->SetActive(false);
    base::LogCapture capture;
    // Calling Steps only creates the routine. A refused start never enters its body, so the log
    // stays empty and the handle refers to nothing.
    auto handle = host->StartRoutine(host->Steps(1));
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_TRUE(host->log.empty());
    EXPECT_TRUE(capture.Contains("inactive", base::LogLevel::Warning));
}

TEST_F(Routines, StopRoutineByHandle) {
    auto handle = host->StartRoutine(host->Steps(3));
    // A stopped routine is not resumed to finish, so neither "step 1" nor "done" appears.
    host->StopRoutine(handle);
    client.Advance(0.01);
    EXPECT_EQ(host->log, (Log{"step 0"}));
    EXPECT_FALSE(handle.IsRunning());
}

TEST_F(Routines, AnythingWithIsDoneCanBeAwaited) {
    struct Operation {
        // Shared, because the routine holds its own copy of the operation and must still see the
        // flag that the test sets through load.
        std::shared_ptr<bool> done = std::make_shared<bool>(false);
        [[nodiscard]] bool IsDone() const { return *done; }
    };
    Operation load;
    auto log = std::make_shared<Log>();
    auto wait = [](Operation op, std::shared_ptr<Log> l) -> Routine {
        co_await op;
        l->push_back("loaded");
    };
    host->StartRoutine(wait(load, log));
    client.Advance(0.01);
    EXPECT_TRUE(log->empty());
    *load.done = true;
    client.Advance(0.01);
    EXPECT_EQ(*log, (Log{"loaded"}));
}

class DelayedCalls : public Routines {
protected:
    // Frames of 0.1 s: one long frame would be cut to the largest delta.
    void Run(double seconds) {
        // Adding 0.5 before the cast rounds to the nearest frame, so a product that lands just
        // under a whole number does not lose one: 0.7 s gives 7 frames.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) client.Advance(0.1);
    }
};

TEST_F(DelayedCalls, TwoCallsOfOneNameBothRunAndOneCancelCancelsBoth) {
    int runs = 0;
    host->Schedule("Boom", 0.5, [&runs] { ++runs; });
    host->Schedule("Boom", 0.6, [&runs] { ++runs; });
    Run(0.7);
    EXPECT_EQ(runs, 2);
    host->Schedule("Boom", 0.5, [&runs] { ++runs; });
    host->Schedule("Boom", 0.6, [&runs] { ++runs; });
    // Adds 10 so the total tells the calls apart: 2 from before plus 10 is 12, and a "Boom" that
    // survived the cancel would make it 13 or more.
    host->Schedule("Other", 0.6, [&runs] { runs += 10; });
    EXPECT_TRUE(host->IsScheduled("Boom"));
    host->CancelScheduled("Boom");
    EXPECT_FALSE(host->IsScheduled("Boom"));
    Run(0.7);
    EXPECT_EQ(runs, 12);
}

TEST_F(DelayedCalls, DelaysCountScaledTimeAndRepeatingCallsRepeat) {
    client.GetClock().SetScale(0.5);
    int runs = 0;
    host->ScheduleRepeating("Ping", 0, 1.0, [&runs] { ++runs; });
    client.Advance(0.1);  // first call: delay 0 runs in the next frame
    EXPECT_EQ(runs, 1);
    // The clock stood at 0.05 s of game time after the first frame and reaches 0.8 s here, short
    // of the 1 s interval. The next 0.6 s of real time bring it to 1.1 s, which allows the second
    // call.
    Run(1.5);  // 0.75 s of game time
    EXPECT_EQ(runs, 1);
    Run(0.6);
    EXPECT_EQ(runs, 2);
    host->CancelAllScheduled();
    // This is 1.5 s of game time, enough for another call had the cancel failed.
    Run(3.0);
    EXPECT_EQ(runs, 2);
}

TEST_F(DelayedCalls, ByNameThroughTheMethodRegistry) {
    engine::Methods::Register<Host>("Tick", &Host::Tick);
    // Without a function, the name is looked up among the registered methods when the call is due
    // and not here. The capture below starts after both Schedule calls and still receives the
    // warning for "Missing".
    host->Schedule("Tick", 0.1);
    host->Schedule("Missing", 0.1);
    base::LogCapture capture;
    client.Advance(0.2);
    EXPECT_EQ(host->log, (Log{"Tick"}));
    EXPECT_TRUE(capture.Contains("no method of that name", base::LogLevel::Warning));
}

TEST_F(DelayedCalls, CallsVanishWithTheirComponent) {
    int runs = 0;
    host->Schedule("Later", 0.1, [&runs] { ++runs; });
    // Unlike a routine, a delayed call is not cancelled when its object becomes inactive.
    object->SetActive(false);  // inactive: still runs
    client.Advance(0.2);
    EXPECT_EQ(runs, 1);
    // The delay of 0.15 s falls due in the second 0.1 s frame, while the deferred destruction
    // takes effect at the end of the first.
    host->Schedule("Later", 0.15, [&runs] { ++runs; });
    engine::Destroy(host);  // gone at the end of this frame, before the call is due
    Run(0.5);
    EXPECT_EQ(runs, 1);
}

}  // namespace

namespace {

TEST(TimedWaits, ASecondEndsOnTheFrameThatReachesItWhateverTheRounding) {
    struct Case {
        const char* name;
        double frame;
        int framesPerSecond;
    };
    // Neither 0.1 nor 1/60 is exact in binary. Ten additions of 0.1 give slightly less than 1, so
    // a strict comparison would end the wait one frame late.
    const Case cases[] = {{"0.1 s frames", 0.1, 10}, {"1/60 s frames", 1.0 / 60.0, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row starts the clock at zero, so no rounding carries over from the
        // row before.
        Client client;
        Ref<SceneObject> object = SceneObject::Create("obj");
        Ref<Host> host = object->AddComponent<Host>();
        host->StartRoutine(host->WaitSeconds(1));
        int calls = 0;
        // Runs beside the routine's wait because delayed calls must meet the same rule.
        host->Schedule("Once", 1.0, [&calls] { ++calls; });
        // Starts at 1 to leave out one frame, so both checks below run just before the second is
        // complete.
        for (int i = 1; i < c.framesPerSecond; ++i) client.Advance(c.frame);
        EXPECT_TRUE(host->log.empty());
        EXPECT_EQ(calls, 0);
        client.Advance(c.frame);  // the frame that makes one second, give or take the last bit
        EXPECT_EQ(host->log, (Log{"waited"}));
        EXPECT_EQ(calls, 1);
    }
}

}  // namespace

namespace {

Routine WaitThenLog(std::shared_ptr<Log> log, std::string name, double seconds) {
    // Zero seconds selects the frame wait, so one routine can mix both kinds of wait in the test
    // below.
    if (seconds > 0) {
        co_await engine::Seconds(seconds);
    } else {
        co_await engine::NextFrame{};
    }
    log->push_back(name);
}

TEST(WaitOrder, RoutinesDueInOneFrameResumeInTheOrderTheyFirstSuspendedWhateverTheirWait) {
    Client client;
    auto log = std::make_shared<Log>();
    // Later targets first, a frame wait among them: all are due in the same frame.
    engine::StartRoutine(WaitThenLog(log, "a 0.05 s", 0.05));
    engine::StartRoutine(WaitThenLog(log, "b next frame", 0));
    engine::StartRoutine(WaitThenLog(log, "c 0.01 s", 0.01));
    engine::StartRoutine(WaitThenLog(log, "d 0.03 s", 0.03));
    // One frame of 0.06 s passes the three time targets together. Resuming by target time would
    // put c before d before a; the order of suspension keeps a first.
    client.Advance(0.06);
    EXPECT_EQ(*log, (Log{"a 0.05 s", "b next frame", "c 0.01 s", "d 0.03 s"}));
}

TEST(WaitOrder, StoppedWaitsNeverResumeAndRestartedOnesWaitAnew) {
    Client client;
    auto object = SceneObject::Create("obj");
    auto host = object->AddComponent<Host>();
    // Many long waits stopped early, then one more started: only that one resumes.
    for (int i = 0; i < 3000; ++i) host->StopRoutine(host->StartRoutine(host->WaitSeconds(0.5 + i * 0.001)));
    EXPECT_EQ(client.RunningRoutineCount(), 0u);
    // Its 1 s lies among the targets of the stopped waits, so leftovers from them must neither
    // wake it early nor hide it.
    auto handle = host->StartRoutine(host->WaitSeconds(1));
    for (int i = 0; i < 30; ++i) client.Advance(0.1);
    EXPECT_EQ(host->log, (Log{"waited"}));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(client.RunningRoutineCount(), 0u);
}

}  // namespace
