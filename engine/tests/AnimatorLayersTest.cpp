// Animator layers, interruptions, cross-fades, state behaviours, culling and the humanoid rig,
// played from content on the client's manual clock.
#include "ContentTestSupport.h"

#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Builtin.h>
#include <engine/content/EngineTypes.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/render/Mesh.h>

#include <cmath>
#include <cstdio>

using namespace contenttest;
using engine::Animator;
using engine::AnimatorRuntime;
using engine::HumanBone;
using engine::Ref;
using engine::SceneObject;

namespace {

// One log is shared by the StateLog instances and the tests that read it. It is separate for each
// thread and outlives a single test, so it has to be cleared before a sequence is compared.
std::vector<std::string>& StateLogLines() {
    thread_local std::vector<std::string> lines;
    return lines;
}

// Two fixed decimals let times be compared as text, without small floating-point differences
// showing.
std::string Fixed(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return text;
}

// A state behaviour that writes each callback as "<object> <tag> <kind> <state> <time>".
class StateLog final : public engine::StateBehaviour {
public:
    std::string tag;
    std::string fadeOnEnter;  // a state to cross-fade to from the enter callback
    // These names are what the content below uses under "fields". A name that is not listed, such
    // as "colour", is expected to make the controller fail to load.
    void Serialize(engine::Archive& a) {
        a.Field("tag", tag);
        a.Field("fadeOnEnter", fadeOnEnter);
    }
    void OnStateEnter(Animator& animator, const engine::AnimatorStateInfo& state, int) override {
        // The line is written before the cross-fade is asked for, so the log shows this enter
        // ahead of whatever the cross-fade sets off.
        Write(animator, "enter", state);
        if (!fadeOnEnter.empty()) animator.CrossFadeInFixedTime(fadeOnEnter, 0.0f);
    }
    void OnStateUpdate(Animator& animator, const engine::AnimatorStateInfo& state, int) override { Write(animator, "update", state); }
    void OnStateExit(Animator& animator, const engine::AnimatorStateInfo& state, int) override { Write(animator, "exit", state); }

private:
    void Write(const Animator& animator, const char* kind, const engine::AnimatorStateInfo& state) {
        StateLogLines().push_back(std::string(animator.Name()) + " " + tag + " " + kind + " " + state.name + " " +
                                  Fixed(state.normalizedTime));
    }
};

// Paths start below the object that carries the Animator, so the soldier's own name is not part of
// them.
constexpr const char* kRig = R"({"format": "asset/1", "type": "HumanoidRig", "fields": {"bones": [
    {"bone": "Hips", "path": "Armature/Hips"},
    {"bone": "Spine", "path": "Armature/Hips/Spine"},
    {"bone": "Head", "path": "Armature/Hips/Spine/Head"},
    {"bone": "LeftUpperArm", "path": "Armature/Hips/Spine/LeftArm"},
    {"bone": "RightUpperArm", "path": "Armature/Hips/Spine/RightArm"}]}})";

// Props comes before Armature and holds a second object named Head. A search by name meets that
// one first, while the rig's path leads to the real head. RightArm starts turned by 30 degrees so
// that a test can tell whether an unanimated bone keeps its pose.
constexpr const char* kSoldier = R"({"format": "template/1", "root": {"id": "soldier", "name": "Soldier",
  "components": [{"type": "Animator", "fields": {"controller": "res:Anim/Emotes", "rig": "res:Rigs/Soldier"}}],
  "children": [
    {"id": "decoy", "name": "Props", "children": [{"id": "fakeHead", "name": "Head"}]},
    {"id": "armature", "name": "Armature", "children": [{"id": "hips", "name": "Hips", "children": [
      {"id": "spine", "name": "Spine", "children": [
        {"id": "head", "name": "Head"},
        {"id": "left", "name": "LeftArm"},
        {"id": "right", "name": "RightArm", "rotation": [0, 0, 30]}]}]}]}]}})";

