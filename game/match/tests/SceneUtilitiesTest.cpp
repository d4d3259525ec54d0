// Scene presentation helpers on real frames: the mouse orbit and its pitch limits, the random
// shake and its restore, the noise ramp of a rig camera, the idle variations of an animator
// state, the walked-distance recorder and the trailer menu's number fields.
#include "../../tests/TestClient.h"

#include <game/GameTypes.h>
#include <game/match/GameScene/BoredAnimation.h>
#include <game/match/GameScene/CameraOrbit.h>
#include <game/match/GameScene/CameraShake.h>
#include <game/match/GameScene/NoiceManager.h>
#include <game/match/GameScene/TrailerData.h>
#include <game/match/GameScene/TrailerMenuScript.h>
#include <game/match/GameScene/WalkDistanceCalculater.h>

#include <engine/anim/Animator.h>
#include <engine/anim/AnimatorComponent.h>
#include <engine/content/Scenes.h>
#include <engine/core/Random.h>
#include <engine/core/SceneObject.h>
#include <engine/platform/InputSystem.h>
#include <engine/render/CameraRig.h>
#include <engine/ui/Controls.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <fstream>
#include <set>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Advances the client in fixed frames. The 1e-9 margin absorbs rounding in the summed `t`: 0.5 s
// at 0.02 gives 25 frames, and without it a sum landing just under 0.5 would add a 26th.
void Play(engine::Client& client, double seconds, double step = 0.02) {
    for (double t = 0; t < seconds - 1e-9; t += step) client.Advance(step);
}

// Folds an angle into -180 up to, but not including, 180, so that a small negative turn stored as
// 359 is measured as -1: 359 + 540 = 899, the remainder by 360 is 179, less 180 is -1. The input
// must be at least -540, since `fmod` keeps the sign of a negative sum.
float Signed(float degrees) {
    const float d = std::fmod(degrees + 540.0f, 360.0f) - 180.0f;
    return d;
}

/// A client on a content folder of two empty scenes, the hub and a level, with the game's types.
void RunInScenes(const std::function<void(engine::Client&)>& body) {
    // Both folders are locals of this function, so they outlive the client, which exists only
    // inside the callback further down.
    sf_test::TempFolder content("sf-scene-utils");
    std::filesystem::create_directories(content.Path() / "scenes");
    // The index and the loop below name the same scenes; a scene added to one list has to be added
    // to the other as well.
    std::ofstream(content.Path() / "scenes/index.json") << R"({"scenes": ["HomeScene", "Yard", "TrailerMenuScene"]})";
    for (const char* name : {"HomeScene", "Yard", "TrailerMenuScene"}) {
        std::ofstream(content.Path() / "scenes" / (std::string(name) + ".scene.json")) << R"({"format": "scene/1", "objects": []})";
    }
    sf_test::TempFolder data("sf-scene-utils-data");
    RunClient(data.Path(), content.Path(), [&] {
        engine::Client client;
        // The executor is global while the client is local to this callback, so it is cleared
        // again before the client is destroyed. A failing ASSERT inside `body` returns from `body`
        // alone, and the clearing still runs.
        engine::SetMainLoopExecutor(client.GetDispatcher());
        game::RegisterGameTypes();
        body(client);
        engine::SetMainLoopExecutor(nullptr);
    });
}

// A load is requested first and takes effect on a later frame, hence the `Advance` before the
// active scene is compared. The ASSERTs return from this helper only; the calling test carries on
// after a failure.
void LoadScene(engine::Client& client, const char* name) {
    ASSERT_TRUE(engine::Scenes::Load(name).Ok());
    client.Advance(0.02);
    ASSERT_EQ(engine::Scenes::Active()->Name(), name);
}

