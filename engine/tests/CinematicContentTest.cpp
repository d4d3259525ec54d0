/*
 * Plays a cutscene described wholly in content and checks that bad cutscene content is reported.
 * The fixture registers the engine types and writes a timeline and an animator controller, which
 * the scenes refer to by res: paths. One test loads the scene, runs frames, and follows the
 * effects from the player to the animator and from the rig camera to the main camera. The other
 * only checks the folder without playing it, and compares the messages with the expected ones.
 */
#include "ContentTestSupport.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/anim/Timeline.h>
#include <engine/content/CheckContent.h>
#include <engine/content/EngineTypes.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>
#include <engine/render/CameraShake.h>
#include <engine/render/RenderComponents.h>

using namespace contenttest;
using engine::Ref;
using engine::SceneObject;

namespace {

// One clip holds Jump from 0 to 1 s, and the marker at 0.5 s sends Lean in the middle of it. The
// timeline names only tracks and signals; the scene's player decides which objects they reach.
constexpr const char* kIntro = R"({"format": "asset/1", "type": "Timeline", "fields": {"tracks": [
  {"name": "Agent", "kind": "Animation", "clips": [{"start": 0, "duration": 1, "state": "Jump"}]},
  {"name": "Cues", "kind": "Signal", "markers": [{"time": 0.5, "signal": "Lean"}]}]}})";

constexpr const char* kController = R"({"format": "asset/1", "type": "AnimatorController", "fields": {
  "layers": [{"name": "Base", "states": [{"name": "Idle"}, {"name": "Jump"}, {"name": "Lean"}]}]}})";

// A res: value refers to an asset, #id to an object in the scene, and #id/Type to a component on
// it. The names have to agree across the three texts: the binding's track and the signal come from
// the timeline, and the constant given to Play is a state of the controller.
constexpr const char* kCutscene = R"({"format": "scene/1", "objects": [
  {"id": "main", "components": [{"type": "Camera", "fields": {"occlusionCulling": false}},
                                {"type": "RigOutput", "fields": {"blendTime": 0.5}},
                                {"type": "CameraShaker", "fields": {"rotationInfluence": [2, 2, 2]}}]},
  {"id": "track", "components": [{"type": "TrackPath", "fields": {"waypoints": [[0, 0, 0], [0, 0, 10]]}}]},
  {"id": "agent", "position": [0, 0, 5], "components": [{"type": "Animator", "fields": {"controller": "res:Agent"}}]},
  {"id": "shot", "components": [
    {"type": "RigCamera", "fields": {"priority": 20, "lookAt": "#agent", "fieldOfView": 40,
      "body": {"type": "Dolly", "path": "#track/TrackPath", "position": 0.25, "positionUnits": "Normalized"}}},
    {"type": "RigNoise", "fields": {"amplitudeGain": 0}}]},
  {"id": "intro", "components": [{"type": "TimelinePlayer", "fields": {"timeline": "res:Timelines/Intro",
    "playOnStart": true, "bindings": [{"track": "Agent", "animator": "#agent/Animator"}],
    "signals": [{"signal": "Lean", "reaction": [{"target": "#agent", "type": "Animator", "method": "Play",
                                                "argument": {"constant": "Lean"}}]}]}}]}]})";

class Cinematics : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        engine::RegisterEngineTypes();
        folder.Write("Resources/Timelines/Intro.asset.json", kIntro);
        folder.Write("Resources/Agent.asset.json", kController);
    }
};

