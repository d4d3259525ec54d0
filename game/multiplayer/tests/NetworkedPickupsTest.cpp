#include "SceneSession.h"
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Core/Extensions.h>
#include <game/multiplayer/Core/ItemWrapper.h>
#include <game/multiplayer/Objects/MP_vSimpleTrigger.h>
#include <game/multiplayer/Objects/Shooter/ArrowView.h>
#include <game/multiplayer/Objects/SyncHealthController.h>
#include <game/multiplayer/Objects/SyncItemCollection.h>
#include <game/multiplayer/Player/Basic/MP_vGenericAction.h>
#include <game/multiplayer/Player/SerializedDamage.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterTypes.h>
#include <character/GenericAction.h>
#include <character/HealthController.h>
#include <character/ItemManager.h>
#include <character/SimpleTrigger.h>

#include <engine/anim/Animator.h>
#include <engine/physics/Collider.h>
#include <netplay/TemplatePool.h>

#include <mutex>
#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;
using net::room::Target;

constexpr int kRifleAmmo = 102;

struct Seen {
    std::vector<std::string> contacts;
    int presses = 0;
    int sceneUpdates = 0;
};

/// What the scene objects' bound events raised on one client.
class ScenePropProbe final : public engine::Component {
public:
    Seen seen;
    void Entered(Ref<engine::Collider> c) { seen.contacts.push_back("enter " + Who(c)); }
    void Exited(Ref<engine::Collider> c) { seen.contacts.push_back("exit " + Who(c)); }
    void Pressed() { ++seen.presses; }
    void SceneUpdated() { ++seen.sceneUpdates; }
    void Serialize(engine::Archive& a) {
        a.Method("Entered", &ScenePropProbe::Entered);
        a.Method("Exited", &ScenePropProbe::Exited);
        a.Method("Pressed", &ScenePropProbe::Pressed);
        a.Method("SceneUpdated", &ScenePropProbe::SceneUpdated);
    }

private:
    static std::string Who(const Ref<engine::Collider>& c) {
        const Ref<netplay::NetView> view = c ? netplay::Network::ViewOf(c->Owner()) : nullptr;
        return view ? std::to_string(Number(view->ViewId())) : std::string("?");
    }
};

/// A pile of rifle ammo in the yard: a trigger action with the kit's item collection and its
/// networked companion, whose events the probe counts.
std::string Pile(const char* id, const char* name, glm::vec3 at, int amount, const char* action = "{}") {
    const std::string probe = std::string("{\"target\": \"#") + id + "\", \"type\": \"ScenePropProbe\", \"method\": ";
    return std::string("{\"id\": \"") + id + "\", \"name\": \"" + name + "\", \"position\": [" + std::to_string(at.x) + ", " +
           std::to_string(at.y) + ", " + std::to_string(at.z) + R"(], "components": [
            {"type": "NetView"},
            {"type": "BoxCollider", "fields": {"size": [1, 1, 1], "center": [0, 0.5, 0], "isTrigger": true}},
            {"type": "TriggerGenericAction", "fields": )" + action + R"(},
            {"type": "ItemCollection", "fields": {"items": [{"id": 102, "amount": )" + std::to_string(amount) + R"(}]}},
            {"type": "SyncItemCollection", "fields": {
                "OnPressActionInput": [)" + probe + R"("Pressed"}],
                "OnSceneEnterUpdate": [)" + probe + R"("SceneUpdated"}]}},
            {"type": "ScenePropProbe"}]})";
}