// Idle goes to Wave on the Emote trigger, and Wave returns by itself at its exit time. No
// transition leads to Bounce; it is reached by a call, and its behaviour moves on to Wave at once.
// The humanBones entry is what finds the head when no rig is set.
constexpr const char* kEmotes = R"({"format": "asset/1", "type": "AnimatorController", "fields": {
  "name": "Emotes",
  "parameters": [{"name": "Emote", "type": "Trigger"}],
  "layers": [{"name": "Base", "states": [
    {"name": "Idle", "length": 1, "behaviours": [{"type": "StateLog", "fields": {"tag": "idle"}}],
     "transitions": [{"to": "Wave", "duration": 0.25, "conditions": [{"parameter": "Emote"}]}]},
    {"name": "Wave", "length": 0.5, "loop": false, "behaviours": [{"type": "StateLog", "fields": {"tag": "wave"}}],
     "transitions": [{"to": "Idle", "hasExitTime": true, "exitTime": 1, "duration": 0.25}]},
    {"name": "Bounce", "behaviours": [{"type": "StateLog", "fields": {"tag": "bounce", "fadeOnEnter": "Wave"}}]}]}],
  "humanBones": {"Head": "Head"}}})";

class AnimatorContent : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        engine::RegisterEngineTypes();
        // Content refers to the behaviour by this name, so it must be registered before a
        // controller that uses it is loaded.
        engine::ComponentRegistry::Register<StateLog>("StateLog");
        // The log is static and may still hold lines from an earlier test on the same thread.
        StateLogLines().clear();
        folder.Write("Resources/Rigs/Soldier.asset.json", kRig);
        folder.Write("Resources/Templates/Soldier.template.json", kSoldier);
        folder.Write("Resources/Anim/Emotes.asset.json", kEmotes);
    }

    // Gives a fresh copy of the template under its own name. The name matters because StateLog
    // starts its lines with it.
    Ref<SceneObject> Soldier(const std::string& name) {
        const Ref<SceneObject> tpl = engine::Builtin::Load<SceneObject>("Templates/Soldier");
        // A fatal ASSERT needs a function that returns void, so failure is noted here and an empty
        // reference goes back for the caller to check.
        EXPECT_TRUE(tpl);
        if (!tpl) return {};
        Ref<SceneObject> copy = engine::Clone(tpl);
        copy->SetName(name);
        return copy;
    }
};

std::shared_ptr<const engine::AnimatorController> Controller(const std::string& json) {
    std::string error;
    auto c = engine::AnimatorController::FromJson(json, &error);
    EXPECT_TRUE(c.has_value()) << error;
    // If the JSON is refused, the test has already failed with the parser's message, and an empty
    // controller is returned so that the optional is not read without a value.
    return std::make_shared<const engine::AnimatorController>(c.value_or(engine::AnimatorController{}));
}

// Gives "Idle" for a settled layer and "Idle > Run" during a blend, so a test can compare state
// and transition in one string.
std::string Describe(const AnimatorRuntime& a, int layer = 0) {
    std::string text = a.CurrentState(layer).name;
    if (a.IsInTransition(layer)) text += " > " + a.NextState(layer).name;
    return text;
}

// The angle of a local rotation about one axis, in degrees (the rotation is about that axis).
float Degrees(const Ref<SceneObject>& bone) {
    return glm::degrees(glm::angle(bone->GetTransform().LocalRotation()));
}

