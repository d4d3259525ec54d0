#pragma once

#include <base/Bytes.h>
#include <base/Executor.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class IoThread;
class WebSocketUpgrade;

/// Close codes this layer uses.
namespace close_code {
inline constexpr std::uint16_t kNormal = 1000;
inline constexpr std::uint16_t kGoingAway = 1001;
inline constexpr std::uint16_t kProtocolError = 1002;
inline constexpr std::uint16_t kAbnormal = 1006;
inline constexpr std::uint16_t kPolicyViolation = 1008;
inline constexpr std::uint16_t kTooBig = 1009;
}  // namespace close_code

/// How sends made on different threads are ordered. Sends made on one thread always leave in
/// the order they were made; a send from another thread waits in an inbox that a job, posted to
/// the socket's I/O thread with the first such send since the last hand-over, hands over.
enum class SendOrder {
    /// Post order: a send made on the socket's I/O thread goes straight into the queue, ahead of
    /// other threads' sends still in the inbox. So a job posted to the I/O thread sends before
    /// what another thread sends after the post (while no earlier send waits in the inbox), even
    /// though the job runs, and sends, later.
    Posted,
    /// Call order: a send made on the I/O thread first takes what waits in the inbox. For a
    /// caller that serialises all its sends itself (one lock around every call): they leave in
    /// the order it made them, whichever thread made them.
    Called,
};

struct WebSocketOptions {
    /// A larger incoming message fails the connection with close code 1009.
    std::size_t maxMessageSize = 1000000;
    std::chrono::milliseconds handshakeTimeout{10000};
    /// With a non-zero value the peer is pinged after half of it without traffic, and the
    /// connection closes when nothing arrives for the whole of it.
    std::chrono::milliseconds idleTimeout{0};
    /// A peer that lets more than this queue up unsent is too slow: the connection is closed.
    std::size_t maxQueuedBytes = 16 * 1024 * 1024;
    /// With a non-zero value, a write that has not finished after this long means the peer
    /// stopped reading (it may still ping): the connection is dropped.
    std::chrono::milliseconds writeTimeout{0};
    /// Client over TLS ("wss://", "https://"): certificates are always verified against the
    /// system's trusted roots and the host name; this file (PEM) adds roots, e.g. a private CA.
    std::string caFile;
    SendOrder sendOrder = SendOrder::Posted;
    /// Server side, plain TCP: the connection may move to another I/O thread (`MoveTo`), so
    /// its reads keep a copy of what was read ahead of the last message.
    bool movable = false;
};

struct WebSocketClosed {
    std::uint16_t code = close_code::kAbnormal;
    std::string reason;
    /// True when the peers exchanged close frames.
    bool clean = false;
};

/// A WebSocket connection, client or server side, with text and binary messages, automatic
/// answers to pings, close codes and a message size limit. Handlers run through the executor
/// given when it was made, in the order events happened; none runs after the close handler.
/// `Send` and `Close` may be called from any thread (`WebSocketOptions::sendOrder` says how
/// sends from different threads are ordered). The connection lives while it is open or
/// while someone holds it; the last holder gone closes it.
class WebSocket final {
public:
    struct Handlers {
        std::function<void(std::string message, bool binary)> onMessage;
        /// Instead of `onMessage`: the message where it was read, valid while the call lasts
        /// (no copy of it when the handlers run inline on the connection's thread).
        std::function<void(std::string_view message, bool binary)> onMessageView;
        std::function<void(const WebSocketClosed&)> onClose;
    };
    /// Either a connection or, when it is null, the reason it failed.
    using OpenHandler = std::function<void(std::shared_ptr<WebSocket> socket, std::string error)>;

    /// Connects to "ws://host:port/path?query", or over TLS to "wss://..." (also "http[s]://").
    static void Connect(IoThread& io, std::string_view url, WebSocketOptions options,
                        std::shared_ptr<base::Executor> executor, Handlers handlers, OpenHandler onOpen);
    /// Completes the handshake of an upgrade request taken from an `HttpListener`.
    static void Accept(IoThread& io, WebSocketUpgrade upgrade, WebSocketOptions options,
                       std::shared_ptr<base::Executor> executor, Handlers handlers, OpenHandler onOpen);

    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    void Send(std::string message, bool binary = false);
    /// For fan-out: one buffer shared by every recipient, written from where it is (not copied).
    void Send(std::shared_ptr<const std::string> message, bool binary = false);
    void Send(std::shared_ptr<const base::Bytes> message, bool binary = true);
    /// Several messages in this order, handed to the socket's I/O thread at once: from another
    /// thread one hand-over and one write for all of them.
    void Send(const std::vector<std::shared_ptr<const base::Bytes>>& messages, bool binary = true);
    /// On an I/O thread: what its plain connections queued in this turn is written now rather
    /// than by the write posted for the end of the turn, behind every handler already due there
    /// (a burst of reads). For a job that sends to many connections at once, or a sender whose
    /// turn's sends are done (the end of a delivery hold). Anywhere else it does nothing.
    static void FlushQueued();
    /// Sends what is queued, then the close frame. Later sends are dropped.
    void Close(std::uint16_t code = close_code::kNormal, std::string reason = {});
    /// Drops the connection at once, without a close handshake.
    void Abort();
    /// Called from the connection's own message handler while it runs inline on the
    /// connection's I/O thread (an `InlineExecutor`), for a `movable` connection: once the
    /// handler returns, the connection goes on on `io`. The next messages are read and handled
    /// there, and sends keep their order across the move (those made meanwhile wait for it).
    /// Anywhere else it changes nothing.
    void MoveTo(IoThread& io);
    // A peer that lets the send queue overflow, or stops reading for the write time-out, is
    // dropped the same way and the close handler hears of it at once (1008, clean = false).
    [[nodiscard]] const std::string& RemoteAddress() const noexcept;
    /// Bytes of messages queued and not yet written; any thread (a moment's value). What one
    /// turn of the socket's I/O thread queues leaves in one write.
    [[nodiscard]] std::size_t QueuedBytes() const noexcept;
    /// True once the connection is over: its close handshake done, failed or timed out, or
    /// the socket dropped. Any thread.
    [[nodiscard]] bool Ended() const noexcept;
    /// Blocks until every socket has ended or `limit` passed (then false). For stopping servers:
    /// the close frames go out before the threads that write them are torn down. Never call it
    /// from a socket's own I/O thread.
    static bool WaitEnded(const std::vector<std::shared_ptr<WebSocket>>& sockets, std::chrono::milliseconds limit);

    class Impl;
    explicit WebSocket(std::shared_ptr<Impl> impl);

private:
    /// The connection's state where it is now (it may have moved).
    [[nodiscard]] Impl& Current() const noexcept;
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