/// The session's level and a yard with a floor, a gate that shares its contacts, a quiet gate
/// with no bound listeners, a shared barrel and two piles; a networked pick-up template.
void WriteYard(const std::filesystem::path& root) {
    WriteLevel(root);
    AddCharacterContent(root);
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Level", "Yard"]})";
    std::ofstream(root / "scenes/Yard.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "f", "name": "Floor", "components": [
            {"type": "BoxCollider", "fields": {"size": [80, 1, 80], "center": [0, -0.5, 0]}}]},
        {"id": "d1", "name": "Door1", "tag": "LoadPoint", "position": [5, 0, 5]},
        {"id": "gate", "name": "Gate", "position": [0, 0, 12], "components": [
            {"type": "NetView"},
            {"type": "BoxCollider", "fields": {"size": [4, 2, 1], "center": [0, 1, 0], "isTrigger": true}},
            {"type": "SimpleTrigger", "fields": {"layersToDetect": 4,
                "onTriggerEnter": [{"target": "#gate", "type": "ScenePropProbe", "method": "Entered", "argument": "passed"}],
                "onTriggerExit": [{"target": "#gate", "type": "ScenePropProbe", "method": "Exited", "argument": "passed"}]}},
            {"type": "MP_vSimpleTrigger"},
            {"type": "ScenePropProbe"}]},
        {"id": "quiet", "name": "QuietGate", "position": [12, 0, 12], "components": [
            {"type": "NetView"},
            {"type": "BoxCollider", "fields": {"size": [4, 2, 1], "center": [0, 1, 0], "isTrigger": true}},
            {"type": "SimpleTrigger", "fields": {"layersToDetect": 4}},
            {"type": "MP_vSimpleTrigger"}]},
        {"id": "barrel", "name": "Barrel", "position": [-8, 0, 12], "components": [
            {"type": "NetView"},
            {"type": "HealthController", "fields": {"maxHealth": 100, "currentHealth": 100}},
            {"type": "SyncHealthController"}]},
        )" + Pile("ammo", "AmmoPile", {-6.1234567f, 0, -6}, 30) + ",\n" + Pile("twin", "TwinPile", {6, 0, -6}, 10, R"({"destroyAfter": true, "destroyDelay": 4})") +
        ",\n" + Pile("spare", "SparePile", {-12, 0, -12}, 5, R"({"playAnimation": "Hit", "actionState": 1})") + R"(]})";
    std::ofstream(root / "Resources/Templates/Pickup.template.json") << R"({"format": "template/1", "root": {
        "id": "k", "name": "Pickup", "components": [
            {"type": "NetView"},
            {"type": "BoxCollider", "fields": {"size": [1, 1, 1], "center": [0, 0.5, 0], "isTrigger": true}},
            {"type": "TriggerGenericAction"},
            {"type": "ItemCollection"},
            {"type": "SyncItemCollection", "fields": {"syncCreateDestroy": true, "resourcesPrefab": "Templates/Pickup"}}]}})";
}

/// The session's player is the kit's humanoid, networked, with the networked generic action.
std::shared_ptr<KitCharacterPool> PlayerPool() {
    return std::make_shared<KitCharacterPool>("Templates/Player", [](const Ref<SceneObject>& o) {
        if (const Ref<kit::GenericAction> plain = o->Get<kit::GenericAction>()) o->RemoveComponentNow(plain);
        (void)AddSyncedView(o);
        o->AddComponent<MP_vGenericAction>();
    });
}

Ref<SceneObject> Find(const char* name) { return engine::FindObject(name); }

template <class T>
Ref<T> On(const char* name) {
    const Ref<SceneObject> o = Find(name);
    return o ? o->Get<T>() : nullptr;
}

