/*
 * Exercises NetworkManager, the session core that turns a single create or join call into
 * connecting, entering the lobby and entering the room. Session puts one core on each client of a
 * RoomWorld and turns its delegates into short text lines in trail[i], so a test can compare the
 * order and number of events. Tests that need real rooms call the core inside world.On and wait
 * with Until; the room list and reconnect tests also feed callbacks such as OnDisconnected
 * directly. The debug window is compared as dumped text and by the position of its labels.
 */
#include "RoomWorld.h"

#include <game/multiplayer/Core/NetworkManager.h>

#include <engine/platform/Display.h>
#include <engine/ui/Immediate.h>
#include <engine/ui/Pointer.h>

using game::NetworkManager;
using game::test::RoomWorld;
using net::room::RoomInfo;

namespace {

/// Every client gets a session core that writes its delegate reports into `trail[i]`.
struct Session {
    // Sizes `trail` once for all clients. The delegates hold this object's address, so a Session
    // must stay where it was built and not be copied or moved.
    explicit Session(RoomWorld& w) : world(w), trail(w.clients.Count()) {
        world.SettleRegionSearch();
        for (std::size_t i = 0; i < world.clients.Count(); ++i) {
            world.On(i, [this, i] {
                // Created inside On, so the core belongs to client i and that client's
                // NetworkManager::networkManager finds it.
                engine::Ref<engine::SceneObject> holder = engine::SceneObject::Create("NetworkManager");
                auto core = holder->AddComponent<NetworkManager>();
                auto add = [this, i](std::string line) { trail[i].push_back(std::move(line)); };
                core->OnConnectedToMasterRoomServer = [add] { add("master"); };
                core->OnJoinedRealtimeLobby = [add] { add("lobby"); };
                core->OnCreatedRealtimeRoom = [add] { add("created"); };
                core->OnJoinedRealtimeRoom = [add] { add("joined"); };
                core->OnJoinRoomFailure = [add](std::int16_t code, const std::string&) { add("join failed " + std::to_string(code)); };
                core->OnPlayerJoinedCurrentRoom = [add](const net::room::Player& p) { add("entered " + p.nickname); };
                core->OnPlayerKicked = [add](const net::room::Player& p) { add("kicked " + p.nickname); };
                core->OnReconnectingToRoom = [add] { add("reconnecting"); };
                // A loss is reported in two ways: the listener on otherEvents hears the cause,
                // while this delegate is raised when the core does not try to reconnect.
                core->OnDisconnectedFromRoomService = [add](net::room::DisconnectCause) { add("gave up"); };
                core->otherEvents._onDisconnected.AddListener([add](const std::string& cause) { add("disconnected " + cause); });
            });
        }
    }
    static NetworkManager& Core() { return *NetworkManager::networkManager; }
    bool InRoom(std::size_t i) { return world.On(i, [] { return RoomWorld::Room().InRoom(); }); }

    RoomWorld& world;
    std::vector<std::vector<std::string>> trail;
};

}  // namespace

TEST(SessionCore, OneCallConnectsJoinsTheLobbyThenCreatesOrJoins) {
    RoomWorld world(3);
    Session s(world);
    world.On(0, [] { Session::Core().CreateRoom("squad_7"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0); }));
    // Comparing the whole trail also excludes repeated or extra events. The creator gets "created"
    // and then "joined", while the member below gets "joined" without "created".
    EXPECT_EQ(s.trail[0], (std::vector<std::string>{"master", "lobby", "created", "joined"}));
    // The core keeps "squad_7" as "squad", while the room itself keeps the full name, which the
    // others use to join.
    EXPECT_EQ(world.On(0, [] { return Session::Core().RoomName(); }), "squad") << "stored under its global name";
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->name; }), "squad_7");

    world.On(1, [] { Session::Core().JoinRoom("squad_7"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(1); }));
    EXPECT_EQ(s.trail[1], (std::vector<std::string>{"master", "lobby", "joined"}));
    ASSERT_TRUE(world.Until([&] { return s.trail[0].back() == "entered user1"; }));

    // A pending join with no name takes any room.
    world.On(2, [] { Session::Core().JoinRoom(""); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(2); }));
    EXPECT_EQ(world.On(2, [] { return RoomWorld::Room().CurrentRoom()->name; }), "squad_7");
    EXPECT_EQ(world.On(2, [] { return Session::Core().IsInRoom(); }), true);

    world.On(2, [] {
        Session::Core().JoinChatDataChannel();
        EXPECT_EQ(Session::Core().GetChatDataChannel(), "squad_7_data") << "named from the whole room id";
    });

    // A member cannot kick the master; nothing is reported as kicked.
    world.On(1, [] { Session::Core().KickPlayer(RoomWorld::Room().Players().front()); });
    // Ten steps give a kick, had one been sent, the time to take effect before its absence is
    // checked.
    world.Step(10);
    EXPECT_TRUE(s.InRoom(0));
    EXPECT_EQ(std::count(s.trail[1].begin(), s.trail[1].end(), "kicked user0"), 0);
}

