/*
 * Runs one Socket.IO namespace over a WebSocket, with reconnection, buffered emits and
 * acknowledgements. The work is split in two: public methods post to a core that owns the socket
 * and timers on the I/O thread, and the core hands events and replies back through shared state to
 * the owner's executor, where the callbacks run. An incoming frame is decoded as Engine.IO, then
 * as Socket.IO, and ends as an event, an acknowledgement or a change of connection phase. Both
 * halves are reference-counted, so jobs still queued when the client is destroyed find valid
 * objects and can see that it is gone.
 */
#include <net/SocketIoClient.h>

#include <net/EngineIoCodec.h>
#include <net/IoThread.h>
#include <net/WebSocket.h>

#include <base/Log.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace net {

namespace asio = boost::asio;

namespace {
constexpr std::string_view kLog = "net.socketio";
}

// There is no default case, so a compiler's switch warning can point out a newly added state. A
// value outside the enum falls through to "unknown".
std::string_view SocketIoStateName(SocketIoState state) noexcept {
    switch (state) {
        case SocketIoState::Initial: return "initial";
        case SocketIoState::Opening: return "opening";
        case SocketIoState::Open: return "open";
        case SocketIoState::Reconnecting: return "reconnecting";
        case SocketIoState::Closed: return "closed";
    }
    return "unknown";
}

/// The side of the client that lives on the owner's loop: handlers and pending callbacks.
struct SocketIoClient::Shared : std::enable_shared_from_this<SocketIoClient::Shared> {
    std::shared_ptr<base::Executor> executor;
    // Cleared by the client's destructor. Locking a weak pointer is not enough for a queued job,
    // because the core also holds this object and may outlive the client for a while.
    std::atomic<bool> alive{true};
    std::atomic<SocketIoState> state{SocketIoState::Initial};
    // Negative means no round trip has been measured yet; LastRtt turns that into an empty
    // optional.
    std::atomic<std::int64_t> rttMs{-1};
    // Emits on the callers' threads and probes on the I/O thread draw from this one counter, so a
    // probe's answer cannot be mistaken for an emit's.
    std::atomic<std::uint64_t> nextAckId{0};

    // Guards the session id, the handler table and both acknowledgement maps. Callbacks run with
    // it released.
    std::mutex mutex;
    std::string sid;
    std::uint64_t nextHandlerId = 1;
    std::map<std::string, std::vector<std::pair<std::uint64_t, Handler>>, std::less<>> handlers;
    std::unordered_map<std::uint64_t, SocketIoAckCallback> acks;
    std::unordered_map<std::uint64_t, base::AwaitedReply> awaitedAcks;  // released when the reply is posted
    base::AwaitedReply awaitedOpen;  // while connecting; I/O thread

    void Raise(std::string event, sio::Json args, SocketIoAck ack = {}) {
        // Weak: the executor's queue must not keep a destroyed client alive through its jobs.
        executor->Post([weak = weak_from_this(), event = std::move(event), args = std::move(args), ack] {
            const auto self = weak.lock();
            if (!self || !self->alive) {
                return;
            }
            // The handlers are copied so that they run without the lock and may call On, Off or
            // Emit themselves; the mutex is not recursive. A handler removed by an earlier one
            // during the same event therefore still runs this time, and one added waits for the
            // next event.
            std::vector<Handler> toCall;
            {
                std::lock_guard lock(self->mutex);
                const auto it = self->handlers.find(event);
                if (it != self->handlers.end()) {
                    for (const auto& entry : it->second) {
                        toCall.push_back(entry.second);
                    }
                }
            }
            for (const auto& handler : toCall) {
                // Each handler has its own try block, so a standard exception from one does not
                // keep the rest from running.
                try {
                    handler(args, ack);
                } catch (const std::exception& e) {
                    base::Log::Exception(kLog, "handler of \"" + event + "\" failed: " + e.what());
                }
            }
        });
    }

