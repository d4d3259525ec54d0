#include "LobbyWorld.h"

#include <game/multiplayer/Core/RoomEventCodes.h>

using game::RoomEventCodes;
using game::test::LobbyWorld;
using game::test::RoomWorld;
using net::room::EventCache;
using net::room::ObjectArray;
using net::room::Receivers;
using net::room::Value;

namespace {

void RaiseRaw(std::uint8_t code, ObjectArray payload, Receivers receivers = Receivers::All) {
    (void)RoomWorld::Room().RaiseEvent(code, Value(std::move(payload)), receivers, EventCache::None);
}

}  // namespace

TEST(LobbyController, NamesThePlayerOrSaysWhyNot) {
    LobbyWorld lw(1);
    struct Case {
        std::string name;
        std::string failure;  // "" = accepted
    };
    const Case cases[] = {
        {"", "name failed: You must enter a name to continue."},
        {"Bad:Name", "name failed: Name contains ':' which is not allowed."},
        {"Bad_Name", "name failed: Name contains '_' which is not allowed."},
        {"a:b_c", "name failed: Name contains ':' which is not allowed."},
        {"Rider", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lw.trail[0].clear();
        lw.world.On(0, [&] {
            LobbyWorld::Logic().SavePlayerName(c.name);
            LobbyWorld::Logic().SubmitSavedPlayerName();
        });
        if (c.failure.empty()) {
            EXPECT_TRUE(lw.trail[0].empty());
            EXPECT_EQ(lw.world.On(0, [] { return game::MyRealtimeManager::roomServiceAppSetting().nickname; }), "Rider");
        } else {
            EXPECT_EQ(lw.trail[0], std::vector<std::string>{c.failure});
        }
    }
    // The profile name became the nickname when the controller started.
    EXPECT_TRUE(lw.world.On(0, [] { return LobbyWorld::Logic().GetPlayerVoiceView("nobody") == 999999; }));
    EXPECT_FALSE(lw.world.On(0, [] { return LobbyWorld::Logic().AllPlayersReady(); })) << "outside a room";
}

TEST(LobbyController, CreatesAndJoinsRoomsOverTheRelay) {
    LobbyWorld lw(3);
    ASSERT_TRUE(lw.OneRoom("Alpha", 1));
    EXPECT_EQ(lw.world.On(0, [] { return RoomWorld::Room().CurrentRoom()->name; }), "Alpha");
    const auto props = lw.world.On(0, [] { return RoomWorld::Room().CurrentRoom()->properties; });
    EXPECT_EQ(props.at("RT"), Value("PUBLIC"));
    EXPECT_EQ(props.at("RN"), Value("Alpha"));

    // Client 1 in the lobby sees Alpha and may not make another one of that base name.
    lw.world.On(1, [] { LobbyWorld::Logic().JoinLobby(); });
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(1, [] { return LobbyWorld::Core().cachedRoomList.contains("Alpha"); });
    }));
    const auto listed = lw.world.On(1, [] { return LobbyWorld::Logic().GetRoomList().at("Alpha"); });
    EXPECT_FALSE(listed.lobbyProperties.contains("PW")) << "the password is matched on, never listed";
    struct Case {
        std::string name;
        std::string failure;
    };
    const Case cases[] = {
        {"  Alpha ", "create failed: A session with that name already exists, choose another."},
        {"", "create failed: You must specify a room name to create a session."},
        {"a_b", "create failed: You cannot create a room with the '_' symbol in it."},
        {"a:b", "create failed: You cannot create a room with the ':' symbol in it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lw.trail[1].clear();
        lw.world.On(1, [&] {
            LobbyWorld::Logic().SaveRoomName(c.name);
            LobbyWorld::Logic().CreateSessionWithSavedRoomName(true);
        });
        EXPECT_EQ(lw.trail[1], std::vector<std::string>{c.failure});
    }
    // A private room is always checked, whatever the switch says.
    lw.trail[1].clear();
    lw.world.On(1, [] {
        LobbyWorld::Logic().EnableRoomNameChecking(false);
        LobbyWorld::Logic().SaveRoomName("");
        LobbyWorld::Logic().CreatePrivateSession();
    });
    EXPECT_EQ(lw.trail[1], std::vector<std::string>{"create failed: You must specify a room name to create a session."});

    // A random public join takes Alpha; a random join into an empty lobby makes a nameless room.
    lw.world.On(1, [] { LobbyWorld::Logic().SaveRoomName(""); LobbyWorld::Logic().JoinRandomPublicRoomOrCreateOne(); });
    ASSERT_TRUE(lw.world.Until([&] { return lw.InRoom(1); }));
    EXPECT_EQ(lw.world.On(1, [] { return RoomWorld::Room().CurrentRoom()->name; }), "Alpha");

    lw.world.On(0, [] { LobbyWorld::Core().LeaveRoom(); });
    lw.world.On(1, [] { LobbyWorld::Core().LeaveRoom(); });
    ASSERT_TRUE(lw.world.Until([&] { return !lw.InRoom(0) && !lw.InRoom(1); }));
    lw.world.On(2, [] {
        LobbyWorld::Logic().JoinLobby();
        LobbyWorld::Logic().JoinRandomPublicRoomOrCreateOne();
    });
    ASSERT_TRUE(lw.world.Until([&] { return lw.InRoom(2); }));
    const auto made = lw.world.On(2, [] { return RoomWorld::Room().CurrentRoom()->properties; });
    EXPECT_EQ(made.at("RN"), Value(""));
    EXPECT_EQ(made.at("RT"), Value("PUBLIC"));
}

