/*
 * Runs the example lobby screen, its room buttons, the preview camera, the loading screen setter
 * and the small room widgets in simulated worlds of one to five clients. MakeScreen builds a
 * screen in code and HostsDen takes client 0 through hosting on it, so a screen has to exist there
 * first. Actions run inside On for a chosen client; anything that depends on the relay is then
 * awaited with Until, while Step lets a set number of frames pass. Objects are looked up afresh in
 * most calls, because each client has a scene of its own.
 */
#include "LobbyWorld.h"

#include <game/home/HomeScene/HomeScene.h>
#include <game/lobby/Objects/PreviewCamera.h>
#include <game/lobby/Objects/SetLoadingScreen.h>
#include <game/lobby/UI/Generics/CallEvents/KickPlayerButton.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfOwner.h>
#include <game/lobby/UI/Generics/Enablers/EnableIfSessionType.h>
#include <game/lobby/UI/Generics/Trackers/TrackConnectionStatus.h>
#include <game/lobby/UI/Generics/Trackers/TrackPlayerCount.h>
#include <game/lobby/UI/Generics/Trackers/TrackRoomName.h>
#include <game/lobby/UI/Legacy/ExampleUI.h>
#include <game/lobby/UI/PlayerListObject.h>
#include <game/lobby/UI/RoomButton.h>

#include <engine/content/Scenes.h>

using game::ExampleUI;
using game::test::LobbyWorld;
using game::test::RoomWorld;
using net::room::RoomInfo;

namespace {

/// An example lobby screen with its pages, inputs and a room button template.
engine::Ref<ExampleUI> MakeScreen() {
    auto root = engine::SceneObject::Create("ExampleLobby");
    auto ui = root->AddComponent<ExampleUI>();
    auto page = [&](const char* name) { return engine::SceneObject::Create(name, root); };
    ui->MainPage = page("MainPage");
    ui->HostGamePage = page("HostGamePage");
    ui->JoinGamePage = page("JoinGamePage");
    ui->LobbyPage = page("LobbyPage");
    ui->NetworkErrorPage = page("NetworkErrorPage");
    ui->NameErrorPage = page("NameErrorPage");
    ui->PlayerNamePage = page("PlayerNamePage");
    ui->PlayerCardPage = page("PlayerCardPage");
    ui->ChooseRoomPage = page("ChooseRoomPage");
    // The pages that tests expect to see open start switched off, so finding one active proves
    // that the screen opened it.
    for (auto p : {ui->LobbyPage, ui->NetworkErrorPage, ui->NameErrorPage, ui->PlayerCardPage, ui->ChooseRoomPage}) p->SetActive(false);
    ui->NetworkErrorText = engine::SceneObject::Create("ErrorText", ui->NetworkErrorPage)->AddComponent<ui::Label>();
    ui->RoomNameInput = engine::SceneObject::Create("RoomName", ui->HostGamePage)->AddComponent<ui::TextField>();
    ui->NameInputField = engine::SceneObject::Create("Name", ui->PlayerNamePage)->AddComponent<ui::TextField>();
    ui->PlayerCardText = engine::SceneObject::Create("CardText", ui->PlayerCardPage)->AddComponent<ui::Label>();
    ui->AvailableRooms = engine::SceneObject::Create("Rooms", ui->JoinGamePage);
    ui->AvailableScenes = engine::SceneObject::Create("Scenes", ui->ChooseRoomPage);
    // A session room without a scene is joined where the screen is, with no travel.
    ui->lobbySceneName = engine::Scenes::Active() ? engine::Scenes::Active()->Name() : std::string();
    ui->roomButton = LobbyWorld::Template("UI/LobbyRoomButton");
    // Several checks read a page's state in the same call that changes it, with no frame between,
    // so the screen is used without fades.
    ui->fadeInUI = false;
    return ui;
}

std::string CardText() {
    const auto ui = engine::FindObjectOfType<ExampleUI>(true);
    // These markers match no real card text, so a wait on the text just stays false when the
    // screen or label is missing.
    if (!ui) return "<no screen>";
    return ui->PlayerCardText ? ui->PlayerCardText->Text() : "<no card text>";
}

/// Client 0 joins the lobby and hosts the session "Den" on its screen; true once it waits in it.
bool HostsDen(LobbyWorld& lw) {
    // The name is typed before HostAGame, which reads it from the field. Hosting finishes over
    // later frames, hence the wait below.
    lw.world.On(0, [] {
        auto ui = engine::FindObjectOfType<ExampleUI>();
        ui->JoinDefaultLobby();
        ui->RoomNameInput->SetText("Den");
        ui->HostAGame();
    });
    return lw.world.Until([&] { return lw.world.On(0, [] { return engine::FindObjectOfType<ExampleUI>()->InWaitingLobby(); }); });
}

RoomInfo Listed(std::string name, int players) {
    RoomInfo info;
    info.name = std::move(name);
    info.playerCount = players;
    info.maxPlayers = 4;
    return info;
}

}  // namespace

