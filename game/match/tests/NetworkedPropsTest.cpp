// The level's props in one room over the loopback relay, on the kit's real characters: the
// sequence puzzle pressed by a member at its blocks (and refused from one who is not), the door
// its solve opens, the gate and the wall the master changes, a moving prop on the room's beat,
// and a late joiner (and one who comes back after the master left) that finds them all as the
// room left them.
#include "../../multiplayer/tests/KitPlayers.h"

#include <game/GameTypes.h>
#include <game/match/GameScene/AnimMoveObject.h>
#include <game/match/GameScene/DoorOpenClose.h>
#include <game/match/GameScene/OpenGate.h>
#include <game/match/GameScene/WallHealthController.h>
#include <game/match/Puzzle/BlockController.h>
#include <game/match/Puzzle/SequencePuzzle.h>
#include <game/multiplayer/Player/SerializedDamage.h>

#include <character/CharacterTypes.h>
#include <character/Damage.h>
#include <engine/content/Scenes.h>
#include <engine/core/SceneObject.h>
#include <netplay/NetView.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace game::test {
namespace {

using engine::Ref;
using engine::SceneObject;

constexpr const char* kPlayerPath = "Templates/PropsPlayer";

/// The room's level: a ground, three puzzle blocks whose solve opens a tween door, a gate, a
/// wall that takes only projectiles and explosions, and a prop that moves back and forth.
void WriteProps(const std::filesystem::path& root) {
    AddCharacterContent(root);
    std::ofstream(root / "scenes/Arena.scene.json") << R"({"format": "scene/1", "objects": [
        {"id": "g", "name": "Ground", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "fields": {"size": [200, 1, 200]}}]},
        {"id": "b1", "name": "Block1", "position": [-2, 0.5, 0], "components": [
            {"type": "NetView"}, {"type": "BoxCollider", "fields": {"size": [0.6, 1, 0.6]}},
            {"type": "BlockController", "fields": {"BlockID": 1}}]},
        {"id": "b2", "name": "Block2", "position": [0, 0.5, 0], "components": [
            {"type": "NetView"}, {"type": "BoxCollider", "fields": {"size": [0.6, 1, 0.6]}},
            {"type": "BlockController", "fields": {"BlockID": 2}}]},
        {"id": "b3", "name": "Block3", "position": [2, 0.5, 0], "components": [
            {"type": "NetView"}, {"type": "BoxCollider", "fields": {"size": [0.6, 1, 0.6]}},
            {"type": "BlockController", "fields": {"BlockID": 3}}]},
        {"id": "puzzle", "name": "Puzzle", "components": [
            {"type": "NetView"},
            {"type": "SequencePuzzle", "fields": {"correctSequence": [3, 1, 2], "blocks": ["#b1/BlockController", "#b2/BlockController", "#b3/BlockController"],
             "OnPuzzleSolved": [{"target": "#door", "type": "DoorOpenClose", "method": "OpenDoor"}]}}]},
        {"id": "door", "name": "Door", "position": [0, 1.5, 6], "components": [
            {"type": "NetView"}, {"type": "DoorOpenClose", "fields": {"animType": "Type_AnimTween", "ToPos": [0, 4.5, 6]}}]},
        {"id": "gate", "name": "Gate", "position": [10, 0, 0], "components": [
            {"type": "NetView"},
            {"type": "OpenGate", "fields": {"movingObjects": [{"objectToMove": "#gatePart", "endPosition": [0, 3, 0]}], "moveDuration": 0.5}}],
         "children": [{"id": "gatePart", "name": "GatePart"}]},
        {"id": "wall", "name": "Wall", "position": [-10, 1, 0], "components": [
            {"type": "NetView"}, {"type": "BoxCollider", "fields": {"size": [4, 2, 0.4]}},
            {"type": "WallHealthController", "fields": {"maxHealth": 200, "currentHealth": 200}},
            {"type": "SyncHealthController"}]},
        {"id": "mover", "name": "Mover", "position": [0, 0, -20], "components": [
            {"type": "AnimMoveObject", "fields": {"is3dObject": true, "ToPos": [6, 0, 0], "animTime": 2, "isLooping": false}}]}]})";
}

Ref<SceneObject> Find(const char* name) {
    return engine::FindObject(name);
}

template <class T>
Ref<T> Prop(const char* name) {
    const Ref<SceneObject> o = Find(name);
    return o ? o->Get<T>() : nullptr;
}

/// What one client shows of the puzzle: the ids pressed, the lit blocks (1..3) and its solves.
struct PuzzleView {
    std::vector<std::int32_t> pressed;
    std::array<bool, 3> lit{};
    int solves = 0;
    bool operator==(const PuzzleView&) const = default;
};