    void Resolve(std::uint64_t id, SocketIoAckReply reply) {
        // Declared outside the locked block so that it lives until the function returns, after the
        // reply has been posted. Releasing it earlier would leave a gap in which the executor has
        // neither the awaited reply nor the job.
        base::AwaitedReply awaited;
        {
            std::lock_guard lock(mutex);
            if (auto it = awaitedAcks.find(id); it != awaitedAcks.end()) {
                awaited = std::move(it->second);
                awaitedAcks.erase(it);
            }
        }
        executor->Post([weak = weak_from_this(), id, reply = std::move(reply)] {
            const auto self = weak.lock();
            if (!self || !self->alive) {
                return;
            }
            SocketIoAckCallback callback;
            {
                std::lock_guard lock(self->mutex);
                const auto it = self->acks.find(id);
                // An answer and a timeout can both resolve the same id. Whichever job runs first
                // removes the entry, and the other stops here, so the callback runs at most once.
                if (it == self->acks.end()) {
                    return;
                }
                // Taken out of the map before the call, so the callback runs unlocked and may emit
                // again.
                callback = std::move(it->second);
                self->acks.erase(it);
            }
            try {
                callback(reply);
            } catch (const std::exception& e) {
                base::Log::Exception(kLog, std::string("acknowledgement callback failed: ") + e.what());
            }
        });
    }
};

/// The side of the client that lives on the I/O thread: the connection and its timers.
struct SocketIoClient::Core : std::enable_shared_from_this<SocketIoClient::Core> {
    // A normal start goes Idle, Connecting (no socket yet), Handshaking (waiting for the server's
    // open packet), Joining (namespace requested), Open. A loss leads to WaitingToReconnect if a
    // retry is allowed, otherwise back to Idle.
    enum class Phase { Idle, Connecting, Handshaking, Joining, Open, WaitingToReconnect };

    // An emit made while the namespace is not joined. The id is set when an acknowledgement is
    // expected, which lets a timeout find the entry and remove it.
    struct Buffered {
        std::string text;
        std::optional<std::uint64_t> id;
    };

    Core(IoThread& ioThread, std::string address, Options opts, std::shared_ptr<Shared> sharedState)
        : io(ioThread),
          url(std::move(address)),
          options(std::move(opts)),
          shared(std::move(sharedState)),
          connectTimer(io.Context()),
          heartbeatTimer(io.Context()),
          reconnectTimer(io.Context()),
          probeTimer(io.Context()) {
        // Slashes are normalised so that the address and path join with exactly one between them:
        // a path of "socket.io" becomes "/socket.io/", and an empty one becomes "/".
        while (!url.empty() && url.back() == '/') {
            url.pop_back();
        }
        if (options.path.empty() || options.path.front() != '/') {
            options.path.insert(options.path.begin(), '/');
        }
        if (options.path.back() != '/') {
            options.path.push_back('/');
        }
        // "chat" becomes "/chat" and an empty namespace becomes "/". Incoming packets are compared
        // with this exact text. Emit reads it on the caller's thread without a lock, which relies
        // on it staying unchanged after construction.
        if (options.nsp.empty() || options.nsp.front() != '/') {
            options.nsp.insert(options.nsp.begin(), '/');
        }
    }

    IoThread& io;
    std::string url;
    Options options;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<WebSocket> ws;
    // Raised whenever an attempt starts or a connection is dropped. Socket and timer callbacks
    // carry the value they were created with and do nothing if it no longer matches, so late
    // events from an old connection cannot disturb a new one.
    std::uint64_t generation = 0;
    Phase phase = Phase::Idle;
    // Whether the owner still wants a connection; a lost one is retried only while this is set.
    bool wantOpen = false;
    /// The data of the server's CONNECT_ERROR while it is being reported.
    std::optional<sio::Json> refused;
    bool shutDown = false;
    asio::steady_timer connectTimer;
    asio::steady_timer heartbeatTimer;
    asio::steady_timer reconnectTimer;
    asio::steady_timer probeTimer;
    std::deque<Buffered> buffer;
    // One timer for each emit awaiting an answer, whether buffered or sent. Erasing an entry
    // destroys its timer, which cancels the wait.
    std::unordered_map<std::uint64_t, std::unique_ptr<asio::steady_timer>> ackTimers;
    std::vector<std::uint64_t> sent;  // ids sent on this connection and not yet answered
    eio::Handshake handshake;
    // The id of the round-trip probe still unanswered. It is kept out of the sent list and the
    // callback map, so OnAck has to check it separately.
    std::optional<std::uint64_t> probeId;
    std::chrono::steady_clock::time_point probeSentAt;

