#include "SceneSession.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Objects/CallNetworkEvents.h>
#include <game/multiplayer/Objects/AudioOnProximity.h>
#include <game/multiplayer/Objects/Boundry.h>
#include <game/multiplayer/Objects/NetworkBreakObject.h>
#include <game/multiplayer/Objects/ProximityAudioSource.h>

#include <character/CharacterController.h>
#include <character/CharacterTypes.h>
#include <character/HealthController.h>

#include <engine/physics/Collider.h>
#include <engine/physics/RigidBody.h>
#include <engine/sound/SoundComponents.h>

#include <cmath>
#include <mutex>
#include <limits>

namespace game::test {
namespace {

using engine::Ref;

/// The level of `WriteLevel`, and a yard with a breakable crate that drops a shard and two
/// scene-event objects (one recorded across scenes, one not).
void WriteYard(const std::filesystem::path& root) {
    WriteLevel(root);
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level", "Yard"]})";
    std::ofstream(root / "scenes/Yard.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "d1", "name": "Door1", "tag": "LoadPoint", "position": [5, 0, 5]},
        {"id": "c", "name": "Crate", "position": [1, 0, 1], "components": [
            {"type": "NetView"},
            {"type": "HealthController"},
            {"type": "RigidBody", "fields": {"isKinematic": true, "useGravity": false}},
            {"type": "NetworkBreakObject", "fields": {"dropPrefab": true, "prefabName": "Templates/Shard"}}]},
        {"id": "e", "name": "Signal", "position": [2, 0, 2], "components": [
            {"type": "NetView"}, {"type": "CallNetworkEvents"}, {"type": "EventProbe"}]},
        {"id": "q", "name": "Quiet", "position": [3, 0, 3], "components": [
            {"type": "NetView"}, {"type": "CallNetworkEvents", "fields": {"syncCrossScenes": false}}, {"type": "EventProbe"}]},
        {"id": "r", "name": "Radio", "position": [0, 0, 20], "components": [{"type": "NetView"}, {"type": "AudioOnProximity"}]},
        {"id": "p", "name": "ProxSound", "components": [
            {"type": "SoundSource"}, {"type": "ProximityAudioSource", "fields": {"canPlay": true}}]}]})";
    std::ofstream(root / "Resources/Templates/Shard.template.json")
        << R"({"format": "template/1", "root": {"id": "s", "name": "Shard", "components": [{"type": "NetView"}]}})";
}

struct Seen {
    std::vector<int> plain;
    std::vector<std::string> objects;
    std::vector<float> numbers;
};

/// Counts what the scene events of its object raised, from its creation on (so buffered calls
/// a joiner receives while the scene loads are seen too).
class EventProbe final : public engine::Component {
public:
    Seen seen;
    void Serialize(engine::Archive&) {}

protected:
    void OnCreate() override {
        const Ref<CallNetworkEvents> events = Get<CallNetworkEvents>();
        if (!events) return;
        const Ref<EventProbe> self(this);
        engine::ContentEvent<>* plainEvents[] = {&events->NetworkInvoke1, &events->NetworkInvoke2,
                                                 &events->NetworkInvoke3, &events->NetworkInvoke4,
                                                 &events->NetworkInvoke5};
        for (int n = 1; n <= 5; ++n) {
            plainEvents[n - 1]->AddListener([self, n] {
                if (self) self->seen.plain.push_back(n);
            });
        }
        events->NetworkGameObjectInvoke3.AddListener([self](Ref<engine::SceneObject> o) {
            if (self) self->seen.objects.push_back(o ? std::string(o->Name()) : std::string());
        });
        events->NetworkSingleInvoke1.AddListener([self](float v) {
            if (self) self->seen.numbers.push_back(v);
        });
    }
};

void RegisterAll() {
    static std::once_flag once;
    std::call_once(once, [] { engine::ComponentRegistry::Register<EventProbe>("EventProbe"); });
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
}

Ref<engine::SceneObject> Find(const char* name) {
    return engine::FindObject(name);
}

int Shards() {
    int n = 0;
    for (const auto& view : netplay::Network::Views()) n += view->TemplatePath() == "Templates/Shard";
    return n;
}

