// Particles, lights and line renderers as state, authored in content and stepped on the
// client's manual clock.
#include "ContentTestSupport.h"

#include <engine/content/Builtin.h>
#include <engine/content/EngineTypes.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/physics/Collider.h>
#include <engine/render/Light.h>
#include <engine/render/LineRenderer.h>
#include <engine/render/ParticleSystem.h>

using namespace contenttest;
using engine::Ref;
using engine::SceneObject;

namespace {

// Child positions are local to the rig at (0, 5, 0), so Muzzle sits at world (1, 5, 0) and Path at
// (0, 5, 2). The muzzle emits 8 a second for 0.5 s, which makes 4 particles and stays under
// maxParticles, so the cap of 6 is reached only through Emit. The expected counts, speeds and
// points in the tests below are worked out from these numbers.
constexpr const char* kEffects = R"({"format": "template/1", "root": {"id": "rig", "name": "Rig", "position": [0, 5, 0],
  "children": [
    {"id": "muzzle", "name": "Muzzle", "position": [1, 0, 0], "components": [{"type": "ParticleSystem", "fields": {
       "duration": 0.5, "looping": false, "startLifetime": 1, "startSpeed": 2, "rateOverTime": 8, "maxParticles": 6,
       "coneAngle": 30, "seed": 7}}]},
    {"id": "lamp", "name": "Lamp", "components": [{"type": "Light", "fields": {"type": "Point", "shadows": "Soft",
       "color": "#FF8000", "range": 12}}]},
    {"id": "path", "name": "Path", "position": [0, 0, 2], "components": [{"type": "LineRenderer", "fields": {
       "useWorldSpace": false, "positions": [[0, 0, 0], [1, 0, 0]], "startWidth": 0.2}}]}]}})";

// The base SetUp has to run first, and the engine types must be registered before a test loads the
// template, because its components are named by type.
class RenderState : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        engine::RegisterEngineTypes();
        folder.Write("Resources/Templates/Effects.template.json", kEffects);
    }
    // Returns a fresh clone of the loaded template on each call, so two calls give two independent
    // rigs. A failed load is recorded as a test failure and gives an empty Ref instead of cloning
    // nothing.
    Ref<SceneObject> Effects() {
        const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Effects");
        EXPECT_TRUE(tpl);
        return tpl ? engine::Clone(tpl) : Ref<SceneObject>{};
    }
};

