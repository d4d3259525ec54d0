/*
 * Checks that CameraShaker moves and turns a camera for a limited time and then gives back its
 * pose. The tests start shakes, advance the client in small steps, and compare the transform with
 * the one stored before. Also covered are a camera moved by other code during a shake, shakes with
 * no duration, and a shaker switched off halfway.
 */
#include <engine/render/CameraShake.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace engine {
namespace {

TEST(CameraShake, AShakeMovesTheCameraThenFadesOutToTheExactOriginalPose) {
    Client client;
    auto camera = SceneObject::Create("Camera");
    camera->GetTransform().SetLocalPosition({1.5f, 2.0f, -7.25f});
    camera->GetTransform().SetLocalEulerAngles({12.0f, 33.0f, 0.0f});
    const glm::vec3 position = camera->GetTransform().LocalPosition();
    const glm::quat rotation = camera->GetTransform().LocalRotation();
    auto shaker = camera->AddComponent<CameraShaker>();
    EXPECT_EQ(CameraShaker::Instance(), shaker);

    shaker->ShakeOnce(3.0f, 10.0f, 0.1f, 0.5f);
    shaker->ShakeOnce(CameraShakeValues{1.0f, 4.0f, 0.0f, 0.25f});  // shakes add up
    EXPECT_EQ(shaker->ActiveShakes(), 2u);
    float moved = 0.0f;
    float turned = 0.0f;
    int frames = 0;
    // The longer shake decides how long the loop runs: 0.1 + 0.5 = 0.6 s is 36 steps of 1/60 s,
    // within the 30 to 40 allowed below. The cap of 200 ends the loop if a shake never finishes.
    while (shaker->ActiveShakes() > 0 && frames < 200) {
        client.Advance(1.0 / 60.0);
        ++frames;
        moved = std::max(moved, glm::distance(camera->GetTransform().LocalPosition(), position));
        turned = std::max(turned, glm::degrees(glm::angle(glm::inverse(rotation) * camera->GetTransform().LocalRotation())));
    }
    EXPECT_EQ(shaker->ActiveShakes(), 0u);
    EXPECT_GE(frames, 30) << "lasts its fade-in and fade-out, 0.6 s";
    EXPECT_LE(frames, 40);
    EXPECT_GT(moved, 0.01f);
    EXPECT_GT(turned, 0.1f);
    // The comparison is exact on purpose: a small remainder from adding and removing offsets would
    // fail it.
    EXPECT_EQ(camera->GetTransform().LocalPosition(), position);
    EXPECT_EQ(camera->GetTransform().LocalRotation(), rotation);
}

TEST(CameraShake, ShakesAboutWhereOthersMoveTheObjectAndRefusesEmptyShakes) {
    Client client;
    auto camera = SceneObject::Create("Camera");
    auto shaker = camera->AddComponent<CameraShaker>();
    shaker->ShakeOnce(2.0f, 5.0f, 0.0f, 0.0f);  // no time to shake in
    shaker->ShakeOnce(-1.0f, 5.0f, -2.0f, -3.0f);
    EXPECT_EQ(shaker->ActiveShakes(), 0u);

    shaker->ShakeOnce(2.0f, 5.0f, 0.0f, 1.0f);
    client.Advance(0.25);
    client.Advance(0.25);
    camera->GetTransform().SetLocalPosition({0.0f, 5.0f, 0.0f});  // the game moves the camera mid-shake
    // Half of the 1 s shake has passed, and ten steps of 0.125 s add 1.25 s, so it ends in this
    // loop. The camera must then rest where it was put, not at the place where the shake began.
    for (int i = 0; i < 10; ++i) client.Advance(0.125);
    EXPECT_EQ(shaker->ActiveShakes(), 0u);
    EXPECT_EQ(camera->GetTransform().LocalPosition(), glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(camera->GetTransform().LocalRotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    shaker->ShakeOnce(2.0f, 5.0f, 0.0f, 1.0f);
    client.Advance(0.25);
    camera->SetActive(false);  // a switched-off shaker drops its shakes and leaves the pose
    EXPECT_EQ(camera->GetTransform().LocalPosition(), glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_TRUE(CameraShaker::Instance().IsNull()) << "no live instance";
}

}  // namespace
}  // namespace engine