class PropsRoom {
public:
    PropsRoom() : world(3, {}, WriteProps) {
        world.clients.RunOnEach([](engine::Client&, std::size_t) {
            kit::RegisterCharacterTypes();
            RegisterGameTypes();
        });
        UseTemplatePool(world, [] { return SyncedKitPool(kPlayerPath); });
        world.SettleRegionSearch();
        ready = world.EnterOneGameRoom(2, "props-room");
        if (!ready) return;
        world.Step(10);
        for (std::size_t c : {0u, 1u}) Arrive(c);
        // Client 0's player stands by the door; client 1's far from the blocks.
        for (std::size_t c : {0u, 1u}) Spawn(c, c == 0 ? glm::vec3(0, 0.1f, 10) : glm::vec3(30, 0.1f, 30));
        ready = world.Until([&] { return world.On(0, [&] { return Player(1) != nullptr; }); });
    }

    /// A client that has just loaded the level counts its puzzle's solves from then on.
    void Arrive(std::size_t c) {
        world.On(c, [this, c] {
            solves_[c] = 0;
            const Ref<SequencePuzzle> puzzle = Prop<SequencePuzzle>("Puzzle");
            ASSERT_TRUE(puzzle) << c;
            puzzle->OnPuzzleSolved.AddListener([this, c] { ++solves_[c]; });
        });
    }

    void Spawn(std::size_t c, glm::vec3 at) {
        world.On(c, [&] {
            const Ref<SceneObject> player = netplay::Network::Instantiate(kPlayerPath, at, glm::quat(1, 0, 0, 0));
            ASSERT_TRUE(player) << c;
            views_[c] = player->Get<netplay::NetView>()->ViewId();
        });
    }

    /// On the calling client: client `p`'s character.
    [[nodiscard]] Ref<SceneObject> Player(std::size_t p) const {
        const Ref<netplay::NetView> view = netplay::Network::Find(views_[p]);
        return view ? view->Owner() : nullptr;
    }

    /// Client `c` puts its own character at `at`; true once the master sees it there.
    bool Walk(std::size_t c, glm::vec3 at) {
        world.On(c, [&] { Player(c)->GetTransform().SetPosition(at); });
        return world.Until([&] {
            return world.On(0, [&] {
                const Ref<SceneObject> p = Player(c);
                return p && glm::distance(p->GetTransform().Position(), at) < 0.5f;
            });
        });
    }

    PuzzleView Puzzle(std::size_t c) {
        return world.On(c, [&] {
            PuzzleView v;
            v.pressed = Prop<SequencePuzzle>("Puzzle")->currentSequence;
            for (int id = 1; id <= 3; ++id) {
                v.lit[static_cast<std::size_t>(id - 1)] = Prop<BlockController>(("Block" + std::to_string(id)).c_str())->isEnabled;
            }
            v.solves = solves_[c];
            return v;
        });
    }

    void Press(std::size_t c, int id) {
        world.On(c, [&] { Prop<BlockController>(("Block" + std::to_string(id)).c_str())->Press(); });
    }

    /// Steps until every client of `clients` shows `expected` (its solves only when counted:
    /// a joiner may solve it while its level loads, before anyone can count).
    bool UntilPuzzle(std::initializer_list<std::size_t> clients, PuzzleView expected, bool countSolves = true) {
        return world.Until([&] {
            for (std::size_t c : clients) {
                PuzzleView seen = Puzzle(c);
                if (!countSolves) seen.solves = expected.solves;
                if (!(seen == expected)) return false;
            }
            return true;
        });
    }

    float Y(std::size_t c, const char* object) {
        return world.On(c, [&] { return Find(object)->GetTransform().LocalPosition().y; });
    }

    RoomWorld world;
    bool ready = false;

private:
    std::array<netplay::ViewId, 3> views_{};
    std::array<int, 3> solves_{};
};

std::string Hit(const char* type, int value) {
    kit::Damage d;
    d.damageValue = value;
    d.damageType = type;
    return SerializedDamage(d).ToJson();
}