TEST(SceneUtilities, OrbitHoldsThePitchBetweenMinus30And90AndLeavesTheYawFree) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> pivot = SceneObject::Create("Pivot");
        const Ref<SceneObject> camera = SceneObject::Create("Camera", pivot);
        const Ref<CameraOrbit> orbit = camera->AddComponent<CameraOrbit>();
        // `y` holds the pitch and `x` the yaw. Starting at 88 puts the pitch two degrees under its
        // upper limit, so a short push is enough to reach it.
        orbit->_LocalRotation = {0.0f, 88.0f, 0.0f};
        engine::InputState& input = engine::Input::Current();
        client.Advance(0.02);
        ASSERT_EQ(orbit->_XForm_Parent, pivot);

        // Two unit quaternions have a dot product of 1 only when they are equal, so one number
        // compares the whole orientation before and after the idle half second.
        const glm::quat still = pivot->GetTransform().Rotation();
        Play(client, 0.5);
        EXPECT_FLOAT_EQ(glm::dot(still, pivot->GetTransform().Rotation()), 1.0f) << "no mouse, no turn";

        input.SetAxis("Mouse Y", -1.0f);  // further down at the top
        Play(client, 0.2);
        // Ten frames of pushing end on 90 itself, not near it: the stored pitch is clamped, so no
        // surplus builds up that would have to be undone first.
        EXPECT_FLOAT_EQ(orbit->_LocalRotation.y, 90.0f);
        input.SetAxis("Mouse Y", 1.0f);
        Play(client, 0.1);
        EXPECT_LT(orbit->_LocalRotation.y, 90.0f) << "moving up lowers it";
        // The pitch now has to fall by up to 120 degrees, from the upper limit to -30; two seconds
        // leave time to arrive and to keep pushing against the lower limit.
        Play(client, 2.0);
        EXPECT_FLOAT_EQ(orbit->_LocalRotation.y, -30.0f);
        input.SetAxis("Mouse Y", 0.0f);

        input.SetAxis("Mouse X", 1.0f);
        Play(client, 2.0);
        EXPECT_GT(orbit->_LocalRotation.x, 360.0f) << "the yaw is not clamped";
        input.SetAxis("Mouse X", 0.0f);
        Play(client, 1.0);  // the pivot settles on the target
        // Pitch goes to the X axis and yaw to the Y axis, so the two stored components swap places
        // here. The absolute value is needed because a quaternion and its negative are the same
        // rotation, and a yaw beyond 360 degrees can flip the sign. A dot above 0.99 means less
        // than about 16 degrees apart.
        const glm::quat target(glm::radians(glm::vec3(orbit->_LocalRotation.y, orbit->_LocalRotation.x, 0.0f)));
        EXPECT_GT(std::abs(glm::dot(target, pivot->GetTransform().Rotation())), 0.99f);
    });
}

TEST(SceneUtilities, ShakeStaysWithinItsMagnitudeAndEndsOnTheRememberedRotation) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> holder = SceneObject::Create("Cam");
        // A pose away from zero, so that ending on the remembered rotation can be told from ending
        // on no rotation at all.
        holder->GetTransform().SetLocalEulerAngles({10.0f, 20.0f, 0.0f});
        const glm::quat before = holder->GetTransform().LocalRotation();
        const Ref<CameraShake> shake = holder->AddComponent<CameraShake>();
        client.Advance(0.02);
        shake->StartRoutine(shake->Shake(0.5f, 2.0f));
        float largest = 0.0f;
        // Twenty frames cover 0.4 s of the 0.5 s shake, so the samples are taken while it runs.
        // The first is read before any frame has passed, which means the routine has to take its
        // first step inside `StartRoutine`.
        for (int i = 0; i < 20; ++i) {
            const glm::vec3 e = holder->GetTransform().LocalEulerAngles();
            for (int axis = 0; axis < 3; ++axis) largest = std::max(largest, std::abs(Signed(e[axis])));
            client.Advance(0.02);
        }
        // The holder stood at 10 and 20 degrees, yet no sampled angle may exceed 2: the shake sets
        // the local angles and does not add to the pose. The small extra allows for rounding when
        // the rotation is read back as Euler angles.
        EXPECT_LE(largest, 2.0f + 1e-3f);
        EXPECT_GT(largest, 0.0f);
        Play(client, 0.5);
        EXPECT_EQ(shake->RunningRoutineCount(), 0u);
        EXPECT_GT(glm::dot(before, holder->GetTransform().LocalRotation()), 0.99999f);

        // The pose changes between two shakes of the same component. The second must end on this
        // new pose, so the rotation to restore cannot be one kept from the component's start or
        // from the first shake.
        holder->GetTransform().SetLocalEulerAngles({0.0f, 45.0f, 0.0f});
        const glm::quat second = holder->GetTransform().LocalRotation();
        shake->StartRoutine(shake->Shake(0.0f, 5.0f));
        client.Advance(0.02);
        EXPECT_GT(glm::dot(second, holder->GetTransform().LocalRotation()), 0.99999f) << "no time: only restores";
    });
}

