#include <engine/navigation/NavAgent.h>
#include <engine/navigation/NavSceneBake.h>

#include <engine/content/Builtin.h>
#include <engine/core/Client.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/render/Mesh.h>

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// The content level: a 40 m floor walled all round, an inner wall across x -10..10 at z = 0,
// and a ramp (x 8..14, z 10..14) up to a platform 2 m high (x 14..18).
class LevelNavMesh : public ::testing::Test {
protected:
    void SetUp() override {
        SetContentRoot(std::string(SF_SOURCE_DIR) + "/content");
        Ref<SceneObject> level = SceneObject::Create("Level");
        const Ref<MeshAsset> mesh = Builtin::Load<MeshAsset>("Meshes/LevelFloor");
        ASSERT_TRUE(mesh);
        level->AddComponent<MeshCollider>()->SetMesh(mesh);
        // a falling crate is no part of the level's navigation
        Ref<SceneObject> crate = SceneObject::Create("Crate");
        crate->GetTransform().SetPosition({0, 5, -10});
        crate->AddComponent<BoxCollider>()->SetSize({4, 4, 4});
        crate->AddComponent<RigidBody>();

        const NavGeometry geometry = CollectNavGeometry(client.ActiveScene(), NavSceneBakeSettings{});
        std::string error;
        const std::optional<NavMeshData> data = NavMeshData::Bake(geometry, NavBakeSettings{}, error);
        ASSERT_TRUE(data) << error;
        ASSERT_TRUE(NavMesh::Load(*data));
    }
    Client client;
};

TEST_F(LevelNavMesh, PathAroundTheInnerWallIsComplete) {
    const NavMeshPath path = NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5});
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u);
    // round one end of the wall at x = +-10: at least twice the straight line to that end
    EXPECT_GT(path.Length(), 2.0f * std::sqrt(10.0f * 10.0f + 5.0f * 5.0f));
    for (const glm::vec3& c : path.corners) {
        if (std::abs(c.z) < 0.5f) {
            EXPECT_GE(std::abs(c.x), 10.0f) << "a corner on the wall's line lies past its end";
        }
    }
    EXPECT_TRUE(NavMesh::SamplePosition({-10, 0, -5}, 1.0f)) << "floor under the crate is walkable";
    const NavMeshPath up = NavMesh::CalculatePath({0, 0, 12}, {16, 2, 12});
    EXPECT_EQ(up.status, NavPathStatus::Complete) << "up the ramp onto the platform";
    EXPECT_NEAR(up.corners.back().y, 2.0f, 0.15f);
}

TEST_F(LevelNavMesh, AgentOffTheMeshSamplesToTheNearestWalkablePointWithinTheDistance) {
    // above the outer wall's top: the nearest walkable point is the floor inside it
    const std::optional<NavMeshHit> near = NavMesh::SamplePosition({0, 3.2f, 19.9f}, 4.0f, 1);
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->position.y, 0.0f, 0.15f);
    EXPECT_LT(near->position.z, 20.0f - 0.5f);
    EXPECT_FALSE(NavMesh::SamplePosition({0, 3.2f, 19.9f}, 2.0f, 1)) << "not within 2 m";
}

TEST_F(LevelNavMesh, AgentCrossesTheLevelAndStopsAtItsStoppingDistance) {
    Ref<SceneObject> bot = SceneObject::Create("Bot");
    bot->GetTransform().SetPosition({0, 0, -5});
    Ref<NavAgent> agent = bot->AddComponent<NavAgent>();
    agent->SetStoppingDistance(1.0f);
    ASSERT_TRUE(agent->SetDestination({0, 0, 5}));
    for (int i = 0; i < 30 * 30 && agent->HasPath(); ++i) client.Advance(1.0 / 30.0);
    EXPECT_FALSE(agent->HasPath());
    const glm::vec3 at = bot->GetTransform().Position();
    EXPECT_NEAR(glm::distance(glm::vec2(at.x, at.z), glm::vec2(0, 5)), 1.0f, 0.3f);
    EXPECT_GT(at.z, 0.0f) << "on the far side of the wall";
}

}  // namespace
}  // namespace engine