TEST(SessionCore, TheDebugWindowShowsTheConnectionOnlyWhileItIsOn) {
    RoomWorld world(2);
    Session s(world);
    world.Step(2);
    EXPECT_EQ(world.On(0, [] { return ui::Immediate::WindowCount(); }), 0u) << "off by default";
    world.On(0, [] {
        Session::Core().displayDebugWindow = true;
        Session::Core().CreateRoom("debug_1");
    });
    world.On(1, [] { Session::Core().displayDebugWindow = true; });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0); }));
    world.On(1, [] { Session::Core().JoinRoom("debug_1"); });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(1); }));
    // The window shows the state of its last drawing; two steps more let both clients draw it with
    // two players in the room.
    world.Step(2);
    // The two windows differ in the last row alone, which is true for the client that created the
    // room.
    const auto dump = [](bool master) {
        return std::string("Window NetworkManager Instance \"Network Manager Settings\" [id 0]\n") +
               "  Label \"Connection Status:\"\n  Label \"Successfully joined a room: \\\"debug_1\\\"_levelNameToLoad \"\n"
               "  Label \"Is In Room\"\n  Label \"True\"\n"
               "  Label \"Room Name\"\n  Label \"debug_1\"\n"
               "  Label \"Is In Lobby\"\n  Label \"False\"\n"
               "  Label \"Connected To Master Server\"\n  Label \"True\"\n"
               "  Label \"# Of Players In Room\"\n  Label \"2\"\n"
               "  Label \"Is Master Client\"\n  Label \"" + (master ? "True" : "False") + "\"\n";
    };
    EXPECT_EQ(world.On(0, [] { return ui::DumpUI(); }), dump(true));
    EXPECT_EQ(world.On(1, [] { return ui::DumpUI(); }), dump(false));
    // At (10, 10) from the top left, 250 wide; rows 25 px apart with the values from x = 200.
    world.On(0, [] {
        const float top = static_cast<float>(engine::Display::Height());
        const auto title = ui::Immediate::Locate("Network Manager Settings");
        ASSERT_TRUE(title);
        // Locate gives the centre of an element with y counted from the bottom: 10 + 250 / 2 = 135
        // across, and the display height less 10 and half the title height.
        EXPECT_FLOAT_EQ(title->x, 10 + 125);
        EXPECT_FLOAT_EQ(title->y, top - (10 + ui::Immediate::kTitleHeight / 2));
        const auto room = ui::Immediate::Locate("Network Manager Settings/Room Name");
        const auto name = ui::Immediate::Locate("Network Manager Settings/debug_1");
        const auto lobby = ui::Immediate::Locate("Network Manager Settings/Is In Lobby");
        ASSERT_TRUE(room && name && lobby);
        EXPECT_FLOAT_EQ(room->y - lobby->y, 25.0f);
        EXPECT_FLOAT_EQ(name->y, room->y);
        // labels start at the window's padding (x = 14), values at 200: equal columns 186 apart
        EXPECT_FLOAT_EQ(name->x - room->x, 200.0f - 14.0f);
    });
    world.On(0, [] { Session::Core().displayDebugWindow = false; });
    world.Step(2);
    EXPECT_EQ(world.On(0, [] { return ui::Immediate::WindowCount(); }), 0u);
}

TEST(SessionCore, OfflineCreateNeedsNoLobby) {
    RoomWorld world(1);
    Session s(world);
    world.On(0, [] {
        // The mode has to be on before CreateRoom, which then skips the lobby that an online
        // create passes through.
        ASSERT_TRUE(RoomWorld::Room().SetOfflineMode(true));
        Session::Core().CreateRoom("solo");
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0); }));
    EXPECT_EQ(std::count(s.trail[0].begin(), s.trail[0].end(), "lobby"), 0);
    EXPECT_EQ(s.trail[0].back(), "joined");
}

TEST(SessionCore, AMissingSceneRoomDuringTravelIsCreated) {
    RoomWorld world(1);
    Session s(world);
    world.On(0, [] { Session::Core().JoinLobby(); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InLobby(); }); }));
    world.On(0, [] {
        // A level name to load marks a travel in progress. The join of a room nobody has made
        // fails once with 32758, and the core answers by creating it as "trip_Arena", the asked
        // name plus the scene name.
        Session::Core()._levelNameToLoad = "Arena";
        Session::Core()._sceneName = "Arena";
        Session::Core().JoinRoom("trip");
    });
    ASSERT_TRUE(world.Until([&] { return s.InRoom(0); }));
    EXPECT_EQ(world.On(0, [] { return RoomWorld::Room().CurrentRoom()->name; }), "trip_Arena");
    EXPECT_EQ(std::count(s.trail[0].begin(), s.trail[0].end(), "join failed 32758"), 1);

    // Without a travel the same failure is only reported.
    world.On(0, [] { Session::Core().LeaveRoom(); });
    // The next join must start from the master server, so the test waits until leaving has brought
    // the client back there.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [] { return RoomWorld::Room().State() == net::room::ClientState::ConnectedToMaster; });
    }));
    s.trail[0].clear();
    world.On(0, [] {
        // Clearing the level name alone is enough to stop the creation; the test leaves the scene
        // name untouched.
        Session::Core()._levelNameToLoad.clear();
        Session::Core().JoinRoom("nowhere");
    });
    ASSERT_TRUE(world.Until([&] { return !s.trail[0].empty() && s.trail[0].back() == "join failed 32758"; }));
    world.Step(10);
    EXPECT_FALSE(s.InRoom(0));
}

