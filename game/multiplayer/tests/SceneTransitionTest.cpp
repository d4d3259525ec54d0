/*
 * Checks how SceneTransition volumes move the clients of a session from one level room to another.
 * Scene files written into a content root describe the volumes, the Hall fixture brings three
 * clients into one hall room and counts what each client's gate raises, and the tests then walk a
 * character in, send the travel call by hand or load volumes with faults. A client's state is read
 * and changed through world.On, and delayed effects are awaited with world.Until. The last test
 * covers the database a session core lends to volumes without one.
 */
#include "SceneSession.h"
#include "KitPlayers.h"

#include <game/GameTypes.h>
#include <game/multiplayer/Objects/SceneTransition.h>
#include <game/multiplayer/Player/SyncPlayer.h>

#include <character/CharacterTypes.h>

#include <engine/platform/InputSystem.h>
#include <netplay/TemplatePool.h>

#include <array>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

// Hall gives this one path to both the template pool and the core's playerPrefab, so the two
// cannot drift apart.
constexpr const char* kPlayerPath = "Templates/NetPlayer";

/// A hall on the kit's level floor with three entrance points 6 m apart, a gate to the vault in
/// front of the middle one (z -12..-9), a gate that sends only its user and one to a scene the
/// database does not list (both far off); the vault with its door; the database of both, and
/// a scene of volumes with one content fault each.
void WriteHall(const std::filesystem::path& root) {
    AddCharacterContent(root);
    // Opening the stream truncates an index that is already there, so the list has to name the
    // older scenes too. The stream is a temporary: its file is flushed and closed at the end of
    // the statement, before a client can read it.
    std::ofstream(root / "scenes/index.json") << R"({"scenes": ["Home", "Arena", "Hall", "Vault", "Volumes"]})";
    // A scale of 4 by 2 by 3 around z -10.5 puts the gate's near face at z -12, so HallA at z -15
    // starts 3 m outside it, and HallB and HallC at x -6 and 6 lie beyond its x range of -2 to 2.
    // The prompt starts inactive, so finding it active proves that the gate switched it on.
    std::ofstream(root / "scenes/Hall.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "floor", "name": "Floor", "components": [{"type": "MeshCollider", "fields": {"mesh": "res:Meshes/LevelFloor"}}]},
        {"id": "a", "name": "HallA", "tag": "LoadPoint", "position": [0, 0.1, -15]},
        {"id": "b", "name": "HallB", "tag": "LoadPoint", "position": [-6, 0.1, -15]},
        {"id": "c", "name": "HallC", "tag": "LoadPoint", "position": [6, 0.1, -15]},
        {"id": "gate", "name": "Gate", "layer": 2, "position": [0, 1, -10.5], "scale": [4, 2, 3], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "NetView"},
            {"type": "SceneTransition", "fields": {"LoadSceneName": "Vault", "SpawnAtPoint": "VaultDoor",
                "database": "res:TravelScenes", "activeOnEnter": ["#prompt"]}}],
         "children": [{"id": "prompt", "name": "Prompt", "active": false}]},
        {"id": "solo", "name": "Solo", "layer": 2, "position": [-15, 1, 15], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "NetView"},
            {"type": "SceneTransition", "fields": {"LoadSceneName": "Vault", "SpawnAtPoint": "VaultDoor",
                "database": "res:TravelScenes", "sendAllTogether": false}}]},
        {"id": "attic", "name": "Attic", "layer": 2, "position": [15, 1, 15], "components": [
            {"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "NetView"},
            {"type": "SceneTransition", "fields": {"LoadSceneName": "Attic", "SpawnAtPoint": "AtticDoor",
                "database": "res:TravelScenes"}}]}]})";
    // AtVaultDoor repeats the door's x and z, -5 and -12, so the two places have to change
    // together.
    std::ofstream(root / "scenes/Vault.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "floor", "name": "Floor", "components": [{"type": "MeshCollider", "fields": {"mesh": "res:Meshes/LevelFloor"}}]},
        {"id": "door", "name": "VaultDoor", "tag": "LoadPoint", "position": [-5, 0.1, -12]}]})";
    // Attic is left out and Closed is listed but disabled: the two ways in which a scene fails to
    // be an enabled one of the database.
    std::ofstream(root / "Resources/TravelScenes.asset.json") << R"({"format": "asset/1", "type": "SceneDatabase", "fields": {
        "storedScenesData": [
            {"sceneName": "Hall", "path": "scenes/Hall", "enabled": true, "entrancePoints": ["HallA", "HallB", "HallC"]},
            {"sceneName": "Vault", "path": "scenes/Vault", "enabled": true, "entrancePoints": ["VaultDoor"]},
            {"sceneName": "Closed", "path": "scenes/Closed", "enabled": false, "entrancePoints": ["Gate"]}]}})";
    // Splices one scene object together as text. `components` has to end with a comma, because the
    // SceneTransition entry follows it, while `extra` and `fields` have to start with one when
    // they are not empty. A key repeated in `fields`, such as LoadSceneName for Unknown, appears
    // twice in the JSON, and the expected problems rely on the later value being the one that is
    // read.
    const auto volume = [](const char* id, const char* extra, const char* components, const char* fields) {
        return std::string(R"({"id": ")") + id + R"(", "name": ")" + id + R"(")" + extra + R"(, "components": [)" +
               components + R"({"type": "SceneTransition", "fields": {"LoadSceneName": "Vault", "SpawnAtPoint": "VaultDoor")" +
               fields + "}}]}";
    };
    constexpr const char* kBox = R"({"type": "BoxCollider", "fields": {"isTrigger": true}}, {"type": "NetView"}, )";
    constexpr const char* kDb = R"(, "database": "res:TravelScenes")";
    // Sound and Alone are the volumes without a fault. Alone has no NetView, as Unviewed has none,
    // but it sends only its user and so needs none; the pair shows that the view is asked for only
    // when everybody travels together.
    std::ofstream(root / "scenes/Volumes.scene.json")
        << R"({"format": "scene/1", "objects": [)" << volume("Sound", R"(, "layer": 2)", kBox, kDb) << ", "
        << volume("NoBox", R"(, "layer": 2)", R"({"type": "NetView"}, )", kDb) << ", "
        << volume("Solid", R"(, "layer": 2)", R"({"type": "BoxCollider"}, {"type": "NetView"}, )", kDb) << ", "
        << volume("Layer0", "", kBox, kDb) << ", " << volume("NoDatabase", R"(, "layer": 2)", kBox, "") << ", "
        << volume("Unknown", R"(, "layer": 2)", kBox, R"(, "database": "res:TravelScenes", "LoadSceneName": "Attic")")
        << ", " << volume("Closed", R"(, "layer": 2)", kBox, R"(, "database": "res:TravelScenes", "LoadSceneName": "Closed", "SpawnAtPoint": "Gate")")
        << ", " << volume("Back", R"(, "layer": 2)", kBox, R"(, "database": "res:TravelScenes", "SpawnAtPoint": "Back")")
        << ", " << volume("Unviewed", R"(, "layer": 2)", R"({"type": "BoxCollider", "fields": {"isTrigger": true}}, )", kDb)
        << ", " << volume("Alone", R"(, "layer": 2)", R"({"type": "BoxCollider", "fields": {"isTrigger": true}}, )",
                          R"(, "database": "res:TravelScenes", "sendAllTogether": false)")
        << "]}";
}

