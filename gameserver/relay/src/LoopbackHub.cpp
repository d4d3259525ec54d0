/*
 * Runs a relay inside the process and joins clients to it by direct calls, with no socket between
 * them. A transport's Send runs the relay's Receive under the hub's mutex, and whatever the relay
 * answers reaches the listener on the same call stack, before Send returns. That mutex is not
 * recursive, so a listener must not call a transport of the same hub, Step or WithRelay from
 * inside its callbacks. Timeouts and replays move on only when Step is called.
 */
#include <relay/LoopbackHub.h>

#include <utility>

namespace relay {

// Transports and factories share ownership of this, so the relay and its lock live on after the
// hub while one of them remains.
struct LoopbackHub::Shared {
    std::mutex mutex;
    Relay relay;
    Shared(RelaySettings settings, std::shared_ptr<Authenticator> auth, std::shared_ptr<const base::MonotonicClock> clock)
        : relay(std::move(settings), std::move(auth), std::move(clock)) {}
};

namespace {

/// The relay's end: hands frames to the client's listener.
class LoopbackLink final : public PeerLink {
public:
    explicit LoopbackLink(std::weak_ptr<net::room::TransportListener> listener) : listener_(std::move(listener)) {}
    void Send(std::shared_ptr<const base::Bytes> frame) override {
        if (closed_) return;
        if (auto l = listener_.lock()) l->OnFrame(*frame);
    }
    // The flag is set before the callback, so the client hears OnClosed at most once.
    void Close() override {
        if (closed_) return;
        closed_ = true;
        if (auto l = listener_.lock()) l->OnClosed(net::room::DisconnectCause::ServerClosed, "closed by the relay");
    }
    // Ends the link without OnClosed, for a close the client asked for itself.
    void Silence() { closed_ = true; }

private:
    std::weak_ptr<net::room::TransportListener> listener_;
    bool closed_ = false;  // guarded by the hub's lock
};

/// The client's end.
class LoopbackTransport final : public net::room::Transport {
public:
    explicit LoopbackTransport(std::shared_ptr<LoopbackHub::Shared> hub) : hub_(std::move(hub)) {}
    ~LoopbackTransport() override { Close(); }

    // A transport opens once: a second Open, or one after Close, does nothing.
    void Open(std::shared_ptr<net::room::TransportListener> listener) override {
        std::lock_guard lock(hub_->mutex);
        if (link_ || closed_) return;
        listener_ = listener;  // the link only holds it weakly
        link_ = std::make_shared<LoopbackLink>(listener);
        peer_ = hub_->relay.Attach(link_);
        listener->OnOpened();
    }

    void Send(base::Bytes frame) override {
        std::lock_guard lock(hub_->mutex);
        if (!link_ || closed_) return;
        hub_->relay.Receive(peer_, frame);
    }

    // The link is silenced before Detach, so nothing the relay sends while the peer leaves reaches
    // a client that has already closed. If the relay dropped the peer first, Detach finds no such
    // id and does nothing.
    void Close() override {
        std::lock_guard lock(hub_->mutex);
        if (closed_) return;
        closed_ = true;
        listener_.reset();
        if (link_) {
            link_->Silence();
            hub_->relay.Detach(peer_);
        }
    }

private:
    std::shared_ptr<LoopbackHub::Shared> hub_;
    std::shared_ptr<net::room::TransportListener> listener_;
    std::shared_ptr<LoopbackLink> link_;
    Relay::PeerId peer_{};
    bool closed_ = false;
};

}  // namespace

LoopbackHub::LoopbackHub(RelaySettings settings, std::shared_ptr<Authenticator> authenticator,
                         std::shared_ptr<const base::MonotonicClock> clock)
    : shared_(std::make_shared<Shared>(std::move(settings), std::move(authenticator), std::move(clock))) {}

LoopbackHub::~LoopbackHub() = default;

std::shared_ptr<net::room::Transport> LoopbackHub::MakeTransport() {
    return std::make_shared<LoopbackTransport>(shared_);
}

net::room::TransportFactory LoopbackHub::Factory() {
    // Captures the shared state rather than the hub, and ignores the text argument.
    return [shared = shared_](const std::string&) -> std::shared_ptr<net::room::Transport> {
        return std::make_shared<LoopbackTransport>(shared);
    };
}

void LoopbackHub::Step() {
    std::lock_guard lock(shared_->mutex);
    shared_->relay.Step();
}

void LoopbackHub::WithRelay(const std::function<void(Relay&)>& f) {
    std::lock_guard lock(shared_->mutex);
    f(shared_->relay);
}

}  // namespace relay