TEST_F(Cinematics, AScenePlaysItsTimelineAndShowsItsDollyShotFromContent) {
    folder.Scene("Cutscene", kCutscene);
    // These frames run before the scene exists, so that the total time and the time since the
    // scene loaded differ at the end.
    for (int i = 0; i < 10; ++i) Frame();
    ASSERT_TRUE(engine::Scenes::Load("Cutscene"));
    Frame();  // activated
    Frame();  // started
    const Ref<SceneObject> main = engine::FindObject("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->Get<engine::Camera>()->useOcclusionCulling);
    EXPECT_EQ(main->Get<engine::CameraShaker>()->rotationInfluence, glm::vec3(2.0f));
    const Ref<engine::TimelinePlayer> intro = engine::FindObject("intro")->Get<engine::TimelinePlayer>();
    const Ref<engine::Animator> agent = engine::FindObject("agent")->Get<engine::Animator>();
    EXPECT_EQ(intro->GetAnimator("Agent"), agent);
    EXPECT_TRUE(intro->IsPlaying()) << "plays on start";
    // The track runs 10 along z and the body stands at 0.25 of it, which is z = 2.5. The main
    // camera has this pose already, because a first view cuts without using the blend time of 0.5.
    EXPECT_NEAR(glm::distance(main->GetTransform().Position(), glm::vec3(0, 0, 2.5f)), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(main->Get<engine::Camera>()->model.fieldOfView, 40.0f);
    EXPECT_EQ(agent->CurrentState(0).name, "Jump");
    // 70 frames of 1/60 s are about 1.17 s, past both the marker at 0.5 s and the end of the
    // timeline at 1 s. The clip was still running when Lean started and must not have put Jump
    // back.
    for (int i = 0; i < 70; ++i) Frame();
    EXPECT_FALSE(intro->IsPlaying());
    EXPECT_EQ(agent->CurrentState(0).name, "Lean") << "the signal's binding ran";
    // The frame that starts the scene and the 70 after it make 71. The total adds the 10 frames
    // before loading and the one that activated the scene, so 10 + 1 + 1 + 70 = 82.
    EXPECT_NEAR(client.GetClock().TimeSinceSceneLoad(), 71.0 / 60.0, 1e-6) << "from the frame that activated it";
    EXPECT_NEAR(client.GetClock().Time(), 82.0 / 60.0, 1e-6);
}

TEST_F(Cinematics, CheckContentRefusesFieldsTheTypesCannotPlay) {
    // The first clip has three faults and each is reported on its own. Its track gives no kind,
    // yet it is checked as an animation clip. The second track repeats the name A and has a marker
    // without a signal.
    folder.Write("Resources/Timelines/Broken.asset.json", R"({"format": "asset/1", "type": "Timeline", "fields": {"tracks": [
      {"name": "A", "clips": [{"start": -1, "duration": 0}]}, {"name": "A", "kind": "Signal", "markers": [{"time": 1}]}]}})");
    // The checks go beyond single fields. A followBone needs a follow object beside it, and the
    // bindings are compared with the tracks of the timeline the player refers to: Nobody is not
    // there, while Agent is an animation track and so cannot take a plain object.
    folder.Scene("Bad", R"({"format": "scene/1", "objects": [
      {"id": "track", "components": [{"type": "TrackPath", "fields": {"waypoints": [[1, 1, 1]]}}]},
      {"id": "shot", "components": [{"type": "RigCamera", "fields": {"followBone": "Tail", "body": {"type": "Dolly"}}}]},
      {"id": "out", "components": [{"type": "RigOutput", "fields": {"blendTime": -1}}]},
      {"id": "intro", "components": [{"type": "TimelinePlayer", "fields": {"timeline": "res:Timelines/Intro",
        "bindings": [{"track": "Nobody", "object": "#track"}, {"track": "Agent", "object": "#track"}]}}]}]})");
    const engine::ContentCheckReport report = engine::CheckContent(folder.Root());
    std::string all;
    for (const engine::ContentError& e : report.errors) all += e.Text() + "\n";
    for (const char* expected : {
             "Broken.asset.json: fields.tracks[0].clips[0].start: a clip starts at 0 or later",
             "Broken.asset.json: fields.tracks[0].clips[0].duration: a clip lasts longer than 0",
             "Broken.asset.json: fields.tracks[0].clips[0].state: an animation clip names the state it plays",
             "Broken.asset.json: fields.tracks[1].name: two tracks are named \"A\"",
             "Broken.asset.json: fields.tracks[1].markers[0].signal: a marker names its signal",
             "objects[0].components[0].fields.waypoints: a track needs at least two different waypoints",
             "objects[1].components[0].fields.followBone: \"Tail\" is not a humanoid bone name",
             "objects[1].components[0].fields.followBone: a bone is followed on the \"follow\" object",
             "objects[1].components[0].fields.body.path: a dolly body needs its track",
             "objects[2].components[0].fields.blendTime: the blend time is not negative",
             "objects[3].components[0].fields.bindings[0].track: the timeline has no track \"Nobody\"",
             "objects[3].components[0].fields.bindings[1]: an animation track binds an \"animator\" only",
         }) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
    // The fixture's own timeline and controller lie in the same folder and are checked too, so
    // sound files must bring no errors.
    EXPECT_EQ(all.find("Intro.asset.json"), std::string::npos) << all;
    EXPECT_EQ(all.find("Agent.asset.json"), std::string::npos) << all;
}

}  // namespace
