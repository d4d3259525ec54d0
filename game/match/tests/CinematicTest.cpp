// The cinematic shots on real frames: a shot moves the rig camera along its dolly track at its
// speed and holds half a second before it completes; an index outside the list is refused. The
// plane fly-in reaches its end in its time, sets the missions up, starts the level 1.5 s later,
// flies out and removes the plane, and plays the opening shot only when the level has one.
#include "../../tests/TestClient.h"
#include "WatchedLevel.h"

#include <game/core/GameManager.h>
#include <game/hud/LevelUI.h>
#include <game/hud/OnScreenControlManager.h>
#include <game/match/CinematicManager.h>
#include <game/match/GameScene/LevelManager.h>
#include <game/match/PlanePath.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Clock.h>
#include <engine/render/CameraRig.h>
#include <engine/render/RenderComponents.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Builds a manager with one shot on a straight track of 20 units. The shot is in the list whatever
// the argument says; opening sets just the flag, so the fly-in test shows that the flag decides
// whether it plays.
Ref<CinematicManager> MakeCinematics(bool opening) {
    const Ref<SceneObject> holder = SceneObject::Create("Cinematics");
    const Ref<CinematicManager> cinematics = holder->AddComponent<CinematicManager>();
    cinematics->isInitialClipAdded = opening;
    cinematics->cinematicCamera = SceneObject::Create("CinematicCamera")->AddComponent<engine::RigCamera>();
    const Ref<engine::TrackPath> track = SceneObject::Create("Track")->AddComponent<engine::TrackPath>();
    track->SetWaypoints({glm::vec3(0), glm::vec3(20, 0, 0)}, false);
    CameraShot shot;
    shot.shotName = "Opening";
    shot.dollyTrack = track;
    shot.target = SceneObject::Create("Target");
    cinematics->cameraShots.push_back(std::move(shot));
    return cinematics;
}

// Timeline at one unit a second: travel ends at 20 s, the hold at 20.5 s. The checks fall at 10 s,
// 20.2 s and 20.7 s.
TEST(Cinematics, AShotTravelsItsTrackAtItsSpeedThenHoldsHalfASecond) {
    RunGameClient([](engine::Client& client) {
        const Ref<CinematicManager> cinematics = MakeCinematics(false);
        int completed = 0;
        (void)cinematics->cameraShots[0].onComplete.AddListener([&] { ++completed; });
        // One frame lets the manager start and hide the camera, which was created active.
        client.Advance(0.02);
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf()) << "hidden until a shot";

        cinematics->PlayClip();
        EXPECT_TRUE(cinematics->cinematicCamera->Owner()->IsActiveSelf());
        EXPECT_EQ(cinematics->cinematicCamera->lookAt, cinematics->cameraShots[0].target);
        Play(client, 10.0);
        // The position is a fraction of the track and not a distance: 10 of 20 units is 0.5.
        EXPECT_NEAR(cinematics->cinematicCamera->Body().position, 0.5f, 0.01f) << "20 track units at 1 a second";
        // 20.2 s in all, which is past the travel but inside the hold, so the position stays at
        // its end value of 1 and nothing has completed.
        Play(client, 10.2);
        EXPECT_FLOAT_EQ(cinematics->cinematicCamera->Body().position, 1.0f);
        EXPECT_EQ(completed, 0) << "it holds half a second at the end";
        Play(client, 0.5);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf());

        base::LogCapture log;
        // The list holds one shot, so 1 is just past its end and -1 just before its start. One
        // logged error would satisfy the log check; the camera staying hidden covers both calls.
        cinematics->PlayCinematic(1);
        cinematics->PlayCinematic(-1);
        EXPECT_TRUE(log.Contains("Invalid shot index.", base::LogLevel::Error));
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf());
    });
}

