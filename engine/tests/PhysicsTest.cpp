/*
 * Tests the physics world through its components and the static Physics queries: falling and
 * pushed bodies, contact and trigger hooks, ray, sphere and overlap queries, penetration,
 * repeatability, mesh loading, static geometry, the debug overlay and scene files. The fixture's
 * helpers build colliders and bodies, and Run advances the client by one fixed step per frame, so
 * times translate directly into step counts. ContactLog records the hooks as strings, which tests
 * count by prefix or compare in order. When a transform is changed and then queried without a
 * frame in between, Physics::SyncTransforms has to come first.
 */
#include <engine/content/Builtin.h>
#include <engine/content/Scenes.h>
#include <engine/core/Client.h>
#include <engine/core/LockstepClients.h>
#include <engine/core/SceneObject.h>
#include <engine/core/Transform.h>
#include <engine/physics/Physics.h>
#include <engine/physics/StaticGeometry.h>
#include <engine/render/Mesh.h>
#include <engine/render/RenderComponents.h>

#include <sf_test/ContentFolder.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::Collider;
using engine::Collision;
using engine::LayerMask;
using engine::MeshAsset;
using engine::MeshCollider;
using engine::Physics;
using engine::QueryTriggers;
using engine::Ref;
using engine::RigidBody;
using engine::SceneObject;
using engine::SphereCollider;

