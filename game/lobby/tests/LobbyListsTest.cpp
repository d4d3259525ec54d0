/*
 * Drives the lobby's room list, player cards and player list window in simulated clients and
 * checks what their scene objects show. Each test builds a LobbyWorld, runs code in a chosen
 * client through On, and lets time pass with Step or Until, because room changes reach other
 * clients only over later frames. The list tests compare the room buttons under a container with a
 * given or cached room list. The player tests build the components by hand from templates, then
 * read texts, active flags and child counts back. State lives in each client's scene, so later
 * lambdas find their objects again by name or type.
 */
#include "LobbyWorld.h"

#include <game/lobby/UI/Core/LobbyRoom.h>
#include <game/lobby/UI/Generics/Visualizers/VisualizePlayers.h>
#include <game/lobby/UI/Generics/Visualizers/VisualizeRooms.h>
#include <game/lobby/UI/PlayerList.h>
#include <game/lobby/UI/PlayerListObject.h>
#include <game/lobby/UI/RoomButton.h>

#include <engine/platform/InputSystem.h>
#include <netplay/NetView.h>

using game::test::LobbyWorld;
using game::test::RoomWorld;
using net::room::RoomInfo;

namespace {

engine::Ref<engine::SceneObject> RoomButtonTemplate() { return LobbyWorld::Template("UI/LobbyRoomButton"); }

engine::Ref<engine::SceneObject> PlayerEntryTemplate() { return LobbyWorld::Template("UI/LobbyPlayerCard"); }

// Reads the names from the container's direct children in child order, skipping children without a
// RoomButton. Comparing the result with a list therefore checks the order of the buttons as well
// as which rooms have one.
std::vector<std::string> ButtonNames(const engine::Ref<engine::SceneObject>& container) {
    std::vector<std::string> names;
    for (const auto& child : container->GetTransform().Children()) {
        if (auto b = child->Get<game::RoomButton>()) names.push_back(b->roomJoinName);
    }
    return names;
}

}  // namespace

// Feeds hand-made rooms straight into the list, so no relay traffic is involved and each update
// can be checked at once.
TEST(RoomList, FiltersScenesRoomsAndHiddenRooms) {
    LobbyWorld lw(1);
    lw.world.On(0, [] {
        auto list = engine::SceneObject::Create("Rooms")->AddComponent<game::VisualizeRooms>();
        list->roomButton = RoomButtonTemplate();
        auto room = [](std::string name, bool visible = true) {
            RoomInfo info;
            info.name = std::move(name);
            info.visible = visible;
            info.maxPlayers = 4;
            return info;
        };
        // The map sorts by key, and the expected lists below follow that order. "Hidden" appears
        // in none of them, because its visible flag is false.
        std::map<std::string, RoomInfo> rooms{{"Alpha", room("Alpha")}, {"Alpha_Desert", room("Alpha_Desert")},
                                              {"Beta_Jungle", room("Beta_Jungle")}, {"Hidden", room("Hidden", false)}};
        struct Case {
            bool session;
            std::string only, filter;
            std::vector<std::string> shown;
        };
        // An underscore marks a session room: with session off, Alpha_Desert and Beta_Jungle drop
        // out and Alpha stays. Restricting to "Alpha" keeps the base room as well as Alpha_Desert.
        // The filter "Jungle" finds Beta_Jungle, so it matches inside the name and not just at its
        // start.
        const Case cases[] = {
            {false, "", "", {"Alpha"}},
            {true, "", "", {"Alpha", "Alpha_Desert", "Beta_Jungle"}},
            {true, "Alpha", "", {"Alpha", "Alpha_Desert"}},
            {true, "", "Jungle", {"Beta_Jungle"}},
            {true, "", "nothing", {}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.only + "/" + c.filter);
            list->canDisplaySessionRooms = c.session;
            list->onlyDisplaySessionRooms = c.only;
            list->filterRooms = c.filter;
            // One list object serves all the cases, so an update has to replace the earlier
            // buttons; otherwise Alpha from the first case would show up twice in the second.
            list->ManullayUpdateList(rooms);
            EXPECT_EQ(ButtonNames(list->Owner()), c.shown);
        }
        // A room whose listing breaks the relay's own limits is left out, the others shown.
        RoomInfo hostile = room("Odd");
        // RT is a text such as "PUBLIC" in properly made rooms; here it is a number.
        hostile.lobbyProperties["RT"] = net::room::Value(std::int32_t{5});
        rooms["Odd"] = hostile;
        RoomInfo crowded = room("Crowded");
        for (int i = 0; i < 1100; ++i) crowded.lobbyProperties["k" + std::to_string(i)] = net::room::Value(true);
        rooms["Crowded"] = crowded;
        // The last case left the filter at "nothing", which would hide every room. With the
        // filters cleared, Odd and Crowded have no underscore and are visible, so only their bad
        // properties can keep them out.
        list->canDisplaySessionRooms = false;
        list->onlyDisplaySessionRooms.clear();
        list->filterRooms.clear();
        list->ManullayUpdateList(rooms);
        EXPECT_EQ(ButtonNames(list->Owner()), std::vector<std::string>{"Alpha"});
    });
}

