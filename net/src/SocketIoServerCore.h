// The Socket.IO server's shared state and the types of one connection and of one namespace
// membership on it, for the files that implement the server.
#pragma once

#include <net/IoThread.h>
#include <net/SocketIoServer.h>
#include <net/WebSocket.h>

#include <base/Log.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace net {

namespace asio = boost::asio;

namespace sioserver {

inline constexpr std::string_view kLog = "net.socketio.server";

/// 20 characters of URL-safe base64 from 15 random bytes.
std::string RandomId();

struct EngineConn;
class ServerSocket;

/// Frame buffers reused by the thread that builds its packets (one ring per thread). A frame
/// handed to a socket comes back once the socket has written it and let go (the ring then holds
/// the only reference), so a packet neither allocates here nor is freed on the I/O thread,
/// where freeing another thread's memory contends for that thread's heap.
class FrameRing {
public:
    /// An empty buffer; the caller fills it and passes it on.
    std::shared_ptr<std::string> Take() {
        for (std::size_t probe = 0; probe < kProbes && !ring_.empty(); ++probe) {
            auto& slot = ring_[next_++ % ring_.size()];
            if (slot.use_count() == 1) {
                // the socket's last use of it happened before its reference was released
                std::atomic_thread_fence(std::memory_order_acquire);
                if (slot->capacity() > kLargestKept) {
                    slot = std::make_shared<std::string>();
                }
                slot->clear();
                return slot;
            }
        }
        auto fresh = std::make_shared<std::string>();
        if (ring_.size() < kSlots) {
            ring_.push_back(fresh);
        }
        return fresh;
    }

    static FrameRing& ForThisThread() {
        thread_local FrameRing ring;
        return ring;
    }

private:
    static constexpr std::size_t kProbes = 4;
    static constexpr std::size_t kSlots = 2048;         // frames in flight from one thread
    static constexpr std::size_t kLargestKept = 2048;  // bytes; a bigger buffer is let go after use
    std::vector<std::shared_ptr<std::string>> ring_;
    std::size_t next_ = 0;
};

/// What a batch of the logic executor sends and posts to connections, gathered by I/O thread
/// and handed over in one job per thread when the batch ends, instead of one hand-over (a
/// lock, and often a wake-up) for every send. Each thread's items keep their order; outside
/// a batch everything goes at once.
class Outbox {
public:
    /// The outbox gathering on this thread, or null.
    static Outbox* Current() noexcept { return Slot(); }

    /// Gathers on this thread while it lives, then hands everything over. A scope inside
    /// another joins the outer one.
    class Scope {
    public:
        Scope() : owner_(Slot() == nullptr) {
            if (owner_) Slot() = &Local();
        }
        ~Scope() {
            if (!owner_) return;
            Slot() = nullptr;
            Local().HandOver();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const bool owner_;
    };

    void Send(IoThread& thread, std::shared_ptr<EngineConn> conn, std::shared_ptr<const std::string> frame) {
        For(thread).push_back(Item{std::move(conn), std::move(frame), nullptr});
    }
    void Post(IoThread& thread, base::Job job) { For(thread).push_back(Item{nullptr, nullptr, std::move(job)}); }
    /// Hands over what was gathered so far.
    void HandOver();

private:
    struct Item {
        std::shared_ptr<EngineConn> conn;
        std::shared_ptr<const std::string> frame;  // sent to `conn`; without one, `job` runs
        base::Job job;
    };

    static Outbox*& Slot() noexcept {
        thread_local Outbox* current = nullptr;
        return current;
    }
    static Outbox& Local() {
        thread_local Outbox outbox;
        return outbox;
    }

    std::vector<Item>& For(IoThread& thread) {
        for (auto& [io, items] : byThread_) {
            if (io == &thread) return items;
        }
        auto& items = byThread_.emplace_back(&thread, std::vector<Item>{}).second;
        items.reserve(kItemsAtFirst);  // a batch's answers to one thread, without regrowing for each
        return items;
    }

    static constexpr std::size_t kItemsAtFirst = 16;

    // only for the length of one batch: the threads it sent to, in first-use order
    std::vector<std::pair<IoThread*, std::vector<Item>>> byThread_;
};

}  // namespace sioserver

struct SocketIoServer::Core : std::enable_shared_from_this<SocketIoServer::Core> {
    using EngineConn = sioserver::EngineConn;
    using ServerSocket = sioserver::ServerSocket;