TEST(NetworkedProps, TheMastersPuzzleDoorGateAndWallAreEveryClientsAndALateJoinersAndForgedCallsChangeNothing) {
    PropsRoom room;
    ASSERT_TRUE(room.ready);
    RoomWorld& world = room.world;
    const PuzzleView untouched{};

    // A member far from the blocks presses one: the master refuses it, nobody lights anything.
    room.Press(1, 3);
    ASSERT_TRUE(world.Until([&] { return world.Logged(0, "who is not at it, was refused"); }));
    // Forged state calls from the member: the relay refuses them (the master controls the
    // scene's views) and the receivers would too.
    world.On(1, [] {
        (void)Prop<SequencePuzzle>("Puzzle")->Owner()->Get<netplay::NetView>()->Rpc(
            "RPC_PuzzleState", net::room::Target::AllBuffered, std::vector<std::int32_t>{3, 1, 2});
        (void)Find("Door")->Get<netplay::NetView>()->Rpc("RPC_DoorState", net::room::Target::AllBuffered, true);
        (void)Find("Gate")->Get<netplay::NetView>()->Rpc("RPC_GateOpened", net::room::Target::AllBuffered);
    });
    world.Step(20);
    for (std::size_t c : {0u, 1u}) {
        EXPECT_EQ(room.Puzzle(c), untouched) << c;
        EXPECT_FALSE(world.On(c, [] { return Prop<DoorOpenClose>("Door")->isOpenDoor; })) << c;
    }

    // At the blocks, the member's presses count on both clients; a wrong one resets them all.
    ASSERT_TRUE(room.Walk(1, {0, 0.1f, -1.5f}));
    room.Press(1, 3);
    ASSERT_TRUE(room.UntilPuzzle({0, 1}, PuzzleView{{3}, {false, false, true}, 0}));
    room.Press(1, 2);
    ASSERT_TRUE(world.Until([&] { return world.Logged(0, "Incorrect sequence! Resetting."); }));
    ASSERT_TRUE(room.UntilPuzzle({0, 1}, untouched));
    for (int id : {3, 1, 2}) room.Press(1, id);
    ASSERT_TRUE(room.UntilPuzzle({0, 1}, PuzzleView{{3, 1, 2}, {true, true, true}, 1}));
    // The solve opened the door on each client; it slides up to its open place.
    ASSERT_TRUE(world.Until([&] { return room.Y(0, "Door") > 4.4f && room.Y(1, "Door") > 4.4f; }));

    // The master opens the gate and a projectile hits the wall on the member: both follow.
    world.On(0, [] { Prop<OpenGate>("Gate")->Open(); });
    world.On(1, [] {
        kit::Damage d;
        d.damageValue = 30;
        d.damageType = "projectile";
        Prop<WallHealthController>("Wall")->TakeDamage(d);
    });
    ASSERT_TRUE(world.Until([&] { return room.Y(1, "GatePart") > 2.9f; }));
    const auto wallHealth = [&](std::size_t c) { return world.On(c, [] { return Prop<WallHealthController>("Wall")->currentHealth; }); };
    ASSERT_TRUE(world.Until([&] { return wallHealth(0) == 170.0f && wallHealth(1) == 170.0f; }));
    // A forged hit of a kind the wall does not take, and one too strong, change nothing.
    world.On(1, [] {
        const auto view = Find("Wall")->Get<netplay::NetView>();
        (void)view->Rpc("NetworkOnReceiveDamage", net::room::Target::Others, Hit("melee", 50));
        (void)view->Rpc("NetworkOnReceiveDamage", net::room::Target::Others, Hit("projectile", 1 << 30));
    });
    world.Step(20);
    EXPECT_EQ(wallHealth(0), 170.0f);

    // The moving prop starts on each client at another time, yet they move together.
    world.On(0, [] { Prop<AnimMoveObject>("Mover")->Moveobject(); });
    world.Step(7);
    world.On(1, [] { Prop<AnimMoveObject>("Mover")->Moveobject(); });
    const auto moverX = [&](std::size_t c) { return world.On(c, [] { return Find("Mover")->GetTransform().LocalPosition().x; }); };
    world.Step(200);  // beyond the first beat of the room's clock (4 s a cycle)
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(moverX(0), moverX(1), 0.6f) << "sample " << i;
        world.Step(9);
    }

    // A late joiner finds the puzzle solved once, the door and the gate open and the wall hit.
    world.On(2, [] {
        GameManager::RoomId("props-room");
        GameManager::RoomPwd = "pw";
        RoomWorld::Manager().JoinGameRoom();
    });
    ASSERT_TRUE(world.Until([&] { return world.On(2, [] { return RoomWorld::Room().InRoom(); }) && world.ActiveScene(2) == "Arena"; }));
    const PuzzleView solved{{3, 1, 2}, {true, true, true}, 1};
    ASSERT_TRUE(room.UntilPuzzle({2}, solved, false)) << "late joiner";
    EXPECT_TRUE(world.Logged(2, "Sequence Puzzle Solved!"));
    ASSERT_TRUE(world.Until([&] { return room.Y(2, "Door") > 4.4f && room.Y(2, "GatePart") > 2.9f && wallHealth(2) == 170.0f; }));
    EXPECT_TRUE(world.On(2, [] { return Prop<DoorOpenClose>("Door")->isOpenDoor; }));

    // The master leaves; the new master keeps the props' state for whoever comes next: the old
    // master, back in the room, finds everything as it left it.
    world.On(0, [] { EXPECT_TRUE(RoomWorld::Room().LeaveRoom()); });
    ASSERT_TRUE(world.Until([&] {
        return world.On(1, [] { return RoomWorld::Room().IsMasterClient(); }) || world.On(2, [] { return RoomWorld::Room().IsMasterClient(); });
    }));
    world.On(0, [] { EXPECT_TRUE(engine::Scenes::Load("Home").Ok()); });
    world.Step(20);
    ASSERT_EQ(world.ActiveScene(0), "Home");
    world.ClearLog(0);
    world.On(0, [] { RoomWorld::Manager().JoinGameRoom(); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InRoom(); }) && world.ActiveScene(0) == "Arena"; }));
    ASSERT_TRUE(room.UntilPuzzle({0}, solved, false)) << "back after the master left";
    EXPECT_TRUE(world.Logged(0, "Sequence Puzzle Solved!"));
    ASSERT_TRUE(world.Until([&] { return room.Y(0, "Door") > 4.4f && room.Y(0, "GatePart") > 2.9f; }));
}

}  // namespace
}  // namespace game::test
