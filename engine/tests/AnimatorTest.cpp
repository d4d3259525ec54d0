/*
 * Checks the animator by playing a small rifle controller, parsed from JSON text, in fixed time
 * steps and comparing the states it reports. Rifle() builds the controller, an AnimatorRuntime
 * plays it, and Describe() turns layer 0 into a short text to compare. Parameters and triggers
 * take effect in the next Update, while Play changes the state at once. The last test leaves the
 * runtime out and checks the parser's error texts.
 */
#include <engine/anim/Animator.h>

#include <base/Log.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// The numbers in the tests hang on this table: Idle lasts 1 s and loops, Reload 0.5 s, Run 2 s on
// Base but 4 s on Upper. Speed starts at 0.5, below the threshold of 5, so the any-state
// transition stays quiet until a test raises it.
constexpr std::string_view kRifle = R"({
  "name": "Rifle",
  "parameters": [
    {"name": "Speed", "type": "Float", "default": 0.5},
    {"name": "Reload", "type": "Trigger"},
    {"name": "Crouch", "type": "Bool", "default": true},
    {"name": "Weapon", "type": "Int", "default": 2}
  ],
  "layers": [
    {"name": "Base", "weight": 1, "defaultState": "Idle",
     "states": [
       {"name": "Idle", "length": 1.0, "loop": true,
        "events": [{"time": 0.5, "method": "Footstep", "int": 1}],
        "transitions": [{"to": "Reload", "hasExitTime": true, "exitTime": 0.9,
                         "fixedDuration": true, "duration": 0.25,
                         "conditions": [{"parameter": "Reload", "mode": "If"}]}]},
       {"name": "Reload", "length": 0.5, "loop": false,
        "transitions": [{"to": "Idle", "hasExitTime": true, "exitTime": 1.0, "duration": 0.125}]},
       {"name": "Run", "length": 2.0}
     ],
     "anyState": [{"to": "Run", "conditions": [{"parameter": "Speed", "mode": "Greater", "threshold": 5}]}]},
    {"name": "Upper", "weight": 0.5, "states": [{"name": "Aim"}, {"name": "Run", "length": 4}]}
  ],
  "humanBones": {"Hips": "mixamo:Hips", "Head": "Head"}
})";

// A parse error is reported but does not end the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value. The caller then gets an empty controller, not a null
// pointer.
std::shared_ptr<const AnimatorController> Rifle() {
    std::string error;
    auto c = AnimatorController::FromJson(kRifle, &error);
    EXPECT_TRUE(c.has_value()) << error;
    return std::make_shared<const AnimatorController>(c.value_or(AnimatorController{}));
}

// During a blend the current state is still the one being left, so the text reads "Idle > Reload"
// until the blend ends and then "Reload".
std::string Describe(const AnimatorRuntime& a) {
    std::string text = a.CurrentState(0).name;
    if (a.IsInTransition(0)) text += " > " + a.NextState(0).name;
    return text;
}

// Hashes are signed 32-bit values, so 2166136261 is compared as 2166136261 - 4294967296 =
// -2128831035. The static_assert also requires that the hash can be computed at compile time.
TEST(AnimatorHash, IsAFixedConstant) {
    EXPECT_EQ(AnimatorHash("Reload"), 440640172);
    static_assert(AnimatorHash("Reload") == kReloadHash);
    EXPECT_NE(AnimatorHash("Reload"), AnimatorHash("reload"));
    EXPECT_EQ(AnimatorHash(""), static_cast<std::int32_t>(2166136261u));
}

TEST(Animator, TriggerTransitionWithExitTimeAndFixedBlendFollowsTheTable) {
    AnimatorRuntime animator(Rifle());
    std::vector<int> footsteps;
    int frame = 0;
    animator.SetEventReceiver([&](const AnimationEvent& e) {
        EXPECT_EQ(e.method, "Footstep");
        footsteps.push_back(frame);
    });
    // Frames of 0.125 s: Idle (1 s, loops) reaches its exit time 0.9 in frame 8, the blend
    // to Reload (0.5 s) takes 0.25 s, Reload then ends at frame 12 and blends back in 0.125 s.
    const std::vector<std::string> expected = {
        "Idle", "Idle", "Idle", "Idle", "Idle", "Idle", "Idle", "Idle > Reload",           // 1-8
        "Idle > Reload", "Reload", "Reload", "Reload > Idle", "Idle", "Idle", "Idle", "Idle"  // 9-16
    };
    std::vector<std::string> seen;
    // Counting from 1 makes frame n end at n * 0.125 s. That step is exact in binary floating
    // point, so frame 4 ends at exactly 0.5 and rounding cannot shift the table.
    for (frame = 1; frame <= static_cast<int>(expected.size()); ++frame) {
        if (frame == 3) {
            animator.SetTrigger("Reload");
            EXPECT_TRUE(animator.GetBool("Reload"));  // a trigger reads as a bool while set
        }
        animator.Update(0.125f);
        seen.push_back(Describe(animator));
        // The trigger is cleared when the blend starts, not when it ends in frame 10.
        if (frame == 8) {
            EXPECT_FALSE(animator.GetBool("Reload"));  // used by the transition
        }
    }
    EXPECT_EQ(seen, expected);
    // Idle's event at half time: frame 4, and again in frame 16 after Idle restarted in frame 13.
    EXPECT_EQ(footsteps, (std::vector<int>{4, 16}));
}

