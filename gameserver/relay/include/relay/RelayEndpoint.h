#pragma once

#include <relay/Relay.h>

#include <net/WebSocket.h>
#include <base/MonotonicClock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {
class HttpListener;
class IoThread;
}  // namespace net

namespace relay {

/// The relay served over WebSocket on an `HttpListener`: one binary message per frame. Each
/// room has a home among the I/O threads (the one with the fewest rooms when it was made), and
/// a connection moves to its room's thread when it enters the room, so a room's frames are
/// read, handled, held and written on one thread without a hand-over. A connection's frames
/// are handled where its socket is, in order; one lock serialises the relay's state, which
/// stays one view of every room (the lobby, random joins). New connections take turns over
/// the threads. The threads must outlive the endpoint.
class RelayEndpoint final {
public:
    RelayEndpoint(net::IoThread& io, RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
                  std::shared_ptr<const base::MonotonicClock> clock = nullptr, net::WebSocketOptions socket = {});
    /// `ioThreads` holds at least one thread.
    RelayEndpoint(std::vector<std::reference_wrapper<net::IoThread>> ioThreads, RelaySettings settings,
                  std::shared_ptr<Authenticator> authenticator, std::shared_ptr<const base::MonotonicClock> clock = nullptr,
                  net::WebSocketOptions socket = {});
    ~RelayEndpoint();
    RelayEndpoint(const RelayEndpoint&) = delete;
    RelayEndpoint& operator=(const RelayEndpoint&) = delete;

    /// Serves WebSocket upgrades whose path starts with `path`.
    void Mount(net::HttpListener& listener, std::string path = "/relay");
    /// The relay's timers; the game server calls it from its tick (every 100 ms or so).
    void Step();
    /// Closes every relay connection with "going away" and refuses new ones; idempotent. The
    /// owner calls it once the listener stopped accepting.
    void Stop();
    void WithRelay(const std::function<void(Relay&)>& f);
    /// The user's game-server session ended (log-out, sign-in elsewhere, deletion): its relay
    /// connections close and it leaves its rooms. Any thread.
    void EndSession(const std::string& userId);
    /// `EndSession` as a handler that may outlive the endpoint (it does nothing then).
    [[nodiscard]] std::function<void(const std::string&)> SessionEndedHandler();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace relay
