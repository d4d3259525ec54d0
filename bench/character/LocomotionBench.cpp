#include <character/CharacterController.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/physics/Collider.h>
#include <engine/render/Mesh.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Characters walking on the level floor mesh: one frame of 0.02 s, which runs exactly one fixed
// step (ground probes, wall casts and the physics world's step) for every character.
void CharactersWalkingOnTheLevel(benchmark::State& state) {
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    engine::Client client;
    const engine::Ref<engine::SceneObject> level = engine::SceneObject::Create("Level");
    level->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    const int count = static_cast<int>(state.range(0));
    std::vector<engine::Ref<kit::CharacterController>> bodies;
    for (int i = 0; i < count; ++i) {
        // A grid in the south half (clear of the inner wall), walking in a fixed spread of directions.
        const float x = -18.0f + static_cast<float>(i % 20) * 1.8f;
        const float z = -18.0f + static_cast<float>(i / 20) * 1.6f;
        const engine::Ref<engine::SceneObject> o = engine::SceneObject::Create("Character" + std::to_string(i));
        o->GetTransform().SetPosition({x, 0.0f, z});
        const engine::Ref<kit::CharacterController> body = o->AddComponent<kit::CharacterController>();
        const float angle = static_cast<float>(i) * 2.39996f;  // golden angle: no two alike
        body->moveInput = {std::sin(angle), std::cos(angle)};
        body->ResetHealth();
        bodies.push_back(body);
    }
    for (int i = 0; i < 25; ++i) client.Advance(0.02);  // settle on the ground
    for (auto _ : state) client.Advance(0.02);
    int grounded = 0;
    for (const auto& b : bodies) grounded += b->grounded ? 1 : 0;
    state.counters["grounded"] = grounded;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(CharactersWalkingOnTheLevel)->Arg(200)->Iterations(1000)->Unit(benchmark::kMillisecond);

}  // namespace
