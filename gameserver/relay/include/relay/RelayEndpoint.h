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

/// The relay served over WebSocket on an `HttpListener`: one binary message per frame. The
/// relay's state belongs to one strand on the first I/O thread, where every connection's events
/// run in order; a lock also lets other threads step the relay. The connections' sockets are
/// spread over all the I/O threads, each socket on one, so each keeps its order. The threads
/// must outlive the endpoint.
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
