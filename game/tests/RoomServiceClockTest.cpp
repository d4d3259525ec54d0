// The game's room client on the relay over real sockets, driven by frames whose clock runs far
// ahead of real time, as a scripted player's fast frames do.
#include <game/GameTypes.h>
#include <game/server/ServerManager/NetworkServices.h>

#include <engine/core/Client.h>
#include <netplay/Network.h>

#include <sf_test/SocketRelay.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using net::room::ClientState;

/// Runs frames of `seconds` of game time each, a few milliseconds of real time apart, until
/// `done` holds or 20 s of real time pass (a generous bound for a loaded machine).
template <class Done>
bool FramesUntil(engine::Client& client, sf_test::SocketRelay& relay, double seconds, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.Advance(seconds);
        relay.endpoint.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(RoomService, KeepsRealTimeWhileTheFramesRunAhead) {
    game::RegisterGameTypes();
    sf_test::SocketRelay relay;
    auto frames = std::make_shared<base::ManualMonotonicClock>();
    engine::Client client(engine::Client::Options{frames, "fast"});
    net::room::RoomClient& room = netplay::Network::Install(game::RoomServiceOptions(relay.url));
    net::room::RoomSettings settings;
    settings.appId = "squadfall";
    settings.appVersion = "1.0";
    settings.token = "token-rider";
    settings.nickname = "Rider";
    ASSERT_TRUE(room.Connect(settings));
    ASSERT_TRUE(FramesUntil(client, relay, 1.0 / 60.0, [&] { return room.State() == ClientState::ConnectedToMaster; }));
    const double roomClock = room.ServerTime();

    // A minute of game time in one frame, then more frames a second of game time each: the
    // relay has been silent for milliseconds, not for its time-out, and the room's clock is real.
    client.Advance(60.0);
    for (int i = 0; i < 30; ++i) {
        client.Advance(1.0);
        relay.endpoint.Step();
    }
    EXPECT_EQ(room.State(), ClientState::ConnectedToMaster) << "the connection ended on the game clock";
    EXPECT_LT(room.ServerTime() - roomClock, 30.0) << "the room's clock followed the frames";
    EXPECT_TRUE(room.JoinLobby());
    EXPECT_TRUE(FramesUntil(client, relay, 1.0, [&] { return room.InLobby(); }));
    room.Disconnect();
    (void)FramesUntil(client, relay, 1.0 / 60.0, [&] { return room.State() == ClientState::Disconnected; });
}