TEST_F(AnimatorContent, ArmLayerBlendsOverTheBaseLayerWithinItsMask) {
    struct Case {
        const char* blending;
        float weight;
        float leftArm;  // degrees about x; base 10, arms layer 90
    };
    // The base layer turns the arm 10 degrees and the arms layer 90. Override goes part of the way
    // between them: 10 + (90 - 10) * 0.5 = 50. Additive puts the weighted turn on top: 10 + 90 *
    // 0.5 = 55.
    const Case cases[] = {
        {"Override", 1.0f, 90.0f}, {"Override", 0.5f, 50.0f}, {"Override", 0.0f, 10.0f},
        {"Additive", 1.0f, 100.0f}, {"Additive", 0.5f, 55.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blending) + " " + Fixed(c.weight));
        const Ref<SceneObject> soldier = Soldier("Soldier");
        ASSERT_TRUE(soldier);
        const Ref<Animator> animator = soldier->Get<Animator>();
        // The layer's own weight of 0.25 matches none of the cases, so a correct angle shows that
        // the later SetLayerWeight call took effect. The arms layer also has keys for the head,
        // which its mask must keep out.
        animator->SetController(Controller(std::string(R"({"layers": [
          {"name": "Base", "states": [{"name": "Walk", "bones": [
             {"bone": "LeftUpperArm", "keys": [{"time": 0, "rotation": [10, 0, 0]}]},
             {"bone": "Head", "keys": [{"time": 0, "rotation": [0, 20, 0]}]}]}]},
          {"name": "OnlyArms", "weight": 0.25, "blending": ")") + c.blending + R"(", "mask": ["LeftUpperArm", "RightUpperArm"],
           "states": [{"name": "Aim", "bones": [
             {"bone": "LeftUpperArm", "keys": [{"time": 0, "rotation": [90, 0, 0]}]},
             {"bone": "Head", "keys": [{"time": 0, "rotation": [0, 45, 0]}]}]}]}]})"));
        const int arms = animator->GetLayerIndex("OnlyArms");
        ASSERT_EQ(arms, 1);
        animator->SetLayerWeight(arms, c.weight);
        animator->Update(0.0f);  // evaluates at once, no frame needed
        EXPECT_EQ(animator->CurrentState(0).name, "Walk");
        EXPECT_EQ(animator->CurrentState(arms).name, "Aim");
        EXPECT_NEAR(Degrees(animator->GetBone(HumanBone::LeftUpperArm)), c.leftArm, 0.01f);
        EXPECT_NEAR(Degrees(animator->GetBone(HumanBone::Head)), 20.0f, 0.01f) << "the head is outside the mask";
        EXPECT_NEAR(Degrees(animator->GetBone(HumanBone::RightUpperArm)), 30.0f, 0.01f) << "unanimated bones keep their pose";
        // Each case gets a new soldier, so no pose is carried over from the case before.
        engine::DestroyNow(soldier);
    }
}