TEST(SceneUtilities, NoiseRampsLinearlyToItsTargetAndEndsExactlyOnIt) {
    RunGameClient([](engine::Client& client) {
        const Ref<SceneObject> rig = SceneObject::Create("VirtualCam");
        const Ref<engine::RigCamera> camera = rig->AddComponent<engine::RigCamera>();
        const Ref<engine::RigNoise> noise = rig->AddComponent<engine::RigNoise>();
        noise->amplitudeGain = 0.0f;
        const Ref<NoiceManager> manager = SceneObject::Create("Noise")->AddComponent<NoiceManager>();
        // The camera has to be assigned before the first frame: the test never sets `noise`, and
        // after that frame the manager must have found it through the camera.
        manager->virtualCamera = camera;
        const Ref<NoiceManager> unassigned = SceneObject::Create("Loose")->AddComponent<NoiceManager>();
        client.Advance(0.02);
        ASSERT_EQ(manager->noise, noise);
        EXPECT_FALSE(unassigned->noise);
        unassigned->EnableNoiseEffect();  // nothing to drive: no routine, no crash
        EXPECT_EQ(unassigned->RunningRoutineCount(), 0u);

        manager->EnableNoiseEffect();
        Play(client, 0.5);
        // Half a second gives half the gain, a ramp of 1 per second. The tolerance of 0.06 is
        // three frames' worth of ramp at 0.02 s each.
        EXPECT_NEAR(noise->amplitudeGain, 0.5f, 0.06f);
        // 1.2 s in total is past the end of the one-second ramp, so the gain must rest on its
        // target without overshooting.
        Play(client, 0.7);
        EXPECT_FLOAT_EQ(noise->amplitudeGain, 1.0f);

        manager->PlayOnce();  // on (already), 0.5 s, then off over 1 s
        // 0.4 s lies inside the 0.5 s hold, so the gain is still full. The 1.4 s that follow bring
        // the total to 1.8 s, past the 1.5 s that hold and fade take together.
        Play(client, 0.4);
        EXPECT_FLOAT_EQ(noise->amplitudeGain, 1.0f);
        Play(client, 1.4);
        EXPECT_FLOAT_EQ(noise->amplitudeGain, 0.0f);
    });
}

// One looping state of one second with three variations. Variation n is played at the parameter
// value 2n - 1, so 1, 3 and 5 are the values to look for, and 2n - 2 is the value it returns to.
constexpr const char* kIdle = R"({"name": "Idle", "parameters": [{"name": "BoredAnimation", "type": "Float"}],
  "layers": [{"name": "Base", "states": [{"name": "Idle", "length": 1, "loop": true, "behaviours": [
    {"type": "BoredAnimation", "fields": {"_timeuntilBored": 0.5, "_numberOfBoredAnimation": 3}}]}]}]})";

TEST(SceneUtilities, IdleVariationsDriveTheParameterToOneThreeOrFiveAndBack) {
    RunGameClient([](engine::Client& client) {
        // A fixed seed makes the drawn variations the same on each run; the expectation below that
        // at least two different ones appear depends on the draw.
        engine::Random::Shared().Seed(41);
        std::string error;
        const auto controller = engine::AnimatorController::FromJson(kIdle, &error);
        ASSERT_TRUE(controller.has_value()) << error;
        const Ref<engine::Animator> animator = SceneObject::Create("Soldier")->AddComponent<engine::Animator>();
        animator->SetController(std::make_shared<const engine::AnimatorController>(*controller));
        std::set<int> reached;
        float highest = 0.0f;
        bool backToEven = false;
        // -1 means that no variation has been reached yet, so the zeros at the beginning are not
        // taken for a return.
        int lastOdd = -1;
        // 4000 frames of 0.01 s make 40 s, forty loops of the one-second state.
        for (int frame = 0; frame < 4000; ++frame) {
            client.Advance(0.01);
            const float value = animator->GetFloat("BoredAnimation");
            highest = std::max(highest, value);
            const float nearest = std::round(value);
            // The parameter is damped and passes through values in between; only those within 0.02
            // of a whole number count as arrived. 2.99 is read as 3, while 2.9 is ignored.
            if (std::abs(value - nearest) < 0.02f) {
                const int whole = static_cast<int>(nearest);
                if (whole % 2 == 1) {
                    reached.insert(whole);
                    // Kept so that the return is checked against the variation just played: after
                    // 3, which is n = 2, the matching rest value is 2.
                    lastOdd = whole;
                } else if (lastOdd >= 0 && whole == lastOdd - 1) {
                    backToEven = true;
                }
            }
        }
        EXPECT_LE(highest, 5.0f + 1e-3f);
        ASSERT_FALSE(reached.empty()) << "a variation played";
        for (int v : reached) EXPECT_TRUE(v == 1 || v == 3 || v == 5) << v;
        EXPECT_GE(reached.size(), 2u) << "forty loops draw more than one variation";
        EXPECT_TRUE(backToEven) << "after its loop the parameter is damped back to 2n - 2";
    });
}