// In a looping state the exit point comes round again at 1.9, and the trigger must be set when the
// clock crosses it. Eight steps reach 1.0, the ninth 1.125, six more 1.875, and the next 2.0.
TEST(Animator, ExitTimeBelowOneIsMetOncePerCycle) {
    AnimatorRuntime animator(Rifle());
    for (int i = 0; i < 8; ++i) animator.Update(0.125f);  // Idle at 1.0: 0.9 went by untriggered
    animator.SetTrigger("Reload");
    animator.Update(0.125f);
    EXPECT_EQ(Describe(animator), "Idle");  // waits for the next cycle's 0.9
    for (int i = 0; i < 6; ++i) animator.Update(0.125f);
    EXPECT_EQ(Describe(animator), "Idle");  // 1.875
    animator.Update(0.125f);
    EXPECT_EQ(Describe(animator), "Idle > Reload");  // 2.0 passed 1.9
    animator.ResetTrigger("Reload");
    EXPECT_FALSE(animator.GetBool("Reload"));
}

TEST(Animator, ResetTriggerCancelsAPendingTransition) {
    AnimatorRuntime animator(Rifle());
    animator.SetTrigger("Reload");
    animator.ResetTrigger("Reload");
    for (int i = 0; i < 16; ++i) animator.Update(0.125f);
    EXPECT_EQ(Describe(animator), "Idle");
}

// This transition has no exit time, so a single step of 0.1 s is enough to leave Idle early in its
// cycle.
TEST(Animator, AnyStateTransitionOnAFloatCondition) {
    AnimatorRuntime animator(Rifle());
    animator.SetFloat("Speed", 6.0f);
    animator.Update(0.1f);
    EXPECT_EQ(Describe(animator), "Run");  // no blend: duration 0
}

TEST(Animator, ParametersKeepDeclarationOrderAndDefaults) {
    const auto c = Rifle();
    ASSERT_EQ(c->parameters.size(), 4u);
    EXPECT_EQ(c->parameters[0].name, "Speed");
    EXPECT_EQ(c->parameters[3].name, "Weapon");
    AnimatorRuntime animator(c);
    EXPECT_FLOAT_EQ(animator.GetFloat("Speed"), 0.5f);
    EXPECT_TRUE(animator.GetBool("Crouch"));
    EXPECT_EQ(animator.GetInt("Weapon"), 2);
    animator.SetInt(AnimatorHash("Weapon"), 4);
    EXPECT_EQ(animator.GetInt("Weapon"), 4);
    EXPECT_EQ(animator.HumanBone("Hips"), "mixamo:Hips");
    EXPECT_FALSE(animator.HumanBone("Tail").has_value());
    ASSERT_EQ(c->humanBones.size(), 2u);
    // Bones keep the order of the JSON text; sorted by name, Head would come first.
    EXPECT_EQ(c->humanBones[0].first, "Hips");
}