/// Clients of one session; `Travel` takes one into the yard's level room.
struct Yard {
    explicit Yard(std::size_t count) : world(count, {}, WriteYard), s(world) {
        for (std::size_t i = 0; i < count; ++i) world.On(i, [] { RegisterAll(); });
        s.Gather(count, "match_1");
    }
    void JoinData(std::size_t i) {
        s.JoinDataChannel(i);
    }
    void Travel(std::size_t i) {
        world.On(i, [] {
            Core().playerPrefab = "Templates/Player";
            Core().NetworkLoadLevel("Yard", "Door1", false);
        });
        ASSERT_TRUE(world.Until([&] { return s.InRoom(i, "match_Yard") && world.ActiveScene(i) == "Yard"; })) << i;
        world.Step(4);  // the replay waits for the scene's objects to settle
    }
    void Leave(std::size_t i) {
        s.Leave(i);
    }
    /// The crate on client `i` is broken once: flag set, body gone, one hit, one shard.
    void ExpectBrokenOnce(std::size_t i) {
        world.On(i, [i] {
            const Ref<engine::SceneObject> crate = Find("Crate");
            ASSERT_TRUE(crate) << i;
            EXPECT_TRUE(crate->Get<NetworkBreakObject>()->isBroken) << i;
            EXPECT_FALSE(crate->Get<engine::RigidBody>()) << i;
            const auto health = crate->Get<kit::HealthController>();
            EXPECT_TRUE(health->IsDead()) << i;
            EXPECT_EQ(health->DamageHistory().size(), 1u) << "hit once, client " << i;
            EXPECT_EQ(Shards(), 1) << "dropped once, client " << i;
        });
    }

    RoomWorld world;
    Session s;
};

TEST(NetworkBreakObject, BreaksOnceOnEveryClientAndForLateJoinersAndLaterVisitors) {
    Yard y(3);
    ASSERT_NO_FATAL_FAILURE(y.JoinData(0));
    ASSERT_NO_FATAL_FAILURE(y.JoinData(1));
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    y.world.On(0, [] {
        EXPECT_FALSE(Find("Crate")->Get<NetworkBreakObject>()->isBroken);
        EXPECT_EQ(Shards(), 0);
        Find("Crate")->Get<NetworkBreakObject>()->BreakObject();
    });
    y.world.Step(4);
    y.ExpectBrokenOnce(0);
    // 2 (off the data channel, so without scene records) joins the yard's room later: the
    // buffered break breaks its crate, and the master's shard is already there.
    ASSERT_NO_FATAL_FAILURE(y.Travel(2));
    y.ExpectBrokenOnce(2);
    // 2 (not the master) breaks it again and sends the break call again: nothing more happens.
    y.world.On(2, [] {
        Find("Crate")->Get<NetworkBreakObject>()->BreakObject();
        const auto view = Find("Crate")->Get<netplay::NetView>();
        EXPECT_TRUE(view->SendCall("SendNetworkBreakObject", net::room::Target::AllBuffered, {}));
    });
    y.world.Step(10);
    for (std::size_t i : {0u, 2u}) y.ExpectBrokenOnce(i);
    // The breaker recorded the break for the session (1 is in the session's room, not in the yard).
    ASSERT_TRUE(y.world.Until([&] {
        return y.world.On(1, [] {
            const auto* yard = Core().SceneRecordsOfSession().Scene("Yard");
            return yard != nullptr && yard->size() == 1;
        });
    }));
    y.world.On(1, [] {
        const ObjectAction& record = Core().SceneRecordsOfSession().Scene("Yard")->front();
        EXPECT_EQ(record.name, "Crate");
        EXPECT_EQ(record.methodToCall, "SceneBreak");
        EXPECT_EQ(record.position, glm::vec3(1, 0, 1));
        EXPECT_TRUE(record.methodArgs.empty());
    });

    // Everybody leaves the yard; 1 comes later into a new level room with no buffered calls:
    // the scene records break its crate, and it, now the master, drops one shard.
    ASSERT_NO_FATAL_FAILURE(y.Leave(0));
    ASSERT_NO_FATAL_FAILURE(y.Leave(2));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    ASSERT_TRUE(y.world.Until([&] { return y.world.On(1, [] { return Shards() == 1; }); }));
    y.world.Step(10);
    y.ExpectBrokenOnce(1);
}

