#pragma once

#include <net/room/RoomClient.h>

#include <string>

namespace net {
class HttpClient;
class IoThread;
}  // namespace net

namespace game {

/// The process's HTTP client and network I/O thread, shared by every client thread: requests
/// carry their own client's executor, so completions land on the loop that asked. Made at
/// first use; they stop when the process ends.
[[nodiscard]] net::HttpClient& SharedHttpClient();
[[nodiscard]] net::IoThread& SharedIoThread();

/// The room relay of the server in use: its socket address with the WebSocket scheme and the
/// relay's path ("http://host:port/" -> "ws://host:port/relay"); empty when the address is not
/// an http(s) one (logged).
[[nodiscard]] std::string RelayUrl();
/// The game's room client settings for the relay at `relayUrl`: WebSockets on the shared I/O
/// thread, and real time for the client's own rates and time-outs, whatever the frames' clock.
[[nodiscard]] net::room::RoomClientOptions RoomServiceOptions(const std::string& relayUrl);
/// Gives this client its room client on the relay of the server in use, unless it has one.
void InstallRoomService();

}  // namespace game