TEST(ExampleLobby, RefusesBadSessionNamesAndGroupsScenesRooms) {
    LobbyWorld lw(1);
    lw.world.On(0, [] { (void)MakeScreen(); });
    lw.world.Step(2);
    lw.world.On(0, [] {
        auto ui = engine::FindObjectOfType<ExampleUI>();
        struct Case {
            std::string name, message;
        };
        const Case cases[] = {
            {"", "Attempted to host a game without a session name, not allowed."},
            {"a_b", "Invalid Session Name. Not allowed to contain the \"_\" character"},
        };
        // The cases share one screen, so the second also proves that its message replaces the
        // first.
        for (const Case& c : cases) {
            ui->RoomNameInput->SetText(c.name);
            ui->HostAGame();
            EXPECT_EQ(ui->NetworkErrorText->Text(), c.message);
            EXPECT_TRUE(ui->NetworkErrorPage->IsActiveSelf());
            EXPECT_FALSE(ui->HostGamePage->IsActiveSelf());
        }
        // The name contains a colon and has to be refused. PlayerListObject cuts a user id at its
        // first colon when it shows it.
        ui->NameInputField->SetText("Bad:Name");
        ui->AttemptSetPlayerName();
        EXPECT_TRUE(ui->NameErrorPage->IsActiveSelf());

        // A reference to the manager's own list: filling it directly gives the screen rooms to
        // show without any being hosted.
        auto& cache = LobbyWorld::Core().cachedRoomList;
        // The text before "_" is the shared name and the text after it the scene. Three rooms
        // therefore make two buttons: Alpha with Desert and Jungle, and Solo with no scene.
        cache = {{"Alpha_Desert", Listed("Alpha_Desert", 2)}, {"Alpha_Jungle", Listed("Alpha_Jungle", 1)}, {"Solo", Listed("Solo", 3)}};
        ui->RefreshRoomList();
        const auto buttons = ui->AvailableRooms->GetTransform().Children();
        // Stops the test here if the count is wrong, since the buttons are indexed next.
        ASSERT_EQ(buttons.size(), 2u);
        auto alpha = buttons[0]->Get<game::RoomButton>();
        ASSERT_EQ(alpha->scenes.size(), 2u);
        EXPECT_EQ(alpha->roomName->Text(), "Alpha");
        EXPECT_EQ(alpha->numberOfPlayers->Text(), "3") << "the players of every scene room";
        EXPECT_EQ(alpha->scenes[0].sceneName, "Desert");
        // The first scene added decides where the button leads; Jungle only joins the list and the
        // total of 2 + 1 players.
        EXPECT_EQ(alpha->sceneToLoad, "Desert");
        auto solo = buttons[1]->Get<game::RoomButton>();
        EXPECT_EQ(solo->scenes[0].sceneName, "");
        EXPECT_EQ(solo->sceneToLoad, ui->lobbySceneName) << "a room without a scene is the lobby's";

        // Two scenes: the button offers the choice instead of joining.
        alpha->JoinRoom();
        EXPECT_TRUE(ui->ChooseRoomPage->IsActiveSelf());
        // One child for each of Alpha's two scenes.
        EXPECT_EQ(ui->AvailableScenes->GetTransform().ChildCount(), 2u);
    });
}

