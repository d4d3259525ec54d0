/*
 * Checks the animator, particle, camera, renderer and sound components while they run inside a
 * Client. A test makes its Client first, adds components to scene objects, then moves time on by
 * hand with Client::Advance, so that each expected state falls on a known step. The two animator
 * tests share one controller from Walker(), and the sound tests read back what happened through
 * SoundSystem::Current(), which belongs to the live Client. The clock's scale is set to zero in
 * some tests to tell game time from real time.
 */
#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Client.h>
#include <engine/core/Methods.h>
#include <engine/render/ParticleSystem.h>
#include <engine/render/RenderComponents.h>
#include <engine/core/SceneObject.h>
#include <engine/sound/SoundComponents.h>
#include <engine/core/TagsAndLayers.h>
#include <engine/core/Transform.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// Receives animation events by method name, as game components do.
class Footsteps final : public Component {
public:
    // Holds the calls in the order they arrive, so one comparison checks the order, the arguments
    // and that no event fired twice.
    std::vector<std::string> heard;
    void Footstep(int foot) { heard.push_back("Footstep " + std::to_string(foot)); }
    void ReloadDone() { heard.push_back("ReloadDone"); }
};

// Builds the controller on the first call and hands the same const object to later callers. Walk
// lasts 1 s and calls Footstep(2) halfway; it may leave for Reload only once the trigger is set
// and 0.9 of its length has passed. Reload lasts 0.5 s, doesn't loop and calls ReloadDone at its
// end.
std::shared_ptr<const AnimatorController> Walker() {
    static const auto controller = [] {
        std::string error;
        auto c = AnimatorController::FromJson(R"({
          "name": "Walker",
          "parameters": [{"name": "Reload", "type": "Trigger"}],
          "layers": [{"name": "Base", "states": [
            {"name": "Walk", "length": 1.0, "events": [{"time": 0.5, "method": "Footstep", "int": 2}],
             "transitions": [{"to": "Reload", "hasExitTime": true, "exitTime": 0.9, "duration": 0.25,
                              "conditions": [{"parameter": "Reload"}]}]},
            {"name": "Reload", "length": 0.5, "loop": false,
             "events": [{"time": 1.0, "method": "ReloadDone"}]}]}]})",
                                              &error);
        // A parse error is reported here with its text, and value_or then supplies an empty
        // controller, so the missing value is not dereferenced.
        EXPECT_TRUE(c) << error;
        return std::make_shared<const AnimatorController>(c.value_or(AnimatorController{}));
    }();
    return controller;
}

// The trigger is set at the start but has to wait for the exit time. After 7 steps of 0.125 s Walk
// is at 0.875, below 0.9, so states[6] is plain "Walk". The 8th step reaches 1.0 and starts the
// 0.25 s blend, shown by the ">" suffix, and two steps later states[9] is "Reload". The 14 steps
// leave Reload enough time to reach its end event, while Walk is gone before a second Footstep is
// due.
TEST(AnimatorComponent, PlaysInTheFrameAndCallsEventMethodsByName) {
    // The controller names its event methods only as strings, so both are registered under those
    // same names before the first step.
    Methods::Register<Footsteps, int>("Footstep", &Footsteps::Footstep);
    Methods::Register<Footsteps>("ReloadDone", &Footsteps::ReloadDone);
    Client client;
    auto soldier = SceneObject::Create("Soldier");
    auto steps = soldier->AddComponent<Footsteps>();
    auto animator = soldier->AddComponent<Animator>();
    animator->SetController(Walker());
    animator->SetTrigger("Reload");
    std::vector<std::string> states;
    for (int i = 0; i < 14; ++i) {
        client.Advance(0.125);
        states.push_back(animator->CurrentState(0).name + (animator->IsInTransition(0) ? ">" : ""));
    }
    EXPECT_EQ(states[6], "Walk");
    EXPECT_EQ(states[7], "Walk>");
    EXPECT_EQ(states[9], "Reload");
    EXPECT_EQ(steps->heard, (std::vector<std::string>{"Footstep 2", "ReloadDone"}));
    animator->SetEnabled(false);
    // Disabling must freeze the state where it is, so the time is read before one more step and
    // compared after it.
    const float held = animator->CurrentState(0).normalizedTime;
    client.Advance(0.125);
    EXPECT_FLOAT_EQ(animator->CurrentState(0).normalizedTime, held);
}

