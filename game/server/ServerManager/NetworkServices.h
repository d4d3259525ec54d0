#pragma once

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

}  // namespace game
