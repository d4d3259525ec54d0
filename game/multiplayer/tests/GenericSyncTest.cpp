/*
 * Puts a networked crate on up to three clients and checks how its pose, animator and sync
 * settings travel from the owning client to the copies. CratePool builds crates whose settings
 * differ from the owner's, so a copy that shows the owner's values must have received them.
 * CrateRoom brings the clients into one room, creates the crate and waits for its sync on each
 * joined client; a test then writes on one client through world.On and steps until another shows
 * the result. Parameters and layer weights go by the stream, while triggers reach the copies as
 * events.
 */
#include "RoomWorld.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Objects/GenericSync.h>

#include <engine/anim/AnimatorComponent.h>
#include <netplay/TemplatePool.h>

#include <array>
#include <memory>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr const char* kCratePath = "Templates/NetCrate";

/// A lid that opens on a trigger and closes again after its clip.
std::shared_ptr<const engine::AnimatorController> CrateController() {
    auto c = std::make_shared<engine::AnimatorController>();
    c->name = "Crate";
    using T = engine::AnimatorParameterType;
    // Of these seven, the stream carries four: Speed, Tilt, Stage and Lit. Secret and Hidden are
    // on the crate's ignore list, and Open is a trigger.
    c->parameters = {{"Speed", T::Float},  {"Tilt", T::Float},   {"Stage", T::Int},  {"Lit", T::Bool},
                     {"Open", T::Trigger}, {"Secret", T::Float}, {"Hidden", T::Trigger}};
    engine::AnimatorLayer base;
    base.name = "Base";
    engine::AnimatorState closed;
    closed.name = "Closed";
    // Both triggers lead out of Closed and to different states, so the state's name tells which of
    // them arrived.
    for (const char* trigger : {"Open", "Hidden"}) {
        engine::AnimatorTransition t;
        t.destination = std::string(trigger) == "Open" ? "Opened" : "Peek";
        t.conditions = {{trigger, engine::AnimatorConditionMode::If, 0.0f}};
        closed.transitions.push_back(t);
    }
    engine::AnimatorState opened;
    opened.name = "Opened";
    opened.loop = false;
    // Copied before it gets its own name. Neither state has a transition out, so the tests return
    // to Closed with Play.
    engine::AnimatorState peek = opened;
    peek.name = "Peek";
    base.states = {closed, opened, peek};
    engine::AnimatorLayer upper;
    upper.name = "Upper";
    // A starting weight unlike the 0.75 the owner sets later, so a copy showing 0.75 cannot have
    // had it from the start.
    upper.weight = 0.25f;
    engine::AnimatorState idle;
    idle.name = "Idle";
    upper.states = {idle};
    c->layers = {base, upper};
    return c;
}

/// A networked crate: a view observing its generic sync, and an animator. Copies start with
/// settings of their own, which the owner's stream must override.
class CratePool final : public netplay::TemplatePool {
public:
    Ref<SceneObject> Instantiate(const std::string& path, glm::vec3 position, glm::quat rotation) override {
        // Only the crate is built here; other paths go to the built-in pool, so the rest of the
        // room's content loads as usual.
        if (path != kCratePath) return inner_.Instantiate(path, position, rotation);
        Ref<SceneObject> o = SceneObject::Create("Crate");
        // Made inactive before components are added, and returned that way, so the settings and
        // the observed list are in place before the crate becomes active.
        o->SetActive(false);
        o->GetTransform().SetPositionAndRotation(position, rotation);
        o->AddComponent<engine::Animator>()->SetController(CrateController());
        const Ref<netplay::NetView> view = o->AddComponent<netplay::NetView>();
        const Ref<GenericSync> sync = o->AddComponent<GenericSync>();
        // Held on each client's crate, so owner and copies leave the same parameters out of their
        // tables.
        sync->ignoreParams = {"Secret", "Hidden"};
        sync->syncRotation = false;
        sync->positionLerpRate = 1.0f;
        // The view handles the components listed here; a sync left out would not be part of its
        // stream.
        view->observed = {sync};
        return o;
    }
    void Destroy(const Ref<SceneObject>& object) override { inner_.Destroy(object); }

private:
    netplay::BuiltinTemplatePool inner_;
};

/// The owner keeps the defaults that the pool changes for copies.
void OwnerSettings(GenericSync& sync) {
    // Must run on the owner alone. Applied to a copy as well, it would make the copy match without
    // any stream and the test would prove nothing.
    sync.syncRotation = true;
    sync.positionLerpRate = 17.0f;
}

