// The follower on real frames: it walks to a spot short of its target at its own height and
// turns to face it, each until its stop condition.
#include <game/player/FollowTarget.h>

#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

TEST(FollowTarget, WithADistanceItStopsTurningWithinFiveDegreesButKeepsFollowingThePosition) {
    engine::Client client;
    const Ref<SceneObject> target = SceneObject::Create("Mineral");
    target->GetTransform().SetPosition({4, 0, 3});
    const Ref<SceneObject> body = SceneObject::Create("Player");
    const Ref<FollowTarget> follow = body->AddComponent<FollowTarget>();
    follow->StartFollowPositionRotation(target, 1.0f);
    for (int i = 0; i < 200; ++i) client.Advance(0.02);
    EXPECT_FALSE(follow->rot_IsUpdating);
    const glm::vec3 at = body->GetTransform().Position();
    const glm::vec3 forward = body->GetTransform().Forward();
    const glm::vec3 to = glm::normalize(glm::vec3(4 - at.x, 0, 3 - at.z));
    EXPECT_LT(glm::degrees(std::acos(std::min(1.0f, glm::dot(glm::normalize(glm::vec3(forward.x, 0, forward.z)), to)))), 5.5f);
    EXPECT_FLOAT_EQ(at.y, 0.0f) << "the follower keeps its own height";
    EXPECT_NEAR(glm::distance(glm::vec2(at.x, at.z), glm::vec2(4, 3)), 1.0f, 0.05f);
    EXPECT_TRUE(follow->pos_IsUpdating) << "stops only within 0.1 of the target itself";

    // Without a distance it reaches the target and stops there.
    target->GetTransform().SetPosition({at.x + 2, 0, at.z});
    follow->StartFollowPosition(target, 0.0f);
    for (int i = 0; i < 200 && follow->pos_IsUpdating; ++i) client.Advance(0.02);
    EXPECT_FALSE(follow->pos_IsUpdating);
    EXPECT_LE(glm::distance(body->GetTransform().Position(), target->GetTransform().Position()), 0.1f);
    follow->StartFollowRotation(target);
    follow->StopFollowPositionRotation();
    EXPECT_FALSE(follow->rot_IsUpdating);
}

}  // namespace
}  // namespace game::test
