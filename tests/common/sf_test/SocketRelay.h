#pragma once

// For test targets that link the relay (sf::relay) and the network library.

#include <sf_test/LockstepRelay.h>

#include <relay/RelayEndpoint.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/room/WebSocketTransport.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sf_test {

/// The relay on a listener on 127.0.0.1 (a free port), reached over real WebSockets at `url`,
/// with its own I/O thread; `endpoint.Step()` runs its timers. Stops the listener, then the
/// relay, when it goes.
struct SocketRelay {
    SocketRelay() {
        endpoint.Mount(listener, "/relay");
        EXPECT_TRUE(listener.Listen("127.0.0.1", 0));
        url = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/relay";
    }
    ~SocketRelay() {
        listener.Stop();
        endpoint.Stop();
    }
    SocketRelay(const SocketRelay&) = delete;
    SocketRelay& operator=(const SocketRelay&) = delete;

    /// Room transports that reach this relay, whatever the region.
    [[nodiscard]] net::room::TransportFactory Transports() {
        const std::string target = url;
        return net::room::WebSocketTransports(io, [target](const std::string&) { return target; });
    }

    net::IoThread io;
    net::HttpListener listener{io};
    relay::RelayEndpoint endpoint{io, {}, std::make_shared<TokenAuthenticator>()};
    std::string url;
};

}  // namespace sf_test