/// The hall's content, with scenes that bring the session core as content: with the hall's
/// database, with a database that is not there, and with one that lists scenes badly.
void WriteCores(const std::filesystem::path& root) {
    WriteHall(root);
    // Has to come after WriteHall, whose index it replaces; the hall's scenes are therefore listed
    // again beside the three new ones.
    std::ofstream(root / "scenes/index.json")
        << R"({"scenes": ["Home", "Arena", "Hall", "Vault", "Volumes", "CoreGood", "CoreMissing", "CoreBroken"]})";
    // The scenes made here differ only in the asset their core names, so a difference in the
    // outcome comes from the database.
    const auto core = [&](const char* scene, const char* asset) {
        std::ofstream(root / "scenes" / (std::string(scene) + ".scene.json"))
            << R"({"format": "scene/1", "objects": [{"id": "core", "name": "NetworkManager", "components": [
                {"type": "NetworkManager", "fields": {"sceneDatabase": ")" << asset << R"("}}]}]})";
    };
    core("CoreGood", "res:TravelScenes");
    core("CoreMissing", "res:Nowhere");
    core("CoreBroken", "res:BadScenes");
    // The first entry has no name and the third repeats Vault with another path and entrance. The
    // test expects a single Vault to be left, and the NoDatabase volume, which asks for VaultDoor,
    // to pass with it; that needs the first Vault to be the one kept, as the second lists only
    // Gate.
    std::ofstream(root / "Resources/BadScenes.asset.json") << R"({"format": "asset/1", "type": "SceneDatabase", "fields": {
        "storedScenesData": [
            {"sceneName": "", "path": "scenes/Hall", "entrancePoints": ["HallA"]},
            {"sceneName": "Vault", "path": "scenes/Vault", "entrancePoints": ["VaultDoor"]},
            {"sceneName": "Vault", "path": "scenes/Closed", "entrancePoints": ["Gate"]}]}})";
}

