/*
 * Takes two simulated clients through one room and its data channel and checks what each chat box
 * reports for the data sent there. The listeners of each client append a line to that client's
 * list in `heard`, so the expected vectors fix both the content and the order of the callbacks.
 * Results that cross the network are polled with `Until`, while state is read inside `On` for the
 * client it belongs to.
 */
#include "RoomWorld.h"

#include <game/multiplayer/Core/ChatBox.h>
#include <game/multiplayer/Core/NetworkManager.h>

using game::BroadCastMessage;
using game::CallPlayerFunction;
using game::ChatBox;
using game::NetworkManager;
using game::test::RoomWorld;

namespace {

// Dereferences the search result directly, so it needs to run inside `world.On` for a client that
// already has its chat box.
ChatBox& Box() { return *engine::FindObjectOfType<ChatBox>(); }

}  // namespace

TEST(ChatDataChannel, DeathsReachEveryoneAndForgedRequestsRunNothing) {
    RoomWorld world(2);
    world.SettleRegionSearch();
    std::vector<std::vector<std::string>> heard(2);
    for (std::size_t i = 0; i < 2; ++i) {
        world.On(i, [&, i] {
            // Both clients get their transports from the same hub, and the options are in place
            // before the box is added and connects.
            game::ChatBox::chatClientOptions.transports = world.hub.Factory();
            game::ChatBox::chatClientOptions.clock = world.clock;
            (void)engine::SceneObject::Create("NetworkManager")->AddComponent<NetworkManager>();
            // The master's room join loads the match level; the chat window stays with the player.
            engine::Ref<engine::SceneObject> window = engine::SceneObject::Create("ChatBox");
            engine::KeepAcrossScenes(window);
            auto box = window->AddComponent<ChatBox>();
            // The only operation that may run; the "Destroy" request further down is refused
            // because it is not listed.
            box->playerFunctionAllowList = {"Respawn"};
            box->OnReceiveBroadcastMessage.AddListener(
                [&heard, i](const BroadCastMessage& m) { heard[i].push_back("broadcast " + m.speaker + " " + m.message); });
            box->OnReceivePlayerListInfo.AddListener([&heard, i](const game::PlayerListInfo& p) {
                heard[i].push_back("player " + p.userId + " " + p.sceneName + (p.inSession ? " in session" : ""));
            });
            box->OnPlayerFunction = [&heard, i](const std::string& m, const std::string& a) { heard[i].push_back("call " + m + " " + a); };
            box->OnRecieveMessage = [&heard, i](const game::SentChatMessage& m) { heard[i].push_back("text " + m.message); };
            box->OnRecieveData = [&heard, i](const std::string& type, const std::string&) { heard[i].push_back("data " + type); };
        });
    }
    world.On(0, [] { NetworkManager::networkManager->CreateRoom("raid_2"); });
    // The room has to exist before the second client can join it by name.
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return RoomWorld::Room().InRoom(); }); }));
    world.On(1, [] { NetworkManager::networkManager->JoinRoom("raid_2"); });
    ASSERT_TRUE(world.Until([&] { return world.On(1, [] { return RoomWorld::Room().InRoom(); }); }));
    for (std::size_t i = 0; i < 2; ++i) world.On(i, [] { NetworkManager::networkManager->JoinChatDataChannel(); });
    // Both clients are expected to hear the first broadcast, so neither may still be connecting
    // when it is sent.
    ASSERT_TRUE(world.Until([&] {
        return world.On(0, [] { return Box().IsConnectedToDataChannel(); }) && world.On(1, [] { return Box().IsConnectedToDataChannel(); });
    }));
    EXPECT_EQ(world.On(0, [] { return NetworkManager::networkManager->GetChatDataChannel(); }), "raid_2_data");
    // "user0:" takes 6 of the 16 characters, which leaves 10 after the colon.
    EXPECT_TRUE(world.On(0, [] { return Box().GetUserId().starts_with("user0:") && Box().GetUserId().size() == 16; }));

    world.On(0, [] { Box().BroadcastData("raid_2_data", "Wendrik.Core.BroadCastMessage", BroadCastMessage("DEATH", "user0 fell")); });
    // One broadcast gives two entries per client, the typed event first and then the general data
    // callback; the sender hears its own broadcast too.
    ASSERT_TRUE(world.Until([&] { return heard[0].size() >= 2 && heard[1].size() >= 2; }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(heard[i], (std::vector<std::string>{"broadcast DEATH user0 fell", "data Wendrik.Core.BroadCastMessage"})) << i;
        heard[i].clear();
    }

    // A lobby entry reaches the player list of every client.
    world.On(1, [] { Box().BroadcastData("raid_2_data", "Wendrik.Core.PlayerListInfo", game::PlayerListInfo("user1", true, "Arena")); });
    ASSERT_TRUE(world.Until([&] { return heard[0].size() >= 2 && heard[1].size() >= 2; }));
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(heard[i], (std::vector<std::string>{"player user1 Arena in session", "data Wendrik.Core.PlayerListInfo"})) << i;
        heard[i].clear();
    }

    // Another client's requests: only an allowed operation runs; broken or unknown data is dropped.
    world.On(1, [] {
        Box().BroadcastData("raid_2_data", "Wendrik.Core.CallPlayerFunction", CallPlayerFunction("Destroy", "all"));
        Box().BroadcastData("raid_2_data", "Wendrik.Core.CallPlayerFunction", CallPlayerFunction("Respawn", ""));
        Box().BroadcastData("raid_2_data", "Wendrik.Core.BroadCastMessage", base::Json("not an object"));
        Box().BroadcastData("raid_2_data", "Evil.Type", base::Json::object());
        // Sent last as an end marker: once this text is heard, the four requests before it have
        // been dealt with and the list can be compared as a whole.
        Box().SendMessage("raid_2_data", "hello");
    });
    ASSERT_TRUE(world.Until([&] { return !heard[0].empty() && heard[0].back() == "text hello"; }));
    // "Destroy" leaves only its data entry, while "Respawn" adds a call whose empty argument shows
    // as a trailing space. The last two data broadcasts leave a single entry between them, with an
    // empty type name.
    EXPECT_EQ(heard[0], (std::vector<std::string>{"data Wendrik.Core.CallPlayerFunction", "call Respawn ",
                                                  "data Wendrik.Core.CallPlayerFunction", "data ", "text hello"}));
    EXPECT_TRUE(world.Logged(0, "\"Destroy\" is not allowed"));
    EXPECT_TRUE(world.Logged(0, "is not a JSON object"));

    // The chat client goes with the room connection.
    world.On(0, [] { RoomWorld::Room().Disconnect(); });
    ASSERT_TRUE(world.Until([&] { return world.On(0, [] { return !Box().HasClient(); }); }));
    // The box outlives its client, and the query has to answer false without one.
    EXPECT_FALSE(world.On(0, [] { return Box().IsConnectedToDataChannel(); }));
}
