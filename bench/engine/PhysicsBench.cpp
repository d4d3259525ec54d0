#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/physics/Physics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double kStep = 0.02;

// Sets its capsule's horizontal velocity at every fixed step, turning at the level's edges.
class Roamer final : public engine::Component {
public:
    glm::vec3 velocity{0.0f};

protected:
    void OnFixedStep() override {
        const engine::Ref<engine::RigidBody> body = Get<engine::RigidBody>();
        const glm::vec3 p = GetTransform().Position();
        if (p.x > 95 || p.x < -95) velocity.x = p.x > 0 ? -std::abs(velocity.x) : std::abs(velocity.x);
        if (p.z > 95 || p.z < -95) velocity.z = p.z > 0 ? -std::abs(velocity.z) : std::abs(velocity.z);
        body->SetVelocity({velocity.x, body->Velocity().y, velocity.z});
    }
};

struct Lcg {
    std::uint32_t state = 12345;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
    }
};

// A digest of the walkers' poses (zeros of either sign alike), so two builds can show that they
// simulate the same thing.
double PoseDigest() {
    std::uint32_t h = 2166136261u;
    for (const engine::Ref<Roamer>& walker : engine::FindObjectsOfType<Roamer>()) {
        const glm::vec3 p = walker->GetTransform().Position();
        const glm::quat q = walker->GetTransform().Rotation();
        for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
            f += 0.0f;
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            h = (h ^ bits) * 16777619u;
        }
    }
    return static_cast<double>(h);
}

// A 200 m x 200 m floor with 2,000 static boxes (pillars and crates) and 200 walking capsules.
void BuildLevel(bool withCapsules) {
    engine::Ref<engine::SceneObject> floor = engine::SceneObject::Create("Floor");
    floor->GetTransform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<engine::BoxCollider>()->SetSize({200, 1, 200});
    Lcg random;
    for (int i = 0; i < 1999; ++i) {
        engine::Ref<engine::SceneObject> o = engine::SceneObject::Create("Static");
        const glm::vec3 size{random.Next(0.5f, 3.0f), random.Next(0.5f, 4.0f), random.Next(0.5f, 3.0f)};
        o->GetTransform().SetPosition({random.Next(-98, 98), size.y * 0.5f, random.Next(-98, 98)});
        o->GetTransform().SetEulerAngles({0, random.Next(0, 360), 0});
        o->AddComponent<engine::BoxCollider>()->SetSize(size);
    }
    if (!withCapsules) return;
    for (int i = 0; i < 200; ++i) {
        engine::Ref<engine::SceneObject> o = engine::SceneObject::Create("Walker");
        o->GetTransform().SetPosition({random.Next(-90, 90), 1.0f, random.Next(-90, 90)});
        engine::Ref<engine::CapsuleCollider> capsule = o->AddComponent<engine::CapsuleCollider>();
        capsule->SetRadius(0.4f);
        capsule->SetHeight(1.8f);
        engine::Ref<engine::RigidBody> body = o->AddComponent<engine::RigidBody>();
        body->SetConstraints(engine::FreezeAxes::Rotation);
        o->AddComponent<Roamer>()->velocity = {random.Next(-3, 3), 0, random.Next(-3, 3)};
    }
}

// One frame with exactly one fixed step: the physics step of the level with 200 capsules
// walking (their OnFixedStep sets velocities), contacts and hooks included.
void PhysicsStepLevel(benchmark::State& state) {
    engine::Client client;
    BuildLevel(true);
    for (int i = 0; i < 50; ++i) client.Advance(kStep);  // settle onto the floor
    for (auto _ : state) client.Advance(kStep);
    state.counters["colliders"] = static_cast<double>(engine::Physics::ColliderCount());
    state.counters["bodies"] = static_cast<double>(engine::Physics::BodyCount());
    state.counters["poses"] = PoseDigest();
}
BENCHMARK(PhysicsStepLevel)->Iterations(500)->Unit(benchmark::kMicrosecond);

// 100,000 rays against the level: from eye height in random horizontal directions up to
// 50 m, and straight down onto the floor, alternately.
void PhysicsRaycasts(benchmark::State& state) {
    engine::Client client;
    BuildLevel(true);
    client.Advance(kStep);
    Lcg random;
    std::vector<std::pair<glm::vec3, glm::vec3>> rays;
    for (int i = 0; i < 100000; ++i) {
        const glm::vec3 origin{random.Next(-95, 95), 1.6f, random.Next(-95, 95)};
        if (i % 2 == 0) {
            const float a = random.Next(0, 6.2831853f);
            rays.emplace_back(origin, glm::vec3(std::cos(a), 0, std::sin(a)));
        } else {
            rays.emplace_back(origin + glm::vec3(0, 8, 0), glm::vec3(0, -1, 0));
        }
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const auto& [origin, direction] : rays) {
            hits += engine::Physics::Raycast(origin, direction, 50.0f).has_value() ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rays.size()));
}
BENCHMARK(PhysicsRaycasts)->Unit(benchmark::kMillisecond);

}  // namespace
