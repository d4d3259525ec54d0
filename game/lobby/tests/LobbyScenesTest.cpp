/*
 * Loads whole lobby scenes on simulated clients and checks the room state and the screens that
 * follow. The helpers run each lookup, text entry or click on one client through world.On, while
 * Until polls a condition, so network progress is not tied to a fixed number of frames. Two tests
 * start from LobbyWorld, which already supplies a session core; the last builds a bare RoomWorld,
 * so the core has to come from the scene. Order matters: a scene must be active before its widgets
 * are looked up, and a page must be opened before its buttons are pressed.
 */
#include "LobbyWorld.h"

#include <game/GameTypes.h>
#include <game/lobby/Objects/PreviewCamera.h>
#include <game/lobby/Testing/NetworkControl.h>
#include <game/lobby/UI/Legacy/ExampleUI.h>
#include <game/lobby/UI/Generics/Visualizers/VisualizePlayers.h>

#include <engine/content/Scenes.h>
#include <engine/ui/Controls.h>
#include <engine/ui/Immediate.h>
#include <engine/ui/Pointer.h>

using game::test::LobbyWorld;
using game::test::RoomWorld;

namespace {

// The load is only requested here and its handle is dropped; completion is read from the active
// scene's name. The result is false when Until gives up first, so callers assert on it.
bool Open(LobbyWorld& lw, std::size_t i, const std::string& scene) {
    lw.world.On(i, [&] { (void)engine::Scenes::LoadAsync(scene); });
    return lw.world.Until([&] { return lw.world.ActiveScene(i) == scene; });
}

bool Active(LobbyWorld& lw, std::size_t i, const std::string& path) {
    return lw.world.On(i, [&] { return static_cast<bool>(ui::Pointer::FindByPath(path)); });
}

// The fatal assertion leaves only the lambda: a missing field is reported with its path and
// SetText is skipped, but the calling test goes on to its next line.
void Type(LobbyWorld& lw, std::size_t i, const std::string& path, const std::string& text) {
    lw.world.On(i, [&] {
        auto o = ui::Pointer::FindByPath(path);
        ASSERT_TRUE(o) << path;
        o->Get<ui::TextField>()->SetText(text);
    });
}

bool Press(LobbyWorld& lw, std::size_t i, const std::string& path) {
    return lw.world.On(i, [&] { return ui::Pointer::Click(path); });
}

}  // namespace

TEST(LobbyScenes, TheTestRoomSceneConnectsByItselfAndShowsTheNetworkWindow) {
    LobbyWorld lw(2);
    // Loading the scene is the only trigger given to either client, so reaching a room below shows
    // that the scene connects by itself.
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(Open(lw, i, "NetworkTestRoom"));
    ASSERT_TRUE(lw.world.Until([&] { return lw.InRoom(0) && lw.InRoom(1); }));
    EXPECT_EQ(lw.world.On(1, [] { return RoomWorld::Room().CurrentRoom()->name; }), "MyTestingRoom");
    // Immediate widgets can be located only after a frame has drawn them, so frames run between
    // the join and the lookup.
    lw.world.Step(2);
    EXPECT_TRUE(lw.world.On(0, [] { return ui::Immediate::Locate("Network Contol Simulator/Leave Room").has_value(); }));
    EXPECT_TRUE(lw.world.On(0, [] { return static_cast<bool>(engine::FindObjectOfType<game::NetworkControl>()); }));
}

