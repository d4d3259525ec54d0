#pragma once

#include <net/SocketIoAck.h>
#include <net/SocketIoCodec.h>

#include <base/Executor.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace net {

class IoThread;

enum class SocketIoState { Initial, Opening, Open, Reconnecting, Closed };

[[nodiscard]] std::string_view SocketIoStateName(SocketIoState state) noexcept;

/// A Socket.IO client over the WebSocket transport, on one namespace.
///
/// It connects only when asked. After a lost connection or a failed attempt it tries again after
/// a fixed delay, raising "connect" after each success, until `Close`. Lifecycle events are
/// raised to handlers like any other event: "connect" (no arguments), "disconnect" (the reason)
/// and "error" (the reason). A CONNECT_ERROR from the server or a server-side disconnect stops
/// reconnection, as the reference client does; a CONNECT_ERROR is raised as "connect_error" with
/// the refusal's data (its "data" member when it has one, else the whole refusal) instead of
/// "error".
///
/// Every handler and acknowledgement callback runs through the executor given at construction,
/// in the order the packets arrived. None runs once the client is destroyed. Methods may be
/// called from any thread.
class SocketIoClient final {
public:
    struct Options {
        std::string path = "/socket.io/";
        std::string nsp = "/";
        /// The CONNECT payload: an object, or null for none.
        sio::Json auth;
        bool reconnection = true;
        std::chrono::milliseconds reconnectDelay{5000};
        /// Connection time-out: from the attempt to the namespace being joined.
        std::chrono::milliseconds timeout{10000};
        /// Default time-out of an emit with acknowledgement.
        std::chrono::milliseconds ackTimeout{10000};
        /// How often the round trip is measured while open; zero turns the probe off.
        std::chrono::milliseconds rttProbeInterval{5000};
        /// Emits buffered while disconnected, at most; later ones are refused with a log line
        /// and a failed acknowledgement.
        std::size_t maxBufferedEmits = 10000;
        std::size_t maxMessageSize = 16 * 1024 * 1024;
        /// Extra trusted roots (PEM) for "https://" servers; the system's roots always count.
        std::string caFile;
    };

    using Handler = std::function<void(const sio::Json& args, const SocketIoAck& ack)>;
    enum class HandlerId : std::uint64_t {};

    /// `url` is "http://host:port" or "ws://host:port"; "https://" and "wss://" connect over TLS
    /// with the certificate and host name verified.
    SocketIoClient(IoThread& io, std::string url, Options options, std::shared_ptr<base::Executor> executor);
    ~SocketIoClient();
    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    /// Starts connecting unless already connecting or connected.
    void Connect();
    /// The CONNECT payload of the next attempts (the proof of account, which changes with the
    /// signed-in user).
    void SetAuth(sio::Json auth);
    /// Leaves the namespace, closes the connection and stops reconnecting. Buffered emits stay
    /// buffered (their time-outs still run) and go out after the next `Connect`.
    void Close();

    [[nodiscard]] SocketIoState State() const noexcept;
    [[nodiscard]] bool IsConnected() const noexcept { return State() == SocketIoState::Open; }
    /// True while opening or reconnecting, as the game's connection component reads it.
    [[nodiscard]] bool IsReconnecting() const noexcept {
        return State() == SocketIoState::Opening || State() == SocketIoState::Reconnecting;
    }
    /// The namespace session id while connected, else empty.
    [[nodiscard]] std::string Sid() const;
    /// The last measured round trip, if any.
    [[nodiscard]] std::optional<std::chrono::milliseconds> LastRtt() const noexcept;

    /// Handlers of one event run in the order they were added.
    HandlerId On(std::string event, Handler handler);
    void Off(const std::string& event, HandlerId id);
    void Off(const std::string& event);
    void AllOff();

    /// `args` is the argument list (an array) or a single argument; null sends none.
    void Emit(const std::string& event, const sio::Json& args = sio::Json());
    /// The callback gets the acknowledgement, or a failure after `timeout` (the default when
    /// absent). An emit still buffered when it times out is dropped from the buffer.
    void Emit(const std::string& event, const sio::Json& args, SocketIoAckCallback callback,
              std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    struct Shared;
    struct Core;

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Core> core_;
};

}  // namespace net