// Runs on a client before that client loads one of these scenes, because the scene files name
// their components by type.
void RegisterAll() {
    kit::RegisterCharacterTypes();
    RegisterGameTypes();
}

/// What one client's gate raised.
struct GateEvents {
    // Counters instead of flags, so that a test can tell one event from a repeated one, such as a
    // single beforeTravel after two button presses.
    int anyEnter = 0, anyExit = 0, ownerEnter = 0, ownerExit = 0, beforeTravel = 0;
};

// Searches the scene of the client it runs on, so call it inside world.On. The result is null when
// no object has that name, as for the hall's gate once the client is in the vault; code that may
// run after a travel tests it first.
Ref<SceneTransition> Gate(const char* name = "Gate") {
    const Ref<SceneObject> o = engine::FindObject(name);
    return o ? o->Get<SceneTransition>() : nullptr;
}

/// Three clients of one session, each travelled alone into the hall's room with its character
/// at its own entrance point (A at HallA in front of the gate, B and C 6 m to the sides).
struct Hall {
    static constexpr std::size_t kClients = 3;
    static constexpr std::array<const char*, kClients> kEntrances{"HallA", "HallB", "HallC"};

    // The order of the steps counts: types, pool and prefab are set before the clients gather, the
    // travels start from the gathered session, and the listeners come last because a gate exists
    // only once its client has the hall loaded.
    Hall() : world(kClients, {}, WriteHall), s(world) {
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [] {
                RegisterAll();
                netplay::Network::SetTemplatePool(SyncedKitPool(kPlayerPath));
                Core().playerPrefab = kPlayerPath;
            });
        }
        s.Gather(kClients, "match_1");
        for (std::size_t i = 0; i < kClients; ++i) {
            // One client travels after another, each awaited before the next sets out. The session
            // match_1 gives the level room match_Hall: the part before the underscore, followed by
            // the scene's name.
            world.On(i, [i] { Core().NetworkLoadLevel("Hall", kEntrances[i], false); });
            // An EXPECT, because a constructor cannot contain the return statement that a failing
            // ASSERT runs.
            EXPECT_TRUE(world.Until([&] { return s.InRoom(i, "match_Hall") && world.ActiveScene(i) == "Hall"; })) << i;
        }
        // Every client sees all three characters started and standing on the floor.
        EXPECT_TRUE(world.Until([&] {
            for (std::size_t c = 0; c < kClients; ++c) {
                if (world.On(c, [] {
                        int started = 0;
                        // Started() adds 0 or 1, so the sum reaches 3 only when the client's own
                        // character and the copies of both others have started. Until then the
                        // outer condition is false and polling goes on.
                        for (const auto& sync : engine::FindObjectsOfType<SyncPlayer>()) started += sync->Started();
                        return started;
                    }) != static_cast<int>(kClients)) {
                    return false;
                }
            }
            return true;
        }));
        // The entrance points lie at height 0.1, so the characters get some frames to come to rest
        // before anything is counted.
        world.Step(20);
        for (std::size_t i = 0; i < kClients; ++i) {
            world.On(i, [this, i] {
                const Ref<SceneTransition> gate = Gate();
                // A failing ASSERT leaves only this lambda: that client's gate then has no
                // listeners, and the loop goes on with the next client.
                ASSERT_TRUE(gate) << i;
                // The listeners outlive this lambda, so they hold a pointer into the fixture's
                // array. It stays valid as long as the Hall is neither copied nor moved after its
                // construction.
                GateEvents* e = &events[i];
                gate->OnAnyPlayerEnterTrigger.AddListener([e] { ++e->anyEnter; });
                gate->OnAnyPlayerExitTrigger.AddListener([e] { ++e->anyExit; });
                gate->OnOwnerEnterTrigger.AddListener([e] { ++e->ownerEnter; });
                gate->OnOwnerExitTrigger.AddListener([e] { ++e->ownerExit; });
                gate->BeforeTravel.AddListener([e] { ++e->beforeTravel; });
            });
        }
    }

    /// Client 0's own character walks (forward 1, back -1) until `done` holds, then stops and
    /// settles.
    bool Walk(float stick, const std::function<bool()>& done) {
        // The axis stays set while Until steps the world, which keeps the character walking. It is
        // set back to 0 whether or not `done` came true, so that a failed walk does not push the
        // character on during later checks.
        world.On(0, [stick] { engine::Input::Current().SetAxis("Vertical", stick); });
        const bool reached = world.Until(done);
        world.On(0, [] { engine::Input::Current().SetAxis("Vertical", 0.0f); });
        world.Step(15);
        return reached;
    }
    // The button needs a frame in which it is down and another in which it is up. Without the
    // second step, a Press that follows directly would look like one long hold.
    void Press(std::size_t i) {
        world.On(i, [] { engine::Input::Current().SetButton("E", true); });
        world.Step();
        world.On(i, [] { engine::Input::Current().SetButton("E", false); });
        world.Step();
    }
    // Also false when the client has no gate, so a false alone does not prove that the client
    // stayed; the test asks InHall beside it.
    bool Accepting(std::size_t i) {
        return world.On(i, [] { return Gate() && Gate()->acceptingInput; });
    }
    // Reads the prompt's own active switch, the one that the scene file sets to false; a missing
    // prompt counts as not shown.
    bool PromptShown(std::size_t i) {
        return world.On(i, [] {
            const Ref<SceneObject> prompt = engine::FindObject("Prompt", true);
            return prompt && prompt->IsActiveSelf();
        });
    }
    // The room and the active scene are separate states, so both have to match before an arrival
    // counts.
    bool InVault(std::size_t i) { return s.InRoom(i, "match_Vault") && world.ActiveScene(i) == "Vault"; }
    // A client that has begun to leave can still report the hall's room and scene, so a travel
    // under way is ruled out as well.
    bool InHall(std::size_t i) {
        return s.InRoom(i, "match_Hall") && world.ActiveScene(i) == "Hall" && !world.On(i, [] { return Core().IsTravelling(); });
    }
    /// Client `i`'s own character stands at the vault's door (characters arriving together may
    /// push each other a little).
    bool AtVaultDoor(std::size_t i) {
        return world.On(i, [] {
            const Ref<SceneObject> me = Core().GetYourPlayer();
            if (!me) return false;
            const glm::vec3 p = me->GetTransform().Position();
            // Measured on the ground plane, with the height left out. The nearest hall entrance,
            // HallB at (-6, -15), is about 3.2 m from the door, so a character that still stands
            // there fails the limit of 1.5 m.
            return glm::distance(glm::vec2(p.x, p.z), glm::vec2(-5.0f, -12.0f)) < 1.5f;
        });
    }

    // Declared before the session, which takes it by reference: it is built first and destroyed
    // after it.
    RoomWorld world;
    Session s;
    std::array<GateEvents, kClients> events{};
};