/// Clients of one session; `Travel` takes one into the yard's room with its character.
struct Yard {
    explicit Yard(std::size_t count) : world(count, {}, WriteYard), s(world) {
        for (std::size_t i = 0; i < count; ++i) {
            world.On(i, [] {
                static std::once_flag once;
                std::call_once(once, [] { engine::ComponentRegistry::Register<ScenePropProbe>("ScenePropProbe"); });
                kit::RegisterCharacterTypes();
                RegisterGameTypes();
                netplay::Network::SetTemplatePool(PlayerPool());
            });
        }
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
        ASSERT_TRUE(world.Until([&] {
            return s.InRoom(i, "match_Yard") && world.ActiveScene(i) == "Yard" &&
                   world.On(i, [] { return static_cast<bool>(Core().GetYourPlayer()); });
        })) << i;
        world.Step(6);  // the replay waits for the scene's objects to settle
    }
    void Leave(std::size_t i) {
        s.Leave(i);
    }
    /// Client `i`'s own character's view id.
    netplay::ViewId Me(std::size_t i) {
        return world.On(i, [] { return Core().GetYourPlayer()->Get<netplay::NetView>()->ViewId(); });
    }
    /// Waits until client `i` has the copy of every character in `views`.
    void SeesAll(std::size_t i, const std::vector<netplay::ViewId>& views) {
        ASSERT_TRUE(world.Until([&] {
            return world.On(i, [&] {
                for (netplay::ViewId v : views) {
                    const Ref<netplay::NetView> view = netplay::Network::Find(v);
                    if (!view || !view->Get<SyncPlayer>() || !view->Get<SyncPlayer>()->Started()) return false;
                }
                return true;
            });
        })) << i;
    }
    /// Client `i`'s character stands at `at` (inside a pile, a gate...).
    void Place(std::size_t i, glm::vec3 at) {
        world.On(i, [&] { Core().GetYourPlayer()->GetTransform().SetPosition(at); });
    }
    /// Client `i`'s character presses the action of the named pile it stands in.
    void Press(std::size_t i, const char* pile) {
        world.On(i, [&] {
            const Ref<MP_vGenericAction> action = Core().GetYourPlayer()->Get<MP_vGenericAction>();
            const Ref<kit::TriggerGenericAction> trigger = On<kit::TriggerGenericAction>(pile);
            ASSERT_TRUE(action && trigger) << pile;
            EXPECT_TRUE(action->StartAction(trigger)) << pile;
        });
    }
    int Ammo(std::size_t i) {
        return world.On(i, [] {
            const Ref<kit::ItemManager> items = Core().GetYourPlayer()->FindInChildren<kit::ItemManager>(true);
            const Ref<kit::Item> ammo = items ? items->GetItem(kRifleAmmo) : nullptr;
            return ammo ? ammo->amount : 0;
        });
    }
    Seen Probe(std::size_t i, const char* object) {
        return world.On(i, [&] {
            const Ref<ScenePropProbe> p = On<ScenePropProbe>(object);
            return p ? p->seen : Seen();
        });
    }
    bool Collected(std::size_t i, const char* pile) {
        return world.On(i, [&] {
            const Ref<SyncItemCollection> sync = On<SyncItemCollection>(pile);
            return sync && sync->collected;
        });
    }

    RoomWorld world;
    Session s;
};

TEST(MP_vSimpleTrigger, TheEnteringCharactersOwnerSharesItsContactsOnceOnEveryClient) {
    Yard y(3);
    for (std::size_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(y.Travel(i));
    const std::vector<netplay::ViewId> players{y.Me(0), y.Me(1), y.Me(2)};
    for (std::size_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(y.SeesAll(i, players));
    // A contact reached every client's quiet gate (no bound listeners) only locally.
    std::vector<int> quiet(3, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        y.world.On(i, [&, i] {
            EXPECT_TRUE(On<MP_vSimpleTrigger>("Gate")->networkEnabled) << i;
            EXPECT_FALSE(On<MP_vSimpleTrigger>("QuietGate")->networkEnabled) << i;
            On<kit::SimpleTrigger>("QuietGate")->onTriggerEnter.AddListener([&quiet, i](Ref<engine::Collider>) { ++quiet[i]; });
        });
    }
    // 1's character steps into the gate and out again; its copies pass through it on 0 and 2 too.
    y.Place(1, {0, 0, 12});
    y.world.Step(20);
    y.Place(1, {0, 0, 18});
    const std::string me = std::to_string(Number(players[1]));
    const std::vector<std::string> once{"enter " + me, "exit " + me};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(y.world.Until([&] { return y.Probe(i, "Gate").contacts.size() >= 2; })) << i;
    }
    y.world.Step(20);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(y.Probe(i, "Gate").contacts, once) << "client " << i;

    // 2 walks into the quiet gate: nothing is sent; each client sees only its own contact with
    // 2's character (or its copy), as the kit's trigger does.
    y.Place(2, {12, 0, 12});
    ASSERT_TRUE(y.world.Until([&] { return quiet == std::vector<int>{1, 1, 1}; }));
    y.world.Step(20);
    EXPECT_EQ(quiet, (std::vector<int>{1, 1, 1}));

    // A hostile 0 announces 2's character entering the gate, and its own with a view of nothing.
    y.world.On(0, [&] {
        const auto gate = Find("Gate")->Get<netplay::NetView>();
        EXPECT_TRUE(gate->Rpc("SyncTriggerEnter", Target::Others, Number(players[2])));
        EXPECT_TRUE(gate->Rpc("SyncTriggerExit", Target::Others, std::int32_t{987654}));
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(1, "which does not control it; refused"); }));
    y.world.Step(10);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(y.Probe(i, "Gate").contacts, once) << "client " << i;
}