TEST(Animator, PlayAndCrossFadeOnLayers) {
    AnimatorRuntime animator(Rifle());
    EXPECT_EQ(animator.LayerIndex("Upper"), 1);
    EXPECT_FLOAT_EQ(animator.LayerWeight(1), 0.5f);
    // Layer -1 reaches both layers here. The start is a fraction of the state's length: 0.75 is
    // 1.5 s into Run on Base and 3 s on Upper.
    animator.Play("Run", -1, 0.75f);  // both layers have Run
    EXPECT_EQ(animator.CurrentState(0).name, "Run");
    EXPECT_EQ(animator.CurrentState(1).name, "Run");
    EXPECT_FLOAT_EQ(animator.CurrentState(1).normalizedTime, 0.75f);
    animator.Play(AnimatorHash("Aim"), 1);
    EXPECT_TRUE(animator.CurrentState(1).IsName("Aim"));

    // CrossFade measures the blend in lengths of the state being left: 0.25 * 2 s = 0.5 s, reached
    // by 0.4 + 0.1. Idle's clock runs during the blend, so Idle is already half through its 1 s
    // when it takes over.
    animator.CrossFade("Idle", 0.25f, 0);  // a quarter of Run's 2 s
    EXPECT_TRUE(animator.IsInTransition(0));
    animator.Update(0.4f);
    EXPECT_TRUE(animator.IsInTransition(0));
    animator.Update(0.1f);
    EXPECT_FALSE(animator.IsInTransition(0));
    EXPECT_EQ(animator.CurrentState(0).name, "Idle");
    EXPECT_FLOAT_EQ(animator.CurrentState(0).normalizedTime, 0.5f);

    // The blend time is now in seconds, but the last argument is still a fraction: 0.5 of Run,
    // which is 1 s in.
    animator.CrossFadeInFixedTime("Run", 0.2f, 0, 0.5f);
    EXPECT_FLOAT_EQ(animator.NextState(0).normalizedTime, 0.5f);
    animator.SetSpeed(0.0f);  // speed 0 holds everything
    animator.Update(1.0f);
    EXPECT_TRUE(animator.IsInTransition(0));
    // Speed scales the step, so 0.1 s counts as 0.2 s and completes the blend.
    animator.SetSpeed(2.0f);
    animator.Update(0.1f);
    EXPECT_EQ(Describe(animator), "Run");
}

TEST(Animator, UnknownNamesWarnAndChangeNothing) {
    base::LogCapture log;
    AnimatorRuntime animator(Rifle());
    animator.SetFloat("Missing", 1.0f);
    animator.SetTrigger("Speed");  // a float, not a trigger
    animator.Play("Nowhere");
    // The controller has layers 0 and 1, so 7 is out of range and the state stays as it was.
    animator.Play("Idle", 7);
    EXPECT_TRUE(log.Contains("Parameter 'Missing' does not exist", base::LogLevel::Warning));
    EXPECT_TRUE(log.Contains("State 'Nowhere'", base::LogLevel::Warning));
    EXPECT_EQ(Describe(animator), "Idle");
    // A runtime without a controller accepts Update and answers with an invalid state.
    AnimatorRuntime empty;
    empty.Update(1.0f);
    EXPECT_FALSE(empty.CurrentState(0).IsValid());
}

// The event fires at 0.5 s, in the middle of the fourth Update. The test keeps no pointer of its
// own to the controller, so the swap may drop the last owner of the states in use, and Update has
// to cope with that before going on with the new controller.
TEST(Animator, EventReceiverMayReplaceTheControllerMidUpdate) {
    AnimatorRuntime animator(Rifle());
    animator.SetEventReceiver([&](const AnimationEvent&) { animator.SetController(Rifle()); });
    for (int i = 0; i < 8; ++i) animator.Update(0.125f);
    EXPECT_EQ(Describe(animator), "Idle");
}

// The whole message is compared, path included, so new wording in the parser needs a change here
// too. Indexes count from 0, and a duplicate is reported at the second of the two states.
TEST(AnimatorController, RejectsBadContentNamingThePath) {
    struct Case {
        std::string_view json;
        std::string_view error;
    };
    const Case cases[] = {
        {"{", "$: not valid JSON"},
        {R"({"layers": [{"name": "Base", "states": [{"name": "A", "transitions": [{"to": "B"}]}]}]})",
         "$.layers[0].states[0].transitions[0].to: unknown state 'B'"},
        {R"({"layers": [{"name": "Base", "states": [{"name": "A", "colour": 1}]}]})",
         "$.layers[0].states[0].colour: unknown field"},
        {R"({"parameters": [{"name": "P", "type": "Vector"}]})", "$.parameters[0].type: unknown parameter type 'Vector'"},
        {R"({"layers": [{"name": "Base", "states": [{"name": "A"}],
             "anyState": [{"to": "A", "conditions": [{"parameter": "Q"}]}]}]})",
         "$.layers[0].anyState[0].conditions[0].parameter: unknown parameter 'Q'"},
        {R"({"layers": [{"name": "Base", "states": [{"name": "A", "length": "long"}]}]})",
         "$.layers[0].states[0].length: expected a number"},
        {R"({"layers": [{"name": "Base", "states": [{"name": "A"}, {"name": "A"}]}]})",
         "$.layers[0].states[1]: duplicate state 'A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        std::string error;
        EXPECT_FALSE(AnimatorController::FromJson(c.json, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace engine