TEST(CallNetworkEvents, RaisedEverywhereRecordedOnceByTheMasterAndBufferedOnlyWhenSynced) {
    Yard y(3);
    ASSERT_NO_FATAL_FAILURE(y.JoinData(0));
    ASSERT_NO_FATAL_FAILURE(y.JoinData(1));
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    const auto seen = [&](std::size_t i, const char* object = "Signal") {
        return y.world.On(i, [&] { return Find(object)->Get<EventProbe>()->seen; });
    };
    // 1 (not the master) raises three synced events and one unsynced.
    y.world.On(1, [] {
        const auto events = Find("Signal")->Get<CallNetworkEvents>();
        events->CallNetworkInvoke2();
        events->CallGameObjectInvoke3(Find("Crate"));
        events->CallFloatInvoke1(2.5f);
        events->CallGameObjectInvoke1(Find("Door1"));  // no view: nothing is sent
        Find("Quiet")->Get<CallNetworkEvents>()->CallNetworkInvoke1();
    });
    ASSERT_TRUE(y.world.Until([&] { return seen(0).numbers.size() == 1 && seen(1).numbers.size() == 1; }));
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(seen(i).plain, std::vector<int>{2}) << i;
        EXPECT_EQ(seen(i).objects, std::vector<std::string>{"Crate"}) << i;
        EXPECT_EQ(seen(i).numbers, std::vector<float>{2.5f}) << i;
        EXPECT_EQ(seen(i, "Quiet").plain, std::vector<int>{1}) << i;
    }
    // Only the master wrote the records, one per event; the unsynced event is not recorded.
    EXPECT_TRUE(y.world.Logged(0, "recording SceneUpdateNoInputInvokeEvent of Signal"));
    EXPECT_TRUE(y.world.Logged(0, "recording SceneUpdateGameObjectInvokeEvent of Signal"));
    EXPECT_TRUE(y.world.Logged(0, "recording SceneUpdateFloatInvokeEvent of Signal"));
    EXPECT_FALSE(y.world.Logged(0, "of Quiet"));
    EXPECT_FALSE(y.world.Logged(1, "recording"));

    // A hostile client sends numbers out of range, an unknown view and a value that is no number.
    y.world.On(1, [] {
        const auto view = Find("Signal")->Get<netplay::NetView>();
        EXPECT_TRUE(view->Rpc("InvokeNoInputEvent", net::room::Target::All, std::int32_t{9}));
        EXPECT_TRUE(view->Rpc("GameObjectInvoke", net::room::Target::All, std::int32_t{9999}, std::int32_t{3}));
        EXPECT_TRUE(view->Rpc("FloatInvoke", net::room::Target::All, std::numeric_limits<float>::quiet_NaN(),
                              std::int32_t{1}));
        EXPECT_TRUE(view->Rpc("FloatInvoke", net::room::Target::All, 4.0f, std::int32_t{2}));
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(0, "value that is not finite"); }));
    y.world.Step(4);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(seen(i).plain, std::vector<int>{2}) << i;
        EXPECT_EQ(seen(i).objects, std::vector<std::string>{"Crate"}) << i;
        EXPECT_EQ(seen(i).numbers, std::vector<float>{2.5f}) << i;
    }

    // A late joiner gets the buffered events in order, but not the unsynced one.
    ASSERT_NO_FATAL_FAILURE(y.Travel(2));
    EXPECT_EQ(seen(2).plain, std::vector<int>{2});
    EXPECT_EQ(seen(2).objects, std::vector<std::string>{"Crate"});
    EXPECT_EQ(seen(2).numbers, std::vector<float>{2.5f});
    EXPECT_TRUE(seen(2, "Quiet").plain.empty());
    // The scene replay raises the recorded events on this client only, and records nothing.
    y.world.ClearLog(0);
    y.world.On(2, [] {
        const Ref<engine::SceneObject> signalObject = Find("Signal");
        engine::MessageTree(signalObject, "SceneUpdateNoInputInvokeEvent", std::any(std::vector<std::string>{"4"}));
        engine::MessageTree(signalObject, "SceneUpdateNoInputInvokeEvent", std::any(std::vector<std::string>{"6"}));
        engine::MessageTree(signalObject, "SceneUpdateGameObjectInvokeEvent",
                            std::any(std::vector<std::string>{std::to_string(Find("Crate")->Get<netplay::NetView>()->ViewId()), "3"}));
        engine::MessageTree(signalObject, "SceneUpdateFloatInvokeEvent", std::any(std::vector<std::string>{"2.5", "1"}));
        engine::MessageTree(signalObject, "SceneUpdateFloatInvokeEvent", std::any(std::vector<std::string>{"x", "1"}));
    });
    y.world.Step(4);
    EXPECT_EQ(seen(2).plain, (std::vector<int>{2, 4}));
    EXPECT_EQ(seen(2).objects, (std::vector<std::string>{"Crate", "Crate"}));
    EXPECT_EQ(seen(2).numbers, (std::vector<float>{2.5f, 2.5f}));
    EXPECT_EQ(seen(0).plain, std::vector<int>{2}) << "a replay sends nothing";
    EXPECT_FALSE(y.world.Logged(0, "recording"));
}