    // Publishes the state and keeps the executor informed that a connection is awaited. One token
    // is held from Opening or Reconnecting until Open or Closed; moving between the two waiting
    // states keeps the same token.
    void SetState(SocketIoState state) {
        shared->state = state;
        const bool opening = state == SocketIoState::Opening || state == SocketIoState::Reconnecting;
        if (opening && !shared->awaitedOpen.IsHeld()) {
            shared->awaitedOpen = shared->executor->Await();
        } else if (!opening) {
            shared->awaitedOpen.Release();
        }
    }

    // While an attempt is running, a connection is open or a retry is pending, this just records
    // the wish; a second attempt is not started.
    void Connect() {
        if (shutDown) {
            return;
        }
        wantOpen = true;
        if (phase == Phase::Idle) {
            Open(false);
        }
    }

    // The flag affects only the state that is reported; a first attempt and a retry otherwise run
    // alike.
    void Open(bool reconnect) {
        ++generation;
        phase = Phase::Connecting;
        SetState(reconnect ? SocketIoState::Reconnecting : SocketIoState::Opening);
        const auto gen = generation;
        std::weak_ptr<Core> weak = weak_from_this();
        // This limit covers the whole attempt, not just the socket: it is cancelled when the
        // namespace is joined, so a server that accepts the socket and then stays silent also runs
        // into it.
        connectTimer.expires_after(options.timeout);
        connectTimer.async_wait([weak, gen](const boost::system::error_code& ec) {
            auto self = weak.lock();
            if (!ec && self && self->generation == gen) {
                self->Lost("timeout", true);
            }
        });
        std::string address = url;
        // Asks for the WebSocket transport directly, with Engine.IO protocol 4, so there is no
        // polling phase to upgrade from.
        address += options.path + "?EIO=4&transport=websocket";
        WebSocketOptions wsOptions;
        wsOptions.maxMessageSize = options.maxMessageSize;
        wsOptions.handshakeTimeout = options.timeout;
        wsOptions.caFile = options.caFile;
        WebSocket::Handlers handlers;
        handlers.onMessage = [weak, gen](std::string message, bool binary) {
            if (auto self = weak.lock(); self && self->generation == gen) {
                self->OnFrame(message, binary);
            }
        };
        handlers.onClose = [weak, gen](const WebSocketClosed& closed) {
            if (auto self = weak.lock(); self && self->generation == gen) {
                self->Lost(closed.code == close_code::kTooBig ? "transport error" : "transport close", true);
            }
        };
        WebSocket::Connect(io, address, wsOptions, std::make_shared<base::InlineExecutor>(), std::move(handlers),
                           [weak, gen](std::shared_ptr<WebSocket> socket, const std::string& error) {
                               auto self = weak.lock();
                               // The attempt was given up while the socket was being made. Nothing
                               // else would take ownership of a socket that arrives now, so it is
                               // aborted here.
                               if (!self || self->generation != gen) {
                                   if (socket) {
                                       socket->Abort();
                                   }
                                   return;
                               }
                               if (!socket) {
                                   self->Lost(error, true);
                                   return;
                               }
                               self->ws = std::move(socket);
                               // Nothing is sent yet: in this phase the server speaks first, with
                               // its open packet.
                               self->phase = Phase::Handshaking;
                           });
    }

    void ArmHeartbeat() {
        const auto gen = generation;
        // The server may stay silent for one ping interval plus the timeout: with 25 s and 20 s
        // the connection is lost after 45 s. Setting a new expiry cancels the previous wait, whose
        // handler then gets an error code and returns.
        heartbeatTimer.expires_after(handshake.pingInterval + handshake.pingTimeout);
        heartbeatTimer.async_wait([weak = weak_from_this(), gen](const boost::system::error_code& ec) {
            auto self = weak.lock();
            if (!ec && self && self->generation == gen) {
                self->Lost("ping timeout", true);
            }
        });
    }

