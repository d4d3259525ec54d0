#pragma once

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
/// Gives this client its room client on the relay of the server in use, unless it has one.
void InstallRoomService();

}  // namespace game