TEST(LobbyScenes, TwoClientsHostAndJoinThroughTheExampleLobbyScene) {
    LobbyWorld lw(2);
    for (std::size_t i = 0; i < 2; ++i) ASSERT_TRUE(Open(lw, i, "ExampleLobby"));
    const std::string root = "ExampleLobbyCanvas/";
    for (std::size_t i = 0; i < 2; ++i) {
        Type(lw, i, root + "NamePage/Name", "Rider" + std::to_string(i));
        ASSERT_TRUE(Press(lw, i, root + "NamePage/ContinueButton"));
        // The frame between two clicks lets the page change take effect before the next page's
        // button is needed.
        lw.world.Step(1);
        ASSERT_TRUE(Press(lw, i, root + "MainPage/HostButton"));
        lw.world.Step(1);
        // Both clients type the same session name on purpose, so whichever creates second runs
        // into a name already taken.
        Type(lw, i, root + "HostGamePage/SessionName", "Den");
    }
    // The camera flies until a room is joined.
    EXPECT_TRUE(lw.world.On(0, [] { return engine::FindObjectOfType<game::PreviewCamera>()->IsFlying(); }));
    ASSERT_TRUE(lw.world.Until([&] { return Active(lw, 0, root + "HostGamePage/CreateButton"); }));
    ASSERT_TRUE(Press(lw, 0, root + "HostGamePage/CreateButton"));
    // Client 0 has to be on the lobby page before client 1 acts; this fixes who owns the room and
    // whose create fails.
    ASSERT_TRUE(lw.world.Until([&] { return Active(lw, 0, root + "LobbyPage"); }));
    ASSERT_TRUE(lw.world.Until([&] { return Active(lw, 1, root + "HostGamePage/CreateButton"); }));
    // Client 1 learns the session exists, and joins it from the list instead.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(1, [] { return LobbyWorld::Core().cachedRoomList.contains("Den"); });
    }));
    // "Den" exists by now, so this press must lead to the error page, whose button opens the room
    // list.
    ASSERT_TRUE(Press(lw, 1, root + "HostGamePage/CreateButton"));
    ASSERT_TRUE(lw.world.Until([&] { return Active(lw, 1, root + "NetworkErrorPage"); }));
    ASSERT_TRUE(Press(lw, 1, root + "NetworkErrorPage/JoinInsteadButton"));
    // The entry is made at run time from a template, hence the (Clone) suffix, and it must be
    // waited for before the click.
    ASSERT_TRUE(lw.world.Until([&] { return Active(lw, 1, root + "JoinGamePage/Rooms/LobbyRoomButton(Clone)"); }));
    ASSERT_TRUE(Press(lw, 1, root + "JoinGamePage/Rooms/LobbyRoomButton(Clone)"));
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(lw.world.Until([&] { return Active(lw, i, root + "LobbyPage/AllHere"); }));
        // The cards are rebuilt at the ends of the next two frames.
        std::string screen;
        // The dump is kept outside the lambda so that a failed expectation below can print the
        // last screen seen.
        EXPECT_TRUE(lw.world.Until([&] {
            screen = lw.world.On(i, [] { return ui::DumpUI(); });
            return screen.find("Rider0") != std::string::npos && screen.find("Rider1") != std::string::npos;
        }));
        EXPECT_NE(screen.find("ROOM OWNER"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Rider0"), std::string::npos) << screen;
        EXPECT_NE(screen.find("Rider1"), std::string::npos) << screen;
        EXPECT_FALSE(lw.world.On(i, [] { return engine::FindObjectOfType<game::PreviewCamera>()->IsFlying(); }));
    }
    EXPECT_TRUE(lw.world.Until([&] { return lw.world.On(0, [] { return ui::DumpUI(); }).find("Rider1 Joined") != std::string::npos; }));
}

TEST(LobbyScenes, TheExampleLobbyBringsItsOwnSessionCoreAndJoinsTheLobby) {
    // LobbyWorld is not used because it would add a session core of its own. Its content step is
    // still needed, since it copies the ExampleLobby scene file into the world.
    RoomWorld world(1, {}, LobbyWorld::AddLobbyContent);
    game::RegisterGameTypes();
    world.SettleRegionSearch();
    world.On(0, [] { (void)engine::Scenes::LoadAsync("ExampleLobby"); });
    ASSERT_TRUE(world.Until([&] { return world.ActiveScene(0) == "ExampleLobby"; }));
    world.Step(2);
    ASSERT_TRUE(world.On(0, [] { return static_cast<bool>(game::NetworkManager::networkManager); }));
    // LobbyWorld sets 8 on the cores it makes, so 16 cannot have come from that setup.
    EXPECT_EQ(world.On(0, [] { return static_cast<int>(game::NetworkManager::networkManager->maxPlayerPerRoom); }), 16);
    const std::string root = "ExampleLobbyCanvas/";
    world.On(0, [&] { ui::Pointer::FindByPath(root + "NamePage/Name")->Get<ui::TextField>()->SetText("Solo"); });
    ASSERT_TRUE(world.On(0, [&] { return ui::Pointer::Click(root + "NamePage/ContinueButton"); }));
    world.Step(1);
    ASSERT_TRUE(world.On(0, [&] { return ui::Pointer::Click(root + "MainPage/HostButton"); }));
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InLobby(); }); }));
    ASSERT_TRUE(world.Until([&] { return world.On(0, [&] { return static_cast<bool>(ui::Pointer::FindByPath(root + "HostGamePage/CreateButton")); }); }));
    // Runs through world.On so that the core is destroyed in its own client's context while the
    // world still exists.
    world.On(0, [] {
        if (game::NetworkManager::networkManager) engine::DestroyNow(game::NetworkManager::networkManager->Owner());
    });
}