namespace {

constexpr double kStep = 0.02;  // one fixed step per frame

/// Counts the contact hooks its object gets, with the other side's object name.
class ContactLog final : public engine::Component {
public:
    std::vector<std::string> events;
    std::vector<Collision> collisions;
    std::function<void(ContactLog&, Collider&)> onTriggerEnter;
    // Counts the events that start with prefix: rfind with position 0 can match at the very start
    // alone. "TriggerExit" therefore counts exits whoever the other side is, while "TriggerExit
    // Ball" counts those of one object.
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& e : events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

protected:
    void OnTriggerEnter(Collider& other) override {
        events.push_back("TriggerEnter " + std::string(other.Name()));
        if (onTriggerEnter) onTriggerEnter(*this, other);
    }
    void OnTriggerStay(Collider& other) override { events.push_back("TriggerStay " + std::string(other.Name())); }
    void OnTriggerExit(Collider& other) override { events.push_back("TriggerExit " + std::string(other.Name())); }
    void OnCollisionEnter(const Collision& c) override {
        events.push_back("CollisionEnter " + std::string(c.collider->Name()));
        // Keeps a copy, so that the contacts can be examined after the run, outside the hook.
        collisions.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override { events.push_back("CollisionStay " + std::string(c.collider->Name())); }
    void OnCollisionExit(const Collision& c) override { events.push_back("CollisionExit " + std::string(c.collider->Name())); }
};

/// Sets its body's horizontal velocity at every fixed step, keeping the vertical one.
class Walker final : public engine::Component {
public:
    glm::vec3 velocity{0.0f};

protected:
    void OnFixedStep() override {
        // Looked up at each step, so an object without a body is simply left alone. Keeping the
        // vertical velocity lets gravity and the push of a ramp go on working.
        if (const Ref<RigidBody> body = Get<RigidBody>()) {
            body->SetVelocity({velocity.x, body->Velocity().y, velocity.z});
        }
    }
};

std::string ContentRoot() { return std::string(SF_SOURCE_DIR) + "/content"; }

class PhysicsTest : public ::testing::Test {
protected:
    // The client is a member and already exists when SetUp runs; the content root has to be set
    // before a test loads its first mesh.
    void SetUp() override { engine::SetContentRoot(ContentRoot()); }
    void Run(double seconds) {
        // Adding one half rounds to the nearest frame. 1.4 / 0.02 may come out just below 70, and
        // plain truncation would then lose a step.
        const int frames = static_cast<int>(seconds / kStep + 0.5);
        for (int i = 0; i < frames; ++i) client.Advance(kStep);
    }
    static Ref<SceneObject> Level() {
        Ref<SceneObject> level = SceneObject::Create("Level");
        const Ref<MeshAsset> mesh = engine::Builtin::Load<MeshAsset>("Meshes/LevelFloor");
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns one.
        EXPECT_TRUE(mesh);
        level->AddComponent<MeshCollider>()->SetMesh(mesh);
        return level;
    }
    // The position is the centre and the size gives full edge lengths, so a box of size 1 at y =
    // 0.5 stands on y = 0. Without a body the collider is static; with one it is dynamic until a
    // test makes it kinematic.
    static Ref<SceneObject> Box(const std::string& name, glm::vec3 at, glm::vec3 size, bool body) {
        Ref<SceneObject> o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(size);
        if (body) o->AddComponent<RigidBody>();
        return o;
    }
    engine::Client client;
};

// ---- simulation -------------------------------------------------------------------------------

TEST_F(PhysicsTest, CrateFallsOntoTheLevelFloorAndRests) {
    Level();
    Ref<SceneObject> crate = Box("Crate", {-5, 3, -10}, {1, 1, 1}, true);
    Run(2.0);
    const glm::vec3 p = crate->GetTransform().Position();
    EXPECT_NEAR(p.y, 0.5f, 0.01f) << "the crate's bottom rests on the floor's top (y = 0)";
    EXPECT_NEAR(p.x, -5.0f, 0.05f) << "landing flat, it barely slides";
    EXPECT_NEAR(p.z, -10.0f, 0.05f);
    EXPECT_LT(glm::length(crate->Get<RigidBody>()->Velocity()), 0.05f);
}

TEST_F(PhysicsTest, ForceModesSleepAndFrozenAxes) {
    struct Case {
        // The four modes differ in whether the mass and the step length count. With 10 along x, 2
        // kg and 0.02 s, Force gives 10 / 2 * 0.02 = 0.1 m/s, Acceleration 0.2, Impulse 5 and
        // VelocityChange 10.
        engine::ForceMode mode;
        float expected;  // the velocity after one step of a 2 kg body pushed with 10 along x
    };
    const std::vector<Case> cases = {
        {engine::ForceMode::Force, 10.0f / 2.0f * 0.02f},
        {engine::ForceMode::Acceleration, 10.0f * 0.02f},
        {engine::ForceMode::Impulse, 10.0f / 2.0f},
        {engine::ForceMode::VelocityChange, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Ref<SceneObject> o = Box("Pushed", {0, 10, 0}, {1, 1, 1}, true);
        Ref<RigidBody> body = o->Get<RigidBody>();
        body->SetMass(2.0f);
        // Gravity and angular drag are switched off so that the push is the one influence left on
        // the velocity.
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        Run(kStep);
        body->AddForce({10, 0, 0}, c.mode);
        Run(kStep);
        EXPECT_NEAR(body->Velocity().x, c.expected, 1e-4f);
        // A second step without a new push: a force that was kept would double the 0.1 m/s to 0.2.
        Run(kStep);
        EXPECT_NEAR(body->Velocity().x, c.expected, 1e-4f) << "a force lasts one step";
        // The next case puts its box in the same place, where the two would overlap.
        engine::DestroyNow(o);
    }
    // Frozen axes: pushed along x and y, a body frozen in x moves along y only.
    Ref<SceneObject> o = Box("Frozen", {0, 10, 0}, {1, 1, 1}, true);
    o->Get<RigidBody>()->SetUseGravity(false);
    o->Get<RigidBody>()->SetConstraints(engine::FreezeAxes::PositionX | engine::FreezeAxes::Rotation);
    Run(kStep);
    // The y part of 2 m/s lasts for 1 s and takes the body from 10 to 12, while the x part of 3 is
    // swallowed by the frozen axis.
    o->Get<RigidBody>()->AddForce({3, 2, 0}, engine::ForceMode::VelocityChange);
    o->Get<RigidBody>()->AddTorque({0, 5, 0}, engine::ForceMode::VelocityChange);
    Run(1.0);
    EXPECT_NEAR(o->GetTransform().Position().x, 0.0f, 1e-5f);
    EXPECT_NEAR(o->GetTransform().Position().y, 12.0f, 0.05f);
    // Compared exactly: with rotation frozen, the torque may not leave even a rounding trace.
    EXPECT_EQ(o->GetTransform().Rotation(), glm::quat(1, 0, 0, 0));
    // A body at rest falls asleep, and wakes when told.
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, false);
    Ref<SceneObject> crate = Box("Crate", {3, 0.5f, 0}, {1, 1, 1}, true);
    // Already resting at the start; the long run gives the body time to be judged at rest and put
    // to sleep.
    Run(4.0);
    EXPECT_TRUE(crate->Get<RigidBody>()->IsSleeping());
    crate->Get<RigidBody>()->WakeUp();
    EXPECT_FALSE(crate->Get<RigidBody>()->IsSleeping());
}

TEST_F(PhysicsTest, CapsuleWalksUpTheRampOntoThePlatform) {
    Level();
    Ref<SceneObject> walker = SceneObject::Create("Walker");
    // The capsule is 1.8 high, so its centre stands 0.9 above its bottom. Starting at 1.0 it drops
    // 0.1 onto the floor.
    walker->GetTransform().SetPosition({4, 1.0f, 12});
    Ref<CapsuleCollider> capsule = walker->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.4f);
    capsule->SetHeight(1.8f);
    // No friction and no bounce, so that the floor does not work against the velocity the Walker
    // sets.
    capsule->SetMaterial({0.0f, 0.0f});
    Ref<RigidBody> body = walker->AddComponent<RigidBody>();
    // Without frozen rotation the capsule could tip over while it is being pushed along.
    body->SetConstraints(engine::FreezeAxes::Rotation);
    walker->AddComponent<Walker>()->velocity = {2.5f, 0, 0};
    Run(1.0);
    // 1 s at 2.5 m/s takes it from x = 4 to about 6.5.
    EXPECT_LT(walker->GetTransform().Position().x, 8.0f) << "still before the ramp";
    EXPECT_NEAR(walker->GetTransform().Position().y, 0.9f, 0.05f) << "standing on the floor";
    Run(4.0);
    const glm::vec3 p = walker->GetTransform().Position();
    // Five seconds without loss would reach 16.5, so the bound of 14.5 leaves room for what the
    // climb costs.
    EXPECT_GT(p.x, 14.5f) << "past the top of the ramp";
    EXPECT_NEAR(p.y - 0.9f, 2.0f, 0.1f) << "the capsule's bottom is on the platform (y = 2)";
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndDynamicOneWritesBack) {
    Ref<SceneObject> mover = Box("Mover", {0, 5, 0}, {1, 1, 1}, true);
    // A kinematic body takes its pose from the transform and is not moved by gravity, whereas the
    // dynamic one below writes its pose back to its transform.
    mover->Get<RigidBody>()->SetKinematic(true);
    Ref<SceneObject> faller = Box("Faller", {10, 5, 0}, {1, 1, 1}, true);
    faller->Get<RigidBody>()->SetUseGravity(false);
    faller->Get<RigidBody>()->AddForce({0, 0, 2}, engine::ForceMode::VelocityChange);
    Run(1.0);
    EXPECT_EQ(mover->GetTransform().Position(), glm::vec3(0, 5, 0)) << "no gravity on a kinematic body";
    EXPECT_NEAR(faller->GetTransform().Position().z, 2.0f, 0.05f) << "2 m/s for 1 s, no gravity";
    EXPECT_NEAR(faller->GetTransform().Position().y, 5.0f, 1e-4f);
    // Moving the kinematic body's transform moves it in the world.
    mover->GetTransform().SetPosition({0, 5, 3});
    // No frame has run since the move, so the query would still meet the mover at its old place
    // without this.
    Physics::SyncTransforms();
    const auto hit = Physics::Raycast({0, 10, 3}, {0, -1, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object().Get(), mover.Get());
    // The centre is at 5 and the box is 1 high, so the ray from above meets its top at 5.5.
    EXPECT_NEAR(hit->point.y, 5.5f, 1e-3f);
    // A scaled object's box grows with it.
    mover->GetTransform().SetLocalScale({1, 4, 1});
    Physics::SyncTransforms();
    // Scaled by 4 in y the half height becomes 2, which puts the top at 5 + 2 = 7.
    EXPECT_NEAR(Physics::Raycast({0, 10, 3}, {0, -1, 0})->point.y, 7.0f, 1e-3f);
}

// The step writes a moving body's pose back and need not read it again; a place set by the game
// after that (between frames or in a fixed-step hook) still wins, and so does the same place set
// again. A body that leaves keeps its collider where the body last was.
TEST_F(PhysicsTest, APlaceSetAfterTheStepWinsOverTheWrittenPose) {
    /// Moves its object once, at a chosen fixed step, after the world's step of the frame before.
    class Mover final : public engine::Component {
    public:
        // -1 matches no step, so a fresh Mover does nothing until a test sets atStep.
        int atStep = -1;
        glm::vec3 to{0.0f};
        int steps = 0;

    protected:
        void OnFixedStep() override {
            // Compares before counting up: the first call is step 0, and atStep = 3 acts in the
            // fourth. The count goes on afterwards, and the test uses it to work out where the
            // body should be.
            if (steps++ == atStep) GetTransform().SetPosition(to);
        }
    };
    Ref<SceneObject> o = Box("Slider", {0, 5, 0}, {1, 1, 1}, true);
    const Ref<RigidBody> body = o->Get<RigidBody>();
    body->SetUseGravity(false);
    body->SetConstraints(engine::FreezeAxes::Rotation);
    body->SetVelocity({2, 0, 0});
    Run(0.5);
    EXPECT_NEAR(o->GetTransform().Position().x, 1.0f, 0.05f);
    // Between frames.
    o->GetTransform().SetPosition({0, 5, 10});
    // One step at 2 m/s adds 0.04 to the new place. A result near 1 would mean that the body's old
    // pose had overwritten the one just set.
    Run(kStep);
    EXPECT_NEAR(o->GetTransform().Position().x, 0.04f, 1e-4f);
    EXPECT_NEAR(o->GetTransform().Position().z, 10.0f, 1e-4f);
    // In a fixed-step hook, which runs after the step of the frame before.
    const Ref<Mover> mover = o->AddComponent<Mover>();
    mover->atStep = 3;
    mover->to = {-20, 5, 10};
    // Ten frames are enough to pass step 3 and leave several more in which the body moves on from
    // the new place.
    Run(10 * kStep);
    // Guards the formula below: the hook must have run past the move, or the distance would be
    // computed for a move that did not happen.
    ASSERT_GT(mover->steps, 4);
    // The hook runs before the world's step of its fixed step: each from the move on moved it.
    EXPECT_NEAR(o->GetTransform().Position().x, -20.0f + static_cast<float>(mover->steps - 3) * 0.04f, 1e-3f);
    EXPECT_NEAR(o->GetTransform().Position().z, 10.0f, 1e-4f);
    // The same place set again is no teleport: the body goes on as it went.
    const glm::vec3 before = o->GetTransform().Position();
    o->GetTransform().SetPosition(before);
    Run(kStep);
    EXPECT_NEAR(o->GetTransform().Position().x, before.x + 0.04f, 1e-4f);
    // The velocity survives as well, so setting the same place again neither stops nor restarts
    // the body.
    EXPECT_NEAR(body->Velocity().x, 2.0f, 1e-4f);
    // Without its body the box stays where the body last put it.
    const glm::vec3 last = o->GetTransform().Position();
    body->SetEnabled(false);
    // A body still in the world would travel another 0.12 in these three steps.
    Run(3 * kStep);
    EXPECT_EQ(o->GetTransform().Position(), last);
    // The ray starts 5 above the centre and must meet the top face, half a metre above the centre.
    // So the collider is still in the world, and where the body left it.
    const auto hit = Physics::Raycast(last + glm::vec3(0, 5, 0), {0, -1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object().Get(), o.Get());
    EXPECT_NEAR(hit->point.y, last.y + 0.5f, 1e-3f);
    EXPECT_NEAR(hit->point.x, last.x, 1e-3f);
}

// Bodies are found by sequence through a table of last answers; many bodies share its slots,
// and one that leaves and joins again is answered for afresh.
TEST_F(PhysicsTest, EveryBodyOfManyAnswersForItselfAfterLeavingAndJoining) {
    std::vector<Ref<RigidBody>> bodies;
    for (int i = 0; i < 700; ++i) {
        // A grid of 30 per row, 3 m apart. The integer division i / 30 gives the row, so body 31
        // stands at x = 3, z = 3.
        Ref<SceneObject> o = Box("Body" + std::to_string(i), {static_cast<float>(i % 30) * 3, 50, static_cast<float>(i / 30) * 3},
                                 {1, 1, 1}, true);
        bodies.push_back(o->Get<RigidBody>());
        bodies.back()->SetUseGravity(false);
    }
    // The z part is the index itself, so no two bodies share a velocity and an answer taken from
    // another body's slot is noticed.
    auto velocityOf = [](int i) { return glm::vec3(static_cast<float>(i % 7), static_cast<float>(i % 5), static_cast<float>(i)); };
    for (int i = 0; i < 700; ++i) bodies[static_cast<std::size_t>(i)]->SetVelocity(velocityOf(i));
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(bodies[static_cast<std::size_t>(i)]->Velocity(), velocityOf(i)) << i;
    }
    // Every third leaves; while away it answers with what it held when it left.
    for (int i = 0; i < 700; i += 3) bodies[static_cast<std::size_t>(i)]->SetEnabled(false);
    // Asks for the bodies that left and those that stayed in turn, so that answers of both kinds
    // pass through the table.
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(bodies[static_cast<std::size_t>(i)]->Velocity(), velocityOf(i)) << i;
    }
    for (int i = 0; i < 700; i += 3) {
        bodies[static_cast<std::size_t>(i)]->SetEnabled(true);
        // The sign is flipped on return: an answer remembered from before the body left would show
        // the old velocity.
        bodies[static_cast<std::size_t>(i)]->SetVelocity(-velocityOf(i));
    }
    Run(kStep);
    for (int i = 0; i < 700; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 expected = i % 3 == 0 ? -velocityOf(i) : velocityOf(i);
        ASSERT_NEAR(bodies[static_cast<std::size_t>(i)]->Velocity().z, expected.z, 1e-3f);
        // One step moves a body by its velocity times 0.02. Body 698 is in row 23, so it goes from
        // z = 69 to 69 + 13.96.
        ASSERT_NEAR(bodies[static_cast<std::size_t>(i)]->GetTransform().Position().z,
                    static_cast<float>(i / 30) * 3 + expected.z * 0.02f, 1e-3f);
    }
}

TEST_F(PhysicsTest, ChildCollidersMoveWithTheirBodyAndFollowReparenting) {
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
    // A body whose only collider is on a child object ("model under the root").
    Ref<SceneObject> item = SceneObject::Create("Item");
    item->GetTransform().SetPosition({0, 3, 0});
    item->AddComponent<RigidBody>();
    Ref<SceneObject> model = SceneObject::Create("Model", item);
    // The box is centred on the model, half a metre above the body's own object, so its bottom is
    // level with the item's origin. That is why the item comes to rest at y = 0 and the model at
    // 0.5.
    model->GetTransform().SetLocalPosition({0, 0.5f, 0});
    model->AddComponent<BoxCollider>();
    // A kinematic mover with a trigger on a child, and a static box re-parented under it.
    Ref<SceneObject> mover = Box("Mover", {5, 2, 0}, {1, 1, 1}, true);
    mover->Get<RigidBody>()->SetKinematic(true);
    Ref<SceneObject> sensor = Box("Sensor", {5, 4, 0}, {0.5f, 0.5f, 0.5f}, false);
    // Parented with its world place kept: the sensor stays at y = 4, 2 m above the mover.
    sensor->GetTransform().SetParent(mover);
    sensor->Get<BoxCollider>()->SetTrigger(true);
    Ref<SceneObject> loose = Box("Loose", {8, 2, 0}, {1, 1, 1}, false);
    Run(2.0);
    EXPECT_NEAR(item->GetTransform().Position().y, 0.0f, 0.02f) << "the child's box rests on the ground";
    EXPECT_NEAR(model->GetTransform().Position().y, 0.5f, 0.02f);
    // Up to here Loose was a static collider of its own; from now on it has to move as a part of
    // the mover's body.
    loose->GetTransform().SetParent(mover);
    mover->GetTransform().SetPosition({5, 2, 6});
    Run(kStep);
    for (const char* name : {"Mover", "Sensor", "Loose"}) {
        SCOPED_TRACE(name);
        const Ref<SceneObject> o = engine::FindObject(name);
        const glm::vec3 p = o->GetTransform().Position();
        // Starts 3 m in front of each part and looks along +z. The Sensor is found too, so a query
        // made with the default options reports triggers.
        const auto hit = Physics::Raycast(p + glm::vec3(0, 0, -3), {0, 0, 1}, 10);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Object().Get(), o.Get());
        EXPECT_NEAR(p.z, 6.0f, 1e-4f);
    }
    // Parts of one body never touch each other; the trigger reports to the body's object too.
    Ref<ContactLog> moverLog = mover->AddComponent<ContactLog>();
    Ref<SceneObject> ball = SceneObject::Create("Ball");
    // Inside the sensor after the move: the mover went to z = 6 and took its child along to (5, 4,
    // 6).
    ball->GetTransform().SetPosition({5, 4, 6});
    ball->AddComponent<SphereCollider>()->SetRadius(0.1f);
    Run(kStep);
    EXPECT_EQ(moverLog->Count("TriggerEnter Ball"), 1) << "a static ball inside the moving sensor";
    EXPECT_EQ(moverLog->Count("TriggerEnter Loose"), 0);
    EXPECT_EQ(moverLog->Count("CollisionEnter"), 0);
}