    // Without a socket the text is dropped, so callers that must not lose it check the phase
    // first.
    void SendText(std::string text) {
        if (ws) {
            ws->Send(std::move(text));
        }
    }

    void OnFrame(const std::string& frame, bool binary) {
        std::string error;
        const auto packet = eio::Decode(frame, binary, &error);
        if (!packet) {
            base::Log::Warning(kLog, "malformed packet from " + url + ": " + error);
            Lost("parse error", true);
            return;
        }
        // The first packet has to open the session, because it carries the ping times the
        // heartbeat needs. Anything else ends the attempt, with a retry if allowed.
        if (phase == Phase::Handshaking) {
            if (packet->type != eio::PacketType::Open) {
                base::Log::Warning(kLog, "server did not open the session first");
                Lost("parse error", true);
                return;
            }
            const auto decoded = eio::DecodeHandshake(packet->data, &error);
            if (!decoded) {
                base::Log::Warning(kLog, "bad handshake from " + url + ": " + error);
                Lost("parse error", true);
                return;
            }
            handshake = *decoded;
            ArmHeartbeat();
            sio::Packet join;
            join.type = sio::PacketType::Connect;
            join.nsp = options.nsp;
            // Credentials are sent only when they are an object, the form Decode also demands of a
            // CONNECT payload. Without them, joining "/chat" sends "40/chat,".
            if (options.auth.is_object()) {
                join.data = options.auth;
            }
            SendText(eio::Encode({eio::PacketType::Message, sio::Encode(join), false}));
            phase = Phase::Joining;
            return;
        }
        // Any packet shows the server is alive.
        ArmHeartbeat();
        switch (packet->type) {
            case eio::PacketType::Ping:
                // The Engine.IO pong, which the server expects in answer to its ping.
                SendText("3");
                return;
            case eio::PacketType::Close:
                Lost("transport close", true);
                return;
            case eio::PacketType::Message:
                if (packet->binary) {
                    base::Log::Warning(kLog, "binary packets are not supported; closing");
                    Lost("parse error", true);
                    return;
                }
                OnMessage(packet->data);
                return;
            default:
                return;
        }
    }

    void OnMessage(const std::string& text) {
        std::string error;
        auto packet = sio::Decode(text, &error);
        if (!packet) {
            base::Log::Warning(kLog, "malformed Socket.IO packet from " + url + ": " + error);
            Lost("parse error", true);
            return;
        }
        if (packet->type == sio::PacketType::BinaryEvent || packet->type == sio::PacketType::BinaryAck) {
            base::Log::Warning(kLog, "binary packets are not supported; closing");
            Lost("parse error", true);
            return;
        }
        // One namespace is joined per client, so packets for another are ignored rather than
        // treated as errors.
        if (packet->nsp != options.nsp) {
            return;
        }
        switch (packet->type) {
            case sio::PacketType::Connect: OnJoined(*packet); return;
            case sio::PacketType::ConnectError: {
                // The text is taken from a plain string payload, then from "message", then from
                // "Message"; this default remains if none of them is a string.
                std::string message = "connect error";
                if (packet->data.is_string()) {
                    message = packet->data.get<std::string>();
                } else if (packet->data.is_object() && packet->data.contains("message") &&
                           packet->data["message"].is_string()) {
                    message = packet->data["message"].get<std::string>();
                } else if (packet->data.is_object() && packet->data.contains("Message") &&
                           packet->data["Message"].is_string()) {
                    message = packet->data["Message"].get<std::string>();
                }
                base::Log::Warning(kLog, "server refused namespace " + options.nsp + ": " + message);
                wantOpen = false;
                // A refusal is the server's answer, not a network failure: the owner hears it
                // with its data as "connect_error", not as "error".
                // a refusal's data travels as its "data" member beside the message
                if (packet->data.is_object() && packet->data.contains("data") && !packet->data["data"].is_null()) {
                    // Has to be set before Lost, which uses it to choose the event. For
                    // {"message":"no","data":{"code":1}} the owner gets {"code":1}; for
                    // {"message":"no"} it gets the whole object.
                    refused = packet->data["data"];
                } else {
                    refused = packet->data.is_null() ? sio::Json(message) : packet->data;
                }
                Lost(message, false);
                return;
            }
            // The server ended the session on purpose, so no retry follows, unlike a closed
            // transport.
            case sio::PacketType::Disconnect: Lost("io server disconnect", false); return;
            case sio::PacketType::Event: OnEvent(*packet); return;
            case sio::PacketType::Ack: OnAck(*packet); return;
            default: return;
        }
    }

