/*
 * Plays a two-second timeline on a small scene and checks what it does to animators, a door and
 * signal listeners. The tests step a Client, whose frames move the TimelinePlayer; the player then
 * sets animator states, switches the door and calls the signal reactions. CabinScene does the
 * binding that the tests share. Frames of 0.125 s are exact in binary, so player times can be
 * compared without a tolerance.
 */
#include <engine/anim/Timeline.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Client.h>
#include <engine/core/Clock.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// The four states have no transitions, so a change away from Idle comes from the timeline. A parse
// failure is reported with EXPECT, since ASSERT can't be used in a function that returns a value,
// and an empty controller is returned so that callers still get a valid pointer.
std::shared_ptr<const AnimatorController> Cabin() {
    std::string error;
    auto c = AnimatorController::FromJson(R"({"layers": [{"name": "Base", "defaultState": "Idle", "states": [
        {"name": "Idle", "length": 1, "loop": true}, {"name": "Wave", "length": 1, "loop": true},
        {"name": "Sit", "length": 1, "loop": true}, {"name": "Jump", "length": 1, "loop": true}]}]})",
                                          &error);
    EXPECT_TRUE(c) << error;
    return std::make_shared<const AnimatorController>(c.value_or(AnimatorController{}));
}

Ref<Animator> Character(const std::string& name) {
    auto animator = SceneObject::Create(name)->AddComponent<Animator>();
    animator->SetController(Cabin());
    return animator;
}

// A take-down: the pilot waves then sits, the agent jumps at 0.5 s, the door shows from
// 0.5 s to 1.5 s, and two signals.
Ref<TimelineAsset> TakeDown() {
    Ref<TimelineAsset> t(new TimelineAsset());
    t->duration = 2.0f;
    // Clips give a start and a length: Wave covers 0 to 1 s and Sit takes over at 1 s.
    t->tracks.push_back({"Pilot", TimelineTrackKind::Animation, {{0.0f, 1.0f, "Wave", -1}, {1.0f, 1.0f, "Sit", -1}}, {}});
    t->tracks.push_back({"Agent", TimelineTrackKind::Animation, {{0.5f, 1.0f, "Jump", -1}}, {}});
    t->tracks.push_back({"Door", TimelineTrackKind::Activation, {{0.5f, 1.0f, "", -1}}, {}});
    // The markers stand out of time order, yet Lean at 0.3 s is heard before Board at 1.6 s.
    // Neither time is a multiple of 0.125, so each is raised on the frame after it: 0.375 and
    // 1.625.
    t->tracks.push_back({"Cues", TimelineTrackKind::Signal, {}, {{1.6f, "Board"}, {0.3f, "Lean"}}});
    return t;
}

// Members are built in the order declared, so the client exists before the scene objects are
// created and outlives these references to them. The listeners capture this, so a CabinScene must
// not be copied or moved after construction.
struct CabinScene {
    Client client;
    Ref<Animator> pilot = Character("Pilot");
    Ref<Animator> agent = Character("Agent");
    Ref<SceneObject> door = SceneObject::Create("Door");
    Ref<TimelinePlayer> player = SceneObject::Create("TakeDown")->AddComponent<TimelinePlayer>();
    std::vector<std::string> heard;
    int completions = 0;

    CabinScene() {
        player->timeline = TakeDown();
        EXPECT_TRUE(player->SetAnimator("Pilot", pilot));
        EXPECT_TRUE(player->SetAnimator("Agent", agent));
        EXPECT_TRUE(player->SetObject("Door", door));
        // Binding to a track name that the timeline lacks is refused.
        EXPECT_FALSE(player->SetAnimator("Nobody", pilot));
        for (const char* name : {"Lean", "Board"}) {
            player->signals.push_back({name, {}});
            const std::string signal = name;
            player->signals.back().reaction.AddListener([this, signal] {
                heard.push_back(signal + "@" + std::to_string(player->Time()));
            });
        }
        player->onCompleted.AddListener([this] { ++completions; });
        // The player isn't playing yet, so this frame leaves its time at 0 and a test's first step
        // ends at 0.125.
        client.Advance(0.125);  // everything started
    }
    std::string States() const { return pilot->CurrentState(0).name + "/" + agent->CurrentState(0).name; }
};

TEST(Timeline, DrivesTwoAnimatorsAndRaisesItsSignalsAtTheirTimesThenCompletesOnce) {
    CabinScene cabin;
    EXPECT_EQ(cabin.player->Duration(), 2.0);
    EXPECT_EQ(cabin.States(), "Idle/Idle");
    cabin.player->Play();
    EXPECT_TRUE(cabin.player->IsPlaying());
    struct Step {
        double time;
        const char* states;
        bool door;
        std::size_t heard;
    };
    // Starts and ends take effect on the frame that reaches them: the door shows at 0.5 and is
    // hidden at 1.5. An animator keeps its last state when its clip ends, so the agent stays in
    // Jump after 1.5 s.
    const Step steps[] = {
        {0.125, "Wave/Idle", false, 0}, {0.25, "Wave/Idle", false, 0}, {0.375, "Wave/Idle", false, 1},
        {0.5, "Wave/Jump", true, 1},    {1.0, "Sit/Jump", true, 1},    {1.5, "Sit/Jump", false, 1},
        {1.625, "Sit/Jump", false, 2},  {2.0, "Sit/Jump", false, 2},
    };
    double at = 0.0;
    for (const Step& s : steps) {
        // Rows may be several frames apart: going from 0.5 to 1.0 takes four steps.
        while (at < s.time) {
            cabin.client.Advance(0.125);
            at += 0.125;
        }
        EXPECT_DOUBLE_EQ(cabin.player->Time(), s.time);
        EXPECT_EQ(cabin.States(), s.states) << "at " << s.time;
        EXPECT_EQ(cabin.door->IsActiveSelf(), s.door) << "at " << s.time;
        EXPECT_EQ(cabin.heard.size(), s.heard) << "at " << s.time;
    }
    ASSERT_EQ(cabin.heard.size(), 2u);
    EXPECT_EQ(cabin.heard[0], "Lean@" + std::to_string(0.375)) << "raised on the frame that passed 0.3 s";
    EXPECT_EQ(cabin.heard[1], "Board@" + std::to_string(1.625));
    EXPECT_EQ(cabin.completions, 1);
    EXPECT_FALSE(cabin.player->IsPlaying());
    // Another second of frames after the end must neither complete again nor move the time past 2.
    for (int i = 0; i < 8; ++i) cabin.client.Advance(0.125);
    EXPECT_EQ(cabin.completions, 1) << "completion fires once";
    EXPECT_EQ(cabin.player->Time(), 2.0);
}