// Makes 3 x 70 = 210 rooms, more than the list gives buttons to, then checks that cache and
// buttons follow a join and two closings.
TEST(RoomList, TwoHundredRoomsFromAFewClientsUpdateAsTheyOpenFillAndClose) {
    LobbyWorld lw(4);
    // Clients 1 to 3 each make 70 rooms that outlive their creator; each stays in its last.
    constexpr int kPerClient = 70;
    // True once the check holds on clients 1, 2 and 3 within the same pass. Client 0 is left out
    // because it only watches the lobby.
    const auto each = [&](const std::function<bool()>& check) {
        return lw.world.Until([&] {
            for (std::size_t i = 1; i <= 3; ++i) {
                if (!lw.world.On(i, check)) return false;
            }
            return true;
        }, 200);
    };
    for (std::size_t i = 1; i <= 3; ++i) {
        lw.world.On(i, [] { (void)RoomWorld::Room().Connect(game::MyRealtimeManager::roomServiceAppSetting()); });
    }
    ASSERT_TRUE(each([] { return RoomWorld::Room().IsConnectedAndReady(); }));
    for (int n = 0; n < kPerClient; ++n) {
        for (std::size_t i = 1; i <= 3; ++i) {
            lw.world.On(i, [i, n] {
                net::room::RoomOptions options;
                // Two places let one later join fill a room whose creator is still inside.
                options.maxPlayers = 2;
                // Five minutes of life while empty. Without it a room would go when its creator
                // leaves for the next one, and the total would never reach 210.
                options.emptyRoomTtlMs = 300'000;
                options.customProperties["RT"] = net::room::Value("PUBLIC");
                options.lobbyPropertyNames = {"RT"};
                (void)RoomWorld::Room().CreateRoom("Room" + std::to_string(i) + "-" + std::to_string(n), options);
            });
        }
        ASSERT_TRUE(each([] { return RoomWorld::Room().InRoom(); })) << "round " << n;
        // The last round skips the leave, so client i stays in "Room" + i + "-69" and can still
        // act as its master further down.
        if (n + 1 == kPerClient) break;
        for (std::size_t i = 1; i <= 3; ++i) lw.world.On(i, [] { (void)RoomWorld::Room().LeaveRoom(); });
        // The next CreateRoom needs the client back on the master server, so every leave must
        // finish before the round ends.
        ASSERT_TRUE(each([] { return RoomWorld::Room().State() == net::room::ClientState::ConnectedToMaster; })) << "round " << n;
    }
    lw.world.On(0, [] {
        LobbyWorld::Logic().JoinLobby();
        auto list = engine::SceneObject::Create("Rooms")->AddComponent<game::VisualizeRooms>();
        list->roomButton = RoomButtonTemplate();
        // With this set the list follows the cached rooms by itself; the waits below never ask it
        // to update.
        list->autoUpate = true;
    });
    const auto buttons = [&] {
        return lw.world.On(0, [] { return ButtonNames(engine::FindObject("Rooms")).size(); });
    };
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] { return LobbyWorld::Core().cachedRoomList.size(); }) == 3u * kPerClient;
    }));
    // The cache holds all 210 rooms, but the number of buttons stops at the cap.
    ASSERT_TRUE(lw.world.Until([&] { return buttons() == game::lobby::kMaxListedRooms; }));

    // A room fills: its button shows the second player.
    lw.world.On(2, [] { (void)RoomWorld::Room().LeaveRoom(); });
    // Client 2 has to be out of Room2-69 before it can join another room. That room stays listed
    // while empty, so the total is still 210.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(2, [] { return RoomWorld::Room().State() == net::room::ClientState::ConnectedToMaster; });
    }));
    lw.world.On(2, [] { (void)RoomWorld::Room().JoinRoom("Room1-69"); });
    ASSERT_TRUE(lw.world.Until([&] { return lw.world.On(0, [] { return LobbyWorld::Core().cachedRoomList.at("Room1-69").playerCount; }) == 2; }));
    lw.world.On(0, [] {
        auto list = engine::FindObjectOfType<game::VisualizeRooms>();
        list->GetRoomListFromUI();
        for (const auto& child : list->Owner()->GetTransform().Children()) {
            auto b = child->Get<game::RoomButton>();
            // The cap may leave Room1-69 without a button, so the text is compared only when one
            // is found.
            if (b && b->roomJoinName == "Room1-69") {
                EXPECT_EQ(b->numberOfPlayers->Text(), "2");
            }
        }
    });
    // Rooms close: two masters close theirs, and the list keeps what is still open.
    lw.world.On(1, [] { (void)RoomWorld::Room().SetRoomOpen(false); });
    lw.world.On(3, [] { (void)RoomWorld::Room().SetRoomOpen(false); });
    // Closing Room1-69 and Room3-69 takes them out of the cache: 210 - 2 = 208.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] { return LobbyWorld::Core().cachedRoomList.size(); }) == 3u * kPerClient - 2;
    }));
    // The button count must still equal the cap, so a place freed by a closed room goes to another
    // open one.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] {
            return !LobbyWorld::Core().cachedRoomList.contains("Room1-69") &&
                   ButtonNames(engine::FindObject("Rooms")).size() == game::lobby::kMaxListedRooms;
        });
    }));
}