    Core(std::vector<std::reference_wrapper<IoThread>> ioThreads, std::shared_ptr<base::Executor> logicExecutor,
         Options opts)
        : threads(std::move(ioThreads)), logic(std::move(logicExecutor)), options(std::move(opts)) {
        namespaces["/"];
        for (std::size_t i = 0; i < threads.size(); ++i) batches.push_back(std::make_unique<LogicBatch>());
    }

    /// Connections are spread over the I/O threads in turn: the index of the next one.
    std::size_t NextThread() { return nextThread++ % threads.size(); }

    struct NamespaceConfig {
        ConnectionHandler onConnection;
        std::vector<Middleware> middlewares;
        AsyncMiddleware asyncMiddleware;
    };
    struct NamespaceState {
        std::unordered_map<std::string, std::shared_ptr<ServerSocket>> sockets;
        std::unordered_map<std::string, std::map<std::string, std::shared_ptr<ServerSocket>>> rooms;
    };
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point last;
    };

    std::vector<std::reference_wrapper<IoThread>> threads;
    std::atomic<std::size_t> nextThread{0};
    /// What an I/O thread's turn has for the logic executor, handed over in one job at the end
    /// of the turn instead of one hand-over (a lock and often a wake-up) per packet. One per I/O
    /// thread, touched only there.
    /// A job, or (no job) an event for `socket`'s handlers, kept in place so an event costs no
    /// job of its own.
    struct LogicItem {
        base::Job job;
        std::shared_ptr<ServerSocket> socket;
        std::string event;
        sio::Json args;
        SocketIoAck ack;
    };
    struct LogicBatch {
        std::vector<LogicItem> items;
        bool flushPosted = false;
        /// Items the logic thread has run, handed back so that what this I/O thread allocated
        /// for them (parsed arguments, answers) is freed here: freeing it on the logic thread
        /// contends for this thread's heap. Shared by the two threads, under `spentMutex`.
        std::mutex spentMutex;
        std::vector<LogicItem> spent;
    };
    std::vector<std::unique_ptr<LogicBatch>> batches;
    std::shared_ptr<base::Executor> logic;
    Options options;
    std::atomic<bool> alive{true};
    std::atomic<bool> stopped{false};
    std::atomic<std::size_t> connectionCount{0};

    std::mutex mutex;
    std::map<std::string, NamespaceConfig> namespaces;

    // Shared by the I/O threads: under `stateMutex`. Rooms are changed and read under it too, so a
    // join made on the logic executor is seen by the room emit that follows it.
    std::mutex stateMutex;
    std::unordered_map<std::string, std::shared_ptr<EngineConn>> conns;
    std::unordered_map<std::string, NamespaceState> nsStates;
    std::unordered_map<std::string, Bucket> buckets;

    void PostLogic(base::Job job) {
        logic->Post([weak = weak_from_this(), job = std::move(job)] {
            if (auto self = weak.lock(); self && self->alive) {
                job();
            }
        });
    }

    /// `PostLogic` for what a connection on I/O thread `index` hands over: on that thread it
    /// joins the turn's batch, which keeps the order of everything queued through it.
    void PostLogicFrom(std::size_t index, base::Job job) {
        IoThread& thread = threads[index].get();
        if (!thread.IsCurrent()) {
            PostLogic(std::move(job));
            return;
        }
        Batch(index).items.push_back(LogicItem{std::move(job), nullptr, {}, {}, {}});
    }

    /// I/O thread `index`: the turn's batch, its hand-over posted for the end of the turn.
    LogicBatch& Batch(std::size_t index) {
        LogicBatch& batch = *batches[index];
        if (!batch.flushPosted) {
            batch.flushPosted = true;
            asio::post(threads[index].get().Context(), [weak = weak_from_this(), index] {
                if (auto self = weak.lock()) {
                    self->FlushLogic(index);
                }
            });
        }
        return batch;
    }

    /// I/O thread `index`: hands the turn's batch to the logic executor.
    void FlushLogic(std::size_t index);