TEST(SceneUtilities, WalkedDistanceCountsMovesAboveTheThresholdAndNothingInTheHub) {
    RunInScenes([](engine::Client& client) {
        LoadScene(client, "Yard");
        const Ref<SceneObject> walker = SceneObject::Create("Walker");
        const Ref<WalkDistanceCalculater> meter = walker->AddComponent<WalkDistanceCalculater>();
        client.Advance(0.02);
        // The first frame records the starting position, which is why the count below is 11 for
        // ten steps.
        ASSERT_EQ(meter->points.size(), 1u);
        Play(client, 3.0);
        EXPECT_EQ(meter->points.size(), 1u) << "standing still records nothing";
        EXPECT_FLOAT_EQ(meter->totalWalkedDistance(), 0.0f);

        for (int step = 1; step <= 10; ++step) {
            walker->GetTransform().SetPosition({static_cast<float>(step), 0.0f, 0.0f});
            Play(client, 1.0);
        }
        // This move is only 0.05 long. The tolerance of 0.01 on the total is smaller than that, so
        // counting the move by mistake would fail the check.
        walker->GetTransform().SetPosition({10.05f, 0.0f, 0.0f});  // below the 0.1 threshold
        Play(client, 1.5);
        EXPECT_NEAR(meter->totalWalkedDistance(), 10.0f, 0.01f);
        EXPECT_EQ(meter->points.size(), 11u);

        LoadScene(client, "HomeScene");
        const Ref<SceneObject> hubWalker = SceneObject::Create("HubWalker");
        const Ref<WalkDistanceCalculater> hubMeter = hubWalker->AddComponent<WalkDistanceCalculater>();
        client.Advance(0.02);
        // The move is far above the threshold and the wait longer than the one second that was
        // enough per step in the level, so the empty list comes from the scene. Not even a
        // starting point is recorded here.
        hubWalker->GetTransform().SetPosition({5.0f, 0.0f, 0.0f});
        Play(client, 2.5);
        EXPECT_TRUE(hubMeter->points.empty());
        EXPECT_FLOAT_EQ(hubMeter->totalWalkedDistance(), 0.0f);
    });
}

TEST(SceneUtilities, TrailerMenuStoresItsNumbersAndABadFieldGivesZero) {
    RunInScenes([](engine::Client& client) {
        LoadScene(client, "TrailerMenuScene");
        const Ref<SceneObject> keeper = SceneObject::Create("TrailerData");
        const Ref<TrailerData> data = keeper->AddComponent<TrailerData>();
        const Ref<SceneObject> menuObject = SceneObject::Create("Menu");
        const Ref<TrailerMenuScript> menu = menuObject->AddComponent<TrailerMenuScript>();
        menu->loading = SceneObject::Create("Loading");
        auto field = [&](const char* text) {
            const Ref<ui::TextField> f = SceneObject::Create("Field")->AddComponent<ui::TextField>();
            f->SetText(text);
            return f;
        };
        // The five fields cover a whole number, a word, a number between blanks, an empty text and
        // a fraction. The word and the empty text must both give zero, the blanks must not matter.
        menu->HumanTxt = field("12");
        menu->ManukaTxt = field("many");
        menu->FogTxt = field(" 0.25 ");
        menu->smoothDampTxt = field("");
        menu->MovementText = field("1.5");
        client.Advance(0.02);
        ASSERT_EQ(TrailerData::instance, data);
        EXPECT_FALSE(menu->loading->IsActiveSelf());

        menu->LoadScene("Yard");
        EXPECT_TRUE(menu->loading->IsActiveSelf());
        // The numbers are checked before the next frame, so `LoadScene` has to store them during
        // the call itself, while the menu's scene is still there.
        EXPECT_EQ(data->HumanCount, 12);
        EXPECT_EQ(data->ManukaCount, 0);
        EXPECT_FLOAT_EQ(data->fogValue, 0.25f);
        EXPECT_FLOAT_EQ(data->smoothDamp, 0.0f);
        EXPECT_FLOAT_EQ(data->movement, 1.5f);
        client.Advance(0.02);
        EXPECT_EQ(engine::Scenes::Active()->Name(), "Yard");
        EXPECT_EQ(TrailerData::instance, data) << "kept across the load";

        // The key is held for exactly one frame, so it counts as a single press; the frames after
        // the release give the requested load time to finish.
        engine::Input::Current().PressKey(engine::kBackKey);
        client.Advance(0.02);
        engine::Input::Current().ReleaseKey(engine::kBackKey);
        Play(client, 0.1);
        EXPECT_EQ(engine::Scenes::Active()->Name(), "TrailerMenuScene");
    });
}

}  // namespace
}  // namespace game::test
