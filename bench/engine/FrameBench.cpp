/*
 * Measures the frame cost of many components that each turn their transform every frame and own
 * one endless routine. Populate creates them and runs the first frame untimed, then each benchmark
 * times single frames. The two benchmarks differ only in whether the routines mostly wait or
 * resume every frame, so comparing them shows the cost of resuming.
 */
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/Routine.h>
#include <engine/core/SceneObject.h>

#include <benchmark/benchmark.h>

namespace {

using engine::Routine;

// A per-frame component that does a little transform work, as game components do.
struct Spinner : engine::Component {
    float angle = 0;
    void OnFrame() override {
        // Scaled by the frame time to 90 degrees a second, which is 1.44 degrees for a frame of
        // 0.016 s.
        angle += static_cast<float>(engine::Clock::Current().Delta()) * 90.0f;
        GetTransform().SetLocalEulerAngles({0, angle, 0});
    }
    // Waits most frames, as a game's polling routines do.
    Routine Wait(double seconds) {
        // With a wait of 1 s and frames of 0.016 s, a routine resumes about once in 63 frames.
        for (;;) co_await engine::Seconds(seconds);
    }
    Routine EveryFrame() {
        for (;;) co_await engine::NextFrame{};
    }
};

void Populate(engine::Client& client, int count, bool everyFrame) {
    (void)client;
    for (int i = 0; i < count; ++i) {
        auto spinner = engine::SceneObject::Create("spinner")->AddComponent<Spinner>();
        spinner->StartRoutine(everyFrame ? spinner->EveryFrame() : spinner->Wait(1.0));
    }
    client.Advance(0.016);  // the first frame runs every OnStart
}

// All the waits begin before the first frame and last equally long, so they come due together:
// most frames resume none, and now and then one resumes them all.
void FrameWithWaitingRoutines(benchmark::State& state) {
    engine::Client client;
    const int count = static_cast<int>(state.range(0));
    Populate(client, count, false);
    for (auto _ : state) client.Advance(0.016);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FrameWithWaitingRoutines)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void FrameWithRoutinesResumedEveryFrame(benchmark::State& state) {
    engine::Client client;
    const int count = static_cast<int>(state.range(0));
    Populate(client, count, true);
    for (auto _ : state) client.Advance(0.016);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(FrameWithRoutinesResumedEveryFrame)->Arg(10'000)->Arg(30'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

