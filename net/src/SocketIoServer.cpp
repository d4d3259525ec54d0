/*
 * Serves Socket.IO over WebSocket-only Engine.IO 4. An accepted upgrade becomes a connection on
 * one I/O thread; its text frames go through OnFrame and OnPacket, and events are batched by
 * thread index and posted to the logic executor, where application handlers run. Joining a
 * namespace starts on the connection, runs the middlewares on the logic executor and returns to
 * the connection in FinishJoin. One mutex guards the namespace configuration, while stateMutex
 * guards the connection table, room membership and handshake buckets. Stopping closes the
 * registered connections and waits, within time limits, for them to end.
 */
#include <net/SocketIoServer.h>

#include "SocketIoServerCore.h"

#include <net/EngineIoCodec.h>

#include <openssl/rand.h>

#include <algorithm>
#include <condition_variable>
#include <iterator>

namespace net {

using sioserver::EngineConn;
using sioserver::kLog;
using sioserver::RandomId;
using sioserver::ServerSocket;

/// 20 characters of URL-safe base64 from 15 random bytes.
std::string sioserver::RandomId() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char bytes[15];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        static std::atomic<std::uint64_t> counter{0};
        const auto value = counter++ ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(value >> ((i % 8) * 8));
        }
    }
    std::string out;
    // Three bytes give 24 bits, cut into four 6-bit indexes. Bytes 00 10 83 (hex) split into 0, 1,
    // 2, 3 and yield "ABCD". Since 15 is a multiple of 3, no padding is needed and i + 2 stays in
    // range.
    for (std::size_t i = 0; i < sizeof bytes; i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    return out;
}