TEST(AudioOnProximity, TheRingsAroundARemoteObjectFadeTheScenesSoundForTheLocalPlayer) {
    Yard y(2);
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    // The master controls the scene's radio: its own proximity cue is off.
    y.world.On(0, [] { EXPECT_FALSE(Find("Radio")->Get<AudioOnProximity>()->IsEnabled()); });
    y.world.On(1, [] {
        const auto radio = Find("Radio")->Get<AudioOnProximity>();
        EXPECT_TRUE(radio->IsEnabled());
        radio->distances = {{15.0f, 0.5f}, {5.0f, 1.0f}};
        radio->distanceClip = Ref<engine::AudioClipAsset>(new engine::AudioClipAsset("hum", 2.0));
        radio->owningPlayer = engine::SceneObject::Create("Me");
    });
    struct Case {
        float distance;
        float volume;
    };
    // Between the first and second ring: the first ring's volume; inside both: the inner one.
    for (const Case c : {Case{10.0f, 0.5f}, Case{3.0f, 1.0f}, Case{25.0f, 0.0f}, Case{15.0f, 0.5f}}) {
        SCOPED_TRACE(c.distance);
        y.world.On(1, [&] { Find("Me")->GetTransform().SetPosition({0, 0, 20 - c.distance}); });
        y.world.Step();
        y.world.On(1, [&] {
            EXPECT_EQ(Find("Radio")->Get<AudioOnProximity>()->setVolume, c.volume);
            EXPECT_EQ(Find("ProxSound")->Get<ProximityAudioSource>()->setVolume, c.volume);
        });
        // The looping sound fades to the ring's volume; silence stops it and drops its clip.
        ASSERT_TRUE(y.world.Until([&] {
            return y.world.On(1, [&] { return std::abs(Find("ProxSound")->Get<engine::SoundSource>()->Volume() - c.volume) < 1e-4f; });
        }));
        y.world.Step();
        y.world.On(1, [&] {
            const auto sound = Find("ProxSound")->Get<engine::SoundSource>();
            EXPECT_TRUE(sound->Loops());
            EXPECT_EQ(sound->IsPlaying(), c.volume > 0.0f);
            EXPECT_EQ(static_cast<bool>(sound->Clip()), c.volume > 0.0f);
        });
    }
}

TEST(Boundry, PutsCharactersBackAndRemovesWhatElseLeavesNetworkedObjectsOnlyByTheirController) {
    Yard y(2);
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    y.world.On(0, [] {
        (void)netplay::Network::InstantiateRoomObject("Templates/Shard", {40, 0, 0}, glm::quat(1, 0, 0, 0));
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.On(1, [] { return Shards() == 1; }); }));
    glm::vec3 putAt{0.0f};
    const auto leave = [&](std::size_t i, const char* name) {
        y.world.On(i, [&] {
            Ref<engine::SceneObject> edge = Find("Edge");
            if (!edge) {
                edge = engine::SceneObject::Create("Edge");
                edge->AddComponent<engine::BoxCollider>();
                edge->AddComponent<Boundry>()->resetPoint = Find("Door1");
            }
            Ref<engine::SceneObject> object = Find(name);
            if (!object) {
                for (const auto& view : netplay::Network::Views()) {
                    if (view->TemplatePath() == name) object = view->Owner();
                }
            }
            ASSERT_TRUE(object) << name;
            Ref<engine::Collider> collider = object->FindInChildren<engine::Collider>(true);
            if (!collider) collider = object->AddComponent<engine::BoxCollider>();
            engine::ContactHooks::TriggerExit(*edge->Get<Boundry>(), *collider);
            if (const Ref<engine::SceneObject> walker = Find("Walker")) putAt = walker->GetTransform().Position();
        });
        y.world.Step(4);
    };
    // A character (its collider on a child) goes back to the reset point, on any client.
    y.world.On(1, [] {
        const Ref<engine::SceneObject> body = engine::SceneObject::Create("Walker");
        body->AddComponent<kit::CharacterController>();
        body->GetTransform().SetPosition({50, 0, 0});
        (void)engine::SceneObject::Create("WalkerCapsule", body)->AddComponent<engine::BoxCollider>();
        (void)engine::SceneObject::Create("Stone");
    });
    leave(1, "WalkerCapsule");
    EXPECT_EQ(putAt, glm::vec3(5, 0, 5));
    // A local object is removed here.
    leave(1, "Stone");
    y.world.On(1, [] { EXPECT_FALSE(Find("Stone")); });
    // The master's room object leaving on another client stays everywhere...
    leave(1, "Templates/Shard");
    for (std::size_t i : {0u, 1u}) y.world.On(i, [&] { EXPECT_EQ(Shards(), 1) << i; });
    // ...and leaving on its controller it goes everywhere.
    leave(0, "Templates/Shard");
    ASSERT_TRUE(y.world.Until([&] { return y.world.On(1, [] { return Shards() == 0; }); }));
    y.world.On(0, [] { EXPECT_EQ(Shards(), 0); });
}

}  // namespace
}  // namespace game::test
