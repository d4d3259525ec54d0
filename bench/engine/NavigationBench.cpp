/*
 * Measures path queries and crowd movement on one generated level. Level bakes the mesh on first
 * use and keeps it for both benchmarks, and each benchmark then loads it into NavMesh before it
 * samples points or asks for paths. Fixed seeds make the random draws repeat from call to call.
 * The first benchmark times batches of separate queries, the second times frames in which agents
 * walk and receive new goals.
 */
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/navigation/NavAgent.h>
#include <engine/navigation/NavMesh.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// A 200 m x 200 m level: a floor with 600 crates and walls scattered on it (fixed seed).
const std::optional<engine::NavMeshData>& Level() {
    // The static makes the bake run once per process, however often the benchmarks are called. A
    // failed bake is kept too, as an empty optional, which the callers test for.
    static const std::optional<engine::NavMeshData> level = [] {
        engine::NavGeometry g;
        g.AddQuad({-100, 0, -100}, {100, 0, 100});
        std::mt19937 random(7);
        std::uniform_real_distribution<float> at(-95.0f, 95.0f);
        std::uniform_real_distribution<float> size(1.0f, 6.0f);
        for (int i = 0; i < 600; ++i) {
            // Every fifth box is a wall, giving 120 walls and 480 crates. Walls are 2 to 12 m
            // long, 3 m high and 0.5 m thick; crates are 1.5 m high with sides of 1 to 6 m.
            const bool wall = i % 5 == 0;
            const glm::vec3 extent = wall ? glm::vec3(size(random) * 2.0f, 3.0f, 0.5f) : glm::vec3(size(random), 1.5f, size(random));
            // Half the height as the centre's y stands the box on the floor at 0.
            g.AddBox({at(random), extent.y * 0.5f, at(random)}, extent, engine::kNavNotWalkable);
        }
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        std::optional<engine::NavMeshData> data = engine::NavMeshData::Bake(g, engine::NavBakeSettings{}, error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (data) {
            // Written to stderr so that it stays out of the benchmark report on stdout.
            std::fprintf(stderr, "navigation bench level: %d polygons, %zu bytes, baked in %.2f s\n", data->PolygonCount(),
                         data->Bytes().size(), seconds);
        } else {
            std::fprintf(stderr, "navigation bench level did not bake: %s\n", error.c_str());
        }
        return data;
    }();
    return level;
}

// Random points on the mesh, the same every run.
std::vector<glm::vec3> PointsOnMesh(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> at(-98.0f, 98.0f);
    std::vector<glm::vec3> points;
    while (points.size() < count) {
        // A draw with no mesh within 1 m is thrown away and another is made, until there are
        // enough points. A mesh with walkable ground in this area must therefore be loaded before
        // the call.
        if (const auto hit = engine::NavMesh::SamplePosition({at(random), 0, at(random)}, 1.0f)) points.push_back(hit->position);
    }
    return points;
}

void NavigationPathQueries(benchmark::State& state) {
    engine::Client client;
    if (!Level() || !engine::NavMesh::Load(*Level())) {
        state.SkipWithError("the level did not bake");
        return;
    }
    constexpr std::size_t kQueries = 10'000;
    // Different seeds give unrelated starts and ends, paired by index.
    const std::vector<glm::vec3> from = PointsOnMesh(kQueries, 1);
    const std::vector<glm::vec3> to = PointsOnMesh(kQueries, 2);
    std::size_t complete = 0;
    for (auto _ : state) {
        // One iteration is a batch of 10,000 queries, so the reported time is for the batch and
        // the items rate is for single queries.
        for (std::size_t i = 0; i < kQueries; ++i) {
            const engine::NavMeshPath path = engine::NavMesh::CalculatePath(from[i], to[i]);
            complete += path.status == engine::NavPathStatus::Complete ? 1 : 0;
            benchmark::DoNotOptimize(path.corners.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kQueries));
    // The share of queries that found a complete path, where 1 means all of them. Dividing by the
    // iterations keeps it independent of the run's length.
    state.counters["complete"] = static_cast<double>(complete) / static_cast<double>(state.iterations() * kQueries);
}
BENCHMARK(NavigationPathQueries)->Unit(benchmark::kMillisecond);

void NavigationCrowdFrame(benchmark::State& state) {
    engine::Client client;
    if (!Level() || !engine::NavMesh::Load(*Level())) {
        state.SkipWithError("the level did not bake");
        return;
    }
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    // agents start in a 40 m square so they meet and have to avoid each other
    std::vector<glm::vec3> starts;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> near(-20.0f, 20.0f);
    while (starts.size() < count) {
        if (const auto hit = engine::NavMesh::SamplePosition({near(random), 0, near(random)}, 1.0f)) starts.push_back(hit->position);
    }
    // Goals come from the whole level, unlike the starts, so the agents have to leave the crowded
    // square.
    const std::vector<glm::vec3> goals = PointsOnMesh(4096, 4);
    std::vector<engine::Ref<engine::NavAgent>> agents;
    for (std::size_t i = 0; i < count; ++i) {
        engine::Ref<engine::SceneObject> object = engine::SceneObject::Create("agent" + std::to_string(i));
        object->GetTransform().SetPosition(starts[i]);
        agents.push_back(object->AddComponent<engine::NavAgent>());
    }
    // One cursor is shared by all the agents: the first 100 take goals 0 to 99, later requests go
    // on from 100, and after 4095 it wraps to 0.
    std::size_t next = 0;
    for (auto& a : agents) (void)a->SetDestination(goals[next++ % goals.size()]);
    client.Advance(1.0 / 60.0);
    for (auto _ : state) {
        client.Advance(1.0 / 60.0);
        for (auto& a : agents) {
            // New requests are made inside the timed loop, so their cost is part of the figure. An
            // agent that still has no path a frame later asks again with the next goal.
            if (!a->HasPath()) (void)a->SetDestination(goals[next++ % goals.size()]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(NavigationCrowdFrame)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