    bool AllowHandshake(const std::string& address);
    void OnUpgrade(WebSocketUpgrade upgrade);
    void OnFrame(const std::shared_ptr<EngineConn>& conn, std::string_view frame, bool binary);
    void OnPacket(const std::shared_ptr<EngineConn>& conn, std::string_view text);
    void OnConnect(const std::shared_ptr<EngineConn>& conn, sio::Packet& packet);
    void FinishJoin(const std::shared_ptr<EngineConn>& conn, const std::shared_ptr<ServerSocket>& socket,
                    std::optional<sio::Json> refusal);
    void SchedulePing(const std::shared_ptr<EngineConn>& conn);
    void CloseConn(const std::shared_ptr<EngineConn>& conn, const std::string& reason);
    void RemoveSocket(const std::shared_ptr<ServerSocket>& socket, const std::string& reason);
    void PostFarewell(const std::shared_ptr<ServerSocket>& socket, const std::string& reason);
    void JoinRoom(const std::shared_ptr<ServerSocket>& socket, const std::string& room);
    void LeaveRoom(const std::shared_ptr<ServerSocket>& socket, const std::string& room);
    void LeaveRoomLocked(const std::shared_ptr<ServerSocket>& socket, const std::string& room);
    void SendToMembers(const std::string& nsp, const std::string* room, const std::shared_ptr<const std::string>& text);
};

namespace sioserver {

/// One Engine.IO session on one WebSocket.
struct EngineConn : std::enable_shared_from_this<EngineConn> {
    EngineConn(IoThread& io, std::size_t ioIndex, std::string id, HttpServerRequest req)
        : thread(io),
          threadIndex(ioIndex),
          sid(std::move(id)),
          request(std::make_shared<const HttpServerRequest>(std::move(req))),
          pingTimer(io.Context()),
          pongTimer(io.Context()),
          connectTimer(io.Context()) {}

    IoThread& thread;  // every handler of this connection runs here
    const std::size_t threadIndex;  // its place among the server's I/O threads
    std::string sid;
    std::shared_ptr<const HttpServerRequest> request;
    std::shared_ptr<WebSocket> ws;  // set once when open, never changed after
    asio::steady_timer pingTimer;
    asio::steady_timer pongTimer;
    asio::steady_timer connectTimer;
    bool closed = false;
    std::string closeReason;
    std::map<std::string, std::shared_ptr<ServerSocket>> sockets;
    std::set<std::string> joining;

    void Send(std::string text) {
        if (Outbox* outbox = Outbox::Current()) {
            outbox->Send(thread, shared_from_this(), std::make_shared<const std::string>(std::move(text)));
        } else if (ws) {
            ws->Send(std::move(text));
        }
    }
    void Send(std::shared_ptr<const std::string> text) {
        if (Outbox* outbox = Outbox::Current()) {
            outbox->Send(thread, shared_from_this(), std::move(text));
        } else if (ws) {
            ws->Send(std::move(text));
        }
    }
    /// `Send` for a caller whose reference to the connection goes with the frame: the count
    /// shared with the connection's thread is not touched once more for it.
    static void SendTaking(std::shared_ptr<EngineConn> conn, std::shared_ptr<const std::string> text) {
        if (Outbox* outbox = Outbox::Current()) {
            IoThread& io = conn->thread;
            outbox->Send(io, std::move(conn), std::move(text));
        } else if (conn->ws) {
            conn->ws->Send(std::move(text));
        }
    }
    /// Runs `job` on the connection's thread after what was sent to it before.
    void Post(base::Job job) { PostTo(thread, std::move(job)); }
    static void PostTo(IoThread& io, base::Job job) {
        if (Outbox* outbox = Outbox::Current()) {
            outbox->Post(io, std::move(job));
        } else {
            asio::post(io.Context(), std::move(job));
        }
    }
};

/// Hands each thread its items in one job: frames go to their sockets from there.
inline void Outbox::HandOver() {
    // the threads' list keeps its storage for the next batch; their items go with their jobs
    for (auto& [io, items] : byThread_) {
        asio::post(io->Context(), [items = std::move(items)]() mutable {
            for (auto& item : items) {
                if (item.frame) {
                    if (item.conn->ws) item.conn->ws->Send(std::move(item.frame));
                } else {
                    item.job();
                }
            }
            WebSocket::FlushQueued();  // the frames leave now, not from a job posted behind this one
        });
    }
    byThread_.clear();
}

class ServerSocket final : public SocketIoSocket, public std::enable_shared_from_this<ServerSocket> {
public:
    ServerSocket(std::weak_ptr<SocketIoServer::Core> core, const std::shared_ptr<EngineConn>& conn, std::string nsp,
                 sio::Json auth)
        : core_(std::move(core)),
          conn_(conn),
          thread_(conn->thread),
          threadIndex_(conn->threadIndex),
          request_(conn->request),
          id_(RandomId()),
          nsp_(std::move(nsp)),
          auth_(auth.is_object() ? std::move(auth) : sio::Json::object()) {}

