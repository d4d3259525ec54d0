/*
 * Tests the lobby's small helpers one by one: the value stepper, the network window with its
 * automatic connection, the score list and the world music. Each test adds the component under
 * test to a client that LobbyWorld has prepared, lets frames run so that it can start and update,
 * and then reads its state or its drawn text. The work happens inside world.On, because rooms,
 * controllers and scene objects belong to one client at a time. Where another client causes the
 * change, the test waits with Until before it checks.
 */
#include "LobbyWorld.h"

#include <game/lobby/Bonus/ExamplePlayerList.h>
#include <game/lobby/Bonus/SetWorldMusic.h>
#include <game/lobby/Testing/AutoConnect.h>
#include <game/lobby/Testing/NetworkControl.h>
#include <game/lobby/UI/ValueNavigator.h>

#include <engine/ui/Immediate.h>
#include <engine/ui/Pointer.h>

using game::test::LobbyWorld;
using game::test::RoomWorld;

TEST(ValueStepper, DoublesHalvesAndKeepsWithinItsBounds) {
    LobbyWorld lw(1);
    lw.world.On(0, [] {
        auto o = engine::SceneObject::Create("Stepper");
        auto label = o->AddComponent<ui::Label>();
        auto s = o->AddComponent<game::ValueNavigator>();
        s->valueText = label;
        s->preFixString = "x";
        s->postFixString = " pts";
        int calls = 0;
        s->setupValueNavigator(1, 10, [&calls] { ++calls; });
        EXPECT_EQ(calls, 1) << "setting up sets the minimum once";
        EXPECT_EQ(s->Value(), 1);
        // Three doublings from 1 give 2, 4 and 8, the last power of two within 1 to 10.
        s->Plus();
        s->Plus();
        s->Plus();
        EXPECT_EQ(s->Value(), 8);
        s->Plus();  // 16 is beyond 10: ignored
        EXPECT_EQ(s->Value(), 8);
        s->Minus();
        EXPECT_EQ(s->Value(), 4);
        s->Value(1);
        s->Minus();  // 0 is below the minimum
        EXPECT_EQ(s->Value(), 1);
        // 9 is no power of two, which shows that a direct set accepts whatever lies in the range,
        // not just the values Plus and Minus can reach.
        s->Value(9);
        s->Max(5);  // the value stays until the next valid set
        EXPECT_EQ(s->Value(), 9);
        EXPECT_EQ(label->Text(), "x9 pts");
        // The first callback refers to the local `calls`, and the stepper outlives this block, so
        // the callback is dropped and the second setup passes none.
        s->onValueChanged = nullptr;
        s->setupValueNavigator(0, 40'000'000'000LL, nullptr);
        // The number is 2^25 + 1. A float has 24 significant bits and would turn it into
        // 33,554,432, so the check fails if the value ever passes through one.
        s->Value(33'554'433);  // above single precision's exact range
        EXPECT_EQ(s->Value(), 33'554'433);
        EXPECT_EQ(label->Text(), "x33,554,433 pts");
        // Raising the minimum to 100 leaves a value that is already above it alone.
        s->Min(100);
        EXPECT_EQ(s->Value(), 33'554'433);
    });
}

TEST(NetworkTools, TheTestRoomConnectsByItselfAndTheWindowFollowsTheState) {
    LobbyWorld lw(2);
    lw.world.On(0, [] {
        auto o = engine::SceneObject::Create("Tools");
        auto control = o->AddComponent<game::NetworkControl>();
        control->simulate = true;
        // The fraction is there to be cut: 120.7 must arrive as 120 below, not rounded to 121.
        control->lagAmount = 120.7f;
        control->jitterAmount = 10;
        control->lossPercent = 3;
    });
    // Frames have to run before the component has passed its settings on and drawn its window.
    lw.world.Step(2);
    // Collects the text of the top nodes and their direct children; deeper nodes are left out. The
    // bar after each text keeps a search from matching across two neighbours.
    const auto window = [] {
        std::string text;
        for (const ui::DumpNode& node : ui::Immediate::Dump()) {
            text += node.text + "|";
            for (const ui::DumpNode& child : node.children) text += child.text + "|";
        }
        return text;
    };
    EXPECT_NE(lw.world.On(0, window).find("Not connected"), std::string::npos);
    // The settings are read while client 0 is still unconnected, so they must take effect without
    // a room.
    const auto sim = lw.world.On(0, [] { return RoomWorld::Room().GetNetworkSimulation(); });
    EXPECT_TRUE(sim.enabled);
    EXPECT_EQ(sim.incoming.lag.count(), 120);
    EXPECT_EQ(sim.outgoing.jitter.count(), 10);
    EXPECT_EQ(sim.outgoing.lossPercent, 3);

    for (std::size_t i = 0; i < 2; ++i) {
        lw.world.On(i, [] { (void)engine::SceneObject::Create("AutoConnect")->AddComponent<game::AutoConnect>(); });
    }
    ASSERT_TRUE(lw.world.Until([&] { return lw.InRoom(0) && lw.InRoom(1); }));
    EXPECT_EQ(lw.world.On(1, [] { return RoomWorld::Room().CurrentRoom()->name; }), "MyTestingRoom");
    // LobbyWorld gives its cores a limit of 8, so the 10 shows that this room was not created with
    // that setting.
    EXPECT_EQ(lw.world.On(1, [] { return RoomWorld::Room().CurrentRoom()->maxPlayers; }), 10);
    // Both clients being in the room does not mean that client 0 has heard of the other yet, so
    // its player list is waited for separately.
    EXPECT_TRUE(lw.world.Until([&] { return lw.world.On(0, [] { return RoomWorld::Room().Players().size(); }) == 2u; }));
    // One more frame redraws the window with the state just reached.
    lw.world.Step(1);
    const std::string inRoom = lw.world.On(0, window);
    EXPECT_NE(inRoom.find("MyTestingRoom"), std::string::npos) << inRoom;
    EXPECT_NE(inRoom.find("Round Trip Time:"), std::string::npos) << inRoom;

    // "Leave Room" in the window leaves the room.
    lw.world.On(0, [] { EXPECT_TRUE(ui::Pointer::Click("Network Contol Simulator/Leave Room")); });
    ASSERT_TRUE(lw.world.Until([&] { return !lw.InRoom(0); }));
    EXPECT_TRUE(lw.world.Logged(0, "CALLED LEAVE ROOM"));
}

TEST(ExampleBonus, TheScoreListFollowsTheRoomAndTheMusicWaitsForTheController) {
    LobbyWorld lw(4);
    // Three of the four clients enter; client 3 stays outside so that it can join later, while the
    // list is already up.
    ASSERT_TRUE(lw.OneRoom("Scores", 3));
    lw.world.On(0, [] {
        auto list = engine::SceneObject::Create("Scores")->AddComponent<game::ExamplePlayerList>();
        (void)list;
    });
    lw.world.Step(2);
    lw.world.On(0, [] {
        auto list = engine::FindObjectOfType<game::ExamplePlayerList>();
        list->UpdateList();
        EXPECT_EQ(list->GetList().size(), 3u);
        list->AddKill("user1");
        // A kill for a name outside the list is dropped without adding a row, so reading it back
        // gives 0.
        list->AddKill("nobody");
        list->AddDeath("user2");
        EXPECT_EQ(list->GetPlayerKills("user1"), 1);
        EXPECT_EQ(list->GetPlayerDeaths("user2"), 1);
        EXPECT_EQ(list->GetPlayerKills("nobody"), 0);
    });
    lw.world.On(3, [] { LobbyWorld::Logic().JoinRoom("Scores"); });
    // UpdateList is not called here: the list has to pick up the new player by itself.
    ASSERT_TRUE(lw.world.Until([&] {
        return lw.world.On(0, [] { return engine::FindObjectOfType<game::ExamplePlayerList>()->GetList().size(); }) == 4u;
    }));
    for (std::size_t i : {1u, 2u}) lw.world.On(i, [] { LobbyWorld::Core().LeaveRoom(); });
    // Waits on the room's players, not on the list, so that the explicit UpdateList below starts
    // from a settled room.
    ASSERT_TRUE(lw.world.Until([&] { return lw.world.On(0, [] { return RoomWorld::Room().Players().size(); }) == 2u; }));
    lw.world.On(0, [] {
        auto list = engine::FindObjectOfType<game::ExamplePlayerList>();
        list->UpdateList();
        ASSERT_EQ(list->GetList().size(), 2u);
        // With clients 1 and 2 gone, the remaining rows close up: user3 moves to index 1.
        EXPECT_EQ(list->GetList()[0].userId, "user0");
        EXPECT_EQ(list->GetList()[1].userId, "user3");
    });

    // The world music: nothing without clips; with one, it waits for the controller and fades in.
    lw.world.On(1, [] {
        auto logic = engine::Ref<game::UICoreLogic>(&LobbyWorld::Logic());
        logic->musicSource = logic->Owner()->AddComponent<engine::SoundSource>();
        auto music = engine::SceneObject::Create("Music")->AddComponent<game::SetWorldMusic>();
        music->volume = 0.4f;
        music->PlayWorldMusic();
        // With no clips the call ends before it looks up the controller, so the reference is still
        // empty.
        EXPECT_FALSE(music->logic);
        music->randomMusic = {engine::Ref<engine::AudioClipAsset>(new engine::AudioClipAsset("Theme", 60))};
        music->PlayWorldMusic();
    });
    lw.world.Step(3);
    EXPECT_TRUE(lw.world.On(1, [] { return LobbyWorld::Logic().musicSource->IsPlaying(); }));
    // Gives the fade time to finish; the source must end at the component's own volume of 0.4.
    lw.world.Step(60);
    EXPECT_FLOAT_EQ(lw.world.On(1, [] { return LobbyWorld::Logic().musicSource->Volume(); }), 0.4f);
}