TEST(SyncHealthController, AHitOnASharedObjectAppliesOnceEverywhereWithoutAnEchoAndForLateJoiners) {
    Yard y(3);
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    const auto health = [&](std::size_t i) { return y.world.On(i, [] { return On<kit::HealthController>("Barrel")->currentHealth; }); };
    const auto hits = [&](std::size_t i) {
        return y.world.On(i, [] { return On<kit::HealthController>("Barrel")->DamageHistory().size(); });
    };
    // 1 hits the barrel for 30 in its character's name, then 0 for 20 with no attacker.
    y.world.On(1, [] {
        kit::Damage d(30);
        d.sender = Core().GetYourPlayer();
        On<kit::HealthController>("Barrel")->TakeDamage(d);
    });
    ASSERT_TRUE(y.world.Until([&] { return health(0) == 70.0f; }));
    y.world.On(0, [] {
        kit::Damage d(20);
        On<kit::HealthController>("Barrel")->TakeDamage(d);
    });
    ASSERT_TRUE(y.world.Until([&] { return health(1) == 50.0f; }));
    y.world.Step(20);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(health(i), 50.0f) << i;
        EXPECT_EQ(hits(i), 2u) << "each hit once, no echo, client " << i;
        EXPECT_FALSE(y.world.On(i, [] { return On<SyncHealthController>("Barrel")->waitingResponse; })) << i;
    }
    // A late joiner replays the buffered hits in order.
    ASSERT_NO_FATAL_FAILURE(y.Travel(2));
    EXPECT_EQ(health(2), 50.0f);
    EXPECT_EQ(hits(2), 2u);

    // A hostile 2 sends a hit in 1's name, a healing hit and text that is no hit: nothing changes.
    const netplay::ViewId victimView = y.Me(1);
    y.world.On(2, [&] {
        const auto barrel = Find("Barrel")->Get<netplay::NetView>();
        SerializedDamage framed;
        framed.damageValue = 40;
        framed.senderViewId = Number(victimView);
        SerializedDamage healing;
        healing.damageValue = -500;
        SerializedDamage huge;
        huge.damageValue = static_cast<int>(GameManager::MaxDamagePerHit) + 1;
        EXPECT_TRUE(barrel->Rpc("NetworkOnReceiveDamage", Target::Others, huge.ToJson()));
        EXPECT_TRUE(barrel->Rpc("NetworkOnReceiveDamage", Target::Others, framed.ToJson()));
        EXPECT_TRUE(barrel->Rpc("NetworkOnReceiveDamage", Target::Others, healing.ToJson()));
        EXPECT_TRUE(barrel->Rpc("NetworkOnReceiveDamage", Target::Others, std::string("[1, 2")));
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(0, "not a damage record"); }));
    y.world.Step(10);
    for (std::size_t i : {0u, 1u, 2u}) EXPECT_EQ(health(i), 50.0f) << i;
    EXPECT_TRUE(y.world.Logged(0, "names an attacker it does not control; refused"));
    EXPECT_TRUE(y.world.Logged(1, "a negative hit on Barrel"));
    EXPECT_TRUE(y.world.Logged(1, "is above the largest one hit may do; refused"));

    // A network hit that takes nothing (the barrel made immortal here) leaves no flag behind:
    // 0's next own hit still goes out.
    y.world.On(0, [] { On<kit::HealthController>("Barrel")->isImmortal = true; });
    y.world.On(1, [] {
        kit::Damage d(5);
        On<kit::HealthController>("Barrel")->TakeDamage(d);
    });
    ASSERT_TRUE(y.world.Until([&] { return health(2) == 45.0f; }));
    y.world.Step(4);
    EXPECT_EQ(health(0), 50.0f);
    y.world.On(0, [] {
        On<kit::HealthController>("Barrel")->isImmortal = false;
        kit::Damage d(10);
        On<kit::HealthController>("Barrel")->TakeDamage(d);
    });
    ASSERT_TRUE(y.world.Until([&] { return health(1) == 35.0f && health(2) == 35.0f; }));
}

