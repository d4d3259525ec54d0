/*
 * Checks how a RigOutput on the main camera takes its view from the RigCamera objects in the
 * scene. Each test builds a Rig, adds rig cameras with a position and priority, and calls Advance
 * on the client; the chosen view shows up in the main camera's transform only after such a step.
 * The tests cover choice by priority, blending over time, a camera riding a track, one following a
 * bone, and noise laid over the view.
 */
#include <engine/render/CameraRig.h>

#include <engine/anim/AnimatorComponent.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/render/RenderComponents.h>

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace engine {
namespace {

// Members are built in the order they are declared and destroyed in reverse. The client therefore
// exists before the first scene object and outlives the references below it, and main exists
// before components are added to it.
struct Rig {
    Client client;
    Ref<SceneObject> main = SceneObject::Create("Main Camera");
    Ref<Camera> camera = main->AddComponent<Camera>();
    Ref<RigOutput> output = main->AddComponent<RigOutput>();

    Ref<RigCamera> Add(const std::string& name, glm::vec3 at, int priority, float fov = 60.0f) {
        auto object = SceneObject::Create(name);
        object->GetTransform().SetPosition(at);
        auto c = object->AddComponent<RigCamera>();
        c->priority = priority;
        c->fieldOfView = fov;
        return c;
    }
    glm::vec3 Shown() const { return main->GetTransform().Position(); }
};

TEST(CameraRig, TheOutputBlendsToTheHighestPriorityLiveCameraOverTheBlendTime) {
    Rig rig;
    rig.output->blendTime = 1.0f;
    auto wide = rig.Add("Wide", {0, 0, 0}, 10, 60.0f);
    auto close = rig.Add("Close", {10, 0, 0}, 5, 30.0f);
    rig.client.Advance(0.125);
    EXPECT_EQ(rig.output->ActiveCamera(), wide) << "the first view cuts";
    EXPECT_EQ(rig.Shown(), glm::vec3(0, 0, 0));
    EXPECT_FALSE(rig.output->IsBlending());

    close->priority = 20;
    // The step that notices the new priority already counts towards the blend. Two steps of 0.25
    // make half of the 1 s blend time, where x is 5 and the field of view is (60 + 30) / 2 = 45.
    // The steps are exact in binary, so four of them reach 1 without rounding and the end pose can
    // be compared exactly.
    rig.client.Advance(0.25);
    EXPECT_EQ(rig.output->ActiveCamera(), close);
    EXPECT_TRUE(rig.output->IsBlending());
    rig.client.Advance(0.25);
    EXPECT_NEAR(rig.Shown().x, 5.0f, 1e-4f) << "half the blend time: half the way (ease in-out)";
    EXPECT_NEAR(rig.camera->model.fieldOfView, 45.0f, 1e-3f);
    rig.client.Advance(0.25);
    EXPECT_GT(rig.Shown().x, 5.0f);
    rig.client.Advance(0.25);
    EXPECT_EQ(rig.Shown(), glm::vec3(10, 0, 0));
    EXPECT_FLOAT_EQ(rig.camera->model.fieldOfView, 30.0f);
    EXPECT_FALSE(rig.output->IsBlending());

    close->Owner()->SetActive(false);  // hidden: no longer live
    rig.client.Advance(0.25);
    rig.client.Advance(0.25);
    EXPECT_EQ(rig.output->ActiveCamera(), wide);
    EXPECT_NEAR(rig.Shown().x, 5.0f, 1e-4f) << "blends back";
    rig.client.Advance(0.25);
    rig.client.Advance(0.25);
    EXPECT_EQ(rig.Shown(), glm::vec3(0, 0, 0));

    wide->SetEnabled(false);
    rig.main->GetTransform().SetPosition({1, 2, 3});
    rig.client.Advance(0.125);
    EXPECT_TRUE(rig.output->ActiveCamera().IsNull());
    EXPECT_EQ(rig.Shown(), glm::vec3(1, 2, 3)) << "without a live rig camera the view is left alone";
}

TEST(CameraRig, EqualPrioritiesGoToTheCameraMadeLiveLast) {
    Rig rig;
    rig.output->blendTime = 0.0f;
    auto first = rig.Add("First", {1, 0, 0}, 10);
    auto second = rig.Add("Second", {2, 0, 0}, 10);
    rig.client.Advance(0.125);
    EXPECT_EQ(rig.output->ActiveCamera(), second);
    // Switching it off and on makes this camera the latest to go live, which settles the tie in
    // its favour with no change of priority. No step is needed between the two calls.
    first->Owner()->SetActive(false);
    first->Owner()->SetActive(true);
    rig.client.Advance(0.125);
    EXPECT_EQ(rig.output->ActiveCamera(), first);
    EXPECT_EQ(rig.Shown(), glm::vec3(1, 0, 0)) << "a blend time of 0 cuts";
}

TEST(CameraRig, ADollyCameraAtHalfStandsHalfwayAlongItsTrackAndLooksAtItsTarget) {
    Rig rig;
    auto trackObject = SceneObject::Create("Track");
    trackObject->GetTransform().SetPosition({0, 5, 0});
    auto track = trackObject->AddComponent<TrackPath>();
    // The two stretches are 4 and 16 long, 20 in all, so half the track is 10 along, whereas the
    // middle waypoint lies at 4. The points are local to the track object, whose height of 5 is
    // added to them.
    track->SetWaypoints({{0, 0, 0}, {4, 0, 0}, {20, 0, 0}}, false);
    auto target = SceneObject::Create("Target");
    target->GetTransform().SetPosition({10, 0, 10});
    auto dolly = rig.Add("Dolly", {0, 0, 0}, 10);
    dolly->body.type = RigBodyType::Dolly;
    dolly->body.path = track;
    dolly->body.position = 0.5f;
    dolly->lookAt = target;
    rig.client.Advance(0.125);
    const glm::vec3 halfway = track->EvaluatePosition(0.5f);
    EXPECT_NEAR(glm::distance(halfway, glm::vec3(10, 5, 0)), 0.0f, 1e-3f) << "by length, not by waypoint";
    EXPECT_NEAR(glm::distance(dolly->GetTransform().Position(), halfway), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(rig.Shown(), halfway), 0.0f, 1e-4f);
    const glm::vec3 toTarget = glm::normalize(target->GetTransform().Position() - halfway);
    EXPECT_NEAR(glm::dot(rig.main->GetTransform().Forward(), toTarget), 1.0f, 1e-4f);

    // The same field is now read as a length: 15 of the 20 units, not a fraction.
    dolly->body.positionUnits = PathUnits::Distance;
    dolly->body.position = 15.0f;
    rig.client.Advance(0.125);
    EXPECT_NEAR(glm::distance(rig.Shown(), glm::vec3(15, 5, 0)), 0.0f, 1e-3f);
}

TEST(CameraRig, ACameraFollowingARigsHeadBoneMovesWithTheBone) {
    Rig rig;
    auto agent = SceneObject::Create("Agent");
    auto head = SceneObject::Create("Head");
    head->GetTransform().SetParent(agent);
    head->GetTransform().SetLocalPosition({0, 1.7f, 0});
    std::string error;
    // The humanBones entry maps a bone name to the name of an object below the agent. That is how
    // followBone leads from the agent to its head, even before the first step.
    auto controller = AnimatorController::FromJson(
        R"({"layers": [{"name": "Base", "states": [{"name": "Idle"}]}], "humanBones": {"Head": "Head"}})", &error);
    ASSERT_TRUE(controller) << error;
    agent->AddComponent<Animator>()->SetController(std::make_shared<const AnimatorController>(*controller));
    auto closeUp = rig.Add("CloseUp", {0, 0, 0}, 10);
    closeUp->follow = agent;
    closeUp->followBone = "Head";
    closeUp->followOffset = {0, 0, 2};
    closeUp->lookAt = head;
    EXPECT_EQ(closeUp->FollowTarget(), head);
    rig.client.Advance(0.125);
    // The head at (0, 1.7, 0) plus the offset (0, 0, 2). After the moves below, the head is at (3,
    // 1.2, 0), so the view must land at (3, 1.2, 2).
    EXPECT_NEAR(glm::distance(rig.Shown(), glm::vec3(0, 1.7f, 2)), 0.0f, 1e-4f);

    agent->GetTransform().SetPosition({3, 0, 0});
    head->GetTransform().SetLocalPosition({0, 1.2f, 0});  // the character crouches
    rig.client.Advance(0.125);
    EXPECT_NEAR(glm::distance(rig.Shown(), glm::vec3(3, 1.2f, 2)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(rig.main->GetTransform().Forward(), glm::vec3(0, 0, -1)), 1.0f, 1e-4f);
}

TEST(CameraRig, NoiseWithGainZeroLeavesThePoseUnchanged) {
    Rig rig;
    auto shaky = rig.Add("Shaky", {4, 3, 2}, 10);
    shaky->Owner()->GetTransform().SetEulerAngles({10, 20, 0});
    auto noise = shaky->Owner()->AddComponent<RigNoise>();
    noise->positionAmplitude = {1, 1, 1};
    noise->rotationAmplitude = {5, 5, 5};
    noise->amplitudeGain = 0.0f;
    EXPECT_EQ(shaky->Noise(), noise);
    // The pose is compared exactly on each step, since a gain of 0 has to cancel the amplitudes
    // completely and not just make them small.
    for (int i = 0; i < 5; ++i) {
        rig.client.Advance(0.125);
        EXPECT_EQ(rig.Shown(), glm::vec3(4, 3, 2));
        EXPECT_EQ(rig.main->GetTransform().Rotation(), shaky->GetTransform().Rotation());
    }
    noise->amplitudeGain = 1.0f;
    float wandered = 0.0f;
    // Noise may pass close to zero on a single step, so the largest distance over the 1 s is kept
    // instead of the last one.
    for (int i = 0; i < 8; ++i) {
        rig.client.Advance(0.125);
        wandered = std::max(wandered, glm::distance(rig.Shown(), glm::vec3(4, 3, 2)));
    }
    EXPECT_GT(wandered, 0.01f);
    EXPECT_EQ(shaky->GetTransform().Position(), glm::vec3(4, 3, 2)) << "noise moves the view, not the rig camera";
}

}  // namespace
}  // namespace engine