// ---- triggers and collisions ------------------------------------------------------------------

TEST_F(PhysicsTest, TriggerEnterStayExitForABodyPassingThroughAndOnDisableOrDestroy) {
    struct Case {
        const char* name;
        // Applied while the ball is inside the zone; an empty function stands for letting it pass
        // through.
        std::function<void(const Ref<SceneObject>& trigger, const Ref<SceneObject>& ball)> midway;
        int zoneExits;  // exits the trigger's object gets
        int ballExits;  // exits the ball gets; -1 when the ball is gone
    };
    // Ways in which an overlap can end. The object that stays active gets exactly one exit in each
    // case; a deactivated zone gets none itself while the ball still gets its own, and the log of
    // a destroyed ball is not read.
    const std::vector<Case> cases = {
        {"passes through", nullptr, 1, 1},
        {"trigger collider disabled", [](auto& t, auto&) { t->template Get<BoxCollider>()->SetEnabled(false); }, 1, 1},
        {"ball's collider disabled", [](auto&, auto& b) { b->template Get<SphereCollider>()->SetEnabled(false); }, 1, 1},
        {"ball destroyed", [](auto&, auto& b) { engine::Destroy(b); }, 1, -1},
        {"trigger object deactivated", [](auto& t, auto&) { t->SetActive(false); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<SceneObject> trigger = Box("Zone", {0, 0, 0}, {2, 2, 2}, false);
        trigger->Get<BoxCollider>()->SetTrigger(true);
        Ref<ContactLog> zoneLog = trigger->AddComponent<ContactLog>();
        Ref<SceneObject> ball = SceneObject::Create("Ball");
        ball->GetTransform().SetPosition({-3, 0, 0});
        ball->AddComponent<SphereCollider>()->SetRadius(0.25f);
        Ref<RigidBody> body = ball->AddComponent<RigidBody>();
        body->SetUseGravity(false);
        // The zone reaches to x = -1 and the ball's radius is 0.25, so they touch at x = -1.25,
        // which is 1.75 m or 0.875 s from the start.
        body->SetVelocity({2, 0, 0});
        Ref<ContactLog> ballLog = ball->AddComponent<ContactLog>();
        Run(1.4);  // the ball is inside from about t = 0.88 s
        EXPECT_EQ(zoneLog->Count("TriggerEnter Ball"), 1);
        EXPECT_EQ(ballLog->Count("TriggerEnter Zone"), 1);
        // From 0.88 s to 1.4 s there are about 26 steps; asking for 10 leaves slack without
        // letting a single stay pass.
        EXPECT_GE(zoneLog->Count("TriggerStay Ball"), 10) << "stay at every fixed step inside";
        EXPECT_EQ(zoneLog->Count("TriggerExit"), 0);
        if (c.midway) {
            c.midway(trigger, ball);
            Run(0.1);
        } else {
            // The ball has left once its centre is past x = 1.25, at about 2.1 s; this run ends at
            // 3.4 s.
            Run(2.0);  // out on the far side
        }
        EXPECT_EQ(zoneLog->Count("TriggerExit Ball"), c.zoneExits);
        if (c.ballExits >= 0) {
            EXPECT_EQ(ballLog->Count("TriggerExit Zone"), c.ballExits);
        }
        // Remembered to show that the number no longer grows once the exit has been reported.
        const int stays = zoneLog->Count("TriggerStay");
        Run(0.2);
        EXPECT_EQ(zoneLog->Count("TriggerExit Ball"), c.zoneExits) << "one exit only";
        EXPECT_EQ(zoneLog->Count("TriggerStay"), stays) << "no stay after the exit";
        EXPECT_EQ(zoneLog->Count("TriggerEnter"), 1);
        engine::DestroyNow(trigger);
        // In the case that destroyed the ball the Ref already tests false, and there is nothing
        // left to destroy.
        if (ball) engine::DestroyNow(ball);
        // One more step lets the world settle the removed pair before the next case puts new
        // objects in the same place.
        Run(kStep);
    }
}

TEST_F(PhysicsTest, CollisionHooksCarryContactsAndTheOtherCollider) {
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, false);
    Ref<SceneObject> crate = Box("Crate", {0, 2, 0}, {1, 1, 1}, true);
    Ref<ContactLog> log = crate->AddComponent<ContactLog>();
    Run(1.5);
    ASSERT_EQ(log->Count("CollisionEnter Ground"), 1);
    EXPECT_GT(log->Count("CollisionStay Ground"), 5);
    // A reference into the log's vector. It is used up before Run is called again, since another
    // CollisionEnter could make the vector grow and move its elements.
    const Collision& c = log->collisions.front();
    // thisCollider is the side that belongs to the object with the hook; collider is the other
    // one.
    EXPECT_EQ(c.thisCollider.Get(), crate->Get<BoxCollider>().Get());
    EXPECT_FALSE(c.rigidBody) << "the ground is static";
    ASSERT_FALSE(c.contacts.empty());
    for (const engine::ContactPoint& p : c.contacts) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f) << "from the ground towards the crate";
        EXPECT_NEAR(p.point.y, 0.0f, 0.15f) << "the first contact of a fall is a little inside";
    }
    EXPECT_LT(c.relativeVelocity.y, -3.0f) << "falling about 1.5 m";
    // Lifting the crate away ends the contact.
    crate->Get<RigidBody>()->SetKinematic(true);
    // Being kinematic, the crate stays where it is put and does not start to fall again.
    crate->GetTransform().SetPosition({0, 5, 0});
    Run(0.1);
    EXPECT_EQ(log->Count("CollisionExit Ground"), 1);
}