TEST(SceneTransition, TheLocalPlayerWalkingInTravelsAtOnceOrOnTheButtonAloneOrWithEverybody) {
    struct Case {
        const char* name;
        bool autoTravel;
        bool together;
    };
    for (const Case c : {Case{"button, together", false, true}, Case{"at once, alone", true, false},
                         Case{"at once, together", true, true}}) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because a case ends with clients in the vault and with
        // counters above zero.
        Hall h;
        RoomWorld& world = h.world;
        for (std::size_t i = 0; i < Hall::kClients; ++i) {
            world.On(i, [&] {
                ASSERT_TRUE(Gate());
                // Each client has its own copy of the gate, so the fields are set on all three; on
                // a client left out they would keep the values from the scene file.
                Gate()->autoTravel = c.autoTravel;
                Gate()->sendAllTogether = c.together;
            });
        }
        // While A stands in its button gate, the gate travels at once on B and C: A's copy
        // walking into it there must start nothing.
        if (!c.autoTravel) {
            for (std::size_t i : {1u, 2u}) world.On(i, [] { Gate()->autoTravel = true; });
        }
        ASSERT_TRUE(h.Walk(1.0f, [&] { return h.events[0].ownerEnter == 1; })) << "A walks into the gate";
        // The counters live in the fixture and not in the gate, so they can still be read when, in
        // the cases that travel at once, the client is already leaving the hall.
        EXPECT_EQ(h.events[0].anyEnter, 1) << "the character entered once";

        if (!c.autoTravel) {
            // A's copy walks into the gate on B and C too: there it is only any player.
            for (std::size_t i : {1u, 2u}) {
                // The copy's movement reaches the other clients over the network, so their gates
                // may see it enter some frames after A's own gate does.
                EXPECT_TRUE(world.Until([&] { return h.events[i].anyEnter == 1; })) << i;
                EXPECT_EQ(h.events[i].ownerEnter, 0) << i;
                EXPECT_FALSE(h.Accepting(i)) << i;
                EXPECT_TRUE(h.InHall(i)) << i;
                world.On(i, [] {
                    // Tested for null because the checks above only note a failure: a client that
                    // did travel has no gate any more.
                    if (Gate()) Gate()->autoTravel = false;
                });
            }
            EXPECT_TRUE(h.Accepting(0));
            EXPECT_TRUE(h.PromptShown(0));
            for (std::size_t i : {1u, 2u}) EXPECT_FALSE(h.PromptShown(i)) << i;
            world.Step(20);
            EXPECT_TRUE(h.InHall(0)) << "standing in the gate travels nowhere without the button";
            // B's button does nothing for A's copy; A walks out before pressing.
            h.Press(1);
            ASSERT_TRUE(h.Walk(-1.0f, [&] { return h.events[0].ownerExit == 1; })) << "A walks out again";
            EXPECT_FALSE(h.Accepting(0));
            EXPECT_FALSE(h.PromptShown(0));
            // The gate still remembers A's character after it has left, so a remembered target
            // must not be enough to make the next press travel.
            EXPECT_TRUE(world.On(0, [] { return Gate() && Gate()->targetPlayer == Core().GetYourPlayer(); }));
            h.Press(0);
            // There is no event to wait for when nothing should happen, so a fixed number of
            // frames gives an unwanted travel time to show itself.
            world.Step(10);
            for (std::size_t i = 0; i < Hall::kClients; ++i) {
                EXPECT_TRUE(h.InHall(i)) << i;
                EXPECT_EQ(h.events[i].beforeTravel, 0) << i;
            }
            // Back in, and two quick presses: one travel.
            ASSERT_TRUE(h.Walk(1.0f, [&] { return h.events[0].ownerEnter == 2; }));
            EXPECT_TRUE(h.PromptShown(0));
            h.Press(0);
            h.Press(0);
        }

        // With everybody together, all three clients have to arrive; alone, only client 0, whose
        // character walked in, and the others are checked to have stayed.
        const std::vector<std::size_t> travellers = c.together ? std::vector<std::size_t>{0, 1, 2} : std::vector<std::size_t>{0};
        for (std::size_t i : travellers) {
            EXPECT_TRUE(world.Until([&] { return h.InVault(i) && h.AtVaultDoor(i); })) << "client " << i << " at the vault's door";
            // BeforeTravel is raised on the gate of each travelling client, so on B and C it
            // counts 1 although their own characters did not enter.
            EXPECT_EQ(h.events[i].beforeTravel, 1) << i;
        }
        if (!c.together) {
            world.Step(20);
            for (std::size_t i : {1u, 2u}) {
                EXPECT_TRUE(h.InHall(i)) << "the others stay, client " << i;
                EXPECT_EQ(h.events[i].beforeTravel, 0) << i;
            }
        }
        if (c.together) {
            // Each client is in the vault's room; client 0 learns of the last arrival a few frames later.
            EXPECT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().Players().size() == Hall::kClients; }); }))
                << "every player in the vault's room";
        }
    }
}

