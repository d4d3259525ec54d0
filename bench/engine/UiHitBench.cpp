#include <engine/ui/HitTest.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A press into a canvas of 500 widgets: a grid of buttons over a background, some hidden and
// some in groups that let hits through, as a crowded store screen has.
void PressInto500WidgetCanvas(benchmark::State& state) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> place(0.0f, 1800.0f);
    std::vector<ui::HitCandidate> widgets;
    widgets.push_back({1, {0, 0, 1920, 1080}, 0, 0, 0});
    for (int i = 1; i < 500; ++i) {
        ui::HitCandidate c;
        c.id = static_cast<std::uint64_t>(i + 1);
        c.worldRect = {place(random), place(random) * 0.55f, 120, 60};
        c.sortingOrder = i % 3 == 0 ? 10 : 0;
        c.drawOrder = i;
        c.active = i % 7 != 0;
        c.blocksHits = i % 11 != 0;
        widgets.push_back(c);
    }
    std::vector<glm::vec2> presses(64);
    for (auto& p : presses) p = {place(random), place(random) * 0.55f};
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::HitTopmost(widgets, presses[n++ % presses.size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PressInto500WidgetCanvas);

}  // namespace
