#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/render/SkinnedMeshRenderer.h>

#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <string>
#include <vector>

namespace {

// A humanoid skeleton of 53 bones: hips and a spine of 5, a head, two arms of 4 with five
// three-bone fingers each, two legs of 4. Answers the bones in the order a skin lists them.
std::vector<engine::Ref<engine::SceneObject>> Skeleton(const engine::Ref<engine::SceneObject>& root) {
    std::vector<engine::Ref<engine::SceneObject>> bones;
    const auto bone = [&bones](const std::string& name, const engine::Ref<engine::SceneObject>& parent, glm::vec3 at) {
        auto b = engine::SceneObject::Create(name, parent);
        b->GetTransform().SetLocalPosition(at);
        bones.push_back(b);
        return b;
    };
    engine::Ref<engine::SceneObject> spine = bone("Hips", root, {0, 1, 0});
    for (int i = 0; i < 5; ++i) spine = bone("Spine" + std::to_string(i), spine, {0, 0.1f, 0});
    bone("Head", spine, {0, 0.2f, 0});
    for (const float side : {-1.0f, 1.0f}) {
        engine::Ref<engine::SceneObject> arm = spine;
        for (int i = 0; i < 4; ++i) arm = bone("Arm" + std::to_string(i), arm, {side * 0.15f, 0, 0});
        for (int f = 0; f < 5; ++f) {
            engine::Ref<engine::SceneObject> finger = arm;
            for (int i = 0; i < 3; ++i) finger = bone("Finger" + std::to_string(f * 3 + i), finger, {side * 0.02f, 0, 0});
        }
        engine::Ref<engine::SceneObject> leg = bones.front();
        for (int i = 0; i < 4; ++i) leg = bone("Leg" + std::to_string(i), leg, {side * 0.1f, -0.2f, 0});
    }
    return bones;
}

// One frame of 100 skinned characters whose spines turn every frame: the bone update of the
// late step (each bone's pose relative to the root, times its bind matrix) over the frame.
void SkinnedBoneUpdate100Characters(benchmark::State& state) {
    engine::Client client;
    std::vector<engine::Ref<engine::SkinnedMeshRenderer>> skins;
    std::vector<engine::Ref<engine::SceneObject>> spines;
    std::size_t bones = 0;
    for (int c = 0; c < 100; ++c) {
        auto character = engine::SceneObject::Create("Character" + std::to_string(c));
        character->GetTransform().SetLocalPosition({static_cast<float>(c), 0, 0});
        std::vector<engine::Ref<engine::SceneObject>> skeleton = Skeleton(character);
        spines.push_back(skeleton[1]);
        bones += skeleton.size();
        auto body = engine::SceneObject::Create("Body", character);
        auto skin = body->AddComponent<engine::SkinnedMeshRenderer>();
        skin->SetRootBone(skeleton.front());
        skin->SetBones(std::move(skeleton));
        skins.push_back(skin);
    }
    client.Advance(0.016);
    float angle = 0.0f;
    for (auto _ : state) {
        angle += 0.01f;
        for (const auto& spine : spines) spine->GetTransform().SetLocalRotation(glm::angleAxis(angle, glm::vec3(0, 1, 0)));
        client.Advance(0.016);
        benchmark::DoNotOptimize(skins.front()->BoneMatrices().back());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bones"] = static_cast<double>(bones);
}
BENCHMARK(SkinnedBoneUpdate100Characters)->Unit(benchmark::kMicrosecond);

}  // namespace
