#pragma once

#include "E2eSupport.h"

#include <game/multiplayer/Network/MyRealtimeManager.h>
#include <game/multiplayer/tests/RoomWorld.h>

#include <net/room/WebSocketTransport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2e {

/// The real server process with game players signed in on it (a registered guest each, its
/// socket session open and logged in, as the relay requires) and the room transports that reach
/// its relay. Members go in reverse order: the players before the server, it before the threads.
class SignedInPlayers {
public:
    /// Starts the server and signs in one player per name, on the device "<devicePrefix><name>",
    /// in order. Stops at the first fatal failure: call it inside ASSERT_NO_FATAL_FAILURE.
    void Start(const std::string& devicePrefix, const std::vector<std::string>& names) {
        ASSERT_TRUE(server.Start()) << server.Process().Output();
        url = "ws://127.0.0.1:" + std::to_string(server.Port()) + "/relay";
        for (const std::string& name : names) {
            players.push_back(std::make_unique<GameClient>(io, http, loop, server, devicePrefix + name));
            ASSERT_NE(players.back()->RegisterGuest(name), "-1");
            ASSERT_TRUE(players.back()->Connect());
            ASSERT_EQ(base::json::GetInt64(players.back()->Login(), "StatusCode", -1), 200);
        }
    }

    /// Room transports over real WebSockets to the server's relay.
    [[nodiscard]] net::room::TransportFactory Transports() {
        const std::string target = url;
        return net::room::WebSocketTransports(io, [target](const std::string&) { return target; });
    }

    /// Client `i` of `world` speaks for player `i`: its relay token is the ticket of that
    /// player's "LOGIN".
    void SignIn(game::test::RoomWorld& world) const {
        for (std::size_t i = 0; i < players.size() && i < world.clients.Count(); ++i) {
            const GameClient& player = *players[i];
            world.On(i, [&] { game::MyRealtimeManager::roomServiceAppSetting().token = player.relayTicket; });
        }
    }

    net::IoThread io;
    net::HttpClient http;
    std::shared_ptr<WaitingExecutor> loop = std::make_shared<WaitingExecutor>();
    ServerProcess server;
    std::string url;
    std::vector<std::unique_ptr<GameClient>> players;
};

}  // namespace e2e