    void OnJoined(const sio::Packet& packet) {
        // A repeated CONNECT is ignored; otherwise it would raise "connect" a second time.
        if (phase != Phase::Joining) {
            return;
        }
        if (!packet.data.is_object() || !packet.data.contains("sid") || !packet.data["sid"].is_string()) {
            base::Log::Warning(kLog, "namespace joined without a sid");
            Lost("parse error", true);
            return;
        }
        connectTimer.cancel();
        phase = Phase::Open;
        {
            std::lock_guard lock(shared->mutex);
            shared->sid = packet.data["sid"].get<std::string>();
        }
        SetState(SocketIoState::Open);
        // Posted before the buffer is flushed, so "connect" enters the executor's queue ahead of
        // replies to the flushed emits.
        shared->Raise("connect", sio::Json::array());
        // Buffered emits go out in the order they were made. The id is listed as sent before its
        // text leaves, because OnAck discards answers to ids it does not find there.
        while (!buffer.empty()) {
            Buffered item = std::move(buffer.front());
            buffer.pop_front();
            if (item.id) {
                sent.push_back(*item.id);
            }
            SendText(std::move(item.text));
        }
        probeId.reset();
        if (options.rttProbeInterval.count() > 0) {
            Probe(generation);
        }
    }

    // Re-arms itself at each interval while this connection is open, but sends a new probe only if
    // none is outstanding or the last has waited longer than the acknowledgement timeout. With a 5
    // s interval and a 12 s timeout, an unanswered probe from 0 s is left alone at 5 s and 10 s
    // and replaced at 15 s.
    void Probe(std::uint64_t gen) {
        if (generation != gen || phase != Phase::Open) {
            return;
        }
        if (!probeId || std::chrono::steady_clock::now() - probeSentAt > options.ackTimeout) {
            probeId = shared->nextAckId++;
            probeSentAt = std::chrono::steady_clock::now();
            SendText("4" + sio::EncodeEvent(options.nsp, kRttProbeEvent, sio::Json(), probeId));
        }
        probeTimer.expires_after(options.rttProbeInterval);
        probeTimer.async_wait([weak = weak_from_this(), gen](const boost::system::error_code& ec) {
            if (auto self = weak.lock(); self && !ec) {
                self->Probe(gen);
            }
        });
    }

    void OnEvent(sio::Packet& packet) {
        // Decode has already checked that the data is a non-empty array starting with a string
        // that is not a reserved name, so this access needs no test of its own.
        const std::string name = packet.data[0].get<std::string>();
        sio::Json args = sio::Json::array();
        // The name is split off and the rest become the arguments: ["chat","hi",3] raises "chat"
        // with ["hi",3].
        for (std::size_t i = 1; i < packet.data.size(); ++i) {
            args.push_back(std::move(packet.data[i]));
        }
        SocketIoAck ack;
        // Without an id the server expects no answer, and handlers get an empty handle that does
        // nothing when called.
        if (packet.id) {
            const auto id = *packet.id;
            const auto gen = generation;
            const std::string nsp = options.nsp;
            // The handler may answer from its own thread and much later, so the reply is encoded
            // there and posted to the I/O thread for sending. The generation is checked on
            // arrival: the id belongs to the connection that delivered the event, and after a
            // reconnect the reply is dropped.
            ack = SocketIoAck([weak = weak_from_this(), gen, id, nsp](sio::Json reply) {
                auto text = "4" + sio::EncodeAck(nsp, id, reply);
                if (auto self = weak.lock()) {
                    asio::post(self->io.Context(), [weak, gen, text = std::move(text)]() mutable {
                        if (auto self = weak.lock(); self && self->generation == gen) {
                            self->SendText(std::move(text));
                        }
                    });
                }
            });
        }
        shared->Raise(name, std::move(args), std::move(ack));
    }