TEST(SyncHealthController, ALateJoinerAfterAHundredHitsSeesTheTrueHealth) {
    Yard y(3);
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    const auto health = [&](std::size_t i) { return y.world.On(i, [] { return On<kit::HealthController>("Barrel")->currentHealth; }); };
    // A hundred hits of 1, from both players, each its own buffered change.
    for (int round = 0; round < 50; ++round) {
        for (std::size_t hitter : {0u, 1u}) {
            y.world.On(hitter, [] {
                kit::Damage d(1);
                On<kit::HealthController>("Barrel")->TakeDamage(d);
            });
        }
        y.world.Step();
    }
    ASSERT_TRUE(y.world.Until([&] { return health(0) == 0.0f && health(1) == 0.0f; }));
    ASSERT_NO_FATAL_FAILURE(y.Travel(2));
    y.world.Step(5);
    EXPECT_EQ(health(2), 0.0f) << "every hit reached the late joiner";
    EXPECT_TRUE(y.world.On(2, [] { return On<kit::HealthController>("Barrel")->IsDead(); }));
    EXPECT_FALSE(y.world.Logged(0, "did not cache")) << "a hundred hits fit the room's cache";
}

TEST(SyncItemCollection, CollectedOnceForTheRoomLateJoinersAndLaterVisitorsAndTheMasterRemovesCreatedOnes) {
    Yard y(3);
    ASSERT_NO_FATAL_FAILURE(y.JoinData(0));
    ASSERT_NO_FATAL_FAILURE(y.JoinData(1));
    ASSERT_NO_FATAL_FAILURE(y.Travel(0));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    const netplay::ViewId a = y.Me(0);
    const netplay::ViewId b = y.Me(1);
    ASSERT_NO_FATAL_FAILURE(y.SeesAll(0, {a, b}));
    ASSERT_NO_FATAL_FAILURE(y.SeesAll(1, {a, b}));

    // 1 (not the master) collects the scene pile: 1 gets the items once the master names it,
    // and the effects run once on 0 and 1.
    y.Place(1, {-6, 0, -6});
    y.world.Step(4);
    y.Press(1, "AmmoPile");
    ASSERT_TRUE(y.world.Until([&] { return y.Ammo(1) == 30; }));
    ASSERT_TRUE(y.world.Until([&] { return y.Collected(0, "AmmoPile") && y.Probe(0, "AmmoPile").presses == 1; }));
    y.world.Step(20);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(y.Probe(i, "AmmoPile").presses, 1) << i;
        EXPECT_TRUE(y.Collected(i, "AmmoPile")) << i;
    }
    EXPECT_EQ(y.Ammo(0), 0);
    EXPECT_EQ(y.Ammo(1), 30);
    // A second press there changes nothing.
    y.Press(1, "AmmoPile");
    y.world.Step(20);
    EXPECT_EQ(y.Ammo(1), 30);
    EXPECT_EQ(y.Probe(0, "AmmoPile").presses, 1);

    // 2 joins the yard later: the buffered collection marks it collected there.
    ASSERT_NO_FATAL_FAILURE(y.Travel(2));
    EXPECT_TRUE(y.Collected(2, "AmmoPile"));
    EXPECT_EQ(y.Probe(2, "AmmoPile").presses, 1);
    EXPECT_EQ(y.Probe(2, "AmmoPile").sceneUpdates, 0) << "off the data channel: no scene records";
    ASSERT_NO_FATAL_FAILURE(y.JoinData(2));

    // The collection was recorded for the session as the Update "SceneCollected", name and
    // position as they are (not rounded, so the replay finds the pile where the scene puts it).
    ASSERT_TRUE(y.world.Until([&] {
        return y.world.On(0, [] {
            const auto* yard = Core().SceneRecordsOfSession().Scene("Yard");
            return yard != nullptr && !yard->empty();
        });
    }));
    y.world.On(0, [] {
        const ObjectAction& record = Core().SceneRecordsOfSession().Scene("Yard")->front();
        EXPECT_EQ(record.name, "AmmoPile");
        EXPECT_EQ(record.action, ObjectActionEnum::Update);
        EXPECT_EQ(record.methodToCall, "SceneCollected");
        EXPECT_EQ(record.position, Find("AmmoPile")->GetTransform().Position());
        EXPECT_NE(record.position.x, Extensions::Round(record.position, 5).x);
    });

    // Two players press the twin pile in the same frame: one of them gets the items, once.
    y.Place(0, {6, 0, -6});
    y.Place(2, {6, 0, -6});
    y.world.Step(4);
    y.Press(2, "TwinPile");
    y.Press(0, "TwinPile");
    ASSERT_TRUE(y.world.Until([&] { return y.Ammo(0) + y.Ammo(2) == 10; }));
    y.world.Step(30);
    EXPECT_EQ(y.Ammo(0) + y.Ammo(2), 10) << "given out once";
    EXPECT_EQ(y.Ammo(0), 10) << "the master saw its own press first";
    for (std::size_t i : {0u, 1u, 2u}) {
        EXPECT_EQ(y.Probe(i, "TwinPile").presses, 1) << "effects once, client " << i;
        EXPECT_TRUE(y.Collected(i, "TwinPile")) << i;
    }
    EXPECT_TRUE(y.world.Logged(2, "TwinPile was collected by another player first"));
    // It goes after its delay on every client; the loser kept it until the master's answer.
    for (std::size_t i : {0u, 1u, 2u}) {
        ASSERT_TRUE(y.world.Until([&] { return y.world.On(i, [] { return !Find("TwinPile"); }); })) << i;
    }

    // The master drops a created pick-up with its items as instantiation data: it records it.
    kit::ItemReference ammo;
    ammo.id = kRifleAmmo;
    ammo.amount = 7;
    const std::string items = ItemWrapper({ammo}).ToJson();
    y.world.On(0, [&] {
        const net::room::ObjectArray data{netplay::Value(items)};
        ASSERT_TRUE(netplay::Network::InstantiateRoomObject("Templates/Pickup", {0.1234567f, 0, -10}, glm::quat(1, 0, 0, 0), 0,
                                                            netplay::Value(data)));
    });
    const auto pickup = [] {
        for (const auto& view : netplay::Network::Views()) {
            if (view->TemplatePath() == "Templates/Pickup") return view->Owner();
        }
        return Ref<SceneObject>();
    };
    const auto created = [&](std::size_t i) {
        return y.world.On(i, [&] {
            const auto* yard = Core().SceneRecordsOfSession().Scene("Yard");
            int n = 0;
            if (yard != nullptr) {
                for (const ObjectAction& r : *yard) n += r.action == ObjectActionEnum::Create;
            }
            return n;
        });
    };
    // (Checked on the master: another member may hear the record before the object reaches it,
    // and then refuses it as one the sender does not control.)
    ASSERT_TRUE(y.world.Until([&] { return created(0) == 1; }));
    y.world.On(0, [] {
        for (const ObjectAction& r : *Core().SceneRecordsOfSession().Scene("Yard")) {
            if (r.action != ObjectActionEnum::Create) continue;
            EXPECT_EQ(r.name, "Pickup");
            EXPECT_EQ(r.resourcePrefab, "Templates/Pickup");
            EXPECT_EQ(r.position, Extensions::Round(glm::vec3(0.1234567f, 0, -10), 5)) << "a created one's is rounded";
            const std::vector<kit::ItemReference> stored = SyncItemCollection::ConvertBackToItemRefs(r.methodArgs);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].id, kRifleAmmo);
            EXPECT_EQ(stored[0].amount, 7);
        }
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.On(2, [&] { return static_cast<bool>(pickup()); }); }));
    // A hostile 2 asks the master to remove it before anyone collected it: it stays.
    y.world.On(2, [&] { EXPECT_TRUE(pickup()->Get<netplay::NetView>()->Rpc("NetworkDestroySelf", Target::MasterClient)); });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(0, "before it was collected; refused"); }));
    // 2 (not the master) collects it with a forged collector first: refused; then as itself.
    y.world.On(2, [&] {
        EXPECT_TRUE(pickup()->Get<netplay::NetView>()->Rpc("NetworkCollect", Target::OthersBuffered, Number(b)));
    });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(0, "names a character it does not control; refused"); }));
    EXPECT_FALSE(y.world.On(0, [&] { return pickup()->Get<SyncItemCollection>()->collected; }));
    y.Place(2, {0.1234567f, 0, -10});
    y.world.Step(4);
    y.world.On(2, [&] {
        const Ref<MP_vGenericAction> action = Core().GetYourPlayer()->Get<MP_vGenericAction>();
        EXPECT_TRUE(action->StartAction(pickup()->Get<kit::TriggerGenericAction>()));
    });
    // The master removed it everywhere; 2 got its items; the Delete took the Create away.
    for (std::size_t i : {0u, 1u, 2u}) {
        ASSERT_TRUE(y.world.Until([&] { return y.world.On(i, [&] { return !pickup(); }); })) << i;
    }
    ASSERT_TRUE(y.world.Until([&] { return y.Ammo(2) == 7; }));
    ASSERT_TRUE(y.world.Until([&] { return created(0) == 0; }));

    // The pick-up's animation plays on the named character's copies only when its controller
    // asks: 2 names 1's character, then its own.
    const netplay::ViewId c = y.Me(2);
    ASSERT_NO_FATAL_FAILURE(y.SeesAll(0, {b, c}));
    const auto hitState = [&](netplay::ViewId character) {
        return y.world.On(0, [&] {
            return netplay::Network::Find(character)->Owner()->FindInChildren<engine::Animator>(true)->CurrentState(1).name;
        });
    };
    y.world.On(2, [&] { EXPECT_TRUE(Find("SparePile")->Get<netplay::NetView>()->Rpc("NetworkPlayerPlayAnimation", Target::Others, Number(b))); });
    ASSERT_TRUE(y.world.Until([&] { return y.world.Logged(0, "an animation for view " + std::to_string(Number(b))); }));
    EXPECT_NE(hitState(b), "Hit");
    y.world.On(2, [&] { EXPECT_TRUE(Find("SparePile")->Get<netplay::NetView>()->Rpc("NetworkPlayerPlayAnimation", Target::Others, Number(c))); });
    ASSERT_TRUE(y.world.Until([&] { return hitState(c) == "Hit"; }));

    // A hostile 2 marks the spare pile, which nobody collected, collected for the room: the relay
    // refuses it, and handed straight to the receivers it changes nothing either.
    const netplay::ActorNumber hostile = y.world.On(2, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });
    y.world.On(2, [] { EXPECT_TRUE(Find("SparePile")->Get<netplay::NetView>()->Rpc("NetworkSceneCollected", Target::Others)); });
    y.world.Step(10);
    for (std::size_t i : {0u, 1u}) {
        y.world.On(i, [&] {
            netplay::CallInfo forged;
            forged.sender = hostile;
            forged.viewId = Find("SparePile")->Get<netplay::NetView>()->ViewId();
            forged.method = "NetworkSceneCollected";
            On<SyncItemCollection>("SparePile")->NetworkSceneCollected(forged);
        });
        EXPECT_FALSE(y.Collected(i, "SparePile")) << i;
        EXPECT_EQ(y.Probe(i, "SparePile").sceneUpdates, 0) << i;
        EXPECT_TRUE(y.world.Logged(i, "NetworkSceneCollected of SparePile from actor")) << i;
    }

    // Everybody leaves the yard; 1 comes back later into a new room with no buffered calls:
    // the scene records mark the pile collected there.
    ASSERT_NO_FATAL_FAILURE(y.Leave(0));
    ASSERT_NO_FATAL_FAILURE(y.Leave(1));
    ASSERT_NO_FATAL_FAILURE(y.Leave(2));
    ASSERT_NO_FATAL_FAILURE(y.Travel(1));
    ASSERT_TRUE(y.world.Until([&] { return y.Collected(1, "AmmoPile"); }));
    EXPECT_EQ(y.Probe(1, "AmmoPile").sceneUpdates, 1);
    EXPECT_EQ(y.Probe(1, "AmmoPile").presses, 0) << "a replay runs no collection";
    EXPECT_TRUE(y.Collected(1, "TwinPile")) << "it stands in the scene again, collected";
    y.world.On(1, [&] { EXPECT_FALSE(pickup()) << "the deleted pick-up is not made again"; });
}