TEST(PlaneFlyIn, TheLevelStartsOneAndAHalfSecondsAfterThePlaneArrivesAndTheOpeningShotOnlyWhenThereIsOne) {
    // Both cases run the same sequence in a client of their own, so no plane, level or camera is
    // carried from one to the other.
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening);
        RunGameClient([&](engine::Client& client) {
            GameManager::currentGameMode(GameMode::StoryMode);
            const Ref<WatchedLevel> level = SceneObject::Create("Level")->AddComponent<WatchedLevel>();
            const Ref<LevelUI> hud = SceneObject::Create("HUD")->AddComponent<LevelUI>();
            // The controls must hang on the HUD before EntryPlane, which locks them through it.
            hud->onScreenControlManager = SceneObject::Create("Controls")->AddComponent<OnScreenControlManager>();
            const Ref<CinematicManager> cinematics = MakeCinematics(opening);
            const Ref<PlanePath> plane = SceneObject::Create("PlanePath")->AddComponent<PlanePath>();
            const auto point = [](const char* name, glm::vec3 at) {
                const Ref<SceneObject> o = SceneObject::Create(name);
                o->GetTransform().SetPosition(at);
                return o;
            };
            plane->PlaneEntry = {point("Entry0", {0, 50, -100}), point("Entry1", {0, 30, 0})};
            plane->PlaneExit = {point("Exit0", {0, 60, 200})};
            plane->PlaneObject = SceneObject::Create("Plane");
            plane->planeCamera = SceneObject::Create("PlaneCamera")->AddComponent<engine::Camera>();
            // The component was enabled when it was added, with its point lists still empty.
            // Switching the object off and on after the points are set builds the line from them.
            plane->Owner()->SetActive(false);
            plane->Owner()->SetActive(true);  // the fly-in line is made when it is enabled
            int entered = 0, exited = 0;
            (void)plane->OnEntryCompelte.AddListener([&] { ++entered; });
            (void)plane->OnExitCompelte.AddListener([&] { ++exited; });
            client.Advance(0.02);
            EXPECT_EQ(PlanePath::instance, plane);
            EXPECT_FALSE(plane->planeCamera->useOcclusionCulling);

            plane->EntryPlane();
            EXPECT_TRUE(hud->onScreenControlManager->disableAllControll());
            double arrivedAt = -1;
            // Steps frame by frame and stops in the frame of the arrival, so arrivedAt is exact to
            // one step. The bound of 2.5 s leaves half a second to spare over the two-second
            // flight and keeps a broken fly-in from looping forever.
            for (double t = 0; t < 2.5 && entered == 0; t += 0.02) {
                client.Advance(0.02);
                if (entered == 1) arrivedAt = engine::Clock::Current().Time();
            }
            ASSERT_EQ(entered, 1) << "the fly-in takes its two seconds";
            // The plane must end on the last entry point, not merely near the end of its time.
            EXPECT_LT(glm::distance(plane->PlaneObject->GetTransform().Position(), glm::vec3(0, 30, 0)), 0.01f);
            EXPECT_EQ(level->setUps, 1) << "the missions are set up under the fade";
            // Set-up and start are separate steps: at arrival the first has run and the second is
            // still 1.5 s away.
            EXPECT_TRUE(level->startedAt.empty());
            // Just past the 1.5 s delay, and far short of the 20.5 s the opening shot lasts, so
            // its camera is still on when it is checked below.
            Play(client, 1.6);
            ASSERT_EQ(level->startedAt.size(), 1U);
            // The tolerance covers the 0.02 s frames, as the start can fall on the frame after the
            // delay ends.
            EXPECT_NEAR(level->startedAt[0] - arrivedAt, 1.5, 0.05);
            EXPECT_FALSE(plane->planeCamera->Owner()->IsActiveSelf());
            EXPECT_EQ(cinematics->cinematicCamera->Owner()->IsActiveSelf(), opening);
            // Without an opening shot the controls are free again once the level starts.
            if (!opening) {
                EXPECT_FALSE(hud->onScreenControlManager->disableAllControll());
            }
            // Together with the 1.6 s above, 6.7 s after the arrival; the fly-out has ended by
            // then, but its 2 s removal delay has not.
            Play(client, 5.1);
            EXPECT_EQ(exited, 1);
            // Held separately so that the check below doesn't depend on what the path component
            // does with its own reference when it removes the plane.
            const Ref<SceneObject> model = plane->PlaneObject;
            Play(client, 2.1);
            EXPECT_TRUE(!model || model->IsPendingDestroy()) << "the plane is gone 2 s after the fly-out";
            // The fly-out and the removal must not set up or start the level a second time.
            EXPECT_EQ(level->setUps, 1);
            EXPECT_EQ(level->startedAt.size(), 1U);
        });
    }
}

}  // namespace
}  // namespace game::test
