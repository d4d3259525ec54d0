// Generating and baking every shipped level from its description, as `squadfall make-level`
// does (without writing the files).
#include <levelgen/LevelGenerator.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times one pass over all level descriptions per iteration, with the content root, client and file
// list set up once before timing starts; the first level that fails ends the run with an error.
const std::filesystem::path kContent = std::filesystem::path(SF_SOURCE_DIR) / "content";

void BM_GenerateAllLevels(benchmark::State& state) {
    engine::SetContentRoot(kContent.string());
    engine::Client client;
    const std::vector<std::filesystem::path> files = levelgen::LevelDescriptions(kContent);
    std::size_t triangles = 0;
    for (auto _ : state) {
        // Restarted each pass, so the counter reports one pass's total, not the sum of three.
        triangles = 0;
        for (const std::filesystem::path& file : files) {
            std::vector<std::string> errors;
            const auto level = levelgen::GenerateLevel(file, kContent, errors);
            if (!level) {
                // Calling front() on an empty vector is undefined, hence the fallback text.
                state.SkipWithError(errors.empty() ? "a level failed" : errors.front().c_str());
                return;
            }
            triangles += level->triangles;
            // Makes the baked result count as used, so the optimizer cannot drop it.
            benchmark::DoNotOptimize(level->nav.data());
        }
    }
    state.counters["levels"] = static_cast<double>(files.size());
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_GenerateAllLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