    void OnAck(sio::Packet& packet) {
        if (!packet.id) {
            return;
        }
        const auto id = *packet.id;
        // Probes are matched first, since their ids are not in the sent list and would be
        // discarded below.
        if (probeId && *probeId == id) {
            probeId.reset();
            shared->rttMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - probeSentAt).count();
            return;
        }
        const auto it = std::find(sent.begin(), sent.end(), id);
        // The emit has already timed out or been answered, so a late or duplicate acknowledgement
        // ends here.
        if (it == sent.end()) {
            return;
        }
        sent.erase(it);
        ackTimers.erase(id);
        shared->Resolve(id, SocketIoAckReply{true, {}, std::move(packet.data)});
    }

    // Sends at once when the namespace is joined and buffers otherwise. The acknowledgement timer
    // starts here in both cases, so time spent in the buffer counts towards the timeout.
    void Queue(std::string text, std::optional<std::uint64_t> id, std::chrono::milliseconds timeout) {
        if (shutDown) {
            return;
        }
        if (id) {
            auto timer = std::make_unique<asio::steady_timer>(io.Context());
            timer->expires_after(timeout);
            timer->async_wait([weak = weak_from_this(), ackId = *id](const boost::system::error_code& ec) {
                if (auto self = weak.lock(); self && !ec) {
                    self->OnAckTimeout(ackId);
                }
            });
            ackTimers[*id] = std::move(timer);
        }
        if (phase == Phase::Open) {
            if (id) {
                sent.push_back(*id);
            }
            SendText(std::move(text));
            return;
        }
        // When the buffer is full the new emit is dropped and the older ones keep their places. A
        // waiting callback is told immediately instead of after its timeout.
        if (buffer.size() >= options.maxBufferedEmits) {
            base::Log::Error(kLog, "send buffer full: emit dropped");
            if (id) {
                ackTimers.erase(*id);
                shared->Resolve(*id, SocketIoAckReply{false, "send buffer full", sio::Json::array()});
            }
            return;
        }
        buffer.push_back({std::move(text), id});
    }

    void OnAckTimeout(std::uint64_t id) {
        ackTimers.erase(id);
        // A timed-out emit never sent must not land later.
        std::erase_if(buffer, [id](const Buffered& item) { return item.id == id; });
        // An id is either still buffered or already sent, so clearing both places covers either
        // case.
        std::erase(sent, id);
        shared->Resolve(id, SocketIoAckReply{false, "timeout", sio::Json::array()});
    }

    // Fails the emits that went out on the lost connection. They are not sent again, because the
    // server may have handled them already. Buffered emits are untouched and wait for the next
    // join under their own timers.
    void FailSent(const std::string& reason) {
        for (const auto id : sent) {
            ackTimers.erase(id);
            shared->Resolve(id, SocketIoAckReply{false, reason, sio::Json::array()});
        }
        sent.clear();
    }

    // Ends the current connection without telling the owner; callers set the phase and raise the
    // events. The generation is raised first, so that callbacks from the socket and timers being
    // closed are seen as stale and do not call Lost again.
    void DropConnection() {
        ++generation;
        connectTimer.cancel();
        heartbeatTimer.cancel();
        probeTimer.cancel();
        probeId.reset();
        if (ws) {
            ws->Close();
            ws.reset();
        }
        std::lock_guard lock(shared->mutex);
        shared->sid.clear();
    }

    /// The connection or the attempt ended: tell the owner, then try again if allowed.
    void Lost(const std::string& reason, bool mayReconnect) {
        // No connection or attempt exists in these phases, so there is nothing to report.
        if (phase == Phase::Idle || phase == Phase::WaitingToReconnect) {
            return;
        }
        // Read before the phase is reset below, since it decides which event the owner hears:
        // "disconnect" after a joined session, otherwise "connect_error" for a refusal or "error"
        // for a failed attempt.
        const bool wasOpen = phase == Phase::Open;
        DropConnection();
        phase = Phase::Idle;
        FailSent("disconnected: " + reason);
        if (wasOpen) {
            base::Log::Info(kLog, "disconnected from " + url + ": " + reason);
            shared->Raise("disconnect", sio::Json::array({reason}));
        } else if (refused) {
            base::Log::Info(kLog, "connection to " + url + " refused: " + reason);
            shared->Raise("connect_error", sio::Json::array({std::move(*refused)}));
            refused.reset();
        } else {
            base::Log::Info(kLog, "connection to " + url + " failed: " + reason);
            shared->Raise("error", sio::Json::array({reason}));
        }
        if (wantOpen && mayReconnect && options.reconnection) {
            // Reported as soon as the wait begins, not when the next attempt starts. The delay is
            // the same before each retry.
            SetState(SocketIoState::Reconnecting);
            phase = Phase::WaitingToReconnect;
            // Taken after DropConnection has raised it. A Close during the wait raises it again,
            // which disarms this timer even if its handler is already queued.
            const auto gen = generation;
            reconnectTimer.expires_after(options.reconnectDelay);
            reconnectTimer.async_wait([weak = weak_from_this(), gen](const boost::system::error_code& ec) {
                auto self = weak.lock();
                if (!ec && self && self->generation == gen && self->phase == Phase::WaitingToReconnect) {
                    self->phase = Phase::Idle;
                    self->Open(true);
                }
            });
        } else {
            wantOpen = false;
            SetState(SocketIoState::Closed);
        }
    }

    // Does not go through Lost, so no retry is scheduled. The owner hears "disconnect" only if the
    // namespace was joined; giving up an attempt or a pending retry changes just the state.
    // Buffered emits stay for a later Connect.
    void Close() {
        wantOpen = false;
        reconnectTimer.cancel();
        if (phase == Phase::Open) {
            sio::Packet leave;
            leave.type = sio::PacketType::Disconnect;
            leave.nsp = options.nsp;
            // The leave packet has to go out before DropConnection, which gives up the socket.
            SendText(eio::Encode({eio::PacketType::Message, sio::Encode(leave), false}));
            DropConnection();
            phase = Phase::Idle;
            FailSent("disconnected: io client disconnect");
            shared->Raise("disconnect", sio::Json::array({"io client disconnect"}));
        } else {
            DropConnection();
            phase = Phase::Idle;
        }
        SetState(SocketIoState::Closed);
    }

    // The final stop after the client is destroyed. Unlike Close it raises no events and resolves
    // no callbacks, and the flag turns away any later Connect or Queue job.
    void Shutdown() {
        shutDown = true;
        wantOpen = false;
        reconnectTimer.cancel();
        DropConnection();
        phase = Phase::Idle;
        for (auto& [id, timer] : ackTimers) {
            timer->cancel();
        }
        ackTimers.clear();
        buffer.clear();
        sent.clear();
    }
};