TEST(SessionCore, RoomListKeepsEachOpenVisibleRoomUntilItGoes) {
    RoomWorld world(1);
    Session s(world);
    auto room = [](std::string name, bool open, bool visible, bool removed) {
        RoomInfo info;
        info.name = std::move(name);
        info.open = open;
        info.visible = visible;
        info.removed = removed;
        return info;
    };
    // A closed, hidden or removed room leaves the list: the second report closes a and adds c, and
    // b stays although it is not named. In the third, d is added and removed within one report, so
    // entries must be applied in order.
    struct Case {
        std::vector<RoomInfo> report;
        std::vector<std::string> cached;
    };
    // Each report names only the rooms that changed; the others keep their entries.
    const std::vector<Case> cases = {
        {{room("a", true, true, false), room("b", true, true, false)}, {"a", "b"}},
        {{room("a", false, true, false), room("c", true, true, false)}, {"b", "c"}},
        {{room("c", true, false, false), room("d", true, true, false), room("d", true, true, true)}, {"b"}},
        {{}, {"b"}},
        {{room("b", true, true, true)}, {}},
    };
    world.On(0, [&] {
        int updates = 0;
        Session::Core().OnUpdatedRoomList = [&updates](const auto&) { ++updates; };
        // The rows build on one another through the core's single cache, so their order matters.
        for (const Case& c : cases) {
            Session::Core().OnRoomListUpdate(c.report);
            std::vector<std::string> names;
            for (const auto& [name, info] : Session::Core().cachedRoomList) names.push_back(name);
            EXPECT_EQ(names, c.cached);
        }
        // Five reports give five notifications; the empty one counts too.
        EXPECT_EQ(updates, 5);
    });
    // The real lobby lists several rooms and drops each one as it closes, keeping the others.
    RoomWorld other(3);
    Session t(other);
    auto cached = [&other] {
        return other.On(2, [] {
            std::vector<std::string> names;
            for (const auto& [name, info] : Session::Core().cachedRoomList) names.push_back(name);
            return names;
        });
    };
    other.On(0, [] { Session::Core().CreateRoom("open_1"); });
    other.On(1, [] { Session::Core().CreateRoom("open_2"); });
    ASSERT_TRUE(other.Until([&] { return t.InRoom(0) && t.InRoom(1); }));
    other.On(2, [] { Session::Core().JoinLobby(); });
    ASSERT_TRUE(other.Until([&] { return cached() == std::vector<std::string>{"open_1", "open_2"}; }));
    // The two rooms leave the list in different ways: this one is closed, the other is hidden.
    // Neither has to be left by its creator first.
    other.On(0, [] { Session::Core().SetRoomIsOpen(false); });
    ASSERT_TRUE(other.Until([&] { return cached() == std::vector<std::string>{"open_2"}; }));
    other.On(1, [] { Session::Core().SetRoomVisibility(false); });
    ASSERT_TRUE(other.Until([&] { return cached().empty(); }));
}

TEST(SessionCore, GlobalNamesAndReconnectAttempts) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The name is cut at the first underscore, but only if something follows it: "abc_1_x" gives
    // "abc", "abc_" stays whole, and in "a__" the second underscore counts as what follows.
    for (const Case c : {Case{"abc", "abc"}, Case{"abc_1_x", "abc"}, Case{"abc_", "abc_"}, Case{"_x", ""}, Case{"", ""},
                         Case{"a__", "a"}}) {
        EXPECT_EQ(NetworkManager::GetGlobalRoomName(c.in), c.out) << c.in;
    }
    RoomWorld world(1);
    Session s(world);
    // Reconnecting is off at first, so a single loss ends in "gave up".
    world.On(0, [] { Session::Core().OnDisconnected(net::room::DisconnectCause::ServerTimeout); });
    EXPECT_EQ(s.trail[0], (std::vector<std::string>{"disconnected ServerTimeout", "gave up"}));
    s.trail[0].clear();
    world.On(0, [] {
        Session::Core().reconnect = true;
        // No connection succeeds between the calls, so the attempts add up: four are answered with
        // "reconnecting", the fifth gives up and clears `reconnect`.
        for (int i = 0; i < 5; ++i) Session::Core().OnDisconnected(net::room::DisconnectCause::TransportError);
    });
    EXPECT_EQ(std::count(s.trail[0].begin(), s.trail[0].end(), "reconnecting"), 4);
    EXPECT_EQ(s.trail[0].back(), "gave up");
    EXPECT_FALSE(world.On(0, [] { return Session::Core().reconnect; }));
}