TEST_F(RenderState, ParticlesPlayEmitAgeOutAndRepeatFromTheSeed) {
    const Ref<SceneObject> one = Effects();
    ASSERT_TRUE(one);
    const Ref<engine::ParticleSystem> muzzle = one->GetTransform().FindChild("Muzzle")->Get<engine::ParticleSystem>();
    ASSERT_TRUE(muzzle);
    EXPECT_TRUE(muzzle->IsPlaying()) << "plays on awake";
    struct Step {
        int frame;  // frames of 0.125 s: one particle each while emitting
        int count;
        bool playing;
        bool alive;
    };
    // At 8 particles a second a 0.125 s frame makes exactly one. Frame 4 reaches the 0.5 s
    // duration, so playing ends while the system stays alive as long as particles remain. The
    // particle born in frame 1 is gone in frame 9, and the one born in frame 4 is gone in frame
    // 12.
    const Step steps[] = {
        {1, 1, true, true}, {3, 3, true, true}, {4, 4, false, true},  // 0.5 s without looping: stops
        {8, 4, false, true}, {9, 3, false, true},                     // the first reaches its 1 s lifetime
        {12, 0, false, false},
    };
    // The frame count carries over from row to row, so the rows must be in ascending order.
    int frame = 0;
    for (const Step& s : steps) {
        while (frame < s.frame) {
            client.Advance(0.125);
            ++frame;
        }
        SCOPED_TRACE(frame);
        EXPECT_EQ(muzzle->ParticleCount(), s.count);
        EXPECT_EQ(muzzle->IsPlaying(), s.playing);
        EXPECT_EQ(muzzle->IsAlive(), s.alive);
    }

    // The system has run out and is empty here, so 10 requested particles are cut to the cap of 6.
    // A negative count adds and removes nothing.
    muzzle->Emit(10);
    EXPECT_EQ(muzzle->ParticleCount(), 6) << "within maxParticles, playing or not";
    muzzle->Emit(-1);
    EXPECT_EQ(muzzle->ParticleCount(), 6);
    // With true, the live particles are dropped at once; when the duration ran out above, they
    // were left to age.
    muzzle->Stop(true);
    EXPECT_EQ(muzzle->ParticleCount(), 0);

    // Particles leave the muzzle (world position (1, 5, 0)) forward within the cone, and the
    // same seed gives the same particles on another copy.
    muzzle->Play();
    // Two frames pass before the second rig exists, and two more after it, which gives 4 particles
    // against 2. The first two of both lists were emitted at the same point of their sequence, so
    // their velocities must match exactly. This also shows that Play after Stop(true) starts again
    // from the seed.
    client.Advance(0.125);
    client.Advance(0.125);
    const Ref<SceneObject> two = Effects();
    const Ref<engine::ParticleSystem> other = two->GetTransform().FindChild("Muzzle")->Get<engine::ParticleSystem>();
    client.Advance(0.125);
    client.Advance(0.125);
    ASSERT_EQ(muzzle->ParticleCount(), 4);
    ASSERT_EQ(other->ParticleCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const engine::Particle& a = muzzle->Particles()[static_cast<std::size_t>(i)];
        const engine::Particle& b = other->Particles()[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.velocity, b.velocity);
        // A direction 30 degrees off forward keeps at least 2 × cos(30°), about 1.73, of the speed
        // along z. The small margin absorbs float rounding.
        EXPECT_GT(a.velocity.z, 2.0f * std::cos(glm::radians(30.0f)) - 1e-4f);
        EXPECT_NEAR(glm::length(a.velocity), 2.0f, 1e-4f);
    }

    // Detached, the effect keeps its world place and no longer follows the rig.
    muzzle->Detach();
    EXPECT_FALSE(muzzle->GetTransform().Parent());
    EXPECT_EQ(muzzle->GetTransform().Position(), glm::vec3(1, 5, 0));
    // Had the muzzle still been a child, this move would have taken it to (1, 0, 0).
    one->GetTransform().SetPosition({0, 0, 0});
    EXPECT_EQ(muzzle->GetTransform().Position(), glm::vec3(1, 5, 0));
}

TEST_F(RenderState, LightsAndLinesAreReadAndWritten) {
    const Ref<SceneObject> rig = Effects();
    ASSERT_TRUE(rig);
    // The loaded template holds a light too, yet one is found: templates are not counted, only the
    // clone.
    const auto lights = engine::FindObjectsOfType<engine::Light>();
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0]->type, engine::LightType::Point);
    EXPECT_EQ(lights[0]->Shadows(), engine::LightShadows::Soft);
    EXPECT_FLOAT_EQ(lights[0]->range, 12.0f);
    // The hex byte 80 is 128, so green is 128 / 255, about 0.502, with no colour space conversion
    // on the way.
    EXPECT_FLOAT_EQ(lights[0]->color.g, 128.0f / 255.0f);
    for (const auto& light : lights) light->SetShadows(engine::LightShadows::None);
    lights[0]->SetEnabled(false);
    EXPECT_EQ(lights[0]->Shadows(), engine::LightShadows::None);
    EXPECT_FALSE(lights[0]->IsActiveAndEnabled());

    const Ref<engine::LineRenderer> line = rig->GetTransform().FindChild("Path")->Get<engine::LineRenderer>();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->PositionCount(), 2);
    EXPECT_EQ(line->GetPosition(1), glm::vec3(1, 0, 0));
    EXPECT_EQ(line->WorldPosition(1), glm::vec3(1, 5, 2)) << "local points follow the object";
    // Growing the list keeps the two existing points and adds a slot at index 2, which must exist
    // before SetPosition can write to it.
    line->SetPositionCount(3);
    line->SetPosition(2, {4, 0, 4});
    EXPECT_EQ(line->Positions(), (std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {4, 0, 4}}));
    // The capture must exist before the bad calls to receive their warning. Reading past the end
    // gives the zero vector, and writing to index -1 leaves the three points alone.
    base::LogCapture log;
    EXPECT_EQ(line->GetPosition(5), glm::vec3(0));
    line->SetPosition(-1, {9, 9, 9});
    EXPECT_TRUE(log.Contains("point -1 of 3 does not exist; nothing set", base::LogLevel::Warning));
    const std::vector<glm::vec3> path = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 2}};
    // Replaces the whole list and its length, here from three points to four.
    line->SetPositions(path);
    EXPECT_EQ(line->Positions(), path);
    // A negative count is taken as 0 and empties the line.
    line->SetPositionCount(-2);
    EXPECT_EQ(line->PositionCount(), 0);
}