SocketIoClient::SocketIoClient(IoThread& io, std::string url, Options options, std::shared_ptr<base::Executor> executor)
    : shared_(std::make_shared<Shared>()) {
    // Set before the core is created, because the core reaches the executor through this shared
    // state. The core points to the shared state but not the reverse, so the two do not keep each
    // other alive.
    shared_->executor = std::move(executor);
    core_ = std::make_shared<Core>(io, std::move(url), std::move(options), shared_);
}

SocketIoClient::~SocketIoClient() {
    // Cleared before the shutdown is posted, so callback jobs already waiting in the executor's
    // queue skip their work. The posted job holds the core until Shutdown has run on the I/O
    // thread, where its timers and socket are used.
    shared_->alive = false;
    asio::post(core_->io.Context(), [core = core_] { core->Shutdown(); });
}

void SocketIoClient::Connect() {
    asio::post(core_->io.Context(), [core = core_] { core->Connect(); });
}

// Stored on the I/O thread and read when the next session is opened. A namespace already joined is
// not joined again with the new value.
void SocketIoClient::SetAuth(sio::Json auth) {
    asio::post(core_->io.Context(), [core = core_, auth = std::move(auth)]() mutable { core->options.auth = std::move(auth); });
}

void SocketIoClient::Close() {
    asio::post(core_->io.Context(), [core = core_] { core->Close(); });
}

