/*
 * Measures ui::Pointer::Click against a canvas that is built once, before the timed loop. One
 * client frame runs between building and clicking. The button listeners add to one shared count,
 * reported beside the time, so presses that reach no button show up.
 */
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/ui/Canvas.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Graphic.h>
#include <engine/ui/Pointer.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A press and release through the real pointer into a canvas of 500 widgets: a grid of 250
// buttons, each with a label, on a 1920 × 1080 screen.
void ClickInto500WidgetCanvas(benchmark::State& state) {
    engine::Client client;
    auto canvas = engine::SceneObject::Create("Store");
    canvas->AddComponent<ui::Rect>()->StretchToParent();
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::HitTester>();
    int clicks = 0;
    for (int i = 0; i < 250; ++i) {
        auto item = engine::SceneObject::Create("Item" + std::to_string(i), canvas);
        auto rect = item->AddComponent<ui::Rect>();
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        // Columns are 76 apart and rows 100, so the 70 × 90 buttons do not overlap; the last, i =
        // 249, falls in column 24 and row 9, at (1864, 940).
        rect->SetAnchoredPosition({40.0f + 76.0f * static_cast<float>(i % 25), 40.0f + 100.0f * static_cast<float>(i / 25)});
        rect->SetSizeDelta({70, 90});
        item->AddComponent<ui::Image>();
        item->AddComponent<ui::Button>()->onClick.AddListener([&clicks] { ++clicks; });
        auto text = engine::SceneObject::Create("Price", item);
        text->AddComponent<ui::Rect>()->StretchToParent();
        auto label = text->AddComponent<ui::Label>();
        label->SetText("100 <sprite name=\"GoldCoin\">");
        // The label is stretched over its whole button, so it is taken out of hit testing.
        label->SetHitTarget(false);
    }
    client.Advance(0.016);
    int n = 0;
    for (auto _ : state) {
        // Same formula as the layout: n = 250 wraps back to row 0 and the first button.
        const glm::vec2 at{40.0f + 76.0f * static_cast<float>(n % 25), 40.0f + 100.0f * static_cast<float>((n / 25) % 10)};
        benchmark::DoNotOptimize(ui::Pointer::Click(at));
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["clicks"] = clicks;
}
BENCHMARK(ClickInto500WidgetCanvas)->Unit(benchmark::kMicrosecond);

}  // namespace