// Sends SendToScene straight through a volume's NetView, which bypasses Travel on the sending
// client, so the refusals have to come from the clients that receive the call. The last part uses
// Travel itself to show that an honest call from the same client does work.
TEST(SceneTransition, ForgedTravelCallsMoveNobodyWhileAnyPlayerMaySendEverybodyTogether) {
    Hall h;
    RoomWorld& world = h.world;
    struct Case {
        const char* name;
        const char* volume;
        netplay::ObjectArray args;
        const char* logged;  // on A and B
    };
    // Each entry breaks one rule. VaultDoor is Solo's own entrance, but Solo does not send
    // everybody; HallB exists, but is not what the gate names; AtticDoor fits its volume, but the
    // database has no Attic; and the number matches no parameter list of the call.
    const std::vector<Case> forged = {
        {"a volume that sends only its user", "Solo", netplay::Arguments(std::string("VaultDoor")),
         "on Solo, which does not send everybody together here; ignored"},
        {"another entrance point", "Gate", netplay::Arguments(std::string("HallB")),
         "names the entrance point \"HallB\", not \"VaultDoor\"; ignored"},
        {"a scene the database does not list", "Attic", netplay::Arguments(std::string("AtticDoor")),
         "travels nowhere: \"Attic\" is not an enabled scene of the scene database"},
        {"a number for the entrance point", "Gate", netplay::Arguments(std::int32_t{7}), "has no overload for (int32)"},
    };
    // C, standing nowhere near any gate, forges the calls.
    for (const Case& c : forged) {
        SCOPED_TRACE(c.name);
        world.On(2, [&] {
            ASSERT_TRUE(Gate(c.volume));
            // The sending has to succeed, or the receivers would have nothing to refuse.
            EXPECT_TRUE(Gate(c.volume)->Get<netplay::NetView>()->SendCall("SendToScene", net::room::Target::All, c.args));
        });
        for (std::size_t i : {0u, 1u}) EXPECT_TRUE(world.Until([&] { return world.Logged(i, c.logged); })) << i;
        world.Step(10);
        for (std::size_t i = 0; i < Hall::kClients; ++i) {
            EXPECT_TRUE(h.InHall(i)) << i;
            EXPECT_EQ(h.events[i].beforeTravel, 0) << i;
            // The calls must leave the gate's setting alone as well; the real Travel below depends
            // on it to take all three clients along.
            EXPECT_TRUE(world.On(i, [] { return Gate() && Gate()->sendAllTogether; })) << i;
        }
    }
    // The gate's own call may come from any player of the room (here from one standing nowhere
    // near it, as a scene event would): everybody travels, once.
    world.On(2, [] {
        ASSERT_TRUE(Gate());
        Gate()->Travel();
    });
    for (std::size_t i = 0; i < Hall::kClients; ++i) {
        EXPECT_TRUE(world.Until([&] { return h.InVault(i) && h.AtVaultDoor(i); })) << i;
        EXPECT_EQ(h.events[i].beforeTravel, 1) << i;
    }
}