    const std::string& Id() const noexcept override { return id_; }
    const std::string& Namespace() const noexcept override { return nsp_; }
    const sio::Json& Auth() const noexcept override { return auth_; }
    const HttpServerRequest& Request() const noexcept override { return *request_; }
    // True from the connection handler on (its CONNECT answer is queued first) until removal.
    bool IsConnected() const noexcept override { return !removed_; }

    void On(std::string event, Handler handler) override {
        std::lock_guard lock(mutex_);
        handlers_[std::move(event)] = std::move(handler);
    }
    void OnUnknown(UnknownHandler handler) override {
        std::lock_guard lock(mutex_);
        onUnknown_ = std::move(handler);
    }
    void Off(const std::string& event) override {
        std::lock_guard lock(mutex_);
        handlers_.erase(event);
    }
    void OnDisconnect(std::function<void(const std::string&)> handler) override {
        std::lock_guard lock(mutex_);
        onDisconnect_ = std::move(handler);
    }

    void Emit(const std::string& event, const sio::Json& args) override {
        if (removed_ || sio::IsReservedEventName(event)) {
            return;
        }
        auto frame = FrameRing::ForThisThread().Take();
        sio::EncodeEventInto(*frame, nsp_, event, args, std::nullopt, "4");
        SendRaw(std::move(frame));
    }

    void Emit(const std::string& event, const sio::Json& args, SocketIoAckCallback callback,
              std::optional<std::chrono::milliseconds> timeout) override {
        const auto core = core_.lock();
        if (!callback) {
            Emit(event, args);
            return;
        }
        if (!core) {
            return;
        }
        const auto id = nextAckId_++;
        {
            std::lock_guard lock(mutex_);
            acks_.emplace(id, std::move(callback));
        }
        auto text = sio::EncodeEvent(nsp_, event, args, id, "4");
        const auto wait = timeout.value_or(core->options.ackTimeout);
        EngineConn::PostTo(thread_, [self = shared_from_this(), text = std::move(text), id, wait]() mutable {
            self->StartAck(id, wait, std::move(text));
        });
    }

    void Join(const std::string& room) override {
        if (auto core = core_.lock()) {
            core->JoinRoom(shared_from_this(), room);
        }
    }
    void Leave(const std::string& room) override {
        if (auto core = core_.lock()) {
            core->LeaveRoom(shared_from_this(), room);
        }
    }

    void Disconnect(bool closeConnection) override {
        auto core = core_.lock();
        if (!core) {
            return;
        }
        EngineConn::PostTo(thread_, [core, self = shared_from_this(), closeConnection] {
            if (!self->connected_) {
                return;
            }
            sio::Packet leave;
            leave.type = sio::PacketType::Disconnect;
            leave.nsp = self->nsp_;
            auto conn = self->conn_.lock();
            if (conn) {
                conn->Send("4" + sio::Encode(leave));
            }
            core->RemoveSocket(self, "server namespace disconnect");
            if (closeConnection && conn) {
                core->CloseConn(conn, "forced server close");
            }
        });
    }

    // --- used by the core -----------------------------------------------------------------

    void SendRaw(std::string text) {
        if (auto conn = conn_.lock()) {
            conn->Send(std::move(text));
        }
    }
    void SendRaw(std::shared_ptr<const std::string> text) {
        if (auto conn = conn_.lock()) {
            EngineConn::SendTaking(std::move(conn), std::move(text));
        }
    }

    /// I/O thread.
    void StartAck(std::uint64_t id, std::chrono::milliseconds wait, std::string text) {
        auto core = core_.lock();
        if (!core) {
            return;
        }
        if (!connected_) {
            ResolveAck(id, SocketIoAckReply{false, "disconnected", sio::Json::array()});
            return;
        }
        auto timer = std::make_unique<asio::steady_timer>(thread_.Context());
        timer->expires_after(wait);
        timer->async_wait([weak = weak_from_this(), id](const boost::system::error_code& ec) {
            if (auto self = weak.lock(); self && !ec && self->ackTimers_.erase(id) > 0) {
                self->ResolveAck(id, SocketIoAckReply{false, "timeout", sio::Json::array()});
            }
        });
        ackTimers_[id] = std::move(timer);
        SendRaw(std::move(text));
    }