TEST(AnimatorInterruption, EachSourceDecidesWhichTransitionCutsIn) {
    struct Case {
        const char* interruption;
        std::vector<std::string> expected;  // after each of four 0.25 s steps
    };
    // The blend to Run lasts 1.5 s, so with None it is still going after the four steps. Source
    // lets Idle's own transition to Crouch cut in, and Destination lets Run's transition to Jump
    // do so. Each of those starts in the second step, lasts 0.5 s and is over in the fourth.
    const Case cases[] = {
        {"None", {"Idle > Run", "Idle > Run", "Idle > Run", "Idle > Run"}},
        {"Source", {"Idle > Run", "Idle > Crouch", "Idle > Crouch", "Crouch"}},
        {"Destination", {"Idle > Run", "Run > Jump", "Run > Jump", "Jump"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interruption);
        AnimatorRuntime animator(Controller(std::string(R"({
          "parameters": [{"name": "Go", "type": "Trigger"}, {"name": "Duck", "type": "Trigger"}, {"name": "Jump", "type": "Trigger"}],
          "layers": [{"name": "Base", "states": [
            {"name": "Idle", "transitions": [
               {"to": "Run", "duration": 1.5, "interruption": ")") + c.interruption + R"(", "conditions": [{"parameter": "Go"}]},
               {"to": "Crouch", "duration": 0.5, "conditions": [{"parameter": "Duck"}]}]},
            {"name": "Run", "transitions": [{"to": "Jump", "duration": 0.5, "conditions": [{"parameter": "Jump"}]}]},
            {"name": "Crouch"}, {"name": "Jump"}]}]})"));
        std::vector<std::string> seen;
        animator.SetTrigger("Go");
        animator.Update(0.25f);
        seen.push_back(Describe(animator));
        // Both triggers are set together, so the interruption setting alone decides which
        // transition is taken.
        animator.SetTrigger("Duck");
        animator.SetTrigger("Jump");
        for (int i = 0; i < 3; ++i) {
            animator.Update(0.25f);
            seen.push_back(Describe(animator));
        }
        // The whole sequence is compared at once, so a failure shows how the states moved and not
        // just the first step that differs.
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(AnimatorCrossFade, ByNameAndHashInFixedAndNormalisedTime) {
    struct Case {
        bool byHash;
        bool fixed;
        float duration;     // seconds, or lengths of Idle (2 s)
        int stepsInBlend;   // 0.25 s steps that still blend
    };
    // A normalised duration is measured in lengths of Idle: 0.5 of 2 s is 1 s, or four steps, and
    // the fourth finishes the blend, which leaves three. A fixed 0.5 s is two steps and leaves
    // one.
    const Case cases[] = {
        {false, true, 0.5f, 1}, {true, true, 0.5f, 1}, {false, false, 0.5f, 3}, {true, false, 0.25f, 1}, {true, true, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byHash) + std::to_string(c.fixed) + Fixed(c.duration));
        // Idle and Run have different lengths, so a duration scaled by the wrong state would give
        // another count.
        AnimatorRuntime animator(Controller(R"({"layers": [{"name": "Base", "states": [
            {"name": "Idle", "length": 2}, {"name": "Run", "length": 1}]}]})"));
        const std::int32_t run = engine::AnimatorHash("Run");
        if (c.fixed) {
            c.byHash ? animator.CrossFadeInFixedTime(run, c.duration, 0, 0.5f) : animator.CrossFadeInFixedTime("Run", c.duration, 0, 0.5f);
        } else {
            c.byHash ? animator.CrossFade(run, c.duration, 0, 0.5f) : animator.CrossFade("Run", c.duration, 0, 0.5f);
        }
        int blending = 0;
        for (int i = 0; i < 8; ++i) {
            animator.Update(0.25f);
            if (animator.IsInTransition(0)) ++blending;
        }
        EXPECT_EQ(blending, c.stepsInBlend);
        EXPECT_EQ(Describe(animator), "Run");
        // normalizedTime is not wrapped at 1: offset 0.5 plus eight steps of 0.25 s in a state 1 s
        // long makes 2.5.
        EXPECT_FLOAT_EQ(animator.CurrentState(0).normalizedTime, 2.5f) << "started at the offset, then 2 s";
    }
    // A cross-fade during a blend goes on from the state being blended to.
    AnimatorRuntime animator(Controller(R"({"layers": [{"name": "Base", "states": [
        {"name": "Idle"}, {"name": "Run"}, {"name": "Jump"}]}]})"));
    animator.CrossFadeInFixedTime("Run", 1.0f);
    animator.Update(0.25f);
    animator.CrossFadeInFixedTime("Run", 1.0f);  // already heading there: nothing changes
    animator.Update(0.25f);
    EXPECT_EQ(Describe(animator), "Idle > Run");
    animator.CrossFadeInFixedTime(engine::AnimatorHash("Jump"), 1.0f);
    // No update comes between the call and this check, so the new blend must begin inside the
    // call.
    EXPECT_EQ(Describe(animator), "Run > Jump");
    // Run has had two steps of 0.25 s. The 0.5 shows that neither the repeated call nor the change
    // to Jump restarted it.
    EXPECT_FLOAT_EQ(animator.CurrentState(0).normalizedTime, 0.5f);
}