namespace {

// The code in the body is the Engine.IO error number and is separate from the HTTP status: a
// rate-limited handshake gets status 429 with code 4.
HttpResponse EngineError(unsigned status, int code, std::string_view message) {
    HttpResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = sio::DumpJson(sio::Json{{"code", code}, {"message", message}});
    return response;
}

// The root namespace is implied on the wire, any other is written out with a comma: "/chat" gives
// "/chat,", so its refusal starts with "44/chat,".
std::string NamespacePrefix(const std::string& nsp) { return nsp == "/" ? std::string() : nsp + ","; }

/// Empties a parsed value's arrays and objects from the leaves up, so destroying it needs none
/// of the library's temporary stacks (one allocation for each array or object otherwise).
/// Parsed values are no deeper than the reader allows.
/// The containers are walked directly: the library's iterators cost more than the walk.
void EmptyFromLeaves(sio::Json& value) {
    if (value.is_array()) {
        auto& items = value.get_ref<sio::Json::array_t&>();
        for (auto& item : items) {
            if (item.is_structured()) EmptyFromLeaves(item);
        }
        // The nested containers are already empty here, so clearing this level has nothing deep
        // left to destroy.
        items.clear();
    } else if (value.is_object()) {
        auto& members = value.get_ref<sio::Json::object_t&>();
        for (auto& member : members) {
            if (member.second.is_structured()) EmptyFromLeaves(member.second);
        }
        members.clear();
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void SocketIoServer::Core::FlushLogic(std::size_t index) {
    // Posts one I/O thread's pending items to the logic executor as a single job. Two vectors are
    // recycled: the one the logic side has finished with is emptied here and becomes the new
    // pending list, keeping its capacity.
    LogicBatch& batch = *batches[index];
    batch.flushPosted = false;
    if (batch.items.empty()) {
        return;
    }
    std::vector<LogicItem> items;
    {
        // The lock covers just the swap, so the logic executor is not held up while the old
        // arguments are freed below.
        std::lock_guard lock(batch.spentMutex);
        items.swap(batch.spent);
    }
    for (auto& item : items) EmptyFromLeaves(item.args);
    items.clear();  // the last batch's arguments, freed where they were allocated
    // After this swap the local vector holds the pending work and batch.items is the emptied one,
    // ready for new events.
    items.swap(batch.items);
    // The job carries the core weakly and the batch by index, because the batch belongs to the
    // core and must not be touched once the core is gone.
    logic->Post([weak = weak_from_this(), index, items = std::move(items)]() mutable {
        const sioserver::Outbox::Scope gather;  // what the handlers send leaves in one job per thread
        const auto self = weak.lock();
        for (auto& item : items) {
            // Tested before each item, so a stop in the middle of a batch takes effect at the next
            // item; the rest are dropped without being dispatched.
            if (!self || !self->alive) {
                return;
            }
            if (item.job) {
                item.job();
                item.job = nullptr;  // jobs and sockets are let go of here, as before
            } else {
                item.socket->Dispatch(item.event, item.args, item.ack);
                item.socket.reset();
            }
        }
        LogicBatch& batch = *self->batches[index];
        std::lock_guard lock(batch.spentMutex);
        // The logic side can finish two batches before the next flush collects the first. The
        // second is then appended, so that the first batch's arguments still wait for FlushLogic
        // to free them.
        if (batch.spent.empty()) {
            batch.spent.swap(items);
        } else {
            std::move(items.begin(), items.end(), std::back_inserter(batch.spent));
        }
    });
}

// A token bucket for each remote address, refilled from elapsed time instead of by a timer. With a
// burst of 10 and 2 handshakes per second, a new address may make 10 at once, and after running
// dry it earns another after half a second.
bool SocketIoServer::Core::AllowHandshake(const std::string& address) {
    std::lock_guard lock(stateMutex);
    const auto now = std::chrono::steady_clock::now();
    // Idle entries are swept only once the table has passed 10000 addresses, which keeps the scan
    // out of ordinary handshakes.
    if (buckets.size() > 10000) {
        std::erase_if(buckets, [&](const auto& entry) { return now - entry.second.last > std::chrono::minutes(1); });
    }
    auto [it, inserted] = buckets.try_emplace(address, Bucket{options.handshakeBurst, now});
    Bucket& bucket = it->second;
    if (!inserted) {
        const double elapsed = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(options.handshakeBurst, bucket.tokens + elapsed * options.handshakesPerSecond);
        // Updated even when the handshake is then refused, since the elapsed time has already been
        // turned into tokens and must not be counted twice. Fractions of a token are kept for the
        // next attempt.
        bucket.last = now;
    }
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

// Vets the request, creates the connection and hands the upgrade to the WebSocket layer. The rate
// check comes last because it spends a token: a request refused for its transport, version or
// session id does not use up its address's burst.
void SocketIoServer::Core::OnUpgrade(WebSocketUpgrade upgrade) {
    const HttpServerRequest& request = upgrade.Request();
    if (stopped) {
        upgrade.Reject(EngineError(503, 4, "Server shutting down"));
        return;
    }
    if (request.Query("transport") != "websocket") {
        upgrade.Reject(EngineError(400, 0, "Transport unknown"));
        return;
    }
    if (request.Query("EIO") != "4") {
        upgrade.Reject(EngineError(400, 5, "Unsupported protocol version"));
        return;
    }
    if (!request.Query("sid").empty()) {
        // Sessions start on the WebSocket here; there is no polling session to upgrade.
        upgrade.Reject(EngineError(400, 1, "Session ID unknown"));
        return;
    }
    if (!AllowHandshake(request.remoteAddress)) {
        base::Log::Warning(kLog, "too many handshakes from " + request.remoteAddress);
        upgrade.Reject(EngineError(429, 4, "Too many handshakes"));
        return;
    }
    const std::size_t threadIndex = NextThread();
    IoThread& thread = threads[threadIndex].get();
    // The thread index is kept with the connection because it selects the batch its events are
    // queued in.
    auto conn = std::make_shared<EngineConn>(thread, threadIndex, RandomId(), request);
    std::weak_ptr<EngineConn> weakConn = conn;
    std::weak_ptr<Core> weakCore = weak_from_this();
    WebSocketOptions wsOptions;
    wsOptions.maxMessageSize = options.maxPayload;
    WebSocket::Handlers handlers;
    // The connection owns its WebSocket, so a strong reference to the connection in these handlers
    // would form a cycle and keep both alive.
    handlers.onMessageView = [weakCore, weakConn](std::string_view message, bool binary) {
        auto core = weakCore.lock();
        auto conn = weakConn.lock();
        if (core && conn) {
            core->OnFrame(conn, message, binary);
        }
    };
    handlers.onClose = [weakCore, weakConn](const WebSocketClosed& closed) {
        auto core = weakCore.lock();
        auto conn = weakConn.lock();
        if (core && conn) {
            if (closed.code == close_code::kTooBig) {
                base::Log::Warning(kLog, "message above the payload limit from " + conn->request->remoteAddress);
            }
            // This text becomes the disconnect reason that the connection's sockets report to
            // their handlers.
            core->CloseConn(conn, closed.code == close_code::kTooBig ? "transport error" : "transport close");
        }
    };
    WebSocket::Accept(thread, std::move(upgrade), wsOptions, std::make_shared<base::InlineExecutor>(), std::move(handlers),
                      [weakCore, conn](std::shared_ptr<WebSocket> ws, const std::string& error) {
                          // This callback's strong reference keeps the connection alive until
                          // conns holds it; the handlers above hold it weakly.
                          auto core = weakCore.lock();
                          if (!ws || !core) {
                              if (!error.empty()) {
                                  base::Log::Warning(kLog, error);
                              }
                              return;
                          }
                          conn->ws = std::move(ws);
                          {
                              std::lock_guard lock(core->stateMutex);
                              // Stop sets the flag and copies conns under this same mutex. A
                              // connection is therefore either in the table in time for that copy
                              // or sees the flag here and stays out of the table.
                              if (!core->stopped) {
                                  core->conns[conn->sid] = conn;
                                  ++core->connectionCount;
                              }
                          }
                          if (core->stopped) {
                              conn->ws->Close(close_code::kGoingAway, "server shutting down");
                              return;
                          }
                          eio::Handshake handshake{conn->sid, {}, core->options.pingInterval,
                                                   core->options.pingTimeout, core->options.maxPayload};
                          // The "0" marks the Engine.IO open packet. It has to be the first thing
                          // sent, as it gives the client its session id, the heartbeat times and
                          // the payload limit.
                          conn->Send("0" + eio::EncodeHandshake(handshake));
                          core->SchedulePing(conn);
                          conn->connectTimer.expires_after(core->options.connectTimeout);
                          conn->connectTimer.async_wait(
                              [weakCore, weakConn = std::weak_ptr<EngineConn>(conn)](const boost::system::error_code& ec) {
                                  auto core = weakCore.lock();
                                  auto conn = weakConn.lock();
                                  // A join still waiting for its middleware counts as activity, so
                                  // a slow check does not get the connection closed here.
                                  if (!ec && core && conn && conn->sockets.empty() && conn->joining.empty()) {
                                      base::Log::Info(kLog, "no namespace joined in time: closing " + conn->sid);
                                      core->CloseConn(conn, "connect timeout");
                                  }
                              });
                      });
}

// Runs one heartbeat round: wait for the interval, send a ping, then allow the timeout for the
// pong. The next round starts when OnFrame sees the pong, so one ping is outstanding at a time.
// With an interval of 25 s and a timeout of 20 s, a peer that falls silent is closed 45 s after
// its last pong.
void SocketIoServer::Core::SchedulePing(const std::shared_ptr<EngineConn>& conn) {
    std::weak_ptr<EngineConn> weakConn = conn;
    std::weak_ptr<Core> weakCore = weak_from_this();
    conn->pingTimer.expires_after(options.pingInterval);
    conn->pingTimer.async_wait([weakCore, weakConn](const boost::system::error_code& ec) {
        auto core = weakCore.lock();
        auto conn = weakConn.lock();
        // Cancelling a timer does not recall a handler that is already queued with success, so the
        // closed flag is tested as well as the error code.
        if (ec || !core || !conn || conn->closed) {
            return;
        }
        conn->Send("2");
        conn->pongTimer.expires_after(core->options.pingTimeout);
        conn->pongTimer.async_wait([weakCore, weakConn](const boost::system::error_code& ec) {
            auto core = weakCore.lock();
            auto conn = weakConn.lock();
            if (!ec && core && conn) {
                core->CloseConn(conn, "ping timeout");
            }
        });
    });
}

void SocketIoServer::Core::OnFrame(const std::shared_ptr<EngineConn>& conn, std::string_view frame, bool binary) {
    if (conn->closed) {
        return;
    }
    // Messages, nearly all the traffic, are read where they lie instead of copied out first.
    if (!binary && !frame.empty() && frame.front() == static_cast<char>(eio::PacketType::Message)) {
        OnPacket(conn, frame.substr(1));
        return;
    }
    std::string error;
    // What gets this far is control packets, binary frames and empty frames; text messages have
    // returned above.
    const auto packet = eio::Decode(frame, binary, &error);
    if (!packet) {
        base::Log::Warning(kLog, "malformed packet from " + conn->request->remoteAddress + ": " + error);
        CloseConn(conn, "parse error");
        return;
    }
    switch (packet->type) {
        case eio::PacketType::Pong:
            conn->pongTimer.cancel();
            SchedulePing(conn);
            return;
        // In Engine.IO 4 the server pings and the client answers, so a ping from the client is a
        // protocol error.
        case eio::PacketType::Ping:
            base::Log::Warning(kLog, "invalid heartbeat direction from " + conn->request->remoteAddress);
            CloseConn(conn, "transport error");
            return;
        case eio::PacketType::Close:
            CloseConn(conn, "transport close");
            return;
        case eio::PacketType::Message:
            if (packet->binary) {
                base::Log::Warning(kLog, "binary packets are not supported: closing " + conn->sid);
                CloseConn(conn, "parse error");
                return;
            }
            OnPacket(conn, packet->data);
            return;
        // Packet types not named above are ignored and the connection stays open.
        default:
            return;
    }
}

// Decodes one Socket.IO packet and routes it by namespace. A malformed or binary packet closes the
// whole connection with all its namespaces, whereas a packet for a namespace that is not joined is
// merely dropped.
void SocketIoServer::Core::OnPacket(const std::shared_ptr<EngineConn>& conn, std::string_view text) {
    std::string error;
    auto packet = sio::Decode(text, &error);
    if (!packet) {
        base::Log::Warning(kLog, "malformed Socket.IO packet from " + conn->request->remoteAddress + ": " + error);
        CloseConn(conn, "parse error");
        return;
    }
    if (packet->type == sio::PacketType::BinaryEvent || packet->type == sio::PacketType::BinaryAck) {
        base::Log::Warning(kLog, "binary packets are not supported: closing " + conn->sid);
        CloseConn(conn, "parse error");
        return;
    }
    // Handled before the lookup, because a namespace being joined has no entry in conn->sockets
    // yet.
    if (packet->type == sio::PacketType::Connect) {
        OnConnect(conn, *packet);
        return;
    }
    const auto it = conn->sockets.find(packet->nsp);
    if (it == conn->sockets.end()) {
        return;  // not joined: ignored, as the reference server does
    }
    // A copy, not a reference into the map: RemoveSocket erases that entry while it is still using
    // the socket.
    auto socket = it->second;
    switch (packet->type) {
        case sio::PacketType::Disconnect:
            RemoveSocket(socket, "client namespace disconnect");
            return;
        case sio::PacketType::Ack:
            if (packet->id) {  // an acknowledgement of nothing is ignored, as the reference does
                socket->OnAck(*packet->id, std::move(packet->data));
            }
            return;
        case sio::PacketType::Event: {
            // Needs the data to be an array that starts with a string; get_ref throws on any other
            // type. The name is moved out, so element 0 is spent from here on.
            std::string name = std::move(packet->data[0].get_ref<std::string&>());
            // Answered straight from here, so the measured round trip leaves out the wait for the
            // logic executor. The reply is an empty array: for id 7 in "/chat" it reads
            // 43/chat,7[]. A probe sent without an id is handled as an ordinary event.
            if (packet->id && name == options.rttProbeEvent) {
                conn->Send(sio::EncodeAck(socket->Namespace(), *packet->id, sio::Json::array(), "4"));
                return;
            }
            // The arguments are what follows the name, taken where they were parsed.
            packet->data.erase(packet->data.begin());
            sio::Json args = std::move(packet->data);
            SocketIoAck ack;
            if (packet->id) {
                // The answer is written into its frame where it is made, from the handler's
                // own arguments: no copy of them, and no JSON value goes back to this thread.
                ack = SocketIoAck::Writing(
                    [weak = std::weak_ptr<ServerSocket>(socket), id = *packet->id](const sio::Json& reply) {
                        // An application may keep the acknowledgement for later. Holding the
                        // socket weakly means this does not keep it alive, and an answer given
                        // after the socket is gone is dropped.
                        if (auto s = weak.lock()) {
                            auto frame = sioserver::FrameRing::ForThisThread().Take();
                            sio::EncodeAckInto(*frame, s->Namespace(), id, reply, "4");
                            s->SendRaw(std::move(frame));
                        }
                    });
            }
            // Appending to the list of the connection's thread preserves arrival order, and
            // FlushLogic's job dispatches the items in that order.
            Batch(conn->threadIndex).items.push_back(
                LogicItem{nullptr, std::move(socket), std::move(name), std::move(args), std::move(ack)});
            return;
        }
        default:
            return;
    }
}

// Starts a join. The namespace is reserved in conn->joining, the middlewares and the connection
// handler run on the logic executor, and FinishJoin settles the outcome back on the connection. A
// second CONNECT for a namespace that is joined or being joined is logged and ignored.
void SocketIoServer::Core::OnConnect(const std::shared_ptr<EngineConn>& conn, sio::Packet& packet) {
    if (conn->sockets.contains(packet.nsp) || conn->joining.contains(packet.nsp)) {
        base::Log::Warning(kLog, "namespace " + packet.nsp + " joined twice by " + conn->sid);
        return;
    }
    NamespaceConfig config;
    {
        std::lock_guard lock(mutex);
        const auto it = namespaces.find(packet.nsp);
        if (it == namespaces.end()) {
            conn->Send("44" + NamespacePrefix(packet.nsp) + R"({"message":"Invalid namespace"})");
            return;
        }
        // The configuration is copied so that application code runs without the mutex held;
        // handlers registered later apply to later joins.
        config = it->second;
    }
    auto socket = std::make_shared<ServerSocket>(weak_from_this(), conn, packet.nsp,
                                                 packet.HasData() ? std::move(packet.data) : sio::Json::object());
    // Blocks a second join while the middlewares run and holds off the connect timeout. FinishJoin
    // lifts it.
    conn->joining.insert(packet.nsp);
    PostLogic([self = shared_from_this(), conn, socket, config = std::move(config)] {
        std::optional<sio::Json> refusal;
        // Middlewares run in the order they were registered and the first refusal ends the loop.
        // An empty optional means the socket may pass.
        for (const auto& middleware : config.middlewares) {
            try {
                refusal = middleware(socket);
            } catch (const std::exception& e) {
                base::Log::Exception(kLog, std::string("middleware failed: ") + e.what());
                // The client gets a general message; the exception's own text goes to the log
                // alone.
                refusal = sio::Json{{"message", "Internal error"}};
            }
            if (refusal) {
                break;
            }
        }
        auto finish = [self, conn, socket, onConnection = config.onConnection](std::optional<sio::Json> verdict) {
            // Queued before anything the connection handler sends, so CONNECT goes out first.
            conn->Post([self, conn, socket, verdict] { self->FinishJoin(conn, socket, verdict); });
            // The handler may run before FinishJoin has marked the socket connected. Joining rooms
            // from it still works, because JoinRoom tests removed_ and not connected_.
            if (!verdict && onConnection) {
                try {
                    onConnection(socket);
                } catch (const std::exception& e) {
                    base::Log::Exception(kLog, std::string("connection handler failed: ") + e.what());
                }
            }
        };
        // The asynchronous middleware is consulted only after the synchronous ones have all
        // passed.
        if (refusal || !config.asyncMiddleware) {
            finish(std::move(refusal));
            return;
        }
        // The verdict may come from any thread, once; the join goes on on the logic executor.
        auto given = std::make_shared<std::atomic<bool>>(false);
        std::weak_ptr<Core> weak = self;
        JoinVerdict verdict = [weak, given, finish](std::optional<sio::Json> answer) {
            // The exchange lets the first answer through and drops later ones, whichever threads
            // they come from.
            if (given->exchange(true)) return;
            if (auto core = weak.lock()) {
                core->PostLogic([finish, answer = std::move(answer)]() mutable { finish(std::move(answer)); });
            }
        };
        try {
            config.asyncMiddleware(socket, verdict);
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, std::string("middleware failed: ") + e.what());
            // Passes the same gate as a normal answer, so if the middleware had already given its
            // verdict before throwing, that verdict stands.
            verdict(sio::Json{{"message", "Internal error"}});
        }
    });
}

void SocketIoServer::Core::FinishJoin(const std::shared_ptr<EngineConn>& conn,
                                      const std::shared_ptr<ServerSocket>& socket, std::optional<sio::Json> refusal) {
    // Lifted whatever the outcome, so a refused client may try the namespace again on the same
    // connection.
    conn->joining.erase(socket->Namespace());
    if (refusal) {
        if (!conn->closed) {
            sio::Packet error;
            error.type = sio::PacketType::ConnectError;
            error.nsp = socket->Namespace();
            // Objects and strings are passed on as the middleware gave them. Any other value, such
            // as a number or an array, is replaced by the "Not authorized" object.
            error.data = refusal->is_object() || refusal->is_string() ? std::move(*refusal)
                                                                        : sio::Json{{"message", "Not authorized"}};
            conn->Send("4" + sio::Encode(error));
        }
        return;
    }
    if (conn->closed) {
        // The connection handler already saw this socket: tell it the socket is gone.
        RemoveSocket(socket, conn->closeReason);
        return;
    }
    conn->sockets[socket->Namespace()] = socket;
    {
        // The flag and the namespace entry change under one lock, so a broadcast finds the socket
        // only once it is marked connected.
        std::lock_guard lock(stateMutex);
        socket->connected_ = true;
        nsStates[socket->Namespace()].sockets[socket->Id()] = socket;
    }
    conn->connectTimer.cancel();
    // The sid here is the socket's own id, which differs from the connection's session id, so a
    // client in two namespaces gets two of them.
    conn->Send("40" + NamespacePrefix(socket->Namespace()) + sio::DumpJson(sio::Json{{"sid", socket->Id()}}));
    // Each socket sits in a room named after its id, which lets EmitToRoom reach a single client.
    JoinRoom(socket, socket->Id());
}

// Membership is kept twice, as the socket's set of rooms for leaving and the room's map of sockets
// for sending. Both sides must change together under stateMutex.
void SocketIoServer::Core::JoinRoom(const std::shared_ptr<ServerSocket>& socket, const std::string& room) {
    std::lock_guard lock(stateMutex);
    // A handler may still ask to join after the socket was removed. Recording it then would leave
    // an entry that no later cleanup takes out.
    if (socket->removed_) {
        return;
    }
    socket->rooms_.insert(room);
    nsStates[socket->Namespace()].rooms[room][socket->Id()] = socket;
}

void SocketIoServer::Core::LeaveRoom(const std::shared_ptr<ServerSocket>& socket, const std::string& room) {
    std::lock_guard lock(stateMutex);
    LeaveRoomLocked(socket, room);
}

// The caller must hold stateMutex. RemoveSocket already holds it while going through the rooms, so
// taking the lock is left to LeaveRoom. Leaving a room the socket is not in does nothing.
void SocketIoServer::Core::LeaveRoomLocked(const std::shared_ptr<ServerSocket>& socket, const std::string& room) {
    if (!socket->rooms_.erase(room)) {
        return;
    }
    auto& rooms = nsStates[socket->Namespace()].rooms;
    if (const auto it = rooms.find(room); it != rooms.end()) {
        it->second.erase(socket->Id());
        // The last member takes the room with it, so rooms that were used once do not pile up.
        if (it->second.empty()) {
            rooms.erase(it);
        }
    }
}

// The common way out for a client's disconnect, a closed connection and a join that finished too
// late. Apart from the part under stateMutex it touches conn->sockets and the acknowledgement
// timers without a lock, so it belongs on the connection's thread.
void SocketIoServer::Core::RemoveSocket(const std::shared_ptr<ServerSocket>& socket, const std::string& reason) {
    {
        std::lock_guard lock(stateMutex);
        // The exchange lets the first call through and turns repeats into no-ops, so the farewell
        // is posted once.
        if (socket->removed_.exchange(true)) {
            return;
        }
        socket->connected_ = false;
        // Goes through a copy, since LeaveRoomLocked erases from rooms_ and would invalidate the
        // iterator.
        for (const auto& room : std::set<std::string>(socket->rooms_)) {
            LeaveRoomLocked(socket, room);
        }
        nsStates[socket->Namespace()].sockets.erase(socket->Id());
    }
    if (auto conn = socket->conn_.lock()) {
        conn->sockets.erase(socket->Namespace());
    }
    for (auto& [id, timer] : socket->ackTimers_) {
        timer->cancel();
    }
    socket->ackTimers_.clear();
    PostFarewell(socket, reason);
}

void SocketIoServer::Core::PostFarewell(const std::shared_ptr<ServerSocket>& socket, const std::string& reason) {
    // Handlers often hold their own socket. Whether the job runs or is dropped (server stopped,
    // executor closed), the socket lets go of them afterwards, so nothing keeps itself alive.
    struct Farewell {
        std::shared_ptr<ServerSocket> socket;
        ~Farewell() {
            if (socket) {
                socket->Release();
            }
        }
    };
    // Shared, so that copying the job does not run the destructor early: Release is called when
    // the last copy goes, which is after Disconnected if the job ran.
    auto farewell = std::make_shared<Farewell>();
    farewell->socket = socket;
    PostLogicFrom(socket->threadIndex_, [farewell, reason] { farewell->socket->Disconnected(reason); });
}

// Ends a connection once, whatever the cause: timers, table entry, sockets, then the WebSocket.
void SocketIoServer::Core::CloseConn(const std::shared_ptr<EngineConn>& conn, const std::string& reason) {
    if (conn->closed) {
        return;
    }
    // Set before anything else, because closing the WebSocket can lead back here through onClose,
    // and that second call must return at once and leave the first reason in place.
    conn->closed = true;
    conn->closeReason = reason;
    conn->pingTimer.cancel();
    conn->pongTimer.cancel();
    conn->connectTimer.cancel();
    {
        std::lock_guard lock(stateMutex);
        // A connection that never reached the table was never counted, so the counter drops only
        // when something was erased.
        if (conns.erase(conn->sid) > 0) {
            --connectionCount;
        }
    }
    // Copied because RemoveSocket erases from conn->sockets during the loop.
    const auto sockets = conn->sockets;
    for (const auto& [nsp, socket] : sockets) {
        RemoveSocket(socket, reason);
    }
    if (conn->ws) {
        // The close code depends on the exact reason text, so the string passed by Stop and this
        // one must stay the same.
        conn->ws->Close(reason == "server shutting down" ? close_code::kGoingAway : close_code::kNormal);
    }
}

// ---------------------------------------------------------------------------------------------

SocketIoServer::SocketIoServer(IoThread& io, std::shared_ptr<base::Executor> logic, Options options)
    : SocketIoServer(std::vector<std::reference_wrapper<IoThread>>{io}, std::move(logic), std::move(options)) {}

SocketIoServer::SocketIoServer(std::vector<std::reference_wrapper<IoThread>> ioThreads,
                               std::shared_ptr<base::Executor> logic, Options options)
    : core_(std::make_shared<Core>(std::move(ioThreads), std::move(logic), std::move(options))) {}

// Sends one encoded frame to a room or, when room is null, to the whole namespace. The text is
// shared by the recipients, not encoded again for each. An unknown namespace or room sends
// nothing.
void SocketIoServer::Core::SendToMembers(const std::string& nsp, const std::string* room,
                                         const std::shared_ptr<const std::string>& text) {
    std::vector<std::shared_ptr<EngineConn>> targets;
    {
        std::lock_guard lock(stateMutex);
        const auto it = nsStates.find(nsp);
        if (it == nsStates.end()) {
            return;
        }
        const auto collect = [&targets](const auto& sockets) {
            for (const auto& [id, socket] : sockets) {
                // The socket refers to its connection weakly; one that has gone is skipped, and
                // the strong reference taken here keeps the others alive until their send below.
                if (auto conn = socket->conn_.lock(); conn && conn->ws) {
                    targets.push_back(std::move(conn));
                }
            }
        };
        if (!room) {
            collect(it->second.sockets);
        } else if (const auto members = it->second.rooms.find(*room); members != it->second.rooms.end()) {
            collect(members->second);
        }
    }
    // Each send is queued on its connection's thread after what this caller sent it before.
    for (const auto& conn : targets) {
        conn->Send(text);
    }
}

// Harmless after an explicit Stop, since the stopped flag makes a second call return early.
SocketIoServer::~SocketIoServer() { Stop(); }

void SocketIoServer::Mount(HttpListener& listener, std::string path) {
    std::weak_ptr<Core> weak = core_;
    // The route holds the core weakly, so a listener that outlives the server does not keep it
    // alive. Plain requests are always refused: EIO=3 with transport=polling gets code 5, and
    // EIO=4 with any transport gets code 0.
    listener.RouteUpgrade(
        std::move(path),
        [weak](WebSocketUpgrade upgrade) {
            if (auto core = weak.lock()) {
                core->OnUpgrade(std::move(upgrade));
            }
        },
        [](HttpServerRequest request, HttpRespond respond) {
            // Long-polling is not offered: every plain request names a transport we do not have.
            respond(request.Query("EIO") == "4" || request.Query("transport") != "polling"
                        ? EngineError(400, 0, "Transport unknown")
                        : EngineError(400, 5, "Unsupported protocol version"));
        });
}

// Registering anything for a namespace creates it, and OnConnect refuses namespaces that were not
// created this way. A second handler replaces the first.
void SocketIoServer::OnConnection(const std::string& nsp, ConnectionHandler handler) {
    std::lock_guard lock(core_->mutex);
    core_->namespaces[nsp].onConnection = std::move(handler);
}

void SocketIoServer::Use(const std::string& nsp, Middleware middleware) {
    std::lock_guard lock(core_->mutex);
    core_->namespaces[nsp].middlewares.push_back(std::move(middleware));
}

// There is one asynchronous middleware for a namespace, so a later call replaces it, whereas Use
// adds to a list.
void SocketIoServer::UseAsync(const std::string& nsp, AsyncMiddleware middleware) {
    std::lock_guard lock(core_->mutex);
    core_->namespaces[nsp].asyncMiddleware = std::move(middleware);
}

// The packet is encoded once, on the caller's thread; the "4" puts the Engine.IO message type in
// front, so the text is a complete frame.
void SocketIoServer::EmitToAll(const std::string& event, const sio::Json& args, const std::string& nsp) {
    core_->SendToMembers(nsp, nullptr, std::make_shared<const std::string>(sio::EncodeEvent(nsp, event, args, std::nullopt, "4")));
}

void SocketIoServer::EmitToRoom(const std::string& room, const std::string& event, const sio::Json& args,
                                const std::string& nsp) {
    core_->SendToMembers(nsp, &room, std::make_shared<const std::string>(sio::EncodeEvent(nsp, event, args, std::nullopt, "4")));
}

// Shuts down in stages: drop queued logic work, refuse new connections, close the existing ones on
// their own threads, then wait for the WebSockets to end. The two waits are limited to 5 and 3
// seconds.
void SocketIoServer::Stop() {
    // Cleared first, so logic batches that are queued or running stop before their next item.
    core_->alive = false;
    if (auto* outbox = sioserver::Outbox::Current()) {
        outbox->HandOver();  // what a handler sent before stopping goes before the close
    }
    std::vector<std::shared_ptr<EngineConn>> conns;
    {
        std::lock_guard lock(core_->stateMutex);
        if (core_->stopped.exchange(true)) {
            return;
        }
        // Collected into a separate list because CloseConn takes stateMutex and erases from conns.
        for (const auto& [sid, conn] : core_->conns) {
            conns.push_back(conn);
        }
    }
    // Each connection is closed on its own thread; wait for all of them, within a bound.
    struct Latch {
        std::mutex mutex;
        std::condition_variable done;
        std::size_t left = 0;
    };
    // Shared with the posted jobs, which may still run after the wait has timed out and this
    // function has returned.
    auto latch = std::make_shared<Latch>();
    for (const auto& conn : conns) {
        // Posting would not work in either case: the current thread would wait for a job that only
        // it can run, and a stopped context runs no jobs.
        if (conn->thread.IsCurrent() || conn->thread.Context().stopped()) {
            core_->CloseConn(conn, "server shutting down");
            continue;
        }
        {
            std::lock_guard lock(latch->mutex);
            // Counted before the post, so a job that runs at once finds its own entry to take off.
            ++latch->left;
        }
        asio::post(conn->thread.Context(), [core = core_, conn, latch] {
            core->CloseConn(conn, "server shutting down");
            std::lock_guard lock(latch->mutex);
            if (--latch->left == 0) {
                latch->done.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(latch->mutex);
        // The condition is tested before sleeping, so with nothing posted, or all jobs already
        // done, this returns at once.
        if (!latch->done.wait_for(lock, std::chrono::seconds(5), [&] { return latch->left == 0; })) {
            base::Log::Warning(kLog, "server stop timed out");
        }
    }
    // The close frames are queued; they must be written before the owner may tear the I/O
    // threads down, however busy those are.
    std::vector<std::shared_ptr<WebSocket>> closing;
    for (const auto& conn : conns) {
        if (conn->thread.IsCurrent()) return;  // its close can only go on once we return
        if (conn->ws) closing.push_back(conn->ws);
    }
    if (!WebSocket::WaitEnded(closing, std::chrono::seconds(3))) {
        base::Log::Warning(kLog, "some connections did not finish closing at stop");
    }
}

// Counts registered connections, not sockets: a client joined to two namespaces over one
// connection counts once.
std::size_t SocketIoServer::ConnectionCount() const noexcept { return core_->connectionCount; }

}  // namespace net
