/*
 * Runs `RealtimeRoomManager` on several lockstep game clients that share a `RoomWorld`, and checks
 * when it refuses a name, admits a player, reports a full room and starts a session. `Rooms` sets
 * up the managers on each client and turns their events into text lines, so a test compares
 * strings. Work for a client goes through `world.On`, and nothing between clients moves on until
 * the world steps, so tests act, wait with `Until`, then read the trail. Checks that something
 * does not happen first step a few frames to give it time to show.
 */
#include "RoomWorld.h"

#include <game/core/GameManager.h>
#include <game/multiplayer/Core/NetworkManager.h>
#include <game/multiplayer/Network/RealtimeRoomManager.h>

using game::GameManager;
using game::NetworkManager;
using game::RealtimeRoomManager;
using game::test::RoomWorld;

namespace {

// Called only inside `world.On`, which decides whose manager the static pointer yields.
NetworkManager& Core() { return *NetworkManager::networkManager; }
RealtimeRoomManager& Manager() { return *RealtimeRoomManager::instance; }

/// Every client gets a session core and a scene room manager whose reports go to `trail[i]`.
struct Rooms {
    // `trail` is sized before any listener exists, since the listeners capture `this` and index
    // into it; a `Rooms` must therefore stay where it was built.
    explicit Rooms(RoomWorld& w) : world(w), trail(w.clients.Count()) {
        world.SettleRegionSearch();
        for (std::size_t i = 0; i < world.clients.Count(); ++i) {
            world.On(i, [this, i] {
                (void)engine::SceneObject::Create("NetworkManager")->AddComponent<NetworkManager>();
                engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("RoomManager");
                // Starting a session loads the level scene, and the manager with its listeners has
                // to outlive that change.
                engine::KeepAcrossScenes(holder);
                auto manager = holder->AddComponent<RealtimeRoomManager>();
                auto add = [this, i](std::string line) { trail[i].push_back(std::move(line)); };
                manager->ReachedPlayerCount.AddListener([add] { add("full"); });
                manager->OnStartSession.AddListener([add] { add("start"); });
                manager->OnCreateRoomFailed.AddListener([add](std::string why) { add("failed: " + why); });
                // Join failures are recorded without the "failed: " prefix, which keeps them apart
                // from create failures.
                Core().roomEvents._onJoinRoomFailed.AddListener([add](const std::string& why) { add(why); });
            });
        }
        world.Step(2);  // start hooks
    }
    bool InRoom(std::size_t i, const std::string& name) {
        // A client still travelling does not count as in the room, even if the room name already
        // matches.
        return world.On(i, [&] {
            const auto* room = RoomWorld::Room().CurrentRoom();
            return room != nullptr && room->name == name && !Core().IsTravelling();
        });
    }
    int Count(std::size_t i, const std::string& line) {
        return static_cast<int>(std::count(trail[i].begin(), trail[i].end(), line));
    }

    RoomWorld& world;
    std::vector<std::vector<std::string>> trail;
};

}  // namespace

TEST(SceneRoomManager, NameRulesAndDuplicatesInOrder) {
    RoomWorld world(2);
    Rooms r(world);
    // Another client's room "a_b" is listed in the lobby.
    world.On(1, [] {
        // With checking off on client 1, a name containing '_' gets through; client 0 leaves the
        // setting alone and is refused "x_y" below.
        Manager().EnableRoomNameChecking(false);
        Manager().SetRoomName("a_b");
        Manager().CreateSessionWithSavedRoomName(false);
    });
    ASSERT_TRUE(world.Until([&] { return r.InRoom(1, "a_b"); }));
    world.On(0, [] { Core().JoinLobby(); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return Core().cachedRoomList.contains("a_b"); }); }));
    world.On(0, [] {
        const auto& listed = Core().cachedRoomList.at("a_b").lobbyProperties;
        EXPECT_TRUE(listed.contains("RN"));
        EXPECT_EQ(*listed.at("RT").As<std::string>(), "PUBLIC");
        EXPECT_FALSE(listed.contains("PW")) << "the password is never listed";
    });
    struct Case {
        const char* name;
        const char* failure;
    };
    // The last case expects " a " to clash with the listed "a_b": outer spaces are ignored, and
    // the clash does not need the full listed name.
    const std::vector<Case> cases = {
        {"  ", "You must specify a room name to create a session."},
        {"x_y", "You cannot create a room with the '_' symbol in it."},
        {"x:y", "You cannot create a room with the ':' symbol in it."},
        {" a ", "A session with that name already exists, choose another."},
    };
    for (const Case& c : cases) {
        r.trail[0].clear();
        world.On(0, [&] {
            Manager().SetRoomName(c.name);
            Manager().CreateSessionWithSavedRoomName(false);
        });
        // Read with no step in between, so the refusal must be reported within the call itself,
        // and exactly once.
        EXPECT_EQ(r.trail[0], (std::vector<std::string>{std::string("failed: ") + c.failure})) << c.name;
    }
    // A create request that slipped through despite the refusal would have these frames to put the
    // client in a room.
    world.Step(5);
    EXPECT_FALSE(world.On(0, [] { return RoomWorld::Room().InRoom(); }));
}

