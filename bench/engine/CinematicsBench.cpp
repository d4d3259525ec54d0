/*
 * Measures what a frame costs with many timelines and rig cameras running in one client. One
 * timeline asset is built once and shared by every player, while the players share a small pool of
 * disabled animators. Setup binds tracks and signals by name, starts the players at staggered
 * times, and runs one frame before timing begins. Each timed iteration then moves the target,
 * sometimes raises a camera's priority, nudges the dolly positions, restarts the players that have
 * ended, and advances the client.
 */
#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Timeline.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/render/CameraRig.h>
#include <engine/render/RenderComponents.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Ref;
using engine::SceneObject;

// The strings here are keys: track names must match those given to SetAnimator and SetObject,
// signal names those pushed into a player's signals, and clip names the states of the controller.
// Clips are laid end to end up to the 2 s duration: the Agent track starts B at 0.25 for 1.0, then
// A at 1.25 for 0.75, which ends at 2.0.
Ref<engine::TimelineAsset> Sequence() {
    using Kind = engine::TimelineTrackKind;
    Ref<engine::TimelineAsset> t(new engine::TimelineAsset());
    t->duration = 2.0f;
    t->tracks.push_back({"Pilot", Kind::Animation, {{0.0f, 0.5f, "A", -1}, {0.5f, 0.5f, "B", -1}, {1.0f, 1.0f, "A", -1}}, {}});
    t->tracks.push_back({"Agent", Kind::Animation, {{0.25f, 1.0f, "B", -1}, {1.25f, 0.75f, "A", -1}}, {}});
    t->tracks.push_back({"Door", Kind::Activation, {{0.5f, 1.0f, "", -1}}, {}});
    t->tracks.push_back({"Cues", Kind::Signal, {}, {{0.1f, "One"}, {0.6f, "Two"}, {1.1f, "One"}, {1.7f, "Two"}}});
    return t;
}

// One frame of a client running 100 timelines, restarted when they end, (two animation tracks, an activation
// track and four signals each) and 50 rig cameras (half on dolly tracks looking at a target,
// half following a moving object with noise) shown through one output that blends between
// them as priorities change. The animators the timelines drive are switched off, so the
// figure is the timelines' and the rig's own cost plus the frame around them.
void CinematicsFrame(benchmark::State& state) {
    engine::Client client;
    std::string error;
    auto controller = engine::AnimatorController::FromJson(
        R"({"layers": [{"name": "Base", "states": [{"name": "A"}, {"name": "B"}]}]})", &error);
    // One immutable copy serves all the animators, so the controller is not built again for each
    // actor.
    const auto shared = std::make_shared<const engine::AnimatorController>(*controller);
    std::vector<Ref<engine::Animator>> animators;
    for (int i = 0; i < 20; ++i) {
        auto a = SceneObject::Create("Actor" + std::to_string(i))->AddComponent<engine::Animator>();
        a->SetController(shared);
        a->SetEnabled(false);
        animators.push_back(a);
    }
    const Ref<engine::TimelineAsset> sequence = Sequence();
    int signals = 0;
    std::vector<Ref<engine::TimelinePlayer>> players;
    for (int i = 0; i < 100; ++i) {
        auto p = SceneObject::Create("Timeline" + std::to_string(i))->AddComponent<engine::TimelinePlayer>();
        p->timeline = sequence;
        p->SetAnimator("Pilot", animators[static_cast<std::size_t>(i % 20)]);
        // The offset of 7 keeps a timeline's two animation tracks on different animators: timeline
        // 15 takes 15 and 2. With 100 timelines over 20 animators, each animator is bound to five
        // Pilot tracks and five Agent tracks.
        p->SetAnimator("Agent", animators[static_cast<std::size_t>((i + 7) % 20)]);
        p->SetObject("Door", SceneObject::Create("Door" + std::to_string(i)));
        for (const char* name : {"One", "Two"}) {
            p->signals.push_back({name, {}});
            // The listener goes on the entry already stored in the player, and counts into one
            // total shared by all the players.
            p->signals.back().reaction.AddListener([&signals] { ++signals; });
        }
        p->Play();
        // Start times run from 0 to 1.98 s, all inside the 2 s sequence, so the restarts are
        // spread over many frames instead of falling in one.
        p->SetTime(0.02 * i);  // spread out
        players.push_back(p);
    }
    auto track = SceneObject::Create("Track")->AddComponent<engine::TrackPath>();
    track->SetWaypoints({{0, 0, 0}, {10, 2, 0}, {20, 0, 5}, {30, 3, 0}, {40, 0, 0}}, false);
    auto target = SceneObject::Create("Target");
    std::vector<Ref<engine::RigCamera>> cameras;
    for (int i = 0; i < 50; ++i) {
        auto object = SceneObject::Create("Rig" + std::to_string(i));
        auto c = object->AddComponent<engine::RigCamera>();
        // Distinct priorities leave no ties between the cameras at the start.
        c->priority = i;
        if (i % 2 == 0) {
            c->body.type = engine::RigBodyType::Dolly;
            c->body.path = track;
            c->body.position = 0.02f * static_cast<float>(i);
            c->lookAt = target;
        } else {
            c->follow = target;
            c->followOffset = {0, 2, -4};
            object->AddComponent<engine::RigNoise>()->positionAmplitude = {0.1f, 0.1f, 0.1f};
        }
        cameras.push_back(c);
    }
    auto main = SceneObject::Create("Main Camera");
    main->AddComponent<engine::Camera>();
    main->AddComponent<engine::RigOutput>()->blendTime = 0.5f;
    // The first frame is run before timing so that start-up work does not count.
    client.Advance(1.0 / 60.0);
    int frame = 0;
    for (auto _ : state) {
        // The target slides from x = 0 to 9.9 over 100 frames, then jumps back to 0.
        target->GetTransform().SetPosition({static_cast<float>(frame % 100) * 0.1f, 0, 10});
        // Every 30 frames, half a second and so as long as blendTime, the next camera in turn
        // gains 100: frame 30 lifts camera 1 from 1 to 101, frame 60 lifts camera 2 from 2 to 102.
        // This keeps the output changing cameras.
        if (++frame % 30 == 0) cameras[static_cast<std::size_t>(frame / 30 % 50)]->priority += 100;
        // Positions advance by 0.001 a frame and return to 0 once they reach 1. The loop writes to
        // all the cameras, though only the even ones were given a path.
        for (auto& c : cameras) c->body.position = c->body.position >= 1.0f ? 0.0f : c->body.position + 0.001f;
        for (auto& p : players) {
            if (!p->IsPlaying()) p->Play();  // loop
        }
        client.Advance(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(signals);
    // This is a total for the whole run, not a rate, so it grows with the number of iterations.
    state.counters["signals"] = static_cast<double>(signals);
}
BENCHMARK(CinematicsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
