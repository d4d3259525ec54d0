// Instantiating content templates through the archive: a 200-object template, 1,000 copies.
#include <engine/content/Archive.h>
#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/content/ComponentRegistry.h>
#include <engine/core/SceneObject.h>

#include <sf_test/TempFolder.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

// A component with one field of each kind the template has to carry: numbers, text, a vector, a
// list, an object reference, a component reference and a bound event.
class Part : public engine::Component {
public:
    float health = 100;
    int level = 1;
    std::string label;
    glm::vec3 offset{0, 0, 0};
    std::vector<int> slots;
    engine::Ref<engine::SceneObject> root;
    engine::Ref<Part> next;
    engine::ContentEvent<int> onHit;
    // Empty on purpose of the binding: the template's onHit events need a method to name, and
    // nothing here raises them.
    void Hit(int) {}
    // The names given here are the keys used in the template's "fields" object, so a renamed key
    // must change in WriteTemplate too.
    void Serialize(engine::Archive& a) {
        a.Field("health", health);
        a.Field("level", level);
        a.Field("label", label);
        a.Field("offset", offset);
        a.Field("slots", slots);
        a.Field("root", root);
        a.Field("next", next);
        a.Field("onHit", onHit);
        // Puts the method under the name that the template's onHit bindings use to refer to it.
        a.Method("Hit", &Part::Hit);
    }
};

// A template of one root and 199 children, each with a Part referring to the root and to the
// next child, and an event bound to the next child.
void WriteTemplate(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "Resources" / "Templates");
    std::string children;
    for (int i = 1; i < 200; ++i) {
        // The references form a ring: child 5 points to c6, and child 199 points back to c1, so no
        // reference names a child that does not exist.
        const std::string next = 'c' + std::to_string(i == 199 ? 1 : i + 1);
        // "#r" refers to an object by its id, while "#c6/Part" refers to the Part on that object.
        // The separating comma goes before every child but the first, which keeps the array valid
        // JSON.
        children += std::string(i == 1 ? "" : ",") + R"({"id": "c)" + std::to_string(i) + R"(", "position": [1, 2, 3],
            "components": [{"type": "Part", "fields": {"label": "part", "slots": [1, 2, 3], "root": "#r",
            "next": "#)" + next + R"(/Part", "onHit": [{"target": "#)" + next + R"(", "type": "Part", "method": "Hit", "argument": "passed"}]}}]})";
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the caller loads it.
    std::ofstream(root / "Resources" / "Templates" / "Squad.template.json")
        << R"({"format": "template/1", "root": {"id": "r", "name": "Squad", "components": [{"type": "Part"}], "children": [)" << children
        << "]}}";
}

void InstantiateTemplate(benchmark::State& state) {
    static std::once_flag once;
    // The benchmark library may call this function several times in one process, and the type is
    // to be registered once.
    std::call_once(once, [] { engine::ComponentRegistry::Register<Part>("Part"); });
    // Declared before the client, so the folder outlives it on the way out.
    const sf_test::TempFolder folder("sf-bench-content");
    WriteTemplate(folder.Path());
    engine::Client client;
    engine::SetContentRoot(folder.Path().string());
    // The type must be registered, the file written and the content root set before this load.
    const engine::Ref<engine::SceneObject> tpl = engine::Builtin::Load<engine::SceneObject>("Templates/Squad");
    if (!tpl) {
        state.SkipWithError("the template did not load");
        return;
    }
    const auto copies = static_cast<std::size_t>(state.range(0));
    std::vector<engine::Ref<engine::SceneObject>> made;
    // Reserving up front keeps vector growth out of the timed loop.
    made.reserve(copies);
    for (auto _ : state) {
        for (std::size_t i = 0; i < copies; ++i) made.push_back(engine::Clone(tpl));
        // Only cloning is timed. Destroying the copies and the frames that free them happen with
        // the clock stopped, and each iteration starts without the previous copies.
        state.PauseTiming();
        for (const auto& m : made) engine::DestroyNow(m);
        made.clear();
        for (int frame = 0; frame < 8; ++frame) client.Advance(1.0 / 60.0);  // the destroyed are freed
        state.ResumeTiming();
    }
    // Items are objects, not copies: 1,000 copies of 200 objects make 200,000 items an iteration.
    // The templates/s counter gives the rate in copies.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(copies) * 200);
    state.counters["templates/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(copies),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(InstantiateTemplate)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
