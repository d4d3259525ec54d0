#include <character/AIShooterController.h>
#include <character/AIShooterManager.h>
#include <character/BehaviourGraphController.h>
#include <character/CharacterTypes.h>
#include <character/ShooterWeapon.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/navigation/NavMesh.h>
#include <engine/navigation/NavSceneBake.h>
#include <engine/physics/Collider.h>
#include <engine/render/Mesh.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Two teams of AI soldiers (the content template and its behaviour graph) on the level floor
// with its baked navigation mesh, fighting: target searches, sight lines, crowd steering, body
// casts, gunfire. One frame of 0.02 s runs exactly one fixed step. The soldiers are immortal so
// the fight does not thin out while it is measured.
void AISoldiersFighting(benchmark::State& state) {
    kit::RegisterCharacterTypes();
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    engine::Client client;
    engine::Random::Shared().Seed(7);
    const engine::Ref<engine::SceneObject> level = engine::SceneObject::Create("Level");
    level->AddComponent<engine::MeshCollider>()->SetMesh(engine::Builtin::Load<engine::MeshAsset>("Meshes/LevelFloor"));
    std::string error;
    const auto mesh = engine::NavMeshData::Bake(engine::CollectNavGeometry(client.ActiveScene(), {}), {}, error);
    if (!mesh || !engine::NavMesh::Load(*mesh)) {
        state.SkipWithError(("navigation mesh: " + error).c_str());
        return;
    }
    const engine::Ref<engine::SceneObject> original = engine::Builtin::Load<engine::SceneObject>("Templates/Character/AISoldier");
    if (!original) {
        state.SkipWithError("no AI soldier template");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    std::vector<engine::Ref<kit::AIShooterController>> soldiers;
    for (int i = 0; i < count; ++i) {
        const int team = i % 2;
        const int rank = i / 2;
        // each team in rows at its own end of the level, facing the other end
        const float x = -16.0f + static_cast<float>(rank % 9) * 4.0f;
        const float z = (team == 0 ? -17.0f : 17.0f) + (team == 0 ? 1.0f : -1.0f) * static_cast<float>(rank / 9) * 2.0f;
        const glm::quat facing = glm::angleAxis(glm::radians(team == 0 ? 0.0f : 180.0f), glm::vec3(0, 1, 0));
        const engine::Ref<engine::SceneObject> o = engine::Clone(original, glm::vec3(x, 0.0f, z), facing);
        o->SetName("Soldier" + std::to_string(i));
        const engine::Ref<kit::AIShooterController> ai = o->Get<kit::AIShooterController>();
        ai->SetTeamFilterInFindTarget(true, team);
        ai->controller->isImmortal = true;
        ai->shooterManager->CurrentWeapon()->infiniteAmmo = true;
        soldiers.push_back(ai);
    }
    for (int i = 0; i < 300; ++i) client.Advance(0.02);  // six seconds: they close in and open fire
    int shots = 0;
    std::vector<engine::ListenerId> listeners;
    for (const auto& s : soldiers) {
        listeners.push_back(s->shooterManager->CurrentWeapon()->shotFired.AddListener([&shots](glm::vec3) { ++shots; }));
    }
    for (auto _ : state) client.Advance(0.02);
    int engaged = 0;
    int moving = 0;
    for (const auto& s : soldiers) {
        engaged += s->CanSeeTarget() ? 1 : 0;
        moving += s->IsMoving() ? 1 : 0;
    }
    for (std::size_t i = 0; i < soldiers.size(); ++i) {
        soldiers[i]->shooterManager->CurrentWeapon()->shotFired.RemoveListener(listeners[i]);
    }
    state.counters["inSight"] = engaged;
    state.counters["moving"] = moving;
    state.counters["shotsPerFrame"] = benchmark::Counter(static_cast<double>(shots) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(AISoldiersFighting)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