TEST(SceneRoomManager, PrivateRoomNeedsItsPasswordFillsOnceAndStartsEveryone) {
    RoomWorld world(3);
    Rooms r(world);
    // Sets the player count at which the room is full, on every client because each one reports
    // "full" for itself.
    for (std::size_t i = 0; i < 3; ++i) world.On(i, [] { GameManager::TotalActualPlayerCount = 3; });
    world.On(0, [] { Manager().CreatePrivateSession("raid", "pw-1", "Arena"); });
    ASSERT_TRUE(world.Until([&] { return r.InRoom(0, "raid"); }));

    world.On(1, [] { Manager().JoinPrivateRoom("raid", "guess", "Arena"); });
    ASSERT_TRUE(world.Until([&] { return !r.trail[1].empty(); }));
    EXPECT_TRUE(r.trail[1].back().starts_with("Failed to join room")) << r.trail[1].back();
    EXPECT_FALSE(world.On(1, [] { return RoomWorld::Room().InRoom(); }));

    // Fewer than the match's players, and the app has long run past the threshold: not full yet.
    world.Step(20);
    EXPECT_EQ(r.Count(0, "full"), 0);
    for (std::size_t i : {1u, 2u}) {
        world.On(i, [] { Manager().JoinPrivateRoom("raid", "pw-1", "Arena"); });
        ASSERT_TRUE(world.Until([&] { return r.InRoom(i, "raid"); })) << i;
    }
    ASSERT_TRUE(world.Until([&] { return r.Count(0, "full") == 1 && r.Count(1, "full") == 1 && r.Count(2, "full") == 1; }));

    // The master starts the session: everyone travels alone into the level's room.
    world.On(1, [] { Manager().SendStartSession(); });  // not the master: nothing
    world.Step(5);
    EXPECT_EQ(r.Count(0, "start"), 0);
    world.On(0, [] { Manager().SendStartSession(); });
    for (std::size_t i : {0u, 1u, 2u}) {
        // The level's room is named from session and level, "raid" and "Arena" giving
        // "raid_Arena", so the old room "raid" cannot satisfy this wait.
        ASSERT_TRUE(world.Until([&] { return r.InRoom(i, "raid_Arena") && world.ActiveScene(i) == "Arena"; })) << i;
        EXPECT_EQ(r.Count(i, "start"), 1) << i;
    }
    // All three are together again in the new room, which must not raise a second "full".
    world.Step(20);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.Count(i, "full"), 1) << "fired once, client " << i;
}

TEST(SceneRoomManager, AWaitingRoomCountsAsFullThirtySecondsAfterItWasEntered) {
    RoomWorld world(1);
    Rooms r(world);
    // Seconds divided by the frame length give the number of frames to step.
    world.Step(static_cast<int>(40 / RoomWorld::kFrame));  // the app has run past the threshold
    world.On(0, [] {
        Manager().SetRoomName("wait");
        Manager().CreateSessionWithSavedRoomName(false);
    });
    ASSERT_TRUE(world.Until([&] { return r.InRoom(0, "wait"); }));
    // 25 s in the room stays under the 30 s limit; the 6 s below bring it to about 31 s, just past
    // it.
    world.Step(static_cast<int>(25 / RoomWorld::kFrame));
    EXPECT_EQ(r.Count(0, "full"), 0) << "counted from the room's creation, not the app's start";
    world.Step(static_cast<int>(6 / RoomWorld::kFrame));
    EXPECT_EQ(r.Count(0, "full"), 1);
    world.Step(static_cast<int>(40 / RoomWorld::kFrame));
    EXPECT_EQ(r.Count(0, "full"), 1) << "never twice before a reset";
}