// Rebind has to undo Play and clear the pending trigger, yet keep the speed of 2 that was set
// through the component. The last step shows that the animator then carries on from Walk.
TEST(AnimatorComponent, RebindGoesBackToTheDefaultStatesAndParameters) {
    Client client;
    auto reward = SceneObject::Create("LevelUp");
    auto animator = reward->AddComponent<Animator>();
    animator->SetController(Walker());
    animator->SetSpeed(2.0f);
    animator->Play("Reload");
    animator->SetTrigger("Reload");
    client.Advance(0.125);
    ASSERT_EQ(animator->CurrentState(0).name, "Reload");
    animator->Rebind();
    EXPECT_EQ(animator->CurrentState(0).name, "Walk");
    EXPECT_FLOAT_EQ(animator->CurrentState(0).normalizedTime, 0.0f);
    EXPECT_FALSE(animator->GetBool("Reload")) << "the trigger is back to its default";
    EXPECT_FLOAT_EQ(animator->Speed(), 2.0f);
    client.Advance(0.125);
    EXPECT_EQ(animator->CurrentState(0).name, "Walk");
}

TEST(RenderComponents, ParticlesRunAtTheirSimulationSpeedAndCamerasSwitchPostProcessing) {
    Client client;
    auto reveal = SceneObject::Create("Reveal");
    std::vector<Ref<ParticleSystem>> systems;
    // Four steps of 0.25 s make 1 s of client time, and each system's own time is that multiplied
    // by its speed: 1.0, 0.5 and 0. For -3 the expected time is 0 rather than -3.
    for (const float speed : {1.0f, 0.5f, 0.0f, -3.0f}) {
        auto p = SceneObject::Create("Sparks", reveal)->AddComponent<ParticleSystem>();
        p->simulationSpeed = speed;
        systems.push_back(p);
    }
    for (int i = 0; i < 4; ++i) client.Advance(0.25);
    EXPECT_FLOAT_EQ(systems[0]->Time(), 1.0f);
    EXPECT_FLOAT_EQ(systems[1]->Time(), 0.5f);
    EXPECT_FLOAT_EQ(systems[2]->Time(), 0.0f);
    EXPECT_FLOAT_EQ(systems[3]->Time(), 0.0f) << "a negative speed holds it";

    auto camera = SceneObject::Create("Main")->AddComponent<Camera>();
    EXPECT_FALSE(camera->postProcessing);
    // The flag starts out false, so finding it true on the clone proves that the changed value was
    // copied and not just the default.
    camera->postProcessing = true;
    auto copy = Clone(camera->Owner())->Get<Camera>();
    EXPECT_TRUE(copy->postProcessing);
}

// The 0.2 s clip is still playing after 0.1 s and over after 0.25 s, although the clock's scale is
// zero. PlayClipAtPoint needs no source of its own: it adds a temporary one, which is gone once
// its clip has run out.
TEST(SoundComponents, SourcesPlayOnTheRealClockAndAreRecorded) {
    Client client;
    auto clip = std::make_shared<const SoundClip>(SoundClip{"Click", 0.2f});
    auto o = SceneObject::Create("Speaker");
    auto source = o->AddComponent<SoundSource>();
    source->SetClip(clip);
    source->Play();
    client.GetClock().SetScale(0.0);  // sound keeps real time
    client.Advance(0.1);
    EXPECT_TRUE(source->IsPlaying());
    client.Advance(0.15);
    EXPECT_FALSE(source->IsPlaying());
    SoundSource::PlayClipAtPoint(clip, {1, 2, 3});
    EXPECT_EQ(SoundSystem::Current().TemporaryCount(), 1u);
    client.Advance(0.25);
    EXPECT_EQ(SoundSystem::Current().TemporaryCount(), 0u);
    SoundListener::SetPaused(true);
    EXPECT_TRUE(SoundListener::IsPaused());
    // The record keeps plays that have already ended, in the order they started: first the
    // component's play, then the one at a point.
    const auto plays = SoundSystem::Current().Plays();
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].source, static_cast<std::uint64_t>(source->Id()));
    EXPECT_EQ(plays[1].position, glm::vec3(1, 2, 3));
}