TEST(AnimatorParameters, DampedFloatsApproachTheirTargetWithoutOvershoot) {
    AnimatorRuntime animator(Controller(R"({"parameters": [{"name": "Bored", "type": "Float"}],
        "layers": [{"name": "Base", "states": [{"name": "Idle"}]}]})"));
    float last = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {  // 2 s at 60 frames a second, damp time 0.25 s
        animator.SetFloat("Bored", 1.0f, 0.25f, 1.0f / 60.0f);
        const float now = animator.GetFloat("Bored");
        // The strict comparison demands progress on every frame, while the next line rules out
        // passing the target.
        EXPECT_GT(now, last) << frame;
        EXPECT_LE(now, 1.0f) << frame;
        last = now;
    }
    // Two seconds are eight damp times, enough to come within a thousandth of the target.
    EXPECT_NEAR(last, 1.0f, 1e-3f);
    animator.SetFloat("Bored", 0.5f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(animator.GetFloat("Bored"), last) << "no time, no change";
    animator.SetFloat("Bored", 0.5f, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(animator.GetFloat("Bored"), 0.5f) << "no damp time: at once";
}

TEST_F(AnimatorContent, StateBehavioursAreCalledInOrderWithNameAndTime) {
    const Ref<SceneObject> one = Soldier("One");
    ASSERT_TRUE(one);
    const Ref<Animator> animator = one->Get<Animator>();
    client.Advance(0.25);
    // The trigger is set after the first frame, so Idle is entered and updated once before the
    // blend begins in the second.
    animator->SetTrigger("Emote");
    for (int i = 0; i < 4; ++i) client.Advance(0.25);
    // Times are in lengths of the state: Wave lasts 0.5 s, so a 0.25 s frame adds 0.50 to it but
    // 0.25 to Idle. Wave does not loop, yet its time runs on to 1.50 while it fades out. The state
    // being left is updated up to the frame in which its exit is written.
    const std::vector<std::string> expected = {
        "One idle enter Idle 0.00",  "One idle update Idle 0.25",                                // frame 1
        "One idle update Idle 0.50", "One wave enter Wave 0.00",                                 // 2: blend starts
        "One idle update Idle 0.75", "One wave update Wave 0.50", "One idle exit Idle 0.75",     // 3: blend ends
        "One wave update Wave 1.00", "One idle enter Idle 0.00",                                 // 4: exit time
        "One wave update Wave 1.50", "One idle update Idle 0.25", "One wave exit Wave 1.50",     // 5
    };
    EXPECT_EQ(StateLogLines(), expected);

    // A cross-fade by call runs the same callbacks at once, on this animator's own instances.
    const Ref<SceneObject> two = Soldier("Two");
    // The log is cleared after the copy is made, and the expected lines still begin with Two
    // entering Idle. The first state is therefore entered by the call itself, before the
    // cross-fade leaves it.
    StateLogLines().clear();
    two->Get<Animator>()->CrossFadeInFixedTime("Wave", 0.0f);
    EXPECT_EQ(StateLogLines(), (std::vector<std::string>{"Two idle enter Idle 0.00", "Two wave enter Wave 0.00",
                                                         "Two idle exit Idle 0.00"}));

    // A behaviour that moves the animator from its callback: its changes follow in order.
    StateLogLines().clear();
    // The enter callback of Bounce asks for Wave while Play is still at work. The exit from the
    // old Wave is expected before the new Wave is entered, so the inner change has to wait until
    // the outer one has made its calls.
    two->Get<Animator>()->Play("Bounce");
    EXPECT_EQ(StateLogLines(), (std::vector<std::string>{"Two bounce enter Bounce 0.00", "Two wave exit Wave 0.00",
                                                         "Two wave enter Wave 0.00", "Two bounce exit Bounce 0.00"}));
    EXPECT_EQ(two->Get<Animator>()->CurrentState(0).name, "Wave");
}

TEST_F(AnimatorContent, BadStateBehavioursFailTheControllerNamingThePath) {
    struct Case {
        const char* behaviour;
        const char* error;
    };
    // The full path down to the faulty value is part of what is expected, so a loader that loses a
    // level fails here. The last case names just the path and leaves the wording of the message
    // open.
    const Case cases[] = {
        {R"({"type": "Nobody"})", "fields.layers[0].states[0].behaviours[0].type: unknown state behaviour type \"Nobody\""},
        {R"({"type": "Animator"})", "fields.layers[0].states[0].behaviours[0].type: \"Animator\" is not a state behaviour"},
        {R"({"type": "StateLog", "fields": {"colour": 1}})", "fields.layers[0].states[0].behaviours[0].fields.colour"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Each case has its own asset name, so a load cannot be answered by the asset of an
        // earlier case.
        const std::string path = "Anim/Bad" + std::to_string(++n);
        folder.Write("Resources/" + path + ".asset.json",
                     std::string(R"({"format": "asset/1", "type": "AnimatorController", "fields": {"layers": [{"name": "Base",
                       "states": [{"name": "A", "behaviours": [)") + c.behaviour + "]}]}]}}");
        // The capture lives for one round of the loop, so a message from an earlier case cannot
        // satisfy this one.
        base::LogCapture log;
        EXPECT_FALSE(engine::Builtin::Load<engine::AnimatorControllerAsset>(path));
        EXPECT_TRUE(log.Contains(c.error)) << c.error;
    }
    // The third entry breaks two rules, a bone mapped twice and an empty path. Both messages are
    // expected, so the check has to go on after an error.
    folder.Write("Resources/Rigs/Bad.asset.json", R"({"format": "asset/1", "type": "HumanoidRig", "fields": {"bones": [
        {"bone": "Tail", "path": "Tail"}, {"bone": "Head", "path": "A"}, {"bone": "Head", "path": ""}]}})");
    base::LogCapture log;
    EXPECT_FALSE(engine::Builtin::Load<engine::HumanoidRigAsset>("Rigs/Bad"));
    EXPECT_TRUE(log.Contains("fields.bones[0].bone: unknown humanoid bone \"Tail\""));
    EXPECT_TRUE(log.Contains("fields.bones[2].bone: bone \"Head\" is mapped twice"));
    EXPECT_TRUE(log.Contains("fields.bones[2].path: must not be empty"));
}

