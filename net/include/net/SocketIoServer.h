#pragma once

#include <net/HttpListener.h>
#include <net/SocketIoAck.h>
#include <net/SocketIoCodec.h>

#include <base/Executor.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net {

class IoThread;

/// One client's membership of one namespace on the server. Handlers run on the server's logic
/// executor in the order the client's packets arrived; the connection handler runs before any
/// of them. Methods may be called from any thread; once disconnected they do nothing.
class SocketIoSocket {
public:
    using Handler = std::function<void(const sio::Json& args, const SocketIoAck& ack)>;

    virtual ~SocketIoSocket() = default;

    [[nodiscard]] virtual const std::string& Id() const noexcept = 0;
    [[nodiscard]] virtual const std::string& Namespace() const noexcept = 0;
    /// The CONNECT payload (an object; empty when the client sent none).
    [[nodiscard]] virtual const sio::Json& Auth() const noexcept = 0;
    /// The upgrade request: query, headers and the peer's address.
    [[nodiscard]] virtual const HttpServerRequest& Request() const noexcept = 0;
    [[nodiscard]] virtual bool IsConnected() const noexcept = 0;

    using UnknownHandler = std::function<void(const std::string& event, const sio::Json& args, const SocketIoAck& ack)>;

    /// One handler per event; a later one replaces it. Events without a handler go to the
    /// `OnUnknown` handler, else they are dropped.
    virtual void On(std::string event, Handler handler) = 0;
    /// Receives every event that has no handler of its own (so a server can still answer it).
    virtual void OnUnknown(UnknownHandler handler) = 0;
    virtual void Off(const std::string& event) = 0;
    /// Runs once with the reason ("client namespace disconnect", "server namespace disconnect",
    /// "transport close", "transport error", "ping timeout", "parse error", "server shutting down").
    virtual void OnDisconnect(std::function<void(const std::string& reason)> handler) = 0;

    virtual void Emit(const std::string& event, const sio::Json& args = sio::Json()) = 0;
    virtual void Emit(const std::string& event, const sio::Json& args, SocketIoAckCallback callback,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;

    virtual void Join(const std::string& room) = 0;
    virtual void Leave(const std::string& room) = 0;
    /// Leaves the namespace ("server namespace disconnect"); with `closeConnection` the whole
    /// connection closes too.
    virtual void Disconnect(bool closeConnection = false) = 0;
};

using SocketIoSocketPtr = std::shared_ptr<SocketIoSocket>;

/// A Socket.IO server over the WebSocket transport, mounted on an `HttpListener`. Connections
/// live on the I/O threads (each on one); every handler runs on the logic executor the owner
/// gives. The I/O threads must outlive the server.
class SocketIoServer final {
public:
    struct Options {
        std::chrono::milliseconds pingInterval{25000};
        std::chrono::milliseconds pingTimeout{20000};
        /// Largest incoming message; a larger one closes the connection (close code 1009).
        std::size_t maxPayload = 1000000;
        /// A connection that joins no namespace within this time is closed.
        std::chrono::milliseconds connectTimeout{45000};
        /// Handshakes per second allowed from one address, and the burst above that.
        double handshakesPerSecond = 50;
        double handshakeBurst = 100;
        std::chrono::milliseconds ackTimeout{10000};
        /// Answered at once, before handlers, so clients can measure the round trip.
        std::string rttProbeEvent = std::string(kRttProbeEvent);
    };

    using ConnectionHandler = std::function<void(const SocketIoSocketPtr& socket)>;
    /// Runs on the logic executor before a client joins; an engaged result refuses the join and
    /// is sent as CONNECT_ERROR data (e.g. {"message": "not allowed"}).
    using Middleware = std::function<std::optional<sio::Json>(const SocketIoSocketPtr& socket)>;
    /// The verdict of a check that needs time (a database look-up): called once, from any thread.
    using JoinVerdict = std::function<void(std::optional<sio::Json> refusal)>;
    /// Runs on the logic executor after the other middlewares passed; nothing of the client is
    /// handled until it gives its verdict, as for `Middleware`.
    using AsyncMiddleware = std::function<void(const SocketIoSocketPtr& socket, JoinVerdict verdict)>;

    SocketIoServer(IoThread& io, std::shared_ptr<base::Executor> logic, Options options);
    /// Connections spread over several I/O threads, each connection's handling on one of them.
    SocketIoServer(std::vector<std::reference_wrapper<IoThread>> ioThreads, std::shared_ptr<base::Executor> logic,
                   Options options);
    /// Stops, see `Stop`.
    ~SocketIoServer();
    SocketIoServer(const SocketIoServer&) = delete;
    SocketIoServer& operator=(const SocketIoServer&) = delete;

    /// Serves WebSocket upgrades under `path`; other requests there are refused as the reference
    /// server refuses unknown transports.
    void Mount(HttpListener& listener, std::string path = "/socket.io/");

    /// Registers a namespace; "/" always exists. Set handlers before clients arrive.
    void OnConnection(ConnectionHandler handler) { OnConnection("/", std::move(handler)); }
    void OnConnection(const std::string& nsp, ConnectionHandler handler);
    void Use(const std::string& nsp, Middleware middleware);
    /// One asynchronous check per namespace, the last before a client joins.
    void UseAsync(const std::string& nsp, AsyncMiddleware middleware);

    void EmitToAll(const std::string& event, const sio::Json& args = sio::Json(), const std::string& nsp = "/");
    void EmitToRoom(const std::string& room, const std::string& event, const sio::Json& args = sio::Json(),
                    const std::string& nsp = "/");

    /// Closes every connection and refuses new ones. No handler starts once it returns; called
    /// from another thread than the logic executor's, one already running may still finish, so
    /// stop that executor before destroying what handlers touch. Blocks until the I/O threads
    /// have closed their connections.
    void Stop();

    [[nodiscard]] std::size_t ConnectionCount() const noexcept;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace net