TEST_F(PhysicsTest, HooksOfOneStepComeInTheirFixedOrder) {
    // Two balls enter one trigger in the same step; a third falls on the ground.
    Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, false);
    Ref<SceneObject> zone = Box("Zone", {0, 3, 0}, {4, 1, 4}, false);
    zone->Get<BoxCollider>()->SetTrigger(true);
    Ref<ContactLog> log = zone->AddComponent<ContactLog>();
    std::vector<std::string> order;
    // B is made before A so that creation order and alphabetical order differ; the events follow
    // creation.
    for (const char* name : {"B", "A"}) {
        Ref<SceneObject> ball = SceneObject::Create(name);
        ball->GetTransform().SetPosition({name[0] == 'A' ? 1.0f : -1.0f, 3, 0});
        ball->AddComponent<SphereCollider>()->SetRadius(0.2f);
        // Kinematic balls hang in the air inside the zone, so the same two overlaps are there in
        // the second step.
        ball->AddComponent<RigidBody>()->SetKinematic(true);
    }
    Run(kStep);
    // Exactly two: the static ground adds no event to the zone's log, and the indexing below
    // relies on the size.
    ASSERT_EQ(log->events.size(), 2u);
    EXPECT_EQ(log->events[0], "TriggerEnter B") << "B's collider was made first";
    EXPECT_EQ(log->events[1], "TriggerEnter A");
    Run(kStep);
    EXPECT_EQ(log->events[2], "TriggerStay B");
    EXPECT_EQ(log->events[3], "TriggerStay A");
}

TEST_F(PhysicsTest, AColliderLeavingAndReturningBetweenStepsExitsBeforeItEntersAgain) {
    Ref<SceneObject> zone = Box("Zone", {0, 3, 0}, {4, 1, 4}, false);
    zone->Get<BoxCollider>()->SetTrigger(true);
    Ref<ContactLog> log = zone->AddComponent<ContactLog>();
    std::map<std::string, Ref<SceneObject>> balls;
    for (const char* name : {"A", "B", "C"}) {
        Ref<SceneObject> ball = SceneObject::Create(name);
        // The difference to 'B' gives x = -1, 0 and 1 for A, B and C, so the three stand inside
        // the zone without touching.
        ball->GetTransform().SetPosition({static_cast<float>(name[0] - 'B'), 3, 0});
        ball->AddComponent<SphereCollider>()->SetRadius(0.2f);
        ball->AddComponent<RigidBody>()->SetKinematic(true);
        balls[name] = ball;
    }
    Run(kStep);
    ASSERT_EQ(log->events, (std::vector<std::string>{"TriggerEnter A", "TriggerEnter B", "TriggerEnter C"}));
    log->events.clear();
    // B's collider leaves and returns before the next step; C moves out; A stays.
    const Ref<SphereCollider> b = balls["B"]->Get<SphereCollider>();
    // Off and on again with no step in between. B overlaps the zone both before and after, so
    // comparing overlaps alone would report a mere stay; the pair has to be ended and begun anew.
    b->SetEnabled(false);
    b->SetEnabled(true);
    balls["C"]->GetTransform().SetPosition({0, 10, 0});
    Run(kStep);
    // Within one step the exits come first, then the enters, then the stays, each group in
    // creation order. B gets no stay in the step in which it enters again.
    EXPECT_EQ(log->events, (std::vector<std::string>{"TriggerExit B", "TriggerExit C", "TriggerEnter B", "TriggerStay A"}));
    log->events.clear();
    Run(kStep);
    EXPECT_EQ(log->events, (std::vector<std::string>{"TriggerStay A", "TriggerStay B"}));
}