/// Three clients; the first `joined` are in the room, the owner (client 0) with a crate.
class CrateRoom {
public:
    static constexpr std::size_t kClients = 3;

    explicit CrateRoom(std::size_t joined) : world(kClients) {
        // The pool is set on each client, because each one builds its own copy of the crate.
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            netplay::Network::SetTemplatePool(std::make_shared<CratePool>());
        });
        world.SettleRegionSearch();
        // Clients that do not join yet get the room's id and password too, so a test can call Join
        // for them later.
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [] {
                GameManager::RoomId("crate-room");
                GameManager::RoomPwd = "pw";
            });
        }
        world.On(0, [] { RoomWorld::Manager().CreateGameRoom(false); });
        // EXPECT is used here since gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(world.Until([&] { return InRoom(0) && world.ActiveScene(0) == "Arena"; }));
        for (std::size_t i = 1; i < joined; ++i) Join(i);
        // The level load settles (the scene may be activated once more) before the crate is made.
        world.Step(10);
        // The settings are changed in the same visit that creates the crate, so no step runs on
        // the owner with the pool's values.
        world.On(0, [&] {
            const Ref<SceneObject> crate = netplay::Network::Instantiate(kCratePath, glm::vec3(0, 0, 0), glm::quat(1, 0, 0, 0));
            EXPECT_TRUE(crate);
            // With no crate the id stays empty and the failed expectation is reported, instead of
            // a null reference being followed.
            view = crate ? crate->Get<netplay::NetView>()->ViewId() : netplay::ViewId{};
            if (crate) OwnerSettings(*crate->Get<GenericSync>());
        });
        // A copy exists only after the owner's creation has reached that client, and it needs some
        // frames more to initialize. Waiting for both lets the tests use Sync() without a null
        // check.
        for (std::size_t i = 0; i < joined; ++i) {
            EXPECT_TRUE(world.Until([&] { return world.On(i, [&] { return Sync() && Sync()->Initialized(); }); })) << i;
        }
    }

    void Join(std::size_t i) {
        world.On(i, [] { RoomWorld::Manager().JoinGameRoom(); });
        EXPECT_TRUE(world.Until([&] { return InRoom(i) && world.ActiveScene(i) == "Arena"; })) << i;
    }
    bool InRoom(std::size_t i) {
        return world.On(i, [] { return RoomWorld::Room().InRoom(); });
    }
    // Looks up the crate of whichever client is current, so it belongs inside world.On. Null means
    // that client has no copy yet.
    [[nodiscard]] Ref<GenericSync> Sync() const {
        const Ref<netplay::NetView> v = netplay::Network::Find(view);
        return v ? v->Get<GenericSync>() : nullptr;
    }
    // Follows Sync() unchecked, so it needs a client on which the crate already exists.
    [[nodiscard]] Ref<engine::Animator> Anim() const { return Sync()->Get<engine::Animator>(); }
    [[nodiscard]] glm::vec3 PositionOn(std::size_t c) {
        return world.On(c, [&] { return Sync()->Owner()->GetTransform().Position(); });
    }
    [[nodiscard]] std::string StateOn(std::size_t c) {
        return world.On(c, [&] { return Anim()->Runtime().CurrentState(0).name; });
    }

    RoomWorld world;
    netplay::ViewId view{};
};