TEST(ExampleLobby, TwoClientsHostAndJoinAndSeeEachOthersCards) {
    LobbyWorld lw(2);
    for (std::size_t i = 0; i < 2; ++i) lw.world.On(i, [] { (void)MakeScreen(); });
    lw.world.Step(2);
    ASSERT_TRUE(HostsDen(lw));
    // The second client finds the session in the list and may not host one of that name.
    lw.world.On(1, [] {
        auto ui = engine::FindObjectOfType<ExampleUI>();
        ui->JoinDefaultLobby();
        ui->WaitConnectedRefreshRoomList();
    });
    // The row has to be present before the next block, which presses it.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(1, [] { return engine::FindObjectOfType<ExampleUI>()->AvailableRooms->GetTransform().ChildCount(); }) == 1u;
    }));
    lw.world.On(1, [] {
        auto ui = engine::FindObjectOfType<ExampleUI>();
        ui->RoomNameInput->SetText("Den");
        ui->HostAGame();
        EXPECT_EQ(ui->NetworkErrorText->Text(), "A session with that name already exists, choose another.");
        // Den is a single room, so the button joins at once instead of offering scenes. Its scene
        // resolves to lobbySceneName, which MakeScreen set to the active scene, so no travel
        // follows.
        ui->AvailableRooms->GetTransform().Child(0)->Get<game::RoomButton>()->JoinRoom();
    });
    ASSERT_TRUE(lw.world.Until([&] { return lw.world.On(1, [] { return engine::FindObjectOfType<ExampleUI>()->InWaitingLobby(); }); }));
    // The host sees the joiner's card.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] { return CardText(); }) == "Player1 Joined";
    }));
    EXPECT_TRUE(lw.world.On(0, [] { return engine::FindObject("PlayerCardPage")->IsActiveSelf(); }));
    // The card goes 10 s after the latest join or leave; a leave restarts the count.
    lw.world.Step(120);
    lw.world.On(1, [] { LobbyWorld::Core().LeaveRoom(); });
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] { return CardText(); }) == "Player1 Left";
    }));
    lw.world.Step(160);  // 8 s
    EXPECT_TRUE(lw.world.On(0, [] { return engine::FindObject("PlayerCardPage", true)->IsActiveSelf(); }));
    lw.world.Step(60);  // 11 s
    // The page is switched off by now, so the lookup needs the flag that includes inactive
    // objects.
    EXPECT_FALSE(lw.world.On(0, [] { return engine::FindObject("PlayerCardPage", true)->IsActiveSelf(); }));
}

TEST(ExampleLobby, AfterTheTutorialsOfflineRoomTheHubsSessionsAreTheRelays) {
    LobbyWorld lw(2);
    // The clients go through this one after the other, each in an offline room of its own.
    for (std::size_t i = 0; i < 2; ++i) {
        // The tutorial plays in an offline room, then the game goes to the hub.
        lw.world.On(i, [] {
            game::GameManager::RoomId("Tutorial");
            RoomWorld::Manager().CreateGameRoom(true);
        });
        // Waits for the room, offline mode and the Arena scene together, so that the move to Home
        // starts from a tutorial fully under way.
        ASSERT_TRUE(lw.world.Until([&] {
            return lw.InRoom(i) && lw.world.On(i, [] { return game::MyRealtimeManager::IsOfflineMode(); }) && lw.world.ActiveScene(i) == "Arena";
        }));
        lw.world.On(i, [] { (void)engine::Scenes::LoadAsync("Home"); });
        ASSERT_TRUE(lw.world.Until([&] { return lw.world.ActiveScene(i) == "Home"; }));
        // Nothing in the test leaves the room itself; adding the hub component must bring about
        // both the leave and the end of offline mode.
        lw.world.On(i, [] { (void)engine::SceneObject::Create("Hub")->AddComponent<game::HomeScene>(); });
        ASSERT_TRUE(lw.world.Until([&] {
            return lw.world.On(i, [] { return !RoomWorld::Room().InRoom() && !game::MyRealtimeManager::IsOfflineMode(); });
        })) << "client " << i << " stays offline after the hub left the tutorial's room";
        // Made after the move to Home, because MakeScreen takes the scene active at that moment as
        // its lobby scene.
        lw.world.On(i, [] { (void)MakeScreen(); });
    }
    lw.world.Step(2);
    ASSERT_TRUE(HostsDen(lw));
    EXPECT_FALSE(lw.world.On(0, [] { return RoomWorld::Room().OfflineMode(); }));
    // The other client finds the session on the relay and joins it.
    lw.world.On(1, [] { LobbyWorld::Core().JoinLobby(); });
    ASSERT_TRUE(lw.world.Until([&] { return lw.world.On(1, [] { return LobbyWorld::Core().cachedRoomList.contains("Den"); }); }));
    lw.world.On(1, [] { LobbyWorld::Core().JoinRoom("Den"); });
    // Counted on client 0: two offline rooms that were both called Den would still show one player
    // each.
    ASSERT_TRUE(lw.world.Until([&] { return lw.world.On(0, [] { return RoomWorld::Room().Players().size(); }) == 2u; }));
}

