#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class IoThread;

/// One request as a route handler sees it. Header names keep their spelling; `Header` looks
/// them up ignoring case. Query values are percent-decoded.
struct HttpServerRequest {
    std::string method;
    std::string target;
    std::string path;
    std::map<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;

    [[nodiscard]] std::string Header(std::string_view name) const;
    [[nodiscard]] std::string Query(std::string_view name) const;
};

struct HttpResponse {
    unsigned status = 200;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

/// Sends the response; callable once, from any thread. Dropping every copy uncalled answers 500,
/// so a request never hangs.
using HttpRespond = std::function<void(HttpResponse)>;
/// Runs on the listener's I/O thread; a handler with slow work hands it to its own executor.
using HttpHandler = std::function<void(HttpServerRequest request, HttpRespond respond)>;

/// A WebSocket upgrade request taken over from the listener: the connection and its request.
/// Accepted with `WebSocket::Accept`, or refused with `Reject`. Dropping it closes the connection.
class WebSocketUpgrade final {
public:
    struct Impl;
    explicit WebSocketUpgrade(std::unique_ptr<Impl> impl);
    WebSocketUpgrade(WebSocketUpgrade&&) noexcept;
    WebSocketUpgrade& operator=(WebSocketUpgrade&&) noexcept;
    ~WebSocketUpgrade();

    [[nodiscard]] const HttpServerRequest& Request() const;
    /// Answers with a plain HTTP response and closes the connection.
    void Reject(HttpResponse response);
    /// For `WebSocket::Accept`: hands the connection over.
    [[nodiscard]] std::unique_ptr<Impl> Release() noexcept;

private:
    std::unique_ptr<Impl> impl_;
};

using UpgradeHandler = std::function<void(WebSocketUpgrade upgrade)>;

/// An HTTP/1.1 listener that reads each request within limits and routes it by the longest
/// matching path prefix: to a plain handler, or for WebSocket upgrade requests to an upgrade
/// handler. Several services share one port this way (Socket.IO mounts at "/socket.io/").
class HttpListener final {
public:
    struct Options {
        std::size_t maxHeaderBytes = 16 * 1024;
        std::size_t maxBodyBytes = 1024 * 1024;
        /// A connection idle for longer between requests, or slower to send one, is closed.
        std::chrono::milliseconds idleTimeout{30000};
    };

    explicit HttpListener(IoThread& io);
    HttpListener(IoThread& io, Options options);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    /// Plain requests whose path starts with `prefix`.
    void Route(std::string prefix, HttpHandler handler);
    /// Upgrade requests whose path starts with `prefix`; plain requests there go to `fallback`
    /// (404 when it is empty).
    void RouteUpgrade(std::string prefix, UpgradeHandler upgrade, HttpHandler fallback = {});

    /// Binds and starts accepting; port 0 picks a free port. Returns false, logged, on failure.
    [[nodiscard]] bool Listen(const std::string& address, std::uint16_t port);
    [[nodiscard]] std::uint16_t Port() const noexcept;
    /// Stops accepting and closes the HTTP connections it still owns; blocks until done unless
    /// called on the I/O thread.
    void Stop();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