TEST_F(RenderState, ParticleCollisionsComeFromPhysicsQueries) {
    struct Case {
        const char* name;
        int layers;          // the particle system's collision layers
        float bounce;
        float lifetimeLoss;
        bool hits;
        bool survives;
        float upSpeed;       // the particle's vertical speed after the step of the hit
    };
    // A mask of -1 has every bit set, while ~(1 << 9) leaves out just layer 9, where the floor is.
    // A lifetime loss of 1 ends the particle at the hit; a loss of 0 with a bounce of 1 turns its
    // speed from -3 to 3.
    const Case cases[] = {
        {"ends on the floor", -1, 0.0f, 1.0f, true, false, 0.0f},
        {"bounces back up", -1, 1.0f, 0.0f, true, true, 3.0f},
        {"floor not in the mask", ~(1 << 9), 0.0f, 1.0f, false, true, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<SceneObject> floor = SceneObject::Create("Floor");
        floor->AddComponent<engine::BoxCollider>()->SetSize({10, 1, 10});  // top at y = 0.5
        floor->SetLayer(9);
        const Ref<SceneObject> nozzle = SceneObject::Create("Nozzle");
        nozzle->GetTransform().SetPosition({0, 2.1f, 0});
        nozzle->GetTransform().SetEulerAngles({90, 0, 0});  // forward is down
        const Ref<engine::ParticleSystem> spray = nozzle->AddComponent<engine::ParticleSystem>();
        spray->Stop();  // added to an active object, it started playing at once
        spray->coneAngle = 0.0f;
        spray->startSpeed = 3.0f;
        spray->collision = true;
        spray->collisionLayers = c.layers;
        spray->bounce = c.bounce;
        spray->lifetimeLoss = c.lifetimeLoss;
        std::vector<engine::ParticleCollisionEvent> heard;
        // The listener writes to a local by reference, so the nozzle has to be destroyed before
        // that vector goes out of scope.
        spray->particleCollision.AddListener([&](const engine::ParticleCollisionEvent& e) { heard.push_back(e); });
        client.Advance(0.125);  // the floor joins the world
        spray->Emit(1);
        // From y = 2.1 four steps of 0.375 lead to 0.6, still above the floor, and the fifth would
        // end at 0.225.
        for (int i = 0; i < 5; ++i) client.Advance(0.125);  // 0.375 m a step: the fifth crosses y = 0.5
        ASSERT_EQ(heard.size(), c.hits ? 1u : 0u);
        EXPECT_EQ(spray->CollisionEvents().size(), heard.size()) << "the last step's";
        if (c.hits) {
            EXPECT_EQ(heard[0].collider, floor->Get<engine::BoxCollider>());
            EXPECT_NEAR(heard[0].intersection.y, 0.5f, 1e-3f);
            EXPECT_NEAR(heard[0].normal.y, 1.0f, 1e-4f);
            // The event carries the velocity from before the hit, so it is -3 even for the
            // particle that bounces.
            EXPECT_NEAR(heard[0].velocity.y, -3.0f, 1e-4f);
        }
        ASSERT_EQ(spray->ParticleCount(), c.survives ? 1 : 0);
        if (c.survives) {
            EXPECT_NEAR(spray->Particles()[0].velocity.y, c.upSpeed, 1e-4f);
        }
        // Both objects go before the next row; a leftover floor would add a second collider at the
        // same place.
        engine::DestroyNow(floor);
        engine::DestroyNow(nozzle);
    }
}

}  // namespace