TEST(PreviewCamera, LoopsItsPointsUntilARoomIsJoined) {
    LobbyWorld lw(1);
    lw.world.On(0, [] {
        auto rig = engine::SceneObject::Create("Rig");
        auto camera = rig->AddComponent<game::PreviewCamera>();
        camera->targetCam = engine::SceneObject::Create("PreviewCam");
        // Starts at x = 5, away from the points at 0, 2 and 4, so the jump to the first point can
        // be seen.
        camera->targetCam->GetTransform().SetPosition(glm::vec3(5, 0, 0));
        for (int i = 0; i < 3; ++i) {
            auto point = engine::SceneObject::Create("Point" + std::to_string(i));
            point->GetTransform().SetPosition(glm::vec3(static_cast<float>(i) * 2.0f, 0, 0));
            camera->cameraPoints.push_back(point);
        }
        camera->cameraMoveSpeed = 4.0f;
    });
    lw.world.Step(1);  // the start step and the first frame
    const auto x = [&] { return lw.world.On(0, [] { return engine::FindObject("PreviewCam")->GetTransform().Position().x; }); };
    EXPECT_FLOAT_EQ(x(), 0.0f) << "the first point is reached by a jump";
    std::vector<int> visited;
    for (int frame = 0; frame < 400 && visited.size() < 5; ++frame) {
        lw.world.Step(1);
        // Finds the nearest point, then counts it as visited when the camera is within 0.1 of it.
        // At x = 3.95 the index is 2 and the gap 0.05, so it counts; at x = 3 the gap is 1 and it
        // does not. Staying near the same point adds nothing.
        const int at = static_cast<int>(std::lround(x() / 2.0f));
        if (std::abs(x() - static_cast<float>(at) * 2.0f) < 0.1f && (visited.empty() || visited.back() != at)) visited.push_back(at);
    }
    // Point 0 is missing at the front because the camera must have moved at least 0.1 away by the
    // first sample. Point 1 lies between 2 and 0, so a glide back that was sampled near it would
    // add an extra 1.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1, 2}));
    ASSERT_TRUE(lw.OneRoom("Seen", 1));
    lw.world.Step(2);
    EXPECT_FALSE(lw.world.On(0, [] { return engine::FindObjectOfType<game::PreviewCamera>()->IsFlying(); }));
    const float stopped = x();
    // One second of frames with no movement shows that the camera has really stopped, beyond what
    // IsFlying reports.
    lw.world.Step(20);
    EXPECT_FLOAT_EQ(x(), stopped);

    // A single point: jump and stay, no division by a zero-length leg.
    lw.world.On(0, [] {
        auto camera = engine::FindObjectOfType<game::PreviewCamera>();
        camera->cameraPoints.resize(1);
        // The client is still in the room from the previous part, which would otherwise be a
        // reason to stop the camera again.
        camera->stopOnJoinRoom = false;
        camera->StopPreviewCamera();
        camera->StartPreviewCamera();
    });
    lw.world.Step(10);
    EXPECT_FLOAT_EQ(x(), 0.0f);
}

TEST(LoadingScreenSetter, PrefersTheControllersPageAndKeepsItsPicturesWhenGivenNone) {
    LobbyWorld lw(1);
    lw.world.On(0, [] {
        (void)MakeScreen();
        auto& logic = LobbyWorld::Logic();
        logic.loadingImages = {engine::Ref<engine::SpriteAsset>(new engine::SpriteAsset("Own", 4, 4))};
        logic.loadingTitle = "Old";
        auto setter = engine::SceneObject::Create("Setter")->AddComponent<game::SetLoadingScreen>();
        setter->LoadingTitle = "";
        setter->EnableLoadingScreen();
        EXPECT_EQ(logic.loadingTitle, "");
        // The setter was given no pictures, so the one already in the logic object must survive.
        ASSERT_EQ(logic.loadingImages.size(), 1u);
        EXPECT_EQ(logic.loadingImages[0]->Name(), "Own");
        // MakeScreen assigns no loading page, and the setter must not have given the screen one.
        EXPECT_FALSE(engine::FindObjectOfType<ExampleUI>()->LoadingPage);
    });
}