// Both sources ask for a 1 s delay, but only one counts it in real time. With the scale at zero,
// 12 steps of 0.1 s start the real one and leave the other waiting. With the scale back at 1, the
// next 12 steps give 1.2 s of game time and start it too. The clip lasts 2 s, so neither check of
// IsPlaying comes after its end.
TEST(SoundComponents, DelayedPlaysFollowTheClockTheyWaitOn) {
    Client client;
    auto clip = std::make_shared<const SoundClip>(SoundClip{"Door", 2.0f});
    auto o = SceneObject::Create("Hostage");
    auto scaled = o->AddComponent<SoundSource>();
    auto real = o->AddComponent<SoundSource>();
    for (const auto& source : {scaled, real}) {
        source->SetClip(clip);
        source->SetSpatialBlend(1.0f);
    }
    scaled->PlayDelayed(1.0f);
    real->PlayDelayed(1.0f, SoundDelayTime::Real);
    client.GetClock().SetScale(0.0);  // game time stands still
    for (int i = 0; i < 12; ++i) client.Advance(0.1);
    EXPECT_TRUE(real->IsPlaying());
    EXPECT_FALSE(scaled->IsPlaying());
    EXPECT_TRUE(scaled->State().IsWaitingToPlay());
    client.GetClock().SetScale(1.0);
    for (int i = 0; i < 12; ++i) client.Advance(0.1);
    EXPECT_TRUE(scaled->IsPlaying());
    const auto plays = SoundSystem::Current().Plays();
    ASSERT_EQ(plays.size(), 2u);
    // A delayed play is recorded when it starts, not when it is asked for, so the real one comes
    // first although PlayDelayed was called on it second.
    EXPECT_EQ(plays[0].source, static_cast<std::uint64_t>(real->Id()));
    EXPECT_EQ(plays[1].source, static_cast<std::uint64_t>(scaled->Id()));
    EXPECT_FLOAT_EQ(plays[1].spatialBlend, 1.0f);
}

TEST(SoundComponents, EachClientHasItsOwnSoundSystem) {
    auto clip = std::make_shared<const SoundClip>(SoundClip{"Click", 0.2f});
    {
        // The inner scope destroys the first client before the next one is made, so Current() must
        // give the new client's empty record afterwards.
        Client client;
        SoundSource::PlayClipAtPoint(clip, {0, 0, 0});
        EXPECT_EQ(SoundSystem::Current().Plays().size(), 1u);
    }
    Client next;
    EXPECT_TRUE(SoundSystem::Current().Plays().empty());
}

TEST(RenderComponents, CameraFollowsItsObjectAndMainCameraIsFound) {
    Client client;
    client.GetTags().Define("MainCamera");
    auto o = SceneObject::Create("Camera");
    o->SetTag("MainCamera");
    auto camera = o->AddComponent<Camera>();
    // The camera is moved only through its object. From z = -10 the origin lies straight ahead, so
    // it lands at the expected screen centre, x = 960, with a depth of 10.
    o->GetTransform().SetPosition({0, 0, -10});
    EXPECT_EQ(Camera::Main(), camera);
    const glm::vec3 p = camera->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(p.x, 960.0f, 1e-3f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    auto r = o->AddComponent<Renderer>();
    r->SetSharedMaterials({std::make_shared<Material>("Arrow")});
    // OwnMaterial gives the renderer a material of its own in place of the shared one, and the
    // name suffix tells the two apart.
    EXPECT_EQ(r->OwnMaterial()->Name(), "Arrow (Instance)");
}

}  // namespace
}  // namespace engine
