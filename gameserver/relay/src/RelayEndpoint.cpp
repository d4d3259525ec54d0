#include <relay/RelayEndpoint.h>

#include <net/HttpListener.h>
#include <net/IoThread.h>
#include <net/StageTrace.h>

#include <base/Log.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <pthread.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace relay {

namespace {
class SocketLink;

/// The endpoint's lock: held for a frame's handling only (some microseconds), so a thread that
/// finds it taken spins a little before it sleeps. When the rooms' threads handle bursts at the
/// same time, a sleep and the wake-up behind it cost more than the wait, on every turn.
class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&mutex_); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;
    void lock() noexcept { pthread_mutex_lock(&mutex_); }
    void unlock() noexcept { pthread_mutex_unlock(&mutex_); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    pthread_mutex_t mutex_;
};
}  // namespace

struct RelayEndpoint::Shared : std::enable_shared_from_this<RelayEndpoint::Shared> {
    Shared(std::vector<std::reference_wrapper<net::IoThread>> threads, RelaySettings settings,
           std::shared_ptr<Authenticator> auth, std::shared_ptr<const base::MonotonicClock> clock,
           net::WebSocketOptions socket)
        : threads(std::move(threads)), relay(std::move(settings), std::move(auth), std::move(clock)),
          socket(std::move(socket)) {
        for (auto& thread : this->threads) homes.emplace_back(thread.get());
    }
    std::vector<std::reference_wrapper<net::IoThread>> threads;
    std::atomic<std::size_t> nextThread{0};
    AdaptiveMutex mutex;
    Relay relay;
    net::WebSocketOptions socket;
    /// Handlers run on the connection's own thread, at once.
    std::shared_ptr<base::Executor> inline_ = std::make_shared<base::InlineExecutor>();
    bool stopped = false;
    /// Open connections, so Stop can close them.
    std::map<Relay::PeerId, std::weak_ptr<net::WebSocket>> sockets;
    /// Per I/O thread, the links that held frames there until the hold ends (guarded by the
    /// mutex). Each hold's timer lives only while it waits, on that thread: this state may
    /// outlive the threads (a handler that still held it), and a timer must not.
    struct Home {
        explicit Home(net::IoThread& io) : io(io) {}
        net::IoThread& io;
        std::vector<std::shared_ptr<SocketLink>> held;
        bool armed = false;
    };
    std::chrono::microseconds hold{0};
    std::deque<Home> homes;

    /// The relay thread the caller runs on; the first when it runs on none of them.
    [[nodiscard]] std::size_t Here() const {
        for (std::size_t i = 0; i < threads.size(); ++i) {
            if (threads[i].get().IsCurrent()) return i;
        }
        return 0;
    }
    /// Called with the mutex held by a link that just started holding frames.
    void Held(std::shared_ptr<SocketLink> link);
    /// Sends every held frame of one thread, or of all; the mutex is held.
    void ReleaseHeld(Home& home);
    void ReleaseHeld() {
        for (auto& home : homes) ReleaseHeld(home);
    }
};

namespace {

/// The relay calls it with the endpoint's mutex held, which also guards what it holds.
class SocketLink final : public PeerLink, public std::enable_shared_from_this<SocketLink> {
public:
    SocketLink(std::shared_ptr<net::WebSocket> socket, std::weak_ptr<RelayEndpoint::Shared> shared, bool hold)
        : socket_(std::move(socket)), shared_(std::move(shared)), hold_(hold) {}
    void Send(std::shared_ptr<const base::Bytes> frame) override {
        if (!hold_) {
            socket_->Send(std::move(frame), true);
            return;
        }
        heldBytes_ += frame->size();
        held_.push_back(std::move(frame));
        if (held_.size() > 1) return;
        if (auto shared = shared_.lock()) {
            shared->Held(shared_from_this());
        } else {
            Release();
        }
    }
    void Close() override {
        Release();  // what the relay sent before closing still goes first
        socket_->Close(net::close_code::kPolicyViolation, "closed by the relay");
    }
    [[nodiscard]] std::size_t Backlog() const override { return socket_->QueuedBytes() + heldBytes_; }
    /// The connection moves to the thread of the room it entered, so the room's frames are
    /// read, handled and written there (it is on its own thread: the relay is handling its frame).
    void EnterHome(std::size_t home) override {
        if (auto shared = shared_.lock()) socket_->MoveTo(shared->threads[home % shared->threads.size()].get());
    }

