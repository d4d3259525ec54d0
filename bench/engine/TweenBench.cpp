#include <engine/anim/Tween.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A frame of 800 running tweens (infinite ping-pong, so the set stays full), each applying
// its value through a setter as a component binding would.
void TweensAdvanceFrame(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    engine::TweenScheduler tweens;
    std::vector<float> values(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        tweens.Start(engine::TweenSpec::Value(0.0f, 1.0f, 0.5f + 0.001f * static_cast<float>(i),
                                              [&values, i](float v) { values[i] = v; })
                         .Owner(i + 1)
                         .WithEase(static_cast<engine::Ease>(1 + i % engine::kEaseCount))
                         .Loops(engine::TweenLoop::PingPong));
    }
    for (auto _ : state) {
        tweens.Advance(1.0f / 60.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TweensAdvanceFrame)->Arg(800)->Unit(benchmark::kMicrosecond);

// Starting 800 tweens and cancelling them by owner, as a screen full of popups does.
void TweensStartAndCancel(benchmark::State& state) {
    engine::TweenScheduler tweens;
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < 800; ++i) {
            tweens.Start(engine::TweenSpec::Value(0.0f, 1.0f, 0.3f, [](float) {}).Owner(i % 100 + 1));
        }
        for (std::uint64_t owner = 1; owner <= 100; ++owner) tweens.CancelAll(owner);
    }
    state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(TweensStartAndCancel)->Unit(benchmark::kMicrosecond);

}  // namespace
