// The cinematic shots on real frames: a shot moves the rig camera along its dolly track at its
// speed and holds half a second before it completes; an index outside the list is refused.
#include "../../tests/TestClient.h"

#include <game/match/CinematicManager.h>

#include <base/Log.h>
#include <engine/core/SceneObject.h>
#include <engine/render/CameraRig.h>

#include <gtest/gtest.h>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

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

TEST(Cinematics, AShotTravelsItsTrackAtItsSpeedThenHoldsHalfASecond) {
    RunGameClient([](engine::Client& client) {
        const Ref<CinematicManager> cinematics = MakeCinematics(false);
        int completed = 0;
        (void)cinematics->cameraShots[0].onComplete.AddListener([&] { ++completed; });
        client.Advance(0.02);
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf()) << "hidden until a shot";

        cinematics->PlayClip();
        EXPECT_TRUE(cinematics->cinematicCamera->Owner()->IsActiveSelf());
        EXPECT_EQ(cinematics->cinematicCamera->lookAt, cinematics->cameraShots[0].target);
        Play(client, 10.0);
        EXPECT_NEAR(cinematics->cinematicCamera->Body().position, 0.5f, 0.01f) << "20 track units at 1 a second";
        Play(client, 10.2);
        EXPECT_FLOAT_EQ(cinematics->cinematicCamera->Body().position, 1.0f);
        EXPECT_EQ(completed, 0) << "it holds half a second at the end";
        Play(client, 0.5);
        EXPECT_EQ(completed, 1);
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf());

        base::LogCapture log;
        cinematics->PlayCinematic(1);
        cinematics->PlayCinematic(-1);
        EXPECT_TRUE(log.Contains("Invalid shot index.", base::LogLevel::Error));
        EXPECT_FALSE(cinematics->cinematicCamera->Owner()->IsActiveSelf());
    });
}

}  // namespace
}  // namespace game::test