    void Release() {
        if (held_.empty()) return;
        socket_->Send(held_, true);
        held_.clear();
        heldBytes_ = 0;
    }

private:
    std::shared_ptr<net::WebSocket> socket_;
    std::weak_ptr<RelayEndpoint::Shared> shared_;
    bool hold_ = false;
    std::vector<std::shared_ptr<const base::Bytes>> held_;
    std::size_t heldBytes_ = 0;
};

struct Connection {
    Relay::PeerId id{};
};

}  // namespace

void RelayEndpoint::Shared::Held(std::shared_ptr<SocketLink> link) {
    // held where it was sent: for a room's members that is the room's thread, their sockets'
    const std::size_t here = Here();
    Home& home = homes[here];
    home.held.push_back(std::move(link));
    if (home.armed) return;
    home.armed = true;
    std::weak_ptr<Shared> weak = shared_from_this();
    auto arm = [weak, here, hold = hold, &io = home.io] {
        auto timer = std::make_shared<boost::asio::steady_timer>(io.Context());
        timer->expires_after(hold);
        timer->async_wait([weak, here, timer](const boost::system::error_code&) {
            auto s = weak.lock();
            if (!s) return;
            {
                std::lock_guard lock(s->mutex);
                s->ReleaseHeld(s->homes[here]);
            }
            // the hold is over: its writes go now, outside the lock, not behind the reads
            // already due on this thread
            net::WebSocket::FlushQueued();
        });
    };
    if (home.io.IsCurrent()) {
        arm();
    } else {
        boost::asio::post(home.io.Context(), arm);
    }
}

void RelayEndpoint::Shared::ReleaseHeld(Home& home) {
    home.armed = false;
    auto links = std::move(home.held);
    home.held.clear();
    if (!links.empty()) SF_STAGE(Released);
    for (const auto& link : links) link->Release();
}

RelayEndpoint::RelayEndpoint(net::IoThread& io, RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
                             std::shared_ptr<const base::MonotonicClock> clock, net::WebSocketOptions socket)
    : RelayEndpoint(std::vector<std::reference_wrapper<net::IoThread>>{io}, std::move(settings),
                    std::move(authenticator), std::move(clock), std::move(socket)) {}

RelayEndpoint::RelayEndpoint(std::vector<std::reference_wrapper<net::IoThread>> ioThreads, RelaySettings settings,
                             std::shared_ptr<Authenticator> authenticator,
                             std::shared_ptr<const base::MonotonicClock> clock, net::WebSocketOptions socket) {
    // a frame may be as large as the decoder allows, and no larger
    socket.maxMessageSize = settings.limits.maxFrameBytes;
    // a member that stops reading (and may still ping) leaves its rooms as soon as that shows
    if (socket.writeTimeout.count() == 0) socket.writeTimeout = settings.idleTimeout / 2;
    // every send is made under the endpoint's mutex, from whichever thread: that order is the
    // relay's, and a send on a socket's own thread must not overtake an earlier one from another
    socket.sendOrder = net::SendOrder::Called;
    // each room lives on one of the threads, and its members' connections move there
    settings.homes = ioThreads.size();
    socket.movable = ioThreads.size() > 1;
    const auto hold = settings.deliveryHold;
    shared_ = std::make_shared<Shared>(std::move(ioThreads), std::move(settings), std::move(authenticator),
                                       std::move(clock), std::move(socket));
    shared_->hold = hold;
}

RelayEndpoint::~RelayEndpoint() {
    std::lock_guard lock(shared_->mutex);
    shared_->ReleaseHeld();
    shared_->stopped = true;
}