TEST(LobbyWidgets, TrackAndEnableByTheRoomsState) {
    // Clients 0 to 2 form the room, client 3 joins and leaves to cross the upper count, and client
    // 4 comes in for the final refill.
    LobbyWorld lw(5);
    lw.world.On(0, [] {
        auto o = engine::SceneObject::Create("Widgets");
        auto count = o->AddComponent<game::TrackPlayerCount>();
        count->executeEventAtPlayerCount = true;
        count->texts = {engine::SceneObject::Create("Count", o)->AddComponent<ui::Label>()};
        auto name = o->AddComponent<game::TrackRoomName>();
        name->texts = {engine::SceneObject::Create("RoomName", o)->AddComponent<ui::Label>()};
        auto type = o->AddComponent<game::EnableIfSessionType>();
        type->type = game::SessionType::Public;
        type->targets = {engine::SceneObject::Create("PublicOnly", o)};
        auto owner = o->AddComponent<game::EnableIfOwner>();
        owner->targets = {engine::SceneObject::Create("OwnerOnly", o)};
        auto status = o->AddComponent<game::TrackConnectionStatus>();
        // The new object serves as a marker: finding it later proves that the event fired.
        status->OnConnectedToRoom.AddListener([] { (void)engine::SceneObject::Create("RoomReached"); });
    });
    std::vector<std::string> events;
    lw.world.On(0, [&events] {
        auto count = engine::FindObjectOfType<game::TrackPlayerCount>();
        // Listeners are added before any room exists, so the first crossing cannot be missed. They
        // write to a vector outside the world, which must outlive their calls.
        count->ReachedPlayerCount.AddListener([&events] { events.push_back("reached"); });
        count->ReachedFallPlayerCount.AddListener([&events] { events.push_back("fell"); });
    });
    lw.world.Step(2);
    EXPECT_FALSE(lw.world.On(0, [] { return engine::FindObject("PublicOnly", true)->IsActiveSelf(); })) << "off outside a room";
    ASSERT_TRUE(lw.OneRoom("Count", 3));
    lw.world.Step(3);
    // Three players do not reach the count; the fourth will.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(lw.world.On(0, [] { return engine::FindObject("Count")->Get<ui::Label>()->Text(); }), "3");
    EXPECT_EQ(lw.world.On(0, [] { return engine::FindObject("RoomName")->Get<ui::Label>()->Text(); }), "Count");
    EXPECT_TRUE(lw.world.On(0, [] { return engine::FindObject("PublicOnly", true)->IsActiveSelf(); }));
    EXPECT_TRUE(lw.world.On(0, [] { return engine::FindObject("OwnerOnly", true)->IsActiveSelf(); }));
    EXPECT_TRUE(lw.world.On(0, [] { return static_cast<bool>(engine::FindObject("RoomReached")); }));
    // Waits until client 0, which holds the widgets, sees the given number of players.
    const auto players = [&](std::size_t n) {
        return lw.world.Until([&] { return lw.world.On(0, [] { return RoomWorld::Room().Players().size(); }) == n; });
    };
    lw.world.On(3, [] { LobbyWorld::Logic().JoinRoom("Count"); });
    ASSERT_TRUE(players(4));
    lw.world.Step(2);
    EXPECT_EQ(events, std::vector<std::string>{"reached"});
    lw.world.On(3, [] { LobbyWorld::Core().LeaveRoom(); });
    ASSERT_TRUE(players(3));
    lw.world.Step(2);
    // Dropping from 4 to 3 is not yet a fall, so the list is unchanged. The fall is reported once
    // the room is down to 1.
    EXPECT_EQ(events, std::vector<std::string>{"reached"});
    lw.world.On(1, [] { LobbyWorld::Core().LeaveRoom(); });
    lw.world.On(2, [] { LobbyWorld::Core().LeaveRoom(); });
    ASSERT_TRUE(players(1));
    lw.world.Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"reached", "fell"}));
    // The room passes from 1 to 5 players, yet "reached" must come once more, not again for the
    // fifth player.
    for (std::size_t i = 1; i <= 4; ++i) lw.world.On(i, [] { LobbyWorld::Logic().JoinRoom("Count"); });
    ASSERT_TRUE(players(5));
    lw.world.Step(2);
    EXPECT_EQ(events, (std::vector<std::string>{"reached", "fell", "reached"}));

    // A member's kick button does nothing; the owner-only widget is off there.
    lw.world.On(1, [] {
        auto entry = engine::SceneObject::Create("Entry")->AddComponent<game::PlayerListObject>();
        // The entry names client 0, the room's owner, while the button is pressed on client 1.
        entry->userId = "user0";
        auto kick = entry->Owner()->AddComponent<game::KickPlayerButton>();
        kick->playerInfo = entry;
        kick->logic = engine::Ref<game::UICoreLogic>(&LobbyWorld::Logic());
        kick->KickPlayer();
    });
    // Gives a kick that was wrongly sent time to arrive before client 0 is checked.
    lw.world.Step(10);
    EXPECT_TRUE(lw.InRoom(0));
}