TEST(SceneTransition, VolumesAreCheckedAsTheirSceneLoads) {
    RoomWorld world(1, {}, WriteHall);
    Session s(world);
    world.On(0, [] {
        RegisterAll();
        (void)engine::Scenes::LoadAsync("Volumes");
    });
    ASSERT_TRUE(world.Until([&] { return world.ActiveScene(0) == "Volumes"; }));
    // Gives the volumes some frames after the scene becomes active, so that their checks have run
    // and logged.
    world.Step(2);
    struct Case {
        const char* volume;
        std::vector<std::string> problems;
    };
    // Each list is compared whole and in order, so an additional problem fails too. NoDatabase has
    // two: the missing database, and Vault, which cannot be looked up. The core offers no database
    // here either; in the next test it does, and both problems go away.
    const std::vector<Case> cases = {
        {"Sound", {}},
        {"NoBox", {"it has no box collider"}},
        {"Solid", {"its box collider is not a trigger"}},
        {"Layer0", {"it is on layer 0, not 2"}},
        {"NoDatabase", {"it has no scene database", "there is no scene database to find \"Vault\" in"}},
        {"Unknown", {"\"Attic\" is not an enabled scene of the scene database"}},
        {"Closed", {"\"Closed\" is not an enabled scene of the scene database"}},
        {"Back", {"\"Back\" is not an entrance point of \"Vault\""}},
        {"Unviewed", {"it sends everybody together but has no network view"}},
        {"Alone", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        world.On(0, [&] {
            const Ref<SceneTransition> volume = Gate(c.volume);
            ASSERT_TRUE(volume);
            EXPECT_EQ(volume->ContentProblems(), c.problems);
            // Compares two truth values: the volume has its normal gizmo colour exactly when its
            // list of problems is empty.
            EXPECT_EQ(volume->VolumeColor() == volume->gizmoColor, c.problems.empty());
        });
        for (const std::string& problem : c.problems) {
            EXPECT_TRUE(world.Logged(0, "the scene transition " + std::string(c.volume) + " is broken: " + problem));
        }
    }
    // A broken volume travels nowhere, even when asked to by its own scene's events.
    world.On(0, [] {
        // This client has joined no room. With the flag off, Travel concerns this client alone,
        // and the unlisted scene is what stops it.
        Gate("Unknown")->sendAllTogether = false;
        Gate("Unknown")->Travel();
        EXPECT_FALSE(Core().IsTravelling());
    });
    EXPECT_TRUE(world.Logged(0, "Unknown travels nowhere: \"Attic\" is not an enabled scene"));
}


TEST(NetworkManager, TheSessionCoreTakesItsSceneDatabaseFromContentForVolumesWithoutTheirOwn) {
    struct Case {
        const char* scene;
        std::vector<std::string> scenes;  ///< what the core's database then lists
        std::vector<const char*> logged;
        bool loads = true;
    };
    // CoreGood lists Closed too: a disabled scene stays in the database and is refused only when a
    // volume asks for it.
    const std::vector<Case> cases = {
        {"CoreGood", {"Hall", "Vault", "Closed"}, {}},
        {"CoreMissing", {}, {"no asset \"Nowhere\""}, false},
        {"CoreBroken", {"Vault"}, {"lists a scene without a name", "lists \"Vault\" twice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // No Session is made in this test, because the core is to come out of the scene file.
        RoomWorld world(1, {}, WriteCores);
        world.SettleRegionSearch();
        world.On(0, [&] {
            RegisterAll();
            (void)engine::Scenes::LoadAsync(c.scene);
        });
        if (!c.loads) {
            // Content naming a database that is not there is refused as the scene loads.
            ASSERT_TRUE(world.Until([&] { return world.Logged(0, c.logged.front()); }));
            // Some more frames before the checks that the scene and its core are absent, so that a
            // late load would be noticed.
            world.Step(2);
            EXPECT_NE(world.ActiveScene(0), c.scene);
            EXPECT_FALSE(world.On(0, [] { return static_cast<bool>(NetworkManager::networkManager); }));
            continue;
        }
        ASSERT_TRUE(world.Until([&] { return world.ActiveScene(0) == c.scene; }));
        world.Step(2);
        world.On(0, [&] {
            ASSERT_TRUE(NetworkManager::networkManager);
            std::vector<std::string> names;
            for (const game::DatabaseScene& scene : Core().database.storedScenesData) names.push_back(scene.sceneName);
            EXPECT_EQ(names, c.scenes);
        });
        for (const char* line : c.logged) EXPECT_TRUE(world.Logged(0, line)) << line;
        // The volumes' scene loads with the core kept: the volume without a database of its own
        // travels by the core's.
        world.On(0, [] { (void)engine::Scenes::LoadAsync("Volumes"); });
        ASSERT_TRUE(world.Until([&] { return world.ActiveScene(0) == "Volumes"; }));
        world.Step(2);
        world.On(0, [] { EXPECT_EQ(Gate("NoDatabase")->ContentProblems(), std::vector<std::string>{}); });
        EXPECT_FALSE(world.Logged(0, "the scene transition NoDatabase is broken"));
    }
}

}  // namespace
}  // namespace game::test