TEST(GenericSync, CopiesFollowTheOwnersStreamWithItsSwitchesRatesAndParameters) {
    RegisterGameTypes();
    CrateRoom room(2);
    RoomWorld& world = room.world;

    world.On(0, [&] {
        const Ref<engine::Animator> a = room.Anim();
        // Speed and Tilt lie on either side of the noise limit: 0.04 is sent as zero, while -0.05
        // arrives unchanged, which also shows that the size counts and not the sign.
        a->SetFloat("Speed", 0.04f);
        a->SetFloat("Tilt", -0.05f);
        a->SetInt("Stage", 7);
        a->SetBool("Lit", true);
        a->SetFloat("Secret", 3.0f);
        a->SetLayerWeight(1, 0.75f);
        room.Sync()->Owner()->GetTransform().SetRotation(glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    });
    // The copy's own switches and rates give way to the owner's; its table leaves the ignored out.
    ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return room.Anim()->GetInt("Stage") == 7; }); }));
    world.On(1, [&] {
        const Ref<GenericSync> s = room.Sync();
        EXPECT_TRUE(s->syncRotation);
        EXPECT_FLOAT_EQ(s->positionLerpRate, 17.0f);
        // Four of the seven parameters remain once the two ignored ones and the Open trigger are
        // taken out.
        EXPECT_EQ(s->AnimParams().size(), 4u);
        const Ref<engine::Animator> a = room.Anim();
        EXPECT_EQ(a->GetFloat("Speed"), 0.0f) << "near-zero noise travels as zero";
        EXPECT_FLOAT_EQ(a->GetFloat("Tilt"), -0.05f);
        EXPECT_TRUE(a->GetBool("Lit"));
        EXPECT_EQ(a->GetFloat("Secret"), 0.0f) << "an ignored parameter is never streamed";
        EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.75f);
    });
    // Waited for separately, since the copy may still be turning when the parameters are in. The
    // absolute value is needed because a quaternion and its negative are the same rotation.
    EXPECT_TRUE(world.Until([&] {
        return world.On(1, [&] {
            return std::abs(glm::dot(room.Sync()->Owner()->GetTransform().Rotation(),
                                     glm::angleAxis(1.0f, glm::vec3(0, 1, 0)))) > 0.9999f;
        });
    }));

    // A close target glides over several frames; a far one is jumped to in one frame.
    struct Move {
        float distance;
        bool snaps;
    };
    // The moves add up, 0 to 1.5 to 6.5. The two distances only bracket the snapping limit: it
    // lies above 1.5 and at or below 5.
    for (const Move move : {Move{1.5f, false}, Move{5.0f, true}}) {
        SCOPED_TRACE(move.distance);
        const glm::vec3 from = room.PositionOn(0);
        const glm::vec3 to = from + glm::vec3(move.distance, 0, 0);
        world.On(0, [&] { room.Sync()->Owner()->GetTransform().SetPosition(to); });
        // RealPos is the target the copy has received, not where it stands. Waiting for it first
        // means that the single step below measures the movement and not the network delay.
        ASSERT_TRUE(world.Until([&] { return world.On(1, [&] { return glm::distance(room.Sync()->RealPos(), to) < 1e-4f; }); }));
        world.Step(1);
        const float left = glm::distance(room.PositionOn(1), to);
        if (move.snaps) {
            EXPECT_LT(left, 1e-4f);
        } else {
            EXPECT_GT(left, 0.01f);
            EXPECT_LT(left, move.distance);
            // The glide has to finish before the next row, or the far move would start with more
            // than 5 still to cover.
            EXPECT_TRUE(world.Until([&] { return glm::distance(room.PositionOn(1), to) < 1e-3f; }));
        }
    }
    EXPECT_LT(glm::distance(room.PositionOn(0), glm::vec3(6.5f, 0, 0)), 1e-4f) << "the owner's copy is never moved";
}

