/*
 * Drives NavAgent components through simulated frames on a level split by a wall and checks where
 * they end up, how fast they move and turn, and what they report on the way. The fixture loads the
 * shared baked mesh, a test spawns agents and gives them destinations, and client.Advance then
 * steps game time, so the assertions sit around those calls. Arrival is read from HasPath turning
 * false. The last test stands outside the fixture and runs an agent with no mesh loaded.
 */
#include <engine/navigation/NavAgent.h>

#include <engine/core/Client.h>
#include <engine/core/DebugOverlay.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>

#include "NavTestLevel.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace engine {
namespace {

constexpr double kFrame = 1.0 / 30.0;

class NavAgentTest : public ::testing::Test {
protected:
    // The has_value check must come first, because dereferencing an empty optional is undefined. A
    // fatal failure in SetUp makes gtest skip the test body, so no test runs on a missing mesh.
    void SetUp() override {
        ASSERT_TRUE(test::WalledLevel().has_value());
        ASSERT_TRUE(NavMesh::Load(*test::WalledLevel()));
    }

    Ref<NavAgent> Spawn(const char* name, glm::vec3 at) {
        Ref<SceneObject> object = SceneObject::Create(name);
        object->GetTransform().SetPosition(at);
        return object->AddComponent<NavAgent>();
    }

    // Runs frames until every agent has arrived, for at most `seconds` of game time.
    void RunUntilArrived(std::initializer_list<Ref<NavAgent>> agents, double seconds,
                         const std::function<void()>& eachFrame = {}) {
        // Running out of time is not reported here: the loop just ends, which is why callers check
        // HasPath afterwards. The callback runs before the arrival check, so it also sees the
        // frame in which the last agent arrives.
        for (double t = 0; t < seconds; t += kFrame) {
            client.Advance(kFrame);
            if (eachFrame) eachFrame();
            if (std::none_of(agents.begin(), agents.end(), [](const Ref<NavAgent>& a) { return a->HasPath(); })) return;
        }
    }

    static glm::vec3 At(const Ref<NavAgent>& a) { return a->Owner()->GetTransform().Position(); }

