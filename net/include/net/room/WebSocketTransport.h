#pragma once

#include <net/WebSocket.h>
#include <net/room/Transport.h>

#include <functional>
#include <memory>
#include <string>

namespace net {
class IoThread;
}

namespace net::room {

/// A relay connection over WebSocket: one binary message per frame. `io` must outlive it.
[[nodiscard]] std::shared_ptr<Transport> MakeWebSocketTransport(IoThread& io, std::string url,
                                                                WebSocketOptions options = {});

/// Transports to the relay of each region; `urlForRegion` answers "ws://host:port/relay" (empty:
/// no relay there, and the connect fails).
[[nodiscard]] TransportFactory WebSocketTransports(IoThread& io, std::function<std::string(const std::string&)> urlForRegion,
                                                   WebSocketOptions options = {});

}  // namespace net::room