TEST_F(PhysicsTest, IgnoredPairsAndTheLayerMatrixKeepCollidersApart) {
    struct Case {
        const char* name;
        // Runs after both objects exist and before the first step, so a pair can be ignored before
        // it has touched.
        std::function<void(const Ref<SceneObject>& ground, const Ref<SceneObject>& crate)> setup;
        bool falls;
    };
    const std::vector<Case> cases = {
        {"touching", [](auto&, auto&) {}, false},
        {"ignored pair",
         [](auto& g, auto& c) { Physics::IgnoreCollision(*g->template Get<BoxCollider>(), *c->template Get<BoxCollider>()); },
         true},
        {"ignored then restored",
         [](auto& g, auto& c) {
             Physics::IgnoreCollision(*g->template Get<BoxCollider>(), *c->template Get<BoxCollider>());
             // The last argument takes the ignore back, so the crate must land as in the first
             // case.
             Physics::IgnoreCollision(*g->template Get<BoxCollider>(), *c->template Get<BoxCollider>(), false);
         },
         false},
        {"layers that do not touch",
         [](auto&, auto& c) {
             c->SetLayer(19);
             Physics::IgnoreLayerCollision(0, 19);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<SceneObject> ground = Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, false);
        Ref<SceneObject> crate = Box("Crate", {0, 1, 0}, {1, 1, 1}, true);
        c.setup(ground, crate);
        Run(1.0);
        // The crate starts at 1 and comes to rest at 0.5, so being below -1 after a second means
        // that it went through the ground.
        EXPECT_EQ(crate->GetTransform().Position().y < -1.0f, c.falls);
        // The layer matrix belongs to the world and outlives the objects of a case. The ignored
        // pairs need no such reset, because the next case makes new colliders.
        Physics::IgnoreLayerCollision(0, 19, false);
        engine::DestroyNow(ground);
        engine::DestroyNow(crate);
    }
}

TEST(PhysicsMatrixTest, TheCollisionMatrixComesFromTagsAndLayers) {
    // Layers may be named by text or by number, a layer may be paired with itself, and a pair with
    // an unknown name is passed over.
    sf_test::ContentFolder folder("sf-physics",
                                  R"({"tags": [], "layers": {"8": "Triggers", "19": "Bots"},
                                      "ignoredCollisions": [["Bots", "Default"], [8, 8], ["Nowhere", "Default"]]})");
    engine::SetContentRoot(folder.Root());
    engine::Client client;
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(19, 0));
    // One entry in the file works in both directions.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(0, 19));
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(8, 8));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 0));
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(19, 19));
    // Layer 19 touches all layers but Default, so bit 0 alone is missing from its mask.
    EXPECT_EQ(Physics::CollisionMask(19).bits, ~1u);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(PhysicsTest, QueriesHonourMasksAndTriggers) {
    // Ground on layer 0, a wall on layer 9 at x = 5, a trigger sphere at x = 2.
    Box("Ground", {0, -0.5f, 0}, {40, 1, 40}, false);
    // 1 thick around x = 5 and 2 high around y = 1, so its near face is at x = 4.5 and its top at
    // y = 2. The distances below follow from that.
    Ref<SceneObject> wall = Box("Wall", {5, 1, 0}, {1, 2, 4}, false);
    wall->SetLayer(9);
    Ref<SceneObject> zone = SceneObject::Create("Zone");
    zone->GetTransform().SetPosition({2, 1, 0});
    Ref<SphereCollider> zoneSphere = zone->AddComponent<SphereCollider>();
    zoneSphere->SetRadius(0.5f);
    zoneSphere->SetTrigger(true);
    const LayerMask all = LayerMask::Everything();
    const LayerMask groundOnly = LayerMask::Of(0);
    const LayerMask wallOnly = LayerMask::Of(9);
    using Q = QueryTriggers;

    // A row with hit set to nullptr expects no result and leaves its distance unused.
    struct RayCase {
        const char* name;
        glm::vec3 origin, direction;
        float max;
        LayerMask mask;
        Q triggers;
        const char* hit;  // nullptr: nothing
        float distance;
    };
    // The trigger sphere's near side is at 2 - 0.5 = 1.5 and the wall's at 4.5. Looking down from
    // 10 the ground is 10 away and the wall's top 8. The last rows expect bad input to give no hit
    // and no failure.
    const std::vector<RayCase> rays = {
        {"down onto the ground", {0, 10, 0}, {0, -1, 0}, 100, all, Q::Collide, "Ground", 10},
        {"too short", {0, 10, 0}, {0, -1, 0}, 5, all, Q::Collide, nullptr, 0},
        {"along x into the trigger", {0, 1, 0}, {1, 0, 0}, 100, all, Q::Collide, "Zone", 1.5f},
        {"along x past the trigger", {0, 1, 0}, {1, 0, 0}, 100, all, Q::Ignore, "Wall", 4.5f},
        {"the wall's layer masked out", {0, 1, 0}, {1, 0, 0}, 100, groundOnly, Q::Ignore, nullptr, 0},
        {"only the wall's layer", {5, 10, 0}, {0, -1, 0}, 100, wallOnly, Q::Collide, "Wall", 8},
        {"an unnormalised direction", {0, 10, 0}, {0, -7, 0}, 100, all, Q::Collide, "Ground", 10},
        {"a zero direction", {0, 10, 0}, {0, 0, 0}, 100, all, Q::Collide, nullptr, 0},
        {"a negative distance", {0, 10, 0}, {0, -1, 0}, -1, all, Q::Collide, nullptr, 0},
        {"a NaN origin", {std::nanf(""), 10, 0}, {0, -1, 0}, 100, all, Q::Collide, nullptr, 0},
    };
    for (const RayCase& r : rays) {
        SCOPED_TRACE(r.name);
        const auto hit = Physics::Raycast(r.origin, r.direction, r.max, r.mask, r.triggers);
        ASSERT_EQ(hit.has_value(), r.hit != nullptr);
        // Also keeps the zero direction away from normalize below, which would divide by zero.
        if (!hit) continue;
        EXPECT_EQ(hit->collider->Name(), r.hit);
        EXPECT_NEAR(hit->distance, r.distance, 1e-3f);
        // Ties point and distance together: the distance is in world units even when the direction
        // has length 7.
        EXPECT_NEAR(glm::length(hit->point - (r.origin + glm::normalize(r.direction) * r.distance)), 0.0f, 1e-3f);
    }

    // All hits, nearest first.
    const std::vector<engine::RaycastHit> all3 = Physics::RaycastAll({0, 1, 0}, {1, 0, 0}, 100, all, Q::Collide);
    ASSERT_EQ(all3.size(), 2u);
    EXPECT_EQ(all3[0].collider->Name(), "Zone");
    EXPECT_EQ(all3[1].collider->Name(), "Wall");
    EXPECT_EQ(Physics::RaycastAll({0, 1, 0}, {1, 0, 0}, 100, all, Q::Ignore).size(), 1u);

    // Line cast: only between the points.
    EXPECT_FALSE(Physics::Linecast({0, 1, 0}, {1.4f, 1, 0}, all, Q::Collide));
    EXPECT_EQ(Physics::Linecast({0, 1, 0}, {9, 1, 0}, all, Q::Ignore)->collider->Name(), "Wall");

    // Sphere cast: a 0.5 m sphere along the ground at height 0.6 meets the wall 0.5 m early.
    const auto swept = Physics::SphereCast({0, 0.6f, 0}, 0.5f, {1, 0, 0}, 100, all, Q::Ignore);
    ASSERT_TRUE(swept);
    EXPECT_EQ(swept->collider->Name(), "Wall");
    EXPECT_NEAR(swept->distance, 4.0f, 0.02f);
    EXPECT_NEAR(swept->point.x, 4.5f, 0.02f);
    EXPECT_NEAR(swept->normal.x, -1.0f, 1e-2f);
    EXPECT_EQ(Physics::SphereCast({0, 0.6f, 0}, 0.5f, {1, 0, 0}, 100, groundOnly, Q::Ignore), std::nullopt);

    // Overlaps into a caller's buffer, in creation order.
    std::array<Ref<Collider>, 2> buffer;
    // The ground's top is 0.5 below the centre and within the radius of 0.6, the zone's centre is
    // 0.5 above it, and the wall is 2.5 away.
    EXPECT_EQ(Physics::OverlapSphere({2, 0.5f, 0}, 0.6f, buffer, all, Q::Collide), 2u);
    EXPECT_EQ(buffer[0]->Name(), "Ground");
    EXPECT_EQ(buffer[1]->Name(), "Zone");
    std::array<Ref<Collider>, 1> one;
    EXPECT_EQ(Physics::OverlapSphere({2, 0.5f, 0}, 0.6f, one, all, Q::Collide), 1u) << "a full buffer stops";
    EXPECT_EQ(Physics::OverlapSphere({2, 0.5f, 0}, 0.6f, all, Q::Ignore).size(), 1u);
    // The zone's top is at 1.5 and the sphere reaches down to 2.6, so they do not meet.
    EXPECT_EQ(Physics::OverlapSphere({2, 3, 0}, 0.4f, all, Q::Collide).size(), 0u);
    // The size argument holds half extents: 4 + 1.1 = 5.1 reaches past the wall's face at 4.5.
    // With full sizes it would end at 4.55, barely touching.
    const auto boxed = Physics::OverlapBox({4, 1, 0}, {1.1f, 0.2f, 0.2f}, glm::quat(1, 0, 0, 0), wallOnly, Q::Collide);
    ASSERT_EQ(boxed.size(), 1u);
    EXPECT_EQ(boxed[0]->Name(), "Wall");
    // Turned 90 degrees about y the same box no longer reaches the wall.
    EXPECT_TRUE(Physics::OverlapBox({3.5f, 1, 0}, {1.1f, 0.2f, 0.2f},
                                    glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)), wallOnly, Q::Collide)
                    .empty());

    // Closest points and world bounds.
    const Ref<BoxCollider> wallBox = wall->Get<BoxCollider>();
    const engine::Bounds bounds = wallBox->WorldBounds();
    EXPECT_NEAR(glm::length(bounds.center - glm::vec3(5, 1, 0)), 0.0f, 1e-4f);
    // Extents are half of the box's size of (1, 2, 4).
    EXPECT_NEAR(glm::length(bounds.extents - glm::vec3(0.5f, 1, 2)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(wallBox->ClosestPoint({0, 1, 0}) - glm::vec3(4.5f, 1, 0)), 0.0f, 1e-4f);
    // A point inside the collider is its own closest point.
    EXPECT_EQ(wallBox->ClosestPoint({5, 1, 0}), glm::vec3(5, 1, 0)) << "inside";
    EXPECT_NEAR(glm::length(zoneSphere->ClosestPoint({2, 5, 0}) - glm::vec3(2, 1.5f, 0)), 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, SphereCastsMeetAMeshAtItsFacesEdgesAndCorners) {
    // The crate mesh as triangles: a 1 m cube around its object, here at the origin.
    const Ref<SceneObject> crate = SceneObject::Create("CrateMesh");
    crate->AddComponent<MeshCollider>()->SetMesh(engine::Builtin::Load<MeshAsset>("Meshes/Crate"));
    // The same cube turned 45 degrees about y at x = 10: a vertical edge faces -z.
    const Ref<SceneObject> turned = SceneObject::Create("TurnedMesh");
    turned->GetTransform().SetPosition({10, 0, 0});
    turned->GetTransform().SetEulerAngles({0, 45, 0});
    turned->AddComponent<MeshCollider>()->SetMesh(engine::Builtin::Load<MeshAsset>("Meshes/Crate"));
    Physics::SyncTransforms();
    // The same radius is used for the casts and for the expected distances, so both change
    // together.
    constexpr float r = 0.25f;
    // The sphere meets the edge before its centre is above the cube: at a height of 0.1 the
    // horizontal gap is sqrt(0.0625 - 0.01) = 0.229, so it stops after 2.5 - 0.229 = 2.271.
    const float edge = 2.5f - std::sqrt(r * r - 0.1f * 0.1f);          // the centre passes 0.1 m above the top
    // Offset by 0.1 in two directions the gap shrinks to sqrt(0.0625 - 0.02) = 0.206, and the
    // sphere travels a little further, to 2.294.
    const float corner = 2.5f - std::sqrt(r * r - 2 * 0.1f * 0.1f);    // and 0.1 m beside the side
    struct Case {
        const char* name;
        glm::vec3 origin;
        glm::vec3 direction;
        const char* hit;  // nullptr: nothing
        float distance;
        glm::vec3 normal;
        glm::vec3 point;
    };
    // At height 0.8 the sphere is 0.3 above the cube, more than its radius, and passes. The one
    // that starts at x = -0.7 already overlaps the face but moves away from it, which is not a
    // hit. The turned cube's edge stands at z = -sqrt(0.5), about -0.707.
    const std::vector<Case> cases = {
        {"a face", {-3, 0, 0}, {1, 0, 0}, "CrateMesh", 2.25f, {-1, 0, 0}, {-0.5f, 0, 0}},
        {"an edge", {-3, 0.6f, 0}, {1, 0, 0}, "CrateMesh", edge, glm::normalize(glm::vec3(-(2.5f - edge), 0.1f, 0)), {-0.5f, 0.5f, 0}},
        {"a corner", {-3, 0.6f, 0.6f}, {1, 0, 0}, "CrateMesh", corner,
         glm::normalize(glm::vec3(-(2.5f - corner), 0.1f, 0.1f)), {-0.5f, 0.5f, 0.5f}},
        {"passing over", {-3, 0.8f, 0}, {1, 0, 0}, nullptr, 0, {}, {}},
        {"falling onto the top", {0.2f, 3, -0.1f}, {0, -1, 0}, "CrateMesh", 2.25f, {0, 1, 0}, {0.2f, 0.5f, -0.1f}},
        {"leaving a face it touches", {-0.7f, 0, 0}, {-1, 0, 0}, nullptr, 0, {}, {}},
        {"a turned mesh's edge", {10, 0, -3}, {0, 0, 1}, "TurnedMesh", 3.0f - std::sqrt(0.5f) - r, {0, 0, -1},
         {10, 0, -std::sqrt(0.5f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = Physics::SphereCast(c.origin, r, c.direction, 10.0f);
        ASSERT_EQ(hit.has_value(), c.hit != nullptr);
        if (!hit) continue;
        EXPECT_EQ(hit->collider->Name(), c.hit);
        EXPECT_NEAR(hit->distance, c.distance, 2e-3f);
        // At edges and corners the normal points from the touched point to the sphere's centre,
        // not along the normal of a face.
        EXPECT_NEAR(glm::length(hit->normal - c.normal), 0.0f, 1e-2f);
        EXPECT_NEAR(glm::length(hit->point - c.point), 0.0f, 1e-2f);
    }
    // An endless cast is as precise as a short one.
    const auto endless = Physics::SphereCast({-3, 0.6f, 0}, r, {1, 0, 0}, Physics::Infinity);
    ASSERT_TRUE(endless);
    EXPECT_NEAR(endless->distance, edge, 2e-3f);
    // A box of the same size answers a face hit alike.
    engine::DestroyNow(crate);
    Box("CrateBox", {0, 0, 0}, {1, 1, 1}, false);
    Physics::SyncTransforms();
    const auto box = Physics::SphereCast({-3, 0, 0}, r, {1, 0, 0}, 10.0f);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->collider->Name(), "CrateBox");
    EXPECT_NEAR(box->distance, 2.25f, 2e-3f);
    // The nearer of a mesh and a box is reported, whichever the world lists first.
    const auto nearer = Physics::SphereCast({10, 0, -3}, r, {0, 0, 1}, 10.0f);
    ASSERT_TRUE(nearer);
    EXPECT_EQ(nearer->collider->Name(), "TurnedMesh");
    // Its near face is at z = -1.5 - 0.1 = -1.6, in front of the turned cube's edge, and it is
    // made last, so creation order cannot be what decides.
    Box("Blocker", {10, 0, -1.5f}, {1, 1, 0.2f}, false);
    Physics::SyncTransforms();
    const auto blocked = Physics::SphereCast({10, 0, -3}, r, {0, 0, 1}, 10.0f);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->collider->Name(), "Blocker");
    // From z = -3 to the face is 1.4; less the radius the sphere travels 1.15.
    EXPECT_NEAR(blocked->distance, 3.0f - 1.6f - r, 2e-3f);
}

TEST_F(PhysicsTest, QueriesNameTheColliderOfABodyWithSeveralParts) {
    // One kinematic body made of two boxes on its object: left at x = -2, right at x = +2.
    Ref<SceneObject> body = SceneObject::Create("Twin");
    body->GetTransform().SetPosition({0, 1, 0});
    Ref<BoxCollider> left = body->AddComponent<BoxCollider>();
    // The colliders are moved by their own centres, as both sit on one object. Its name would not
    // tell them apart, so the results are compared by pointer.
    left->SetCenter({-2, 0, 0});
    Ref<BoxCollider> right = body->AddComponent<BoxCollider>();
    right->SetCenter({2, 0, 0});
    body->AddComponent<RigidBody>()->SetKinematic(true);
    Physics::SyncTransforms();
    EXPECT_EQ(Physics::Raycast({2, 5, 0}, {0, -1, 0})->collider.Get(), right.Get());
    EXPECT_EQ(Physics::Raycast({-2, 5, 0}, {0, -1, 0})->collider.Get(), left.Get());
    const std::vector<engine::RaycastHit> along = Physics::RaycastAll({-5, 1, 0}, {1, 0, 0});
    // One body, but two hits: its parts are reported one by one, nearest first.
    ASSERT_EQ(along.size(), 2u);
    EXPECT_EQ(along[0].collider.Get(), left.Get());
    EXPECT_EQ(along[1].collider.Get(), right.Get());
    EXPECT_EQ(Physics::SphereCast({2, 5, 0}, 0.2f, {0, -1, 0})->collider.Get(), right.Get());
    const std::vector<Ref<Collider>> near = Physics::OverlapSphere({2, 1, 0}, 0.3f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].Get(), right.Get());
    // Half an extent of 3 in x covers -3 to 3 and so takes in both parts.
    EXPECT_EQ(Physics::OverlapBox({0, 1, 0}, {3, 0.2f, 0.2f}).size(), 2u);
}

TEST_F(PhysicsTest, PenetrationBetweenCollidersAtGivenPoses) {
    Ref<SceneObject> a = Box("A", {0, 0, 0}, {1, 1, 1}, false);
    Ref<SceneObject> b = Box("B", {0, 0, 0}, {2, 2, 2}, false);
    Ref<SceneObject> s = SceneObject::Create("S");
    s->AddComponent<SphereCollider>()->SetRadius(0.5f);
    // The identity rotation; glm's constructor takes w first.
    const glm::quat none(1, 0, 0, 0);
    struct Case {
        const char* name;
        // Plain pointers, valid because a, b and s hold the objects until the test ends.
        const Collider* first;
        glm::vec3 at;
        const Collider* second;
        glm::vec3 direction;  // zero: no overlap
        float distance;
    };
    const Collider* boxA = a->Get<BoxCollider>().Get();
    const Collider* boxB = b->Get<BoxCollider>().Get();
    const Collider* sphere = s->Get<SphereCollider>().Get();
    // Half sizes add up to 0.5 + 1 = 1.5 for both boxes as well as for sphere and box. At 1.3 the
    // overlap is 0.2, at 1.4 it is 0.1 and at 1.25 it is 0.25. The direction is the way the first
    // one has to move to get free.
    const std::vector<Case> cases = {
        {"box pushed out along +x", boxA, {1.3f, 0, 0}, boxB, {1, 0, 0}, 0.2f},
        {"box pushed out along -y", boxA, {0, -1.4f, 0}, boxB, {0, -1, 0}, 0.1f},
        {"sphere against box", sphere, {0, 1.25f, 0}, boxB, {0, 1, 0}, 0.25f},
        {"apart", boxA, {3, 0, 0}, boxB, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The poses come from the arguments. The objects themselves all stand at the origin, so
        // using their transforms would give the same answer for different rows.
        const auto p = Physics::ComputePenetration(*c.first, c.at, none, *c.second, {0, 0, 0}, none);
        ASSERT_EQ(p.has_value(), c.direction != glm::vec3(0.0f));
        if (!p) continue;
        EXPECT_NEAR(glm::length(p->direction - c.direction), 0.0f, 1e-2f);
        EXPECT_NEAR(p->distance, c.distance, 0.02f);
    }
}

TEST_F(PhysicsTest, RaysAgainstTheLevelMeshReportTheTriangle) {
    Level();
    Physics::SyncTransforms();
    const auto floor = Physics::Raycast({-5, 10, -10}, {0, -1, 0});
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->point.y, 0.0f, 1e-4f);
    // A hit on a mesh names the triangle; the index counts from 0.
    EXPECT_GE(floor->triangleIndex, 0);
    const auto ramp = Physics::Raycast({11, 10, 12}, {0, -1, 0});
    ASSERT_TRUE(ramp);
    EXPECT_NEAR(ramp->point.y, 1.0f, 1e-3f) << "half-way up the ramp";
    EXPECT_GT(ramp->normal.y, 0.9f);
    // The ramp climbs towards +x, so its surface normal leans back towards -x.
    EXPECT_LT(ramp->normal.x, -0.2f);
}

// ---- determinism ------------------------------------------------------------------------------

// 200 bodies dropped in a heap on the level, by a fixed recipe.
std::vector<Ref<SceneObject>> DropHeap() {
    // The order of creation is part of the recipe: hooks are ordered by it, and both runs must
    // build the same world in the same order to be comparable.
    Ref<SceneObject> level = SceneObject::Create("Level");
    level->AddComponent<MeshCollider>()->SetMesh(engine::Builtin::Load<MeshAsset>("Meshes/LevelFloor"));
    std::vector<Ref<SceneObject>> bodies;
    for (int i = 0; i < 200; ++i) {
        Ref<SceneObject> o = SceneObject::Create("Body" + std::to_string(i));
        // Eight layers of 25, each 5 by 5 with 1.1 m spacing; i / 25 is the layer. The shift of
        // 0.3 for odd indices keeps the stacks from standing exactly upright, so the bodies really
        // tumble.
        o->GetTransform().SetPosition({-6.0f + static_cast<float>(i % 5) * 1.1f, 1.0f + static_cast<float>(i / 25) * 1.2f,
                                       -14.0f + static_cast<float>((i / 5) % 5) * 1.1f + (i % 2) * 0.3f});
        o->GetTransform().SetEulerAngles({static_cast<float>(i * 7 % 90), static_cast<float>(i * 13 % 360), 0});
        // Shapes take turns by index, which brings contacts between unlike shapes into the heap as
        // well.
        if (i % 3 == 0) {
            o->AddComponent<SphereCollider>()->SetRadius(0.45f);
        } else if (i % 3 == 1) {
            o->AddComponent<BoxCollider>()->SetSize({0.9f, 0.6f, 0.9f});
        } else {
            Ref<CapsuleCollider> c = o->AddComponent<CapsuleCollider>();
            c->SetRadius(0.3f);
            c->SetHeight(1.0f);
        }
        o->AddComponent<RigidBody>()->SetMass(1.0f + static_cast<float>(i % 4));
        bodies.push_back(o);
    }
    return bodies;
}

// Seven floats per body, position first and then rotation, in the order of the list. Index 1 is
// therefore the height of body 0.
std::vector<float> Poses(const std::vector<Ref<SceneObject>>& bodies) {
    std::vector<float> out;
    for (const Ref<SceneObject>& o : bodies) {
        const glm::vec3 p = o->GetTransform().Position();
        const glm::quat q = o->GetTransform().Rotation();
        out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return out;
}

std::vector<float> RunHeap() {
    engine::SetContentRoot(ContentRoot());
    // A client for this run alone. It is gone when the function returns, which matters because a
    // second client on the same thread would be refused. The bodies are declared after it and so
    // are released before it.
    engine::Client client;
    const std::vector<Ref<SceneObject>> bodies = DropHeap();
    for (int i = 0; i < 500; ++i) client.Advance(kStep);  // 10 s
    return Poses(bodies);
}

// Compares bytes and not values: 0 and -0 count as different, and there is no tolerance. The size
// test comes first so that memcmp does not read past the shorter vector.
bool BitIdentical(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(PhysicsDeterminismTest, TwoRunsOfTwoHundredBodiesGiveBitIdenticalPoses) {
    const std::vector<float> first = RunHeap();
    const std::vector<float> second = RunHeap();
    ASSERT_EQ(first.size(), 200u * 7u);
    EXPECT_TRUE(BitIdentical(first, second));
    // Something did happen: the heap fell.
    EXPECT_LT(first[1], 1.0f);
}

TEST(PhysicsDeterminismTest, LockstepClientsAgree) {
    engine::LockstepClients clients(2);
    std::vector<std::vector<Ref<SceneObject>>> bodies(2);
    clients.RunOnEach([&](engine::Client&, std::size_t i) {
        // Set on each client's own thread before its heap loads the level mesh.
        engine::SetContentRoot(ContentRoot());
        bodies[i] = DropHeap();
    });
    for (int i = 0; i < 250; ++i) clients.Step(kStep);
    std::vector<std::vector<float>> poses(2);
    clients.RunOnEach([&](engine::Client&, std::size_t i) {
        poses[i] = Poses(bodies[i]);
        // The test's thread would otherwise drop the last references when bodies goes out of
        // scope.
        bodies[i].clear();  // released on the owning thread
    });
    EXPECT_TRUE(BitIdentical(poses[0], poses[1]));
    EXPECT_EQ(poses[0].size(), 1400u);
}

// ---- meshes, rigs, static geometry, scenes -----------------------------------------------------

TEST_F(PhysicsTest, ContentMeshesLoadAndTheRigInstantiatesInFileOrder) {
    const Ref<MeshAsset> crate = engine::Builtin::Load<MeshAsset>("Meshes/Crate");
    ASSERT_TRUE(crate);
    // Six faces of two triangles.
    EXPECT_EQ(crate->Combined().TriangleCount(), 12u);
    EXPECT_EQ(crate->Combined().normals.size(), crate->Combined().positions.size());
    const Ref<MeshAsset> level = engine::Builtin::Load<MeshAsset>("Meshes/LevelFloor");
    ASSERT_TRUE(level);
    EXPECT_GE(level->FindNode("Ramp"), 0);
    // The same pointer comes back, so whoever loads a mesh shares it with the others.
    EXPECT_EQ(engine::Builtin::Load<MeshAsset>("Meshes/LevelFloor").Get(), level.Get()) << "one shared instance";

    const Ref<MeshAsset> rig = engine::Builtin::Load<MeshAsset>("Meshes/HumanoidRig");
    ASSERT_TRUE(rig);
    const char* bones[] = {"Hips", "Spine", "Chest", "Neck", "Head", "LeftShoulder", "LeftUpperArm", "LeftLowerArm",
                           "LeftHand", "LeftMiddleProximal", "RightShoulder", "RightUpperArm", "RightLowerArm",
                           "RightHand", "RightMiddleProximal", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot",
                           "RightUpperLeg", "RightLowerLeg", "RightFoot"};
    // FindNode gives an index from 0 upwards when the name is found.
    for (const char* bone : bones) EXPECT_GE(rig->FindNode(bone), 0) << bone;
    Ref<SceneObject> character = SceneObject::Create("Character");
    const std::vector<Ref<SceneObject>> made = rig->Instantiate(character);
    ASSERT_EQ(character->GetTransform().ChildCount(), 1u);
    const Ref<SceneObject> hips = character->GetTransform().Child(0);
    EXPECT_EQ(hips->Name(), "Hips");
    // The order of the children is the order in the file; they are read by index below.
    ASSERT_EQ(hips->GetTransform().ChildCount(), 3u);
    EXPECT_EQ(hips->GetTransform().Child(0)->Name(), "Spine");
    EXPECT_EQ(hips->GetTransform().Child(1)->Name(), "LeftUpperLeg");
    EXPECT_EQ(hips->GetTransform().Child(2)->Name(), "RightUpperLeg");
    const Ref<SceneObject> head = character->GetTransform().FindChild("Hips/Spine/Chest/Neck/Head");
    ASSERT_TRUE(head);
    // The offsets along the chain add up to 1.44, so the transforms must have been nested and not
    // applied side by side.
    EXPECT_NEAR(head->GetTransform().Position().y, 0.95f + 0.12f + 0.15f + 0.12f + 0.1f, 1e-4f);
    // The result is indexed like the asset's nodes, so a node's index finds its object without a
    // search by name.
    EXPECT_EQ(made[static_cast<std::size_t>(rig->FindNode("Head"))].Get(), head.Get());
    const Ref<SceneObject> finger = character->GetTransform().FindChild("Hips/Spine/Chest/RightShoulder/RightUpperArm/RightLowerArm/RightHand/RightMiddleProximal");
    ASSERT_TRUE(finger);
    EXPECT_GT(finger->GetTransform().Position().x, 0.7f) << "the right side is +x";
}

TEST(MeshAssetTest, NodeMatricesBecomePoses) {
    // glTF stores matrices by column, so the last four numbers hold the translation (1, 2, 3), and
    // the 2s on the diagonal become the scale.
    const std::string text = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
        "nodes":[{"name":"Root","matrix":[2,0,0,0, 0,2,0,0, 0,0,2,0, 1,2,3,1],"children":[1]},
                 {"name":"Tip","translation":[0,1,0]}]})";
    std::string error;
    const Ref<MeshAsset> asset = MeshAsset::Parse(text, "matrix", &error);
    ASSERT_TRUE(asset) << error;
    const engine::MeshNode& root = asset->Nodes()[0];
    EXPECT_NEAR(glm::length(root.translation - glm::vec3(1, 2, 3)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(root.scale - glm::vec3(2)), 0.0f, 1e-5f);
    // Tip names no parent itself; it follows from Root's list of children.
    EXPECT_EQ(asset->Nodes()[1].parent, 0);
    EXPECT_EQ(asset->Roots(), std::vector<int>{0});
}

TEST(MeshAssetTest, BrokenFilesAreRefusedWithAReason) {
    // The buffer has 12 bytes, just enough for one VEC3 of 4-byte floats. The case that asks for
    // two needs 24 and must be refused.
    const std::string buffer = R"("buffers":[{"byteLength":12,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAA"}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":12}])";
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // Files that parse as far as possible but break a rule: a buffer outside the file, an accessor
    // longer than its data, an index beyond the positions, and two nodes that are each other's
    // child. The third column is a part of the message that must appear.
    const std::vector<Case> cases = {
        {"not JSON", "{nope", ""},
        {"an outside buffer file", R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":"../../etc/passwd"}]})", "passwd"},
        {"an accessor past its buffer",
         R"({"asset":{"version":"2.0"},)" + buffer +
             R"(,"accessors":[{"bufferView":0,"componentType":5126,"count":2,"type":"VEC3"}],
              "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}]})",
         "past"},
        {"an index past the positions",
         R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":12,"uri":"data:application/octet-stream;base64,BQAAAAUAAAAFAAAA"}],
              "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":12}],
              "accessors":[{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"},
                           {"bufferView":0,"componentType":5125,"count":3,"type":"SCALAR"}],
              "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}]})",
         "index past"},
        {"a node cycle",
         R"({"asset":{"version":"2.0"},"nodes":[{"name":"a","children":[1]},{"name":"b","children":[0]}],"scenes":[{"nodes":[]}]})",
         "cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Refusal means a null asset together with a message; callers can rely on having both.
        EXPECT_FALSE(MeshAsset::Parse(c.text, c.name, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(PhysicsTest, StaticGeometryCollectsStaticCollidersAndWalkableMeshesByLayer) {
    Ref<engine::Scene> scene = client.ActiveScene();
    Ref<SceneObject> level = Level();
    // The one object on layer 9, so its 12 triangles can be picked out by mask.
    Box("Step", {0, 0.25f, 5}, {2, 0.5f, 2}, false)->SetLayer(9);
    Box("Crate", {0, 3, 0}, {1, 1, 1}, true);  // moves: not static
    Ref<SceneObject> zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, false);
    // Triggers do not block movement and are left out, as the totals below show.
    zone->Get<BoxCollider>()->SetTrigger(true);
    Ref<SceneObject> decal = SceneObject::Create("Decal");
    // Has a mesh to draw but no collider, so its 12 triangles count only when render meshes are
    // asked for.
    decal->AddComponent<engine::Renderer>()->SetMesh(engine::Builtin::Load<MeshAsset>("Meshes/Crate"));
    Ref<SceneObject> ball = SceneObject::Create("Ball");
    ball->AddComponent<SphereCollider>();
    const std::size_t levelTriangles = level->Get<MeshCollider>()->Mesh()->Combined().TriangleCount();

    struct Case {
        const char* name;
        engine::physics::StaticGeometryOptions options;
        std::size_t triangles;
    };
    // How finely a sphere is cut into triangles is measured and not written down. Layer 0 without
    // render meshes holds the level and the ball, so taking off the level leaves the ball.
    const std::size_t sphere = engine::physics::CollectStaticGeometry(scene, {LayerMask::Of(0), false}).TriangleCount() -
                               levelTriangles;
    EXPECT_GT(sphere, 40u);
    const std::vector<Case> cases = {
        {"everything", {LayerMask::Everything(), true}, levelTriangles + 12 + 12 + sphere},
        {"no render meshes", {LayerMask::Everything(), false}, levelTriangles + 12 + sphere},
        {"layer 9 only", {LayerMask::Of(9), true}, 12},
        {"no layer", {LayerMask{0}, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::physics::StaticGeometry g = engine::physics::CollectStaticGeometry(scene, c.options);
        EXPECT_EQ(g.TriangleCount(), c.triangles);
        // One layer entry per triangle, not per vertex.
        EXPECT_EQ(g.triangleLayers.size(), g.TriangleCount());
        for (std::uint32_t i : g.indices) ASSERT_LT(i, g.vertices.size());
    }
    // The step's top face is at y = 0.5, wound counter-clockwise seen from above.
    const engine::physics::StaticGeometry step = engine::physics::CollectStaticGeometry(scene, {LayerMask::Of(9), false});
    int up = 0;
    for (std::size_t t = 0; t < step.TriangleCount(); ++t) {
        const glm::vec3 a = step.vertices[step.indices[t * 3]];
        const glm::vec3 b = step.vertices[step.indices[t * 3 + 1]];
        const glm::vec3 c = step.vertices[step.indices[t * 3 + 2]];
        // The cross product of two sides points to the side from which the corners run
        // counter-clockwise, so a top face wound the other way would give -y and not be counted.
        const glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        if (n.y > 0.99f) {
            ++up;
            EXPECT_NEAR(a.y, 0.5f, 1e-5f);
        }
        EXPECT_EQ(step.triangleLayers[t], 9);
    }
    // The top face is one rectangle, cut into two triangles.
    EXPECT_EQ(up, 2);
}

TEST_F(PhysicsTest, DebugOverlayDrawsCollidersContactsAndRays) {
    client.SetDebugOverlayEnabled(true);
    // Both switches are needed here: the overlay as such, and the shapes that physics adds to it.
    Physics::SetDebugDraw(true);
    Box("Ground", {0, -0.5f, 0}, {10, 1, 10}, false);
    // Starts 0.1 above its resting height, so that it lies on the ground and has contacts when the
    // overlay is drawn.
    Box("Crate", {0, 0.6f, 0}, {1, 1, 1}, true);
    Run(0.5);
    (void)Physics::Raycast({0, 5, 3}, {0, -1, 0}, 10);
    // Refers to the client's overlay, so it is read in full before RunDebugOverlay is called again
    // below.
    const engine::DebugOverlay& overlay = client.RunDebugOverlay();
    std::map<std::string, int> counts;
    for (const auto& s : overlay.Shapes()) counts[s.text]++;
    EXPECT_EQ(counts["collider"], 2);
    EXPECT_GE(counts["contact"], 1);
    EXPECT_EQ(counts["ray"], 1);
    // The line has the full length asked for, from y = 5 to -5, although the ground's top at y = 0
    // lies across it.
    EXPECT_NE(overlay.Dump().find("shape line 0,5,3 0,-5,3 r0 ray"), std::string::npos) << overlay.Dump();
    EXPECT_EQ(client.RunDebugOverlay().Shapes().size(), 2u + static_cast<std::size_t>(counts["contact"]))
        << "rays are drawn once";
}

TEST(PhysicsSceneTest, ScenesDeclareBodiesAndCollidersAndTheyFall) {
    sf_test::ContentFolder folder("sf-physics");
    // Copies the real crate mesh into the test's content folder, because the scene names it as a
    // resource and the root is switched to that folder below. Binary mode keeps the bytes
    // unchanged.
    std::ifstream crate(ContentRoot() + "/Resources/Meshes/Crate.gltf", std::ios::binary);
    std::stringstream bytes;
    bytes << crate.rdbuf();
    folder.Write("Resources/Meshes/Crate.gltf", bytes.str());
    folder.Scene("Drop", R"({
      "format": "scene/1",
      "objects": [
        {"id": "g", "name": "Ground", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "fields": {"size": [10, 1, 10], "material": {"friction": 0.8}}}]},
        {"id": "c", "name": "Crate", "position": [0, 3, 0],
         "components": [
           {"type": "MeshCollider", "fields": {"mesh": "res:Meshes/Crate", "convex": true}},
           {"type": "RigidBody", "fields": {"mass": 2, "drag": 0.1}}]},
        {"id": "z", "name": "Zone", "layer": "Triggers",
         "components": [{"type": "SphereCollider", "fields": {"radius": -0.5, "isTrigger": true,
                                                             "material": {"friction": -1, "bounciness": 3}}},
                        {"type": "CapsuleCollider", "enabled": false, "fields": {"height": 3, "direction": 2}}]}
      ]})");
    engine::SetContentRoot(folder.Root());
    engine::Client client;
    // Everything below looks up objects of this scene, so a failed load ends the test at once.
    ASSERT_TRUE(engine::Scenes::Load("Drop"));
    // 100 steps are 2 s, time enough to fall from 3 and settle with the centre at 0.5.
    for (int i = 0; i < 100; ++i) client.Advance(kStep);
    const Ref<SceneObject> crateObject = engine::FindObject("Crate");
    ASSERT_TRUE(crateObject);
    EXPECT_NEAR(crateObject->GetTransform().Position().y, 0.5f, 0.02f);
    EXPECT_EQ(crateObject->Get<RigidBody>()->Mass(), 2.0f);
    const Ref<SceneObject> zone = engine::FindObject("Zone");
    EXPECT_TRUE(zone->Get<SphereCollider>()->IsTrigger());
    // The radius of -0.5 becomes 0.5.
    EXPECT_EQ(zone->Get<SphereCollider>()->Radius(), 0.5f) << "out-of-range values are brought into range";
    // Friction -1 is raised to 0 and bounciness 3 is lowered to 1.
    EXPECT_EQ(zone->Get<SphereCollider>()->Material(), (engine::PhysicsMaterial{0.0f, 1.0f}));
    EXPECT_EQ(zone->Get<CapsuleCollider>()->Direction(), 2);
    // Ground, crate and the zone's sphere. The capsule exists and keeps its fields, as the line
    // above shows, but takes no part while disabled.
    EXPECT_EQ(Physics::ColliderCount(), 3u) << "the disabled capsule stays out";
    // A clone keeps the fields and joins the world of its own.
    const Ref<SceneObject> copy = engine::Clone(crateObject, glm::vec3(3, 3, 0), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(copy->Get<MeshCollider>());
    EXPECT_TRUE(copy->Get<MeshCollider>()->IsConvex());
    for (int i = 0; i < 100; ++i) client.Advance(kStep);
    // Landing on the ground by itself, 3 m beside the original, shows that the copy has a working
    // body and collider and not just their fields.
    EXPECT_NEAR(copy->GetTransform().Position().y, 0.5f, 0.02f);
}

}  // namespace