void RelayEndpoint::Mount(net::HttpListener& listener, std::string path) {
    std::weak_ptr<Shared> weak = shared_;
    listener.RouteUpgrade(std::move(path), [weak](net::WebSocketUpgrade upgrade) {
        auto shared = weak.lock();
        if (!shared) return;  // dropping the upgrade closes the connection
        auto connection = std::make_shared<Connection>();
        net::WebSocket::Handlers handlers;
        handlers.onMessage = [weak, connection](std::string message, bool binary) {
            auto s = weak.lock();
            if (!s) return;
            std::lock_guard lock(s->mutex);
            if (s->stopped || connection->id == Relay::PeerId{}) return;
            if (!binary) message.insert(message.begin(), '\xc1');  // never valid MessagePack: refused as malformed
            s->relay.Receive(connection->id, base::AsBytes(message));
            SF_STAGE(Handled);
        };
        handlers.onClose = [weak, connection](const net::WebSocketClosed&) {
            auto s = weak.lock();
            if (!s) return;
            // a send the relay makes can end a connection (its peer reads too slowly): the relay
            // hears of it after the operation it is in, never inside it
            boost::asio::post(s->threads[s->Here()].get().Context(), [weak, connection] {
                auto s = weak.lock();
                if (!s) return;
                std::lock_guard lock(s->mutex);
                if (s->stopped) return;
                if (connection->id != Relay::PeerId{}) {
                    s->relay.Detach(connection->id);
                    s->sockets.erase(connection->id);
                }
                connection->id = {};
            });
        };
        // the sockets take turns over the threads until they enter a room
        const std::size_t turn = shared->nextThread.fetch_add(1, std::memory_order_relaxed);
        net::IoThread& thread = shared->threads[turn % shared->threads.size()].get();
        net::WebSocket::Accept(thread, std::move(upgrade), shared->socket, shared->inline_, std::move(handlers),
                               [weak, connection](std::shared_ptr<net::WebSocket> socket, std::string error) {
                                   auto s = weak.lock();
                                   if (!s) return;
                                   if (!socket) {
                                       base::Log::Warning("relay", "a relay connection failed its handshake: " + error);
                                       return;
                                   }
                                   std::lock_guard lock(s->mutex);
                                   if (s->stopped) {
                                       socket->Close(net::close_code::kGoingAway, "relay stopping");
                                       return;
                                   }
                                   connection->id = s->relay.Attach(std::make_shared<SocketLink>(socket, s, s->hold.count() > 0));
                                   s->sockets[connection->id] = socket;
                               });
    });
}

void RelayEndpoint::Step() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->stopped) shared_->relay.Step();
}

void RelayEndpoint::Stop() {
    std::vector<std::shared_ptr<net::WebSocket>> open;
    std::vector<Relay::PeerId> peers;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped) return;
        shared_->ReleaseHeld();
        shared_->stopped = true;
        for (const auto& [peer, weak] : shared_->sockets) {
            peers.push_back(peer);
            if (auto socket = weak.lock()) open.push_back(std::move(socket));
        }
        shared_->sockets.clear();
    }
    if (!open.empty()) base::Log::Info("relay", "closing " + std::to_string(open.size()) + " relay connections");
    for (const auto& socket : open) socket->Close(net::close_code::kGoingAway, "relay stopping");
    // the close frames go out before the owner tears the relay's thread down
    bool onOwnThread = false;
    for (const auto& thread : shared_->threads) onOwnThread = onOwnThread || thread.get().IsCurrent();
    if (!onOwnThread && !net::WebSocket::WaitEnded(open, std::chrono::seconds(3))) {
        base::Log::Warning("relay", "some relay connections did not finish closing at stop");
    }
    // The relay's peers hold their connections, each bound to the thread it moved to: they go
    // now, while those threads run. A handler that finished later would otherwise end this state,
    // and the connections with it, after the owner had torn their threads down.
    std::lock_guard lock(shared_->mutex);
    for (const Relay::PeerId peer : peers) shared_->relay.Detach(peer);
    for (auto& home : shared_->homes) home.held.clear();
}

void RelayEndpoint::EndSession(const std::string& userId) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->stopped) shared_->relay.DropUser(userId);
}

std::function<void(const std::string&)> RelayEndpoint::SessionEndedHandler() {
    std::weak_ptr<Shared> weak = shared_;
    return [weak](const std::string& userId) {
        auto s = weak.lock();
        if (!s) return;
        std::lock_guard lock(s->mutex);
        if (!s->stopped) s->relay.DropUser(userId);
    };
}

void RelayEndpoint::WithRelay(const std::function<void(Relay&)>& f) {
    std::lock_guard lock(shared_->mutex);
    f(shared_->relay);
}

}  // namespace relay