TEST(Timeline, ARebindMovesOneTracksOutputToAnotherAnimator) {
    CabinScene cabin;
    Ref<Animator> copy = Character("AgentCopy");
    // There is one output per track, in track order, and the signal track counts too.
    const std::vector<TimelineOutput> before = cabin.player->Outputs();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[0].track, "Pilot");
    EXPECT_EQ(before[1].animator, cabin.agent);
    EXPECT_EQ(before[2].object, cabin.door);
    EXPECT_EQ(before[3].kind, TimelineTrackKind::Signal);

    EXPECT_TRUE(cabin.player->Rebind(cabin.agent, copy));
    EXPECT_FALSE(cabin.player->Rebind(cabin.agent, copy)) << "nothing is bound to it any more";
    EXPECT_EQ(cabin.player->GetAnimator("Agent"), copy);
    EXPECT_EQ(cabin.player->GetAnimator("Pilot"), cabin.pilot);
    cabin.player->Play();
    // Six frames reach 0.75 s, after Jump starts at 0.5 and before the pilot changes to Sit at
    // 1.0.
    for (int i = 0; i < 6; ++i) cabin.client.Advance(0.125);
    EXPECT_EQ(copy->CurrentState(0).name, "Jump");
    EXPECT_EQ(cabin.agent->CurrentState(0).name, "Idle") << "the old animator is left alone";
    EXPECT_EQ(cabin.pilot->CurrentState(0).name, "Wave");

    // Both tracks on one animator: only the first output in track order moves.
    EXPECT_TRUE(cabin.player->SetAnimator("Agent", cabin.pilot));
    EXPECT_TRUE(cabin.player->Rebind(cabin.pilot, copy));
    EXPECT_EQ(cabin.player->GetAnimator("Pilot"), copy);
    EXPECT_EQ(cabin.player->GetAnimator("Agent"), cabin.pilot);
}

TEST(Timeline, ARealTimeTimelineRunsWhileTheGameIsPausedAndAScaledOneWaits) {
    CabinScene cabin;
    // This player has no bindings; it is here to show that a player left on its default clock
    // doesn't move at scale 0.
    Ref<TimelinePlayer> scaled = SceneObject::Create("Scaled")->AddComponent<TimelinePlayer>();
    scaled->timeline = TakeDown();
    cabin.player->unscaledTime = true;
    cabin.client.GetClock().SetScale(0.0);
    cabin.player->Play();
    scaled->Play();
    // 20 * 0.125 = 2.5 s of real time, more than the whole timeline.
    for (int i = 0; i < 20; ++i) cabin.client.Advance(0.125);
    EXPECT_EQ(cabin.completions, 1);
    EXPECT_EQ(cabin.heard.size(), 2u);
    EXPECT_EQ(cabin.pilot->CurrentState(0).name, "Sit");
    EXPECT_TRUE(scaled->IsPlaying());
    EXPECT_EQ(scaled->Time(), 0.0);
}

TEST(Timeline, StopRewindsWithoutCompletingAndAJumpPlaysFromThere) {
    CabinScene cabin;
    cabin.player->Play();
    // Three frames reach 0.375 s, past Lean at 0.3, which is why heard is cleared before the
    // second half.
    for (int i = 0; i < 3; ++i) cabin.client.Advance(0.125);
    cabin.player->Stop();
    EXPECT_FALSE(cabin.player->IsPlaying());
    EXPECT_EQ(cabin.player->Time(), 0.0);
    for (int i = 0; i < 20; ++i) cabin.client.Advance(0.125);
    EXPECT_EQ(cabin.completions, 0);

    cabin.heard.clear();
    cabin.player->Play();
    // The jump over 0.3 s doesn't raise Lean: Board is the one signal heard after it.
    cabin.player->SetTime(1.6);  // exactly on the marker: the first step includes it
    cabin.client.Advance(0.125);
    ASSERT_EQ(cabin.heard.size(), 1u);
    EXPECT_EQ(cabin.heard[0].substr(0, 6), "Board@");
    cabin.player->SetTime(99.0);
    EXPECT_EQ(cabin.player->Time(), 2.0) << "clamped to the duration";

    Ref<TimelinePlayer> empty = SceneObject::Create("Empty")->AddComponent<TimelinePlayer>();
    // With no timeline set, Play leaves the player stopped.
    empty->Play();
    EXPECT_FALSE(empty->IsPlaying()) << "nothing to play";
}

}  // namespace
}  // namespace engine