TEST(LobbyController, SpeaksTheRoomEventsWithEveryClient) {
    LobbyWorld lw(4);
    ASSERT_TRUE(lw.OneRoom("Events", 3));
    const auto all = [&](const std::function<bool(std::size_t)>& check, std::size_t n = 3) {
        return lw.world.Until([&] {
            for (std::size_t i = 0; i < n; ++i) {
                if (!check(i)) return false;
            }
            return true;
        });
    };

    // Ready flags reach everyone, the sender too.
    lw.world.On(1, [] { LobbyWorld::Logic().SendReadyState(true); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.world.On(i, [] { return LobbyWorld::Logic().PlayerIsReady("user1"); }); }));
    // A member cannot speak for another: user1 claiming user0 is ready is dropped everywhere.
    lw.world.On(1, [] { RaiseRaw(RoomEventCodes::WK_EVENT_READYUP, {Value(true), Value("user0")}); });
    lw.world.Step(5);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(lw.world.On(i, [] { return LobbyWorld::Logic().PlayerIsReady("user0"); }));

    // Count-down start and stop, round time.
    lw.world.On(2, [] { LobbyWorld::Logic().SendStartCountdown(5); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.Heard(i, "countdown 5"); }));
    lw.world.On(2, [] { LobbyWorld::Logic().SendStopCountdown(); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.Heard(i, "countdown stopped"); }));
    lw.world.On(0, [] { LobbyWorld::Logic().SendRoundTime(90); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.Heard(i, "round 90"); }));

    // The master's random scene list becomes everyone's, pictures taken from each own list.
    const auto order = [](std::size_t) {
        std::vector<std::string> names;
        for (const auto& o : LobbyWorld::Logic().RandomSceneList()) names.push_back(o.sceneName);
        return names;
    };
    lw.world.On(0, [] { LobbyWorld::Logic().SendCreatedRandomSceneList(); });
    const auto masterOrder = lw.world.On(0, [&] { return order(0); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.world.On(i, [&] { return order(i); }) == masterOrder; }));
    // A list naming a scene unknown here, or one from a member, changes nothing.
    lw.world.On(0, [] {
        RaiseRaw(RoomEventCodes::WK_EVENT_RANDOMSCENELIST, {Value(R"({"wrapper":[{"sceneName":"Moon"}]})")});
    });
    lw.world.On(1, [] {
        RaiseRaw(RoomEventCodes::WK_EVENT_RANDOMSCENELIST,
                 {Value(R"({"wrapper":[{"sceneName":"Arctic"},{"sceneName":"Jungle"},{"sceneName":"Desert"}]})")});
    });
    lw.world.Step(5);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lw.world.On(i, [&] { return order(i); }), masterOrder);

    // Votes count by scene name; the master adopts the leader and tells the others.
    lw.world.On(1, [] { LobbyWorld::Logic().SendSceneVote(1); });
    lw.world.On(2, [] { LobbyWorld::Logic().SendSceneVote(1); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.world.On(i, [] { return LobbyWorld::Logic().GetSceneVotes("Jungle"); }) == 2; }));
    EXPECT_TRUE(all([&](std::size_t i) { return lw.world.On(i, [] { return LobbyWorld::Logic().GetSavedSceneToLoadName(); }) == "Jungle"; }));
    lw.world.On(2, [] { LobbyWorld::Logic().SendSceneVote(1); });  // the same vote again: nothing sent
    lw.world.On(2, [] { LobbyWorld::Logic().SendSceneVote(2); });
    EXPECT_TRUE(all([&](std::size_t i) {
        return lw.world.On(i, [] { return LobbyWorld::Logic().GetSceneVotes("Jungle") == 1 && LobbyWorld::Logic().GetSceneVotes("Arctic") == 1; });
    }));
    // A map change from a member is not obeyed.
    lw.world.On(1, [] { RaiseRaw(RoomEventCodes::WK_EVENT_MAPCHANGE, {Value("Desert")}, Receivers::Others); });
    lw.world.Step(5);
    EXPECT_EQ(lw.world.On(2, [] { return LobbyWorld::Logic().GetSavedSceneToLoadName(); }), "Jungle");

    // Malformed payloads are dropped: a number where a text belongs, too few values.
    lw.world.On(1, [] {
        RaiseRaw(RoomEventCodes::WK_EVENT_READYUP, {Value(true), Value(std::int32_t{7})});
        RaiseRaw(RoomEventCodes::WK_EVENT_STARTCOUNTDOWN, {Value(true)});
        RaiseRaw(RoomEventCodes::WK_EVENT_TEAMCHANGE, {Value("user1")});
        (void)RoomWorld::Room().RaiseEvent(RoomEventCodes::WK_EVENT_STARTCOUNTDOWN, Value("not an array"), Receivers::All,
                                           EventCache::None);
    });
    lw.world.Step(5);
    EXPECT_FALSE(lw.Heard(0, "countdown 0"));

    // Teams: a member names its own team; the master may name anyone's.
    lw.world.On(1, [] { LobbyWorld::Logic().SendTeamChange("user1", "Red"); });
    lw.world.On(1, [] { LobbyWorld::Logic().SendTeamChange("user2", "Red"); });
    lw.world.On(0, [] { LobbyWorld::Logic().SendTeamChange("user2", "Blue"); });
    EXPECT_TRUE(all([&](std::size_t i) {
        return lw.world.On(i, [] {
            return LobbyWorld::Logic().GetUserTeamName("user1") == "Red" && LobbyWorld::Logic().GetUserTeamName("user2") == "Blue";
        });
    }));

    // Voice views come from the master only (the relay refuses the code from members).
    lw.world.On(0, [] { LobbyWorld::Logic().SendUpdateVoiceView("user1", 4242); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.world.On(i, [] { return LobbyWorld::Logic().GetPlayerVoiceView("user1"); }) == 4242; }));

    // A late joiner gets the cached ready flag and voice view.
    lw.world.On(3, [] { LobbyWorld::Logic().JoinRoom("Events"); });
    ASSERT_TRUE(lw.world.Until([&] { return lw.InRoom(3); }));
    EXPECT_TRUE(lw.world.Until([&] {
        return lw.world.On(3, [] {
            return LobbyWorld::Logic().PlayerIsReady("user1") && LobbyWorld::Logic().GetPlayerVoiceView("user1") == 4242;
        });
    }));
    // The others saw it enter, not ready.
    EXPECT_TRUE(lw.world.On(0, [] { return LobbyWorld::Logic().PlayerInReadyDict("user3"); }));
    EXPECT_FALSE(lw.world.On(0, [] { return LobbyWorld::Logic().AllPlayersReady(); }));

    // The kick notice reaches the others, but only the kicked player reports it, then goes.
    lw.world.On(0, [] { LobbyWorld::Logic().KickPlayer("user3"); });
    ASSERT_TRUE(lw.world.Until([&] { return !lw.InRoom(3); }));
    EXPECT_TRUE(lw.Heard(3, "error: You have been kicked from the room"));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(lw.Heard(i, "error: You have been kicked from the room"));

    // Only the master starts the session; then nobody listens to lobby events any more.
    lw.world.On(1, [] { LobbyWorld::Logic().SendStartSession(); });
    lw.world.Step(5);
    EXPECT_FALSE(lw.Heard(1, "start session"));
    lw.world.On(0, [] { LobbyWorld::Logic().SendStartSession(); });
    EXPECT_TRUE(all([&](std::size_t i) { return lw.Heard(i, "start session"); }));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(lw.world.On(i, [] { return LobbyWorld::Logic().IsListeningToRoomEvents(); }));
    lw.world.On(2, [] { LobbyWorld::Logic().SendStartCountdown(3); });
    lw.world.Step(5);
    EXPECT_FALSE(lw.Heard(2, "countdown 3"));

    // Resetting empties the session core's room list too and starts listening again.
    lw.world.On(2, [] {
        LobbyWorld::Core().cachedRoomList["Ghost"] = {};
        LobbyWorld::Logic().ResetEverything();
        EXPECT_TRUE(LobbyWorld::Core().cachedRoomList.empty());
        EXPECT_TRUE(LobbyWorld::Logic().IsListeningToRoomEvents());
        EXPECT_EQ(LobbyWorld::Logic().GetUserTeamName("user1"), "");
    });
}