TEST(GenericSync, TriggersReachCopiesAndForgedCallsChangeNothing) {
    RegisterGameTypes();
    CrateRoom room(3);
    RoomWorld& world = room.world;

    // An ignored trigger stays on the owner; a watched one reaches every copy.
    world.On(0, [&] { room.Anim()->SetTrigger("Hidden"); });
    // Ten steps give the trigger time to arrive if it were sent, so Closed on the copies means
    // that it was not.
    world.Step(10);
    EXPECT_EQ(room.StateOn(0), "Peek");
    for (std::size_t c : {1u, 2u}) EXPECT_EQ(room.StateOn(c), "Closed") << c;
    // Open leads out of Closed only, so the owner has to leave Peek before the trigger can act.
    world.On(0, [&] { room.Anim()->Runtime().Play("Closed", 0); });
    world.On(0, [&] { room.Anim()->SetTrigger("Open"); });
    for (std::size_t c : {1u, 2u}) {
        EXPECT_TRUE(world.Until([&] { return room.StateOn(c) == "Opened"; })) << c;
    }

    // Client 2 controls nothing here: the relay stops its calls, and receivers handed them as a
    // relay that let them through would hand them refuse them too.
    for (std::size_t c : {0u, 1u}) world.On(c, [&] { room.Anim()->Runtime().Play("Closed", 0); });
    const glm::vec3 before0 = room.PositionOn(0), before1 = room.PositionOn(1);
    const netplay::ActorNumber forger = world.On(2, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    const std::vector<std::pair<std::string, netplay::ObjectArray>> forged = {
        {"GenericSync_SetPosRot", netplay::Arguments(glm::vec3(40, 0, 0), glm::quat(1, 0, 0, 0))},
        {"GenericSync_SetTrigger", netplay::Arguments(std::string("Open"))}};
    for (const auto& call : forged) {
        const std::string& method = call.first;
        const netplay::ObjectArray& args = call.second;
        SCOPED_TRACE(method);
        // Cleared for each method, so the line found below was logged for this call.
        world.ClearLog(2);
        // SendCall returns true on the sending client even though the relay refuses the call; the
        // refusal shows up only in that client's log.
        world.On(2, [&] { EXPECT_TRUE(netplay::Network::Find(room.view)->SendCall(method, Target::Others, args)); });
        EXPECT_TRUE(world.Until([&] { return world.Logged(2, "only the view's owner may call " + method); }));
        netplay::CallInfo info;
        info.sender = forger;
        info.viewId = room.view;
        info.method = method;
        info.target = Target::Others;
        for (std::size_t c : {0u, 1u}) {
            world.ClearLog(c);
            world.On(c, [&] {
                // Ran means that the method was found and entered. The refusal happens inside it,
                // so the log line and the unchanged crate are the proof, not this result.
                EXPECT_EQ(netplay::RemoteMethods::Invoke(*room.Sync(), method, args, info),
                          netplay::RemoteMethods::Result::Ran);
            });
            EXPECT_TRUE(world.Logged(c, "who does not control it")) << c;
        }
    }
    // A pose that had been taken over would need some frames to show, so the comparison comes
    // after a few steps.
    world.Step(5);
    EXPECT_LT(glm::distance(room.PositionOn(0), before0), 1e-4f);
    EXPECT_LT(glm::distance(room.PositionOn(1), before1), 1e-4f);
    for (std::size_t c : {0u, 1u}) EXPECT_EQ(room.StateOn(c), "Closed") << c;
}

TEST(GenericSync, AJoiningPlayerSeesTheObjectWhereTheOwnerHasItAtOnce) {
    RegisterGameTypes();
    // Client 2 stays outside for now, so the owner has already moved the crate when it joins.
    CrateRoom room(2);
    RoomWorld& world = room.world;
    // With the position out of the stream, only the owner's pose call can place the joiner's copy.
    const glm::vec3 there(3.0f, 0.0f, -4.0f);
    world.On(0, [&] {
        // Switched off in the same visit as the move, so no stream can carry the new position in
        // between.
        room.Sync()->syncPosition = false;
        room.Sync()->Owner()->GetTransform().SetPosition(there);
    });
    world.Step(5);
    room.Join(2);
    // The crate was created at the origin, 5 units from `there`, so a copy left at its creation
    // point could not pass.
    EXPECT_TRUE(world.Until([&] {
        return world.On(2, [&] { return room.Sync() && glm::distance(room.Sync()->Owner()->GetTransform().Position(), there) < 1e-4f; });
    }));
    // Client 1 was in the room all along and got no position by stream either, so its copy was
    // placed by the pose as well.
    EXPECT_LT(glm::distance(room.PositionOn(1), there), 1e-4f);
}

TEST(GenericSync, NothingIsWrittenBeforeTwoEndOfFramePoints) {
    RegisterGameTypes();
    // CrateRoom is not used, because its constructor waits until the sync is initialized and this
    // test has to look before that.
    RoomWorld world(1);
    world.clients.RunOnEach([](engine::Client&, std::size_t) {
        netplay::Network::SetTemplatePool(std::make_shared<CratePool>());
    });
    world.SettleRegionSearch();
    world.On(0, [] {
        GameManager::RoomId("early-room");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().CreateGameRoom(false);
    });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InRoom(); }) && world.ActiveScene(0) == "Arena"; }));
    world.Step(10);
    Ref<GenericSync> sync;
    world.On(0, [&] {
        sync = netplay::Network::Instantiate(kCratePath, glm::vec3(0), glm::quat(1, 0, 0, 0))->Get<GenericSync>();
        OwnerSettings(*sync);
    });
    // Calls the writing side directly with a stream of its own, so the count does not depend on
    // when the network would send.
    const auto written = [&] {
        return world.On(0, [&] {
            netplay::Stream s;
            sync->OnSerializeView(s, true);
            return s.Count();
        });
    };
    world.Step(1);
    EXPECT_FALSE(world.On(0, [&] { return sync->Initialized(); }));
    EXPECT_EQ(written(), 0u);
    // Three steps in all since the crate was made; after the first one the sync still wrote
    // nothing.
    world.Step(2);
    EXPECT_TRUE(world.On(0, [&] { return sync->Initialized(); }));
    // Four switches, two rates, position, drift, rotation, four parameters, two layer weights.
    EXPECT_EQ(written(), 15u);
    // Released while client 0 is current, before the world goes away.
    world.On(0, [&] { sync.Reset(); });
}

}  // namespace
}  // namespace game::test