SocketIoState SocketIoClient::State() const noexcept { return shared_->state; }

// Empty until the namespace is joined and again after the connection is dropped.
std::string SocketIoClient::Sid() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->sid;
}

std::optional<std::chrono::milliseconds> SocketIoClient::LastRtt() const noexcept {
    const auto ms = shared_->rttMs.load();
    return ms < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(ms));
}

SocketIoClient::HandlerId SocketIoClient::On(std::string event, Handler handler) {
    std::lock_guard lock(shared_->mutex);
    // Ids are unique across all events, not just within one. Handlers of the same event run in the
    // order they were added.
    const auto id = shared_->nextHandlerId++;
    shared_->handlers[std::move(event)].emplace_back(id, std::move(handler));
    return HandlerId{id};
}

void SocketIoClient::Off(const std::string& event, HandlerId id) {
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->handlers.find(event);
    if (it != shared_->handlers.end()) {
        // An unknown id removes nothing, and other handlers of the event keep their order.
        std::erase_if(it->second, [id](const auto& entry) { return entry.first == static_cast<std::uint64_t>(id); });
    }
}

void SocketIoClient::Off(const std::string& event) {
    std::lock_guard lock(shared_->mutex);
    shared_->handlers.erase(event);
}

void SocketIoClient::AllOff() {
    std::lock_guard lock(shared_->mutex);
    shared_->handlers.clear();
}

void SocketIoClient::Emit(const std::string& event, const sio::Json& args) {
    if (event.empty() || sio::IsReservedEventName(event)) {
        base::Log::Error(kLog, "cannot emit the reserved event name \"" + event + "\"");
        return;
    }
    // Encoded on the caller's thread, so the arguments need not outlive this call. In the
    // namespace "/", emitting "chat" with ["hi"] gives 42["chat","hi"].
    std::string text = "4" + sio::EncodeEvent(core_->options.nsp, event, args);
    asio::post(core_->io.Context(), [core = core_, text = std::move(text)]() mutable {
        core->Queue(std::move(text), std::nullopt, {});
    });
}

void SocketIoClient::Emit(const std::string& event, const sio::Json& args, SocketIoAckCallback callback,
                          std::optional<std::chrono::milliseconds> timeout) {
    if (event.empty() || sio::IsReservedEventName(event)) {
        base::Log::Error(kLog, "cannot emit the reserved event name \"" + event + "\"");
        if (callback) {
            // The failure is posted, not reported from inside this call, so the callback runs on
            // the executor just as it would for a real reply.
            shared_->executor->Post([weak = std::weak_ptr<Shared>(shared_), callback] {
                if (const auto shared = weak.lock(); shared && shared->alive) {
                    callback(SocketIoAckReply{false, "reserved event name", sio::Json::array()});
                }
            });
        }
        return;
    }
    // Without a callback no id is sent, so the server is not asked for an acknowledgement.
    if (!callback) {
        Emit(event, args);
        return;
    }
    const auto id = shared_->nextAckId++;
    {
        // The callback is registered before the emit is posted; otherwise a fast answer or a full
        // buffer could resolve the id before its entry exists, and the callback would never run.
        std::lock_guard lock(shared_->mutex);
        shared_->acks.emplace(id, std::move(callback));
        shared_->awaitedAcks.emplace(id, shared_->executor->Await());
    }
    std::string text = "4" + sio::EncodeEvent(core_->options.nsp, event, args, id);
    // The timeout is settled here, with the client's default when the caller gives none, but it
    // starts counting when Queue runs.
    asio::post(core_->io.Context(), [core = core_, text = std::move(text), id,
                                     wait = timeout.value_or(core_->options.ackTimeout)]() mutable {
        core->Queue(std::move(text), id, wait);
    });
}

}  // namespace net