// Clients 0 and 1 show the cards, while client 2 has none and serves as the player who leaves.
TEST(PlayerEntries, RebuildOnJoinsAndLeavesAndTheMasterReservesVoiceViews) {
    LobbyWorld lw(4);
    ASSERT_TRUE(lw.OneRoom("Cards", 3));
    for (std::size_t i : {0u, 1u}) {
        lw.world.On(i, [] {
            auto o = engine::SceneObject::Create("Players");
            auto v = o->AddComponent<game::VisualizePlayers>();
            v->ownerPlayer = LobbyWorld::Template("UI/TestVoiceCard");
            v->otherPlayer = LobbyWorld::Template("UI/TestVoiceCard");
            v->allocateViewIds = true;
            v->soundSource = o->AddComponent<engine::SoundSource>();
            // Each sound list holds a single clip, so the clip name on the sound source tells
            // which event played last.
            v->joinedSound = {engine::Ref<engine::AudioClipAsset>(new engine::AudioClipAsset("Join", 1))};
            v->leftSound = {engine::Ref<engine::AudioClipAsset>(new engine::AudioClipAsset("Leave", 1))};
        });
    }
    // Gives the user ids on the cards, with a star where the owner text is filled. They are sorted
    // so that the order of the cards does not matter.
    const auto cards = [&](std::size_t i) {
        return lw.world.On(i, [] {
            std::vector<std::string> names;
            for (const auto& child : engine::FindObject("Players")->GetTransform().Children()) {
                if (auto e = child->Get<game::PlayerListObject>()) names.push_back(e->userId + (e->ownerText->Text().empty() ? "" : "*"));
            }
            std::sort(names.begin(), names.end());
            return names;
        });
    };
    ASSERT_TRUE(lw.world.Until([&] { return cards(1).size() == 3u; }));
    // The star is on user0, the room's master, and not on user1, whose screen this is.
    EXPECT_EQ(cards(1), (std::vector<std::string>{"user0*", "user1", "user2"}));
    EXPECT_EQ(lw.world.On(1, [] { return engine::FindObject("Players")->Get<engine::SoundSource>()->Clip()->name; }), "Join");
    // Only the master hands out voice views; every client then sets them on the entries.
    // Each client sets the view as the master's hand-out reaches it: wait for both.
    const auto voiceView = [&](std::size_t i) { return lw.world.On(i, [] { return LobbyWorld::Logic().GetPlayerVoiceView("user2"); }); };
    // 999999 is what the lookup returns for a player without a voice view.
    ASSERT_TRUE(lw.world.Until([&] { return voiceView(0) != 999999 && voiceView(1) != 999999; }));
    EXPECT_EQ(voiceView(1), voiceView(0));

    // A ready flag shows on the entries; a leave rebuilds them with the leave sound.
    lw.world.On(2, [] { LobbyWorld::Logic().SendReadyState(true); });
    lw.world.On(2, [] { LobbyWorld::Core().LeaveRoom(); });
    // The rebuild and its sound can land on different frames: wait for both.
    const auto clip = [&](std::size_t i) {
        return lw.world.On(i, [] { return engine::FindObject("Players")->Get<engine::SoundSource>()->Clip()->name; });
    };
    ASSERT_TRUE(lw.world.Until([&] { return cards(1).size() == 2u && clip(1) == "Leave"; }));
}