    /// I/O thread: the client answered.
    void OnAck(std::uint64_t id, sio::Json args) {
        if (ackTimers_.erase(id) > 0) {
            ResolveAck(id, SocketIoAckReply{true, {}, std::move(args)});
        }
    }

    void ResolveAck(std::uint64_t id, SocketIoAckReply reply) {
        if (auto core = core_.lock()) {
            core->PostLogicFrom(threadIndex_, [self = shared_from_this(), id, reply = std::move(reply)] {
                SocketIoAckCallback callback;
                {
                    std::lock_guard lock(self->mutex_);
                    const auto it = self->acks_.find(id);
                    if (it == self->acks_.end()) {
                        return;
                    }
                    callback = std::move(it->second);
                    self->acks_.erase(it);
                }
                callback(reply);
            });
        }
    }

    /// Logic executor.
    void Dispatch(const std::string& event, const sio::Json& args, const SocketIoAck& ack) {
        Handler handler;
        UnknownHandler unknown;
        {
            std::lock_guard lock(mutex_);
            const auto it = handlers_.find(event);
            if (it != handlers_.end()) {
                handler = it->second;
            } else if (onUnknown_) {
                unknown = onUnknown_;
            } else {
                return;
            }
        }
        try {
            if (!handler) {
                unknown(event, args, ack);
                return;
            }
            handler(args, ack);
        } catch (const std::exception& e) {
            base::Log::Exception(kLog, "handler of \"" + event + "\" failed: " + e.what());
        }
    }

    /// Logic executor: the socket is gone; fail what waits and let go of the handlers.
    void Disconnected(const std::string& reason) {
        std::function<void(const std::string&)> onDisconnect;
        std::unordered_map<std::uint64_t, SocketIoAckCallback> acks;
        {
            std::lock_guard lock(mutex_);
            onDisconnect = std::move(onDisconnect_);
            acks.swap(acks_);
            handlers_.clear();
            onUnknown_ = nullptr;
        }
        for (auto& [id, callback] : acks) {
            callback(SocketIoAckReply{false, "disconnected: " + reason, sio::Json::array()});
        }
        if (onDisconnect) {
            try {
                onDisconnect(reason);
            } catch (const std::exception& e) {
                base::Log::Exception(kLog, std::string("disconnect handler failed: ") + e.what());
            }
        }
    }

    /// Drops handlers and pending callbacks without calling them.
    void Release() {
        std::map<std::string, Handler, std::less<>> handlers;
        std::function<void(const std::string&)> onDisconnect;
        UnknownHandler unknown;
        std::unordered_map<std::uint64_t, SocketIoAckCallback> acks;
        std::lock_guard lock(mutex_);
        handlers.swap(handlers_);
        unknown.swap(onUnknown_);
        onDisconnect.swap(onDisconnect_);
        acks.swap(acks_);
        // The locals die after the lock is released (declared before it).
    }

    std::weak_ptr<SocketIoServer::Core> core_;
    std::weak_ptr<EngineConn> conn_;
    IoThread& thread_;  // the connection's
    const std::size_t threadIndex_;
    std::shared_ptr<const HttpServerRequest> request_;
    const std::string id_;
    const std::string nsp_;
    const sio::Json auth_;
    std::atomic<bool> connected_{false};  // CONNECT answered; set on the connection's thread
    std::atomic<bool> removed_{false};    // gone for good; set under the state mutex
    std::atomic<std::uint64_t> nextAckId_{0};

    std::mutex mutex_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::function<void(const std::string&)> onDisconnect_;
    UnknownHandler onUnknown_;
    std::unordered_map<std::uint64_t, SocketIoAckCallback> acks_;

    // Under the core's state mutex.
    std::set<std::string> rooms_;
    // The connection's I/O thread only.
    std::unordered_map<std::uint64_t, std::unique_ptr<asio::steady_timer>> ackTimers_;
};

}  // namespace sioserver

}  // namespace net