TEST(SyncItemCollection, AnArrowPickUpCollectedOnOneClientTakesItsHolderAwayOnTheOthers) {
    Yard y(3);
    for (std::size_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(y.Travel(i));
    const std::vector<netplay::ViewId> players{y.Me(0), y.Me(1), y.Me(2)};
    for (std::size_t i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(y.SeesAll(i, players));
    // An arrow of 1's stuck in the yard on every client and became a pick-up: the collection
    // sits on a child of the arrow and names the arrow as what stands for it.
    const std::int32_t arrowId = Number(players[1]) + 1;
    for (std::size_t i = 0; i < 3; ++i) {
        y.world.On(i, [&] {
            const Ref<SceneObject> arrow = SceneObject::Create("StuckArrow");
            arrow->GetTransform().SetPosition({3, 0.2f, 3});
            arrow->AddComponent<ArrowView>()->viewId = arrowId;
            const Ref<SceneObject> pickUp = SceneObject::Create("ArrowPickUp", arrow);
            (void)pickUp->AddComponent<kit::TriggerGenericAction>();
            (void)pickUp->AddComponent<kit::ItemCollection>();
            pickUp->AddComponent<SyncItemCollection>()->holder = arrow;
        });
    }
    const auto arrowThere = [&](std::size_t i) {
        return y.world.On(i, [&] { return static_cast<bool>(ArrowView::Find(arrowId)); });
    };
    const netplay::ActorNumber hostile = y.world.On(2, [] { return RoomWorld::Room().LocalPlayer().actorNumber; });

    // A hostile 2 removes the arrow for 1's character, through the relay and straight to 0's copy.
    y.world.On(2, [&] {
        (void)netplay::Network::Find(players[1])->SendCall("DestroyArrow", Target::Others, netplay::Arguments(arrowId));
    });
    y.world.On(0, [&] {
        const Ref<SyncPlayer> copy = netplay::Network::Find(players[1])->Get<SyncPlayer>();
        copy->DestroyArrow(arrowId, netplay::CallInfo{hostile, players[1], "DestroyArrow", Target::Others, 0});
    });
    EXPECT_TRUE(y.world.Logged(0, "who does not control it, was refused"));
    y.world.Step(20);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(arrowThere(i)) << "a forged removal changes nothing, client " << i;

    // A collection that is no arrow's sends nothing.
    y.world.On(0, [] { On<SyncItemCollection>("AmmoPile")->NetworkArrowViewDestroy(); });
    EXPECT_TRUE(y.world.Logged(0, "AmmoPile is no arrow's pick-up"));

    // 1 collects the arrow: on the others its holder, the arrow itself, goes with the pick-up.
    y.world.On(1, [] { On<SyncItemCollection>("ArrowPickUp")->NetworkArrowViewDestroy(); });
    for (std::size_t i : {0u, 2u}) {
        ASSERT_TRUE(y.world.Until([&] { return !arrowThere(i); })) << i;
        y.world.On(i, [] { EXPECT_FALSE(Find("ArrowPickUp")) << "the pick-up went with its holder"; });
    }
    EXPECT_TRUE(arrowThere(1)) << "the collector's own pick-up is its own to remove";
}

}  // namespace
}  // namespace game::test