TEST_F(AnimatorContent, CullingModesOffScreenAndHeadless) {
    struct Case {
        engine::AnimatorCullingMode mode;
        bool visible;
        bool statesMove;
        bool bonesMove;
    };
    using engine::AnimatorCullingMode;
    // The two flags part the modes: CullUpdateTransforms lets state time run on while the bones
    // stay put, and CullCompletely stops both, though just while the animator is not visible.
    const Case cases[] = {
        {AnimatorCullingMode::AlwaysAnimate, false, true, true},
        {AnimatorCullingMode::CullUpdateTransforms, false, true, false},
        {AnimatorCullingMode::CullCompletely, false, false, false},
        {AnimatorCullingMode::CullCompletely, true, true, true},  // headless counts as visible
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + c.visible);
        const Ref<SceneObject> soldier = Soldier("Soldier");
        const Ref<Animator> animator = soldier->Get<Animator>();
        // Visibility starts as true with nothing drawing the soldier, which is what lets animation
        // run without a screen.
        EXPECT_TRUE(animator->IsVisible());
        animator->SetController(Controller(R"({"layers": [{"name": "Base", "states": [{"name": "Nod", "bones": [
            {"bone": "Head", "keys": [{"time": 0, "rotation": [0, 0, 0]}, {"time": 1, "rotation": [40, 0, 0]}]}]}]}]})"));
        animator->SetCullingMode(c.mode);
        animator->SetVisible(c.visible);
        client.Advance(0.25);
        EXPECT_EQ(animator->CurrentState(0).normalizedTime > 0.0f, c.statesMove);
        // A quarter of the way from 0 to 40 degrees is 10.
        EXPECT_NEAR(Degrees(animator->GetBone(HumanBone::Head)), c.bonesMove ? 10.0f : 0.0f, 0.01f);
        engine::DestroyNow(soldier);
    }
}

