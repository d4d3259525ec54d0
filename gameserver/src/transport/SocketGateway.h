#pragma once

#include "CpuPool.h"

#include <gameserver/GameServer.h>

#include <net/SocketIoServer.h>

#include <base/Executor.h>
#include <base/TextCipher.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>
#include <unordered_map>

namespace gameserver::transport {

/// A refused connect as Socket.IO clients read it: the message, and the data ({"StatusCode",
/// "Message"}) the game client acts on.
[[nodiscard]] net::sio::Json ConnectRefusal(std::int64_t statusCode, const std::string& message);

/// The Socket.IO side of the server: numbers each connection, hands its events to the core one
/// at a time in arrival order (the next starts once the previous is acknowledged), and sends
/// the core's pushes enveloped on the right connection. Logic thread only; with a decoder pool
/// the answers and pushes are sealed there, each connection's in the order the core made them.
class SocketGateway final : public PushSink, public std::enable_shared_from_this<SocketGateway> {
public:
    /// Events queued behind the one in progress, at most, per connection; a flood above that
    /// is answered 429 at once.
    static constexpr std::size_t kMaxQueuedEvents = 256;

    explicit SocketGateway(std::shared_ptr<const base::TextCipher> cipher);

    /// The core to drive; set once before the first connection.
    void Attach(std::weak_ptr<GameServer> core);
    /// Envelopes are then opened on `pool`, and the core hears the result on `logic` (this
    /// gateway's thread), so a hostile payload delays no other connection. Without it they are
    /// opened inline. Set once before the first connection.
    void UseDecoder(std::shared_ptr<CpuPool> pool, std::shared_ptr<base::Executor> logic);
    /// A client asks to join the default namespace: it is numbered and its CONNECT proof of
    /// account is checked by the core, which binds it; `verdict` refuses it otherwise.
    void Authorise(const net::SocketIoSocketPtr& socket, const net::SocketIoServer::JoinVerdict& verdict);
    /// A client joined the default namespace (after `Authorise` let it in).
    void OnConnection(const net::SocketIoSocketPtr& socket);
    /// Forgets every connection (the server is stopping); the core hears no more events.
    void Clear();
    [[nodiscard]] std::size_t ConnectionCount() const noexcept { return sessions_.size(); }

    void Push(ConnectionId connection, std::string_view event, const Json& data) override;
    void Disconnect(ConnectionId connection) override;

private:
    struct Event {
        std::string name;
        net::sio::Json args;
        net::SocketIoAck ack;
    };
    /// What leaves one connection, sealed on the decoder pool one job at a time in the order
    /// the logic thread queued them, so acknowledgements and pushes keep that order.
    struct Outbox {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool draining = false;  // a drain is queued on the pool or running there
    };
    struct Session {
        ConnectionId id{};
        net::SocketIoSocketPtr socket;
        std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
        std::deque<Event> queue;
        bool busy = false;     // an event is with the core
        bool pumping = false;  // Pump is on the stack
    };

    void Enqueue(ConnectionId id, std::string name, const net::sio::Json& args, const net::SocketIoAck& ack);
    void Pump(const std::shared_ptr<Session>& session);
    void Deliver(const std::shared_ptr<Session>& session, Event event, std::optional<Json> payload);
    /// `session` is null once the connection is gone; the answer is then sealed at once.
    void Acknowledge(const Session* session, const net::SocketIoAck& ack, Reply reply) const;
    /// Runs `job` (sealing and sending) after everything queued on the session before it:
    /// on the decoder pool when there is one, else at once.
    void Send(const Session* session, std::function<void()> job) const;
    static void Drain(const std::shared_ptr<Outbox>& outbox);
    void OnClosed(ConnectionId id, const std::string& reason);

    std::shared_ptr<const base::TextCipher> cipher_;
    std::weak_ptr<GameServer> core_;
    std::vector<std::string> eventNames_;  ///< the core's socket events, read once at Attach
    std::shared_ptr<CpuPool> decoder_;
    std::shared_ptr<base::Executor> logic_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Session>> sessions_;
    /// Connections let in by `Authorise` whose join has not reached `OnConnection` yet, by sid.
    std::unordered_map<std::string, ConnectionId> admitted_;
    std::uint64_t nextId_ = 1;
};

}  // namespace gameserver::transport