    // gtest builds a new fixture per test, so no agent carries over to the next one. As a member
    // the client exists before SetUp loads the mesh and outlives the Refs held in the test body.
    Client client;
};

TEST_F(NavAgentTest, ReachesItsDestinationRoundTheWallAndStopsAtTheStoppingDistance) {
    const glm::vec3 destination{10, 0, -10};
    // With 0 the agent has to end on the destination itself; with 2 it must halt between 1.7 m and
    // 2.1 m from it.
    for (const float stopping : {0.0f, 2.0f}) {
        SCOPED_TRACE(stopping);
        Ref<NavAgent> agent = Spawn("walker", {-10, 0, -10});
        agent->SetStoppingDistance(stopping);
        ASSERT_TRUE(agent->SetDestination(destination));
        EXPECT_TRUE(agent->HasPath());
        bool crossed = false;
        float fastest = 0;
        glm::vec3 last = At(agent);
        RunUntilArrived({agent}, 40.0, [&] {
            const glm::vec3 now = At(agent);
            // A change of sign in x between two frames means the agent passed x = 0, where the
            // wall stands up to z = 10. Going from x = -0.1 to 0.05 at z = 0 counts as crossing;
            // the same step at z = 10.6 is the legitimate way round.
            crossed = crossed || (now.z < 9.5f && std::signbit(now.x) != std::signbit(last.x));
            fastest = std::max(fastest, glm::length(agent->Velocity()));
            last = now;
        });
        EXPECT_FALSE(agent->HasPath()) << "still " << agent->RemainingDistance() << " m to go";
        EXPECT_FALSE(crossed) << "walked through the wall";
        // the mesh lies up to one voxel (0.1 m) above the floor; the stop is measured across it
        EXPECT_NEAR(At(agent).y, 0.0f, 0.11f);
        const glm::vec3 at = At(agent);
        const float left = glm::distance(glm::vec2(at.x, at.z), glm::vec2(destination.x, destination.z));
        EXPECT_LE(left, stopping + 0.1f);
        EXPECT_GE(left, stopping - 0.3f);  // it stopped there rather than walking on
        EXPECT_EQ(agent->RemainingDistance(), 0.0f);
        EXPECT_EQ(agent->Velocity(), glm::vec3(0.0f));
        EXPECT_LE(fastest, agent->Speed() + 0.01f);
        EXPECT_GT(fastest, agent->Speed() * 0.9f);
        // it stays where it stopped
        const glm::vec3 stoppedAt = At(agent);
        for (int i = 0; i < 10; ++i) client.Advance(kFrame);
        EXPECT_LE(glm::distance(At(agent), stoppedAt), 0.01f);
        // The second pass sends a new agent to the very point where this one now stands, so this
        // one must not stay active there.
        agent->Owner()->SetActive(false);
    }
}

TEST_F(NavAgentTest, ADestinationNothingConnectsToEndsAtTheClosestReachablePointAsAPartialPath) {
    Ref<NavAgent> agent = Spawn("walker", {-10, 0, 6});
    const glm::vec3 island{-14, 5.5f, 14};  // on the island nothing connects to
    ASSERT_TRUE(agent->SetDestination(island));
    // SetDestination accepted the island although no route leads there; that the path is only
    // partial shows once frames have run.
    EXPECT_FALSE(agent->IsPathPartial());  // not planned yet
    RunUntilArrived({agent}, 40.0);
    EXPECT_FALSE(agent->HasPath()) << "still waiting at " << At(agent).x << ", " << At(agent).z;
    EXPECT_TRUE(agent->IsPathPartial());
    EXPECT_EQ(agent->Velocity(), glm::vec3(0.0f));
    // Height is left out because the island is 5.5 m up. The start is sqrt(4² + 8²), about 8.9 m,
    // away in x and z, so getting below 6 m takes real walking.
    EXPECT_LT(glm::distance(glm::vec2(At(agent).x, At(agent).z), glm::vec2(island.x, island.z)), 6.0f)
        << "it walked towards the island";
    // a reachable destination plans a whole path again
    ASSERT_TRUE(agent->SetDestination({-10, 0, 6}));
    // No frame has run since the new destination was set, so the old partial flag must already be
    // gone here.
    EXPECT_FALSE(agent->IsPathPartial());
    RunUntilArrived({agent}, 40.0);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_FALSE(agent->IsPathPartial());
}

TEST_F(NavAgentTest, TurnsTowardsWhereItGoesAtItsAngularSpeed) {
    Ref<NavAgent> agent = Spawn("walker", {10, 0, 15});  // facing +z
    agent->SetAngularSpeed(90.0f);
    ASSERT_TRUE(agent->SetDestination({-10, 0, 15}));  // towards -x: a quarter turn
    const Transform& t = agent->Owner()->GetTransform();
    // With atan2(x, z) a heading of +z is yaw 0 and -x is -90 degrees. The turn stays clear of the
    // jump at 180 degrees, so plain subtraction of yaws works below.
    float yaw = std::atan2(t.Forward().x, t.Forward().z);
    for (int i = 0; i < 45; ++i) {
        client.Advance(kFrame);
        const float now = std::atan2(t.Forward().x, t.Forward().z);
        // At 90 degrees a second one frame may turn at most 3 degrees; the small extra absorbs
        // rounding.
        EXPECT_LE(std::abs(now - yaw), glm::radians(90.0f) * static_cast<float>(kFrame) + 1e-4f) << "frame " << i;
        yaw = now;
    }
    // 1.5 s at 90 degrees a second is more than the quarter turn
    EXPECT_GT(glm::dot(t.Forward(), glm::vec3(-1, 0, 0)), 0.98f);
    EXPECT_NEAR(t.Forward().y, 0.0f, 1e-4f);
}

TEST_F(NavAgentTest, TwoAgentsPassEachOtherWithoutWalkingThroughEachOther) {
    Ref<NavAgent> a = Spawn("a", {-8, 0, 15});
    Ref<NavAgent> b = Spawn("b", {8, 0, 15.05f});
    ASSERT_TRUE(a->SetDestination({8, 0, 15}));
    ASSERT_TRUE(b->SetDestination({-8, 0, 15.05f}));
    // Starts above any distance possible on the 40 m floor, whose diagonal is under 57 m, so the
    // first frame replaces it.
    float closest = 100;
    RunUntilArrived({a, b}, 30.0, [&] { closest = std::min(closest, glm::distance(At(a), At(b))); });
    EXPECT_FALSE(a->HasPath());
    EXPECT_FALSE(b->HasPath());
    EXPECT_LE(glm::distance(At(a), glm::vec3(8, 0, 15)), 0.15f);
    EXPECT_LE(glm::distance(At(b), glm::vec3(-8, 0, 15.05f)), 0.15f);
    // each is 0.5 m in radius; head on without avoidance they would meet at ~0.05 m
    EXPECT_GT(closest, 0.7f);
}

TEST_F(NavAgentTest, StopKeepsThePathAndResumeFinishesIt) {
    Ref<NavAgent> agent = Spawn("walker", {-10, 0, 15});
    // Strong acceleration also means quick braking, so the 10 frames after Stop are enough to come
    // to rest before the held position is taken.
    agent->SetAcceleration(100.0f);
    ASSERT_TRUE(agent->SetDestination({10, 0, 15}));
    for (int i = 0; i < 30; ++i) client.Advance(kFrame);
    EXPECT_GT(At(agent).x, -9.0f);
    agent->Stop();
    EXPECT_TRUE(agent->IsStopped());
    for (int i = 0; i < 10; ++i) client.Advance(kFrame);  // slows down
    const glm::vec3 held = At(agent);
    for (int i = 0; i < 30; ++i) client.Advance(kFrame);
    EXPECT_LE(glm::distance(At(agent), held), 0.01f);
    EXPECT_TRUE(agent->HasPath());
    // The row z = 15 lies beyond the wall's end, so the path left is a straight line and its
    // length can be compared with the plain distance.
    EXPECT_NEAR(agent->RemainingDistance(), glm::distance(held, glm::vec3(10, 0, 15)), 0.2f);
    agent->Resume();
    RunUntilArrived({agent}, 20.0);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_LE(glm::distance(At(agent), glm::vec3(10, 0, 15)), 0.15f);
}

TEST_F(NavAgentTest, RefusesDestinationsOffTheMeshAndFollowsWhereItIsPut) {
    Ref<NavAgent> agent = Spawn("walker", {-10, 0, 15});
    EXPECT_FALSE(agent->SetDestination({60, 0, 0}));
    EXPECT_FALSE(agent->HasPath());
    client.Advance(kFrame);
    // put somewhere else by hand: it carries on from there
    agent->Owner()->GetTransform().SetPosition({10, 0, -15});
    ASSERT_TRUE(agent->SetDestination({10, 0, -5}));
    RunUntilArrived({agent}, 10.0);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_LE(glm::distance(At(agent), glm::vec3(10, 0, -5)), 0.15f);
}

TEST_F(NavAgentTest, DebugOverlayRecordsTheAgentsPath) {
    Ref<NavAgent> agent = Spawn("walker", {-10, 0, -10});
    ASSERT_TRUE(agent->SetDestination({10, 0, -10}));
    client.Advance(kFrame);
    client.Advance(kFrame);
    const DebugOverlay& overlay = client.RunDebugOverlay();
    std::vector<DebugOverlay::Shape> legs;
    for (const DebugOverlay::Shape& s : overlay.Shapes()) {
        // Shapes are picked by their label, which carries the object's name; other shapes in the
        // overlay are ignored.
        if (s.text == "path walker") legs.push_back(s);
    }
    ASSERT_GE(legs.size(), 2u);  // round the wall's end
    // The first leg starts at the agent's current position after two frames, not at the place it
    // was spawned.
    EXPECT_LE(glm::distance(legs.front().a, At(agent)), 0.01f);
    for (std::size_t i = 1; i < legs.size(); ++i) {
        EXPECT_EQ(legs[i].kind, DebugOverlay::ShapeKind::Line);
        EXPECT_EQ(legs[i].a, legs[i - 1].b) << "the legs join up";
    }
    EXPECT_LE(glm::distance(legs.back().b, glm::vec3(10, 0, -10)), 0.2f);
    EXPECT_NE(overlay.Dump().find("shape line -"), std::string::npos);
}

// No mesh is loaded into this client. The refused destination must leave no path, a remaining
// distance of 0 and, after a frame, a position still exactly at the origin.
TEST(NavAgentWithoutMesh, WaitsAndAnswersFalse) {
    Client client;
    Ref<SceneObject> object = SceneObject::Create("walker");
    Ref<NavAgent> agent = object->AddComponent<NavAgent>();
    EXPECT_FALSE(agent->SetDestination({1, 0, 1}));
    client.Advance(kFrame);
    EXPECT_FALSE(agent->HasPath());
    EXPECT_EQ(agent->RemainingDistance(), 0.0f);
    EXPECT_EQ(object->GetTransform().Position(), glm::vec3(0.0f));
}

}  // namespace
}  // namespace engine