TEST_F(AnimatorContent, RigFindsTheSameBonesOnEveryCopyAndHeadLookIsPlainValues) {
    const Ref<SceneObject> a = Soldier("A");
    const Ref<SceneObject> b = Soldier("B");
    const Ref<Animator> animA = a->Get<Animator>();
    const Ref<Animator> animB = b->Get<Animator>();
    for (const HumanBone bone : {HumanBone::Hips, HumanBone::Spine, HumanBone::Head, HumanBone::LeftUpperArm, HumanBone::RightUpperArm}) {
        SCOPED_TRACE(std::string(engine::HumanBoneName(bone)));
        const Ref<SceneObject> boneA = animA->GetBone(bone);
        const Ref<SceneObject> boneB = animB->GetBone(bone);
        ASSERT_TRUE(boneA);
        ASSERT_TRUE(boneB);
        // The copies must answer with bones of their own; sharing one would let one soldier move
        // the other.
        EXPECT_NE(boneA, boneB);
        EXPECT_TRUE(boneA->GetTransform().IsChildOf(a));
        EXPECT_EQ(boneA->Name(), boneB->Name());
        // Name and sibling index together show that both copies found the bone at the same place
        // under its parent.
        EXPECT_EQ(boneA->GetTransform().SiblingIndex(), boneB->GetTransform().SiblingIndex());
    }
    EXPECT_FALSE(animA->GetBone(HumanBone::LeftFoot)) << "not in the rig";
    EXPECT_EQ(animA->GetBone(HumanBone::Head)->GetTransform().Parent()->Name(), "Spine") << "by path, not the decoy";
    // Without a rig, the controller's names are looked up depth first in child order.
    animA->SetRig({});
    // Props is the first child, so the decoy's head is met before the one under Armature.
    EXPECT_EQ(animA->GetBone(HumanBone::Head)->GetTransform().Parent()->Name(), "Props");
    // The rig is put back so that the head checked below is the real one again and not the decoy.
    animA->SetRig(engine::Builtin::Load<engine::HumanoidRigAsset>("Rigs/Soldier"));

    // Head look: targets and weights are values; the head turns toward the target in the step.
    animA->SetLookAtPosition({10, 0, 0});
    animA->SetLookAtWeight(1.0f, 0.0f, 1.0f);
    animA->SetIKPosition(engine::AvatarIKGoal::RightHand, {1, 2, 3});
    // The weight 7 is out of range on purpose; reading it back must give 1.
    animA->SetIKPositionWeight(engine::AvatarIKGoal::RightHand, 7.0f);
    EXPECT_EQ(animA->GetIKPosition(engine::AvatarIKGoal::RightHand), glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(animA->GetIKPositionWeight(engine::AvatarIKGoal::RightHand), 1.0f) << "weights are clamped";
    int passes = 0;
    animA->afterAnimation.AddListener([&] { ++passes; });
    // A step of zero time still has to run the whole pass, the head look and the afterAnimation
    // event included, and it must do so exactly once.
    animA->Update(0.0f);
    EXPECT_EQ(passes, 1);
    const glm::vec3 forward = animA->GetBone(HumanBone::Head)->GetTransform().Forward();
    // The template gives no positions, so the target at (10, 0, 0) lies straight along x from the
    // head.
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
}

// The content's humanoid rig asset over the content's humanoid glTF: every bone answers, on
// every copy, at the same place in the hierarchy.
TEST(AnimatorRig, ContentRigMapsEveryBoneOfTheHumanoidMesh) {
    engine::Client client;
    engine::RegisterEngineTypes();
    // Points the loader at the project's real content folder instead of a temporary one, and must
    // come before the loads below.
    engine::SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
    const Ref<engine::MeshAsset> mesh = engine::Builtin::Load<engine::MeshAsset>("Meshes/HumanoidRig");
    const Ref<engine::HumanoidRigAsset> rig = engine::Builtin::Load<engine::HumanoidRigAsset>("Rigs/Humanoid");
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(rig);
    // Writes a bone's place as sibling indexes from the top down: the third child of the first
    // child is "0/2/". The top object is left out because it has no parent, so the path does not
    // depend on which character the bone belongs to.
    const auto path = [](const Ref<SceneObject>& o) {
        std::string p;
        for (Ref<SceneObject> at = o; at && at->GetTransform().Parent(); at = at->GetTransform().Parent())
            p = std::to_string(at->GetTransform().SiblingIndex()) + "/" + p;
        return p;
    };
    std::vector<Ref<Animator>> animators;
    for (const char* name : {"Red", "Blue"}) {
        const Ref<SceneObject> character = SceneObject::Create(name);
        (void)mesh->Instantiate(character);
        animators.push_back(character->AddComponent<Animator>());
        animators.back()->SetRig(rig);
    }
    // Runs over the whole range of bone numbers, so a bone added to the enum and its count fails
    // here until the rig and the mesh have it too.
    for (std::size_t b = 0; b < engine::kHumanBoneCount; ++b) {
        const auto bone = static_cast<HumanBone>(b);
        SCOPED_TRACE(std::string(engine::HumanBoneName(bone)));
        const Ref<SceneObject> red = animators[0]->GetBone(bone);
        const Ref<SceneObject> blue = animators[1]->GetBone(bone);
        ASSERT_TRUE(red);
        ASSERT_TRUE(blue);
        // The mesh names its nodes after the bones, so this also catches a rig entry that leads to
        // the wrong node.
        EXPECT_EQ(red->Name(), engine::HumanBoneName(bone));
        EXPECT_EQ(path(red), path(blue));
    }
}

}  // namespace