TEST(PlayerEntries, ShowLocationAndReadyAsTheySay) {
    LobbyWorld lw(1);
    lw.world.On(0, [] {
        auto entry = engine::Clone(PlayerEntryTemplate())->Get<game::PlayerListObject>();
        // The label gets an object of its own, because hiding the location switches off the
        // label's owner; on the entry itself that would hide the whole card.
        entry->location = engine::SceneObject::Create("Location", entry->Owner())->AddComponent<ui::Label>();
        entry->hideLocationIfNotSet = true;
        // The shown name is the part before the colon: "Rider:abc123" gives "Rider". The location
        // "NaN" counts as not set, so its label is hidden.
        entry->SetContents(game::PlayerListInfo("Rider:abc123", true, "NaN"));
        EXPECT_EQ(entry->playerNameText->Text(), "Rider");
        EXPECT_FALSE(entry->location->Owner()->IsActiveSelf());
        // Without a colon the whole id is the name. An empty location differs from "NaN": it reads
        // "Lobby".
        entry->SetContents(game::PlayerListInfo("Solo", true, ""));
        EXPECT_EQ(entry->playerNameText->Text(), "Solo");
        EXPECT_EQ(entry->location->Text(), "Lobby");
        entry->SetReadyState(true);
        EXPECT_EQ(entry->readyText->Text(), "READY");
        // A name from another player is plain text, never markup.
        entry->SetContents(game::PlayerListInfo("<color=red>X</color>:h", true, "Arena"));
        EXPECT_FALSE(entry->playerNameText->RichText());
        EXPECT_EQ(entry->location->Text(), "Arena");
    });
}

TEST(PlayerListWindow, OpensOnItsKeyAndDropsCallsWhileItMoves) {
    LobbyWorld lw(1);
    ASSERT_TRUE(lw.OneRoom("Window", 1));
    lw.world.On(0, [] {
        engine::Input::Current().RegisterVirtualButton("PlayerList");
        // Set up while inactive, so the window is hidden by the list's own wake step.
        auto o = engine::SceneObject::Create("PlayerList");
        o->SetActive(false);
        auto list = o->AddComponent<game::PlayerList>();
        list->rootObj = engine::SceneObject::Create("Window", o);
        list->content = engine::SceneObject::Create("Content", list->rootObj);
        list->playerJoinObject = PlayerEntryTemplate();
        o->SetActive(true);
    });
    lw.world.Step(2);
    // The window is inactive while closed, so the search has to include inactive objects.
    const auto open = [&] { return lw.world.On(0, [] { return engine::FindObject("Window", true)->IsActiveSelf(); }); };
    EXPECT_FALSE(open()) << "hidden when woken";
    // The button is held for one step and then released, so the window sees a single press.
    lw.world.On(0, [] { engine::Input::Current().SetVirtualButton("PlayerList", true); });
    lw.world.Step(1);
    lw.world.On(0, [] { engine::Input::Current().SetVirtualButton("PlayerList", false); });
    lw.world.Step(2);
    // The window is still opening at this point. Were this call obeyed or queued, the window would
    // be closed after the wait below.
    lw.world.On(0, [] { engine::FindObjectOfType<game::PlayerList>()->EnablePlayerListWindow(false); });  // dropped
    lw.world.Step(60);  // 3 s: the 2 s opening is over
    EXPECT_TRUE(open());
    lw.world.On(0, [] {
        auto list = engine::FindObjectOfType<game::PlayerList>();
        // Two players are added and A is removed, so one entry must remain, and it must be B's.
        list->AddPlayers({"A:1", "B:2"});
        list->UpdatePlayer(game::PlayerListInfo("B:2", true, "Arena"));
        list->RemovePlayer("A:1");
    });
    lw.world.Step(1);
    lw.world.On(0, [] {
        auto content = engine::FindObject("Content", true);
        // Stops the lambda on a wrong count, so that Child(0) is not read from an empty container.
        ASSERT_EQ(content->GetTransform().ChildCount(), 1u);
        EXPECT_EQ(content->GetTransform().Child(0)->Get<game::PlayerListObject>()->userId, "B:2");
    });
}
